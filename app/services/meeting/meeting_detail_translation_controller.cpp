/*
 * Keeps one row per transcript segment with its translation, plus the loading, streaming, complete
 * and error flags shown with the rows. hydrateFromDetail supplies the meeting id, languages and
 * source segments that a load works from. A load asks sharedStatus first: a complete answer
 * replaces the rows at once, otherwise translateStream brings events that fill rows by segment id.
 * Starting a load raises a generation number and cancels the previous stream's token, and after
 * each wait the load checks that it is still current before it touches members.
 * probeCompletionStatus uses the same status answer but opens no stream.
 */
#include "services/meeting/meeting_detail_translation_controller.h"

#include "generated/l10n.h"

#include <QDebug>
#include <QPointer>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace vexo {

MeetingDetailTranslationController::MeetingDetailTranslationController(
    std::shared_ptr<MeetingTranslateHttpService> service, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
{
}

// Cancels a stream that is still open; after an earlier dispose() this does nothing more.
MeetingDetailTranslationController::~MeetingDetailTranslationController()
{
    dispose();
}

void MeetingDetailTranslationController::notify()
{
    if (!m_isDisposed)
        emit changed();
}

// The member is emptied before cancel() runs, so code reached from the cancellation no longer
// finds the old token as the current one.
void MeetingDetailTranslationController::cancelSse()
{
    const CancelTokenPtr token = std::exchange(m_cancelToken, nullptr);
    if (token && !token->isCancelled())
        token->cancel(QStringLiteral("MeetingDetailTranslationController cancel"));
}

// Rows follow the order of the source segments. A segment whose id is missing from the map gets an
// empty translation, so calling this without a map blanks the whole column.
void MeetingDetailTranslationController::rebuildShell(std::optional<MeetingTranslationTarget> target,
                                                      const Translations &translations)
{
    m_items.clear();
    for (const MeetingTranscriptSegment &segment : std::as_const(m_sourceSegments)) {
        m_items.append(MeetingTranslationTurnItem{segment.segmentId, segment.speakerLabel(), segment.text,
                                                  translations.value(segment.segmentId),
                                                  target ? std::optional<QString>(apiCode(*target)) : std::nullopt,
                                                  false});
    }
}

// Copies the translated texts out by segment id so that they survive rebuildShell, which clears
// the rows first. Blank rows are left out.
MeetingDetailTranslationController::Translations MeetingDetailTranslationController::translationMapFromItems() const
{
    Translations map;
    for (const MeetingTranslationTurnItem &item : m_items) {
        if (!item.segmentId.isEmpty() && !item.translatedText.trimmed().isEmpty())
            map.insert(item.segmentId, item.translatedText);
    }
    return map;
}

// If an id occurs twice in the answer, the later text wins, because insert overwrites.
MeetingDetailTranslationController::Translations MeetingDetailTranslationController::segmentsToTranslationMap(
    const QList<MeetingTranslatedSegment> &segments)
{
    Translations map;
    for (const MeetingTranslatedSegment &segment : segments) {
        if (!segment.segmentId.isEmpty() && !segment.translatedText.isEmpty())
            map.insert(segment.segmentId, segment.translatedText);
    }
    return map;
}

// A completed translation counts even when no row holds text, for example when the transcript has
// no segments.
bool MeetingDetailTranslationController::hasCachedTranslationContent() const
{
    if (m_isComplete)
        return true;
    return std::any_of(m_items.cbegin(), m_items.cend(),
                       [](const MeetingTranslationTurnItem &item) { return !item.translatedText.trimmed().isEmpty(); });
}

// Answers true only when a row really changed, so a repeated event or an unknown segment id causes
// no changed() signal.
bool MeetingDetailTranslationController::upsertTranslation(const QString &id, const QString &text, const QString &language)
{
    for (MeetingTranslationTurnItem &item : m_items) {
        if (item.segmentId != id)
            continue;
        if (item.translatedText == text && item.targetLanguage == language)
            return false;
        item.translatedText = text;
        item.targetLanguage = language;
        return true;
    }
    return false;
}

// Callers set their flags first, because the signal sent here makes them visible. A load that is
// not silent has reset the error by then, so the same message after a retry is announced again.
void MeetingDetailTranslationController::showFailure(const QString &message)
{
    if (m_errorMessage == message && m_hasError)
        return;
    m_errorMessage = message;
    m_hasError = true;
    notify();
}

// Joins callers that ask for the same meeting and target while a request is running, so a probe
// and a load cost one request. A different key starts its own request and takes over the shared
// slot.
QFuture<MeetingTranslateStatusResult> MeetingDetailTranslationController::sharedStatus(MeetingTranslationTarget target)
{
    const QString key = m_meetingId.trimmed() + QLatin1Char('|') + apiCode(target);
    if (m_sharedStatus && m_sharedStatusKey == key)
        return *m_sharedStatus;
    auto promise = std::make_shared<QPromise<MeetingTranslateStatusResult>>();
    promise->start();
    m_sharedStatusKey = key;
    m_sharedStatus = promise->future();
    runStatus(key, target, promise);
    // Taken from the promise and not from m_sharedStatus, since runStatus has already reset that
    // member if the answer came without a wait.
    return promise->future();
}

// The arguments are taken by value because the coroutine outlives the call that started it. The
// promise is finished even when the controller is gone, so that waiting callers resume and can see
// that for themselves.
QCoro::Task<void> MeetingDetailTranslationController::runStatus(
    QString key, MeetingTranslationTarget target, std::shared_ptr<QPromise<MeetingTranslateStatusResult>> promise)
{
    QPointer<MeetingDetailTranslationController> alive(this);
    const std::shared_ptr<MeetingTranslateHttpService> service = m_service;
    auto resultTask = service->fetchTranslateStatus(m_meetingId, target);
    const MeetingTranslateStatusResult result = co_await resultTask;
    // The slot is freed before the promise finishes, so a caller that resumes and asks again gets
    // a fresh request. The key check keeps a newer request for another target in place.
    if (alive && m_sharedStatusKey == key) {
        m_sharedStatus.reset();
        m_sharedStatusKey.clear();
    }
    promise->addResult(result);
    promise->finish();
}

// Replaces the source data and keeps translations already shown by matching segment ids. Segments
// with blank text get no row. A target chosen by the user is left as it is.
void MeetingDetailTranslationController::hydrateFromDetail(const QString &meetingId,
                                                           const QList<MeetingTranscriptSegment> &segments,
                                                           const std::optional<QString> &transcriptLanguage,
                                                           const std::optional<QString> &translateLanguage)
{
    m_meetingId = meetingId.trimmed();
    m_detectedTarget = tryParseMeetingTranslationTarget(translateLanguage);
    m_sourceTarget = tryParseMeetingTranslationTarget(transcriptLanguage);
    if (m_detectedTarget && m_sourceTarget && *m_detectedTarget == *m_sourceTarget)
        m_detectedTarget.reset(); // a translation into the transcript's own language is not offered
    m_sourceSegments.clear();
    for (const MeetingTranscriptSegment &segment : segments) {
        if (!segment.text.trimmed().isEmpty())
            m_sourceSegments.append(segment);
    }
    // The targets must be set before this, as currentTarget() labels the rows; the map is built
    // from the old rows before they are cleared.
    rebuildShell(currentTarget(), translationMapFromItems());
    notify();
}

QCoro::Task<void> MeetingDetailTranslationController::loadForTarget(MeetingTranslationTarget target, bool silent)
{
    const S s = m_service->texts();
    if (m_meetingId.isEmpty()) {
        m_errorMessage = s.meetingTranslationUnavailable();
        m_hasError = true;
        m_isLoading = false;
        m_isStreaming = false;
        notify();
        co_return;
    }
    QPointer<MeetingDetailTranslationController> alive(this);
    // From here on, earlier loads that are still waiting count as superseded and end without
    // changing anything.
    const quint64 generation = ++m_loadGeneration;
    cancelSse();
    // Without translated rows there is nothing to keep, so a silent load then behaves like a
    // normal one and shows the loading state.
    const bool keepShown = silent && hasCachedTranslationContent();
    if (keepShown) {
        const QList<MeetingTranslationTurnItem> before = m_items;
        rebuildShell(target, translationMapFromItems());
        if (before != m_items)
            notify();
    } else {
        m_isLoading = true;
        m_isStreaming = m_isComplete = m_hasError = m_isUnfinished = false;
        m_errorMessage.reset();
        rebuildShell(target);
        notify();
    }

    auto statusTask = sharedStatus(target);
    const MeetingTranslateStatusResult status = co_await statusTask;
    if (!alive || superseded(generation))
        co_return;
    if (status.resMessage) {
        m_isLoading = m_isStreaming = false;
        showFailure(*status.resMessage);
        co_return;
    }
    if (status.isComplete) {
        const QList<MeetingTranslationTurnItem> before = m_items;
        // Compared before the flags are reset: a silent load that finds the same rows and flags
        // sends no signal.
        const bool flagsChanged = m_isLoading || m_isStreaming || !m_isComplete || m_hasError || m_isUnfinished;
        rebuildShell(target, segmentsToTranslationMap(status.segments));
        m_isLoading = m_isStreaming = m_hasError = m_isUnfinished = false;
        m_isComplete = true;
        m_errorMessage.reset();
        if (!keepShown || before != m_items || flagsChanged)
            notify();
        co_return;
    }

    m_isLoading = false;
    m_isStreaming = true;
    if (!keepShown)
        notify();
    const CancelTokenPtr token = CancelToken::create();
    m_cancelToken = token;
    bool ended = false;
    bool failed = false;
    const std::shared_ptr<MeetingTranslateHttpService> service = m_service;
    // The callback refers to locals of this coroutine, which stay valid because it is awaited
    // below. alive is tested first, since superseded() reads members.
    auto pending = service->translateStream(token, m_meetingId, target, [&](const MeetingTranslateSseEvent &event) {
        if (!alive || superseded(generation) || token->isCancelled())
            return false;
        if (event.isFailure()) {
            m_isLoading = m_isStreaming = m_isComplete = false;
            const QString text = event.errorMessage.value_or(QString()).trimmed();
            showFailure(text.isEmpty() ? s.meetingTranslationFailed() : *event.errorMessage);
            failed = true;
            return false;
        }
        // The text is stored before the end flag is looked at, so an end event that also carries a
        // translation does not lose it.
        const QString id = event.segmentId.trimmed();
        const QString text = event.translatedText.value_or(QString()).trimmed();
        if (!id.isEmpty() && !text.isEmpty() &&
            upsertTranslation(id, text, event.targetLanguage.isEmpty() ? apiCode(target) : event.targetLanguage))
            notify();
        if (event.isEnd) {
            const bool wasComplete = m_isComplete;
            m_isLoading = m_isStreaming = false;
            m_isComplete = true;
            ended = true;
            if (!wasComplete)
                notify();
            return false;
        }
        return true;
    });
    co_await pending;
    // onTabLeft cancels the token without raising the generation, so the token needs its own test
    // here; otherwise leaving the tab during a stream would be shown as an unfinished translation.
    if (!alive || superseded(generation) || token->isCancelled() || ended || failed)
        co_return;
    // Cut off before its end event: what arrived stays shown, but the translation is not complete.
    qWarning().noquote() << "[MEETING][TRANSLATE][DETAIL] stream ended before its end event";
    m_isLoading = m_isStreaming = m_isComplete = false;
    m_isUnfinished = true;
    showFailure(s.meetingTranslationUnfinished());
}

// With no target the tab returns to untranslated rows and no error. Otherwise it loads, silently
// if translated text is already there.
QCoro::Task<void> MeetingDetailTranslationController::onTabSelected()
{
    const std::optional<MeetingTranslationTarget> target = currentTarget();
    if (!target) {
        cancelSse();
        m_isLoading = m_isStreaming = m_isComplete = m_hasError = m_isUnfinished = false;
        m_errorMessage.reset();
        rebuildShell(std::nullopt);
        notify();
        co_return;
    }
    auto pending = loadForTarget(*target, hasCachedTranslationContent());
    co_await pending;
}

// The rows stay, so the next onTabSelected finds their text and loads without blanking them.
void MeetingDetailTranslationController::onTabLeft()
{
    cancelSse();
    m_isLoading = m_isStreaming = false;
    notify();
}

// The transcript's own language is ignored and leaves the earlier choice and any running load
// untouched.
QCoro::Task<void> MeetingDetailTranslationController::confirmTarget(MeetingTranslationTarget target)
{
    if (m_sourceTarget && *m_sourceTarget == target)
        co_return;
    m_selectedTarget = target;
    auto pending = loadForTarget(target);
    co_await pending;
}

// Not silent: old rows and the error are cleared before the status is asked again.
QCoro::Task<void> MeetingDetailTranslationController::retry()
{
    if (const std::optional<MeetingTranslationTarget> target = currentTarget()) {
        auto pending = loadForTarget(*target);
        co_await pending;
    }
}

// Updates the completion flag without showing a loading state. A status error counts as not
// complete and is not displayed, and the rows are kept.
QCoro::Task<void> MeetingDetailTranslationController::probeCompletionStatus()
{
    const std::optional<MeetingTranslationTarget> target = currentTarget();
    if (!target || m_meetingId.isEmpty()) {
        m_isComplete = false;
        notify();
        co_return;
    }
    if (m_isLoading || m_isStreaming)
        co_return;
    QPointer<MeetingDetailTranslationController> alive(this);
    // A separate counter, so that a probe outdates earlier probes but never a load.
    const quint64 generation = ++m_probeGeneration;
    auto statusTask = sharedStatus(*target);
    const MeetingTranslateStatusResult status = co_await statusTask;
    // A load that began during the wait owns the flags and rows now, so the probe's answer is
    // dropped. dispose() does not raise the probe counter, hence the explicit test.
    if (!alive || m_isDisposed || generation != m_probeGeneration || m_isLoading || m_isStreaming)
        co_return;
    if (!status.resMessage && status.isComplete) {
        rebuildShell(*target, segmentsToTranslationMap(status.segments));
        m_isComplete = true;
        m_errorMessage.reset();
        m_hasError = m_isUnfinished = false;
    } else {
        m_isComplete = false;
    }
    notify();
}

// The first row without text while work is under way. With the texts "a", "", "" this gives 1, so
// row 1 shows the waiting text and row 2 a dash.
std::optional<int> MeetingDetailTranslationController::waitingSegmentIndex() const
{
    if (!m_isLoading && !m_isStreaming)
        return std::nullopt;
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).translatedText.trimmed().isEmpty())
            return i;
    }
    return std::nullopt;
}

QString MeetingDetailTranslationController::translationDisplayText(int index, const S &s) const
{
    static const QString dash = QStringLiteral("\u2014");
    if (index < 0 || index >= m_items.size())
        return dash;
    const QString text = m_items.at(index).translatedText.trimmed();
    if (!text.isEmpty())
        return text;
    return waitingSegmentIndex() == index ? s.meetingTranslationWaiting() : dash;
}

// Raising the generation and cancelling the token end both a load waiting for its status and one
// reading its stream.
void MeetingDetailTranslationController::dispose()
{
    if (m_isDisposed)
        return;
    m_isDisposed = true;
    ++m_loadGeneration;
    cancelSse();
}

} // namespace vexo
