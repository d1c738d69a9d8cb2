/*
 * Runs one explanation request at a time and turns its event stream into panel state.
 * startInterpret() checks the selection, cancels the previous request, builds the transcript
 * context and awaits the service, whose events pass through accept() and then apply(). Each
 * request remembers the generation it started with, so one that was replaced, closed or disposed
 * stops touching the state. The settled flag marks that an outcome is fixed; settleWithoutEnd()
 * supplies one when the stream brought none.
 */
#include "services/meeting/word_interpret_controller.h"

#include "services/meeting/meeting_log_text.h"

#include "generated/l10n.h"
#include "utils/display_format.h"

#include <QDebug>
#include <QPointer>

#include <chrono>

namespace vexo {

namespace {

QString preview(const QString &text)
{
    return meetingLogPreview(text);
}

QString orDash(const std::optional<QString> &text)
{
    return meetingLogOrDash(text);
}

QString orDash(const std::optional<qint64> &number)
{
    return number ? QString::number(*number) : QStringLiteral("-");
}

QString kindName(MeetingWordInterpretErrorKind kind)
{
    switch (kind) {
    case MeetingWordInterpretErrorKind::meetingNotReady: return QStringLiteral("meetingNotReady");
    case MeetingWordInterpretErrorKind::selectionTooLong: return QStringLiteral("selectionTooLong");
    case MeetingWordInterpretErrorKind::invalidSelection: return QStringLiteral("invalidSelection");
    case MeetingWordInterpretErrorKind::failed: return QStringLiteral("failed");
    case MeetingWordInterpretErrorKind::unfinished: return QStringLiteral("unfinished");
    }
    return {};
}

QString statusName(MeetingWordInterpretStatus status)
{
    switch (status) {
    case MeetingWordInterpretStatus::idle: return QStringLiteral("MeetingWordInterpretStatus.idle");
    case MeetingWordInterpretStatus::streaming: return QStringLiteral("MeetingWordInterpretStatus.streaming");
    case MeetingWordInterpretStatus::success: return QStringLiteral("MeetingWordInterpretStatus.success");
    case MeetingWordInterpretStatus::failed: return QStringLiteral("MeetingWordInterpretStatus.failed");
    }
    return {};
}

// Joins surrogate pairs into one code point first, because half a pair is never a letter and
// characters beyond the 16-bit range would otherwise not count.
bool hasLetterOrDigit(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t code = text.at(i).isHighSurrogate() && i + 1 < text.size()
                                  ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                                  : char32_t(text.at(i).unicode());
        if (QChar::isLetterOrNumber(code))
            return true;
    }
    return false;
}

} // namespace

WordInterpretController::WordInterpretController(std::shared_ptr<MeetingWordInterpretHttpService> service, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
{
}

WordInterpretController::~WordInterpretController()
{
    dispose();
}

// Returns nothing for a usable selection. Surrounding whitespace is ignored, and the content test
// comes before the length test, so 150 dashes are invalidSelection, not selectionTooLong. Length
// is counted in UTF-16 units: 100 pass, 101 do not.
std::optional<MeetingWordInterpretErrorKind> WordInterpretController::validateSelection(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || !hasLetterOrDigit(trimmed))
        return MeetingWordInterpretErrorKind::invalidSelection;
    if (trimmed.size() > kMaxSelectionLength)
        return MeetingWordInterpretErrorKind::selectionTooLong;
    return std::nullopt;
}

// Picks segments by their start time alone, both bounds included. For an offset of 100000 ms,
// starts from 10000 to 130000 are taken; a segment that began earlier is left out even if it runs
// into that window. Lines keep the order of the list.
QString WordInterpretController::buildContextAroundOffsetMs(qint64 offsetMs, const QList<MeetingSegment> &segments)
{
    QStringList lines;
    for (const MeetingSegment &segment : segments) {
        const qint64 start = parseSegmentStartMs(segment.segmentStartTime);
        if (start < offsetMs - kContextBeforeMs || start > offsetMs + kContextAfterMs)
            continue;
        const QString text = (segment.fixedText + segment.tmpText).trimmed();
        if (text.isEmpty())
            continue;
        const QString speaker = segment.speakerName.value_or(QString()).trimmed();
        lines.append(speaker.isEmpty() ? text : speaker + QStringLiteral("：") + text);
    }
    return lines.join(QLatin1Char('\n'));
}

// No kind reads as the general failure text.
QString WordInterpretController::errorMessage(const S &s, std::optional<MeetingWordInterpretErrorKind> kind)
{
    switch (kind.value_or(MeetingWordInterpretErrorKind::failed)) {
    case MeetingWordInterpretErrorKind::invalidSelection: return s.meetingWordInterpretInvalidSelection();
    case MeetingWordInterpretErrorKind::selectionTooLong: return s.meetingWordInterpretSelectionTooLong(kMaxSelectionLength);
    case MeetingWordInterpretErrorKind::meetingNotReady: return s.meetingWordInterpretMeetingNotReady();
    case MeetingWordInterpretErrorKind::unfinished: return s.meetingWordInterpretUnfinished();
    case MeetingWordInterpretErrorKind::failed: break;
    }
    return s.meetingWordInterpretFailed();
}

// Cancels the token and also raises the generation, so a callback or resumed coroutine of the old
// request finds itself outdated. Sequence and settled state are cleared because the next stream is
// judged afresh. Visible state is left for the caller to set, and no signal is sent.
void WordInterpretController::abortInFlight()
{
    if (m_cancelToken && !m_cancelToken->isCancelled())
        m_cancelToken->cancel(QStringLiteral("WordInterpretController cancel"));
    m_cancelToken.reset();
    ++m_requestGeneration;
    m_lastSeq.reset();
    m_settled = false;
}

// Also opens the panel, and leaves the collected text and server message untouched. Callers emit
// changed() themselves.
void WordInterpretController::fail(MeetingWordInterpretErrorKind kind, bool canRetry)
{
    m_status = MeetingWordInterpretStatus::failed;
    m_errorKind = kind;
    m_canRetry = canRetry;
    m_isVisible = true;
    m_isLoading = false;
    m_settled = true;
}

// Decides whether an event may reach apply(). An event without a task id is taken as belonging to
// this request; one naming another task is dropped.
bool WordInterpretController::accept(const MeetingWordInterpretSseEvent &event, const QString &taskId)
{
    if (m_settled)
        return false;
    const QString eventTask = event.taskId.value_or(QString()).trimmed();
    if (!eventTask.isEmpty() && eventTask != taskId)
        return false;
    // Without a number there is nothing to order by, so the event passes and the last number stays
    // as it was.
    if (!event.seq)
        return true;
    // Drops repeats and late arrivals but allows gaps: after 5, both 5 and 3 are refused while 7
    // is accepted.
    if (m_lastSeq && *m_lastSeq >= *event.seq)
        return false;
    m_lastSeq = event.seq;
    return true;
}

// Expects an event that accept() let through. Only end and error settle the request, after which
// accept() refuses whatever follows.
void WordInterpretController::apply(const MeetingWordInterpretSseEvent &event)
{
    const QString piece = event.content.value_or(QString());
    switch (event.type) {
    case MeetingWordInterpretEventType::start:
        qInfo().noquote() << QStringLiteral("[MEETING] WORD_INTERPRET start_event task=%1 seq=%2").arg(orDash(event.taskId), orDash(event.seq));
        m_status = MeetingWordInterpretStatus::streaming;
        m_isLoading = true;
        break;
    case MeetingWordInterpretEventType::chunk:
        qInfo().noquote() << QStringLiteral("[MEETING] WORD_INTERPRET chunk task=%1 seq=%2 text=\"%3\"")
                                 .arg(orDash(event.taskId), orDash(event.seq), preview(piece));
        m_status = MeetingWordInterpretStatus::streaming;
        m_content += piece;
        m_isLoading = true;
        break;
    case MeetingWordInterpretEventType::end:
        // The last piece is not appended yet, so its size is added to get the full length.
        qInfo().noquote() << QStringLiteral("[MEETING] WORD_INTERPRET end task=%1 seq=%2 text=\"%3\" totalLen=%4")
                                 .arg(orDash(event.taskId), orDash(event.seq), preview(piece))
                                 .arg(m_content.size() + piece.size());
        m_content += piece;
        m_status = MeetingWordInterpretStatus::success;
        m_settled = true;
        m_isLoading = false;
        m_errorKind.reset();
        m_serverMessage.reset();
        m_canRetry = false;
        break;
    case MeetingWordInterpretEventType::error: {
        qInfo().noquote() << QStringLiteral("[MEETING] WORD_INTERPRET fail_event task=%1 code=%2 msg=\"%3\" retryable=%4")
                                 .arg(orDash(event.taskId), orDash(event.code), event.message.value_or(QString()),
                                      event.retryable ? QStringLiteral("true") : QStringLiteral("false"));
        const QString message = event.message.value_or(QString()).trimmed();
        m_status = MeetingWordInterpretStatus::failed;
        m_settled = true;
        m_isLoading = false;
        m_errorKind = MeetingWordInterpretErrorKind::failed;
        // A blank message counts as none; otherwise the text is kept untrimmed.
        m_serverMessage = message.isEmpty() ? std::nullopt : event.message;
        // With no text received, retry is offered even when the server calls the error not
        // retryable.
        m_canRetry = event.retryable || m_content.isEmpty();
        break;
    }
    }
}

// Called once the stream is over. After an end or error event it changes nothing. A stream that
// sent only a start event is streaming but has no text, so it becomes failed rather than
// unfinished.
void WordInterpretController::settleWithoutEnd()
{
    if (m_settled)
        return;
    // Text that stops before its end event is a cut-off explanation, not a finished one: it stays
    // shown, marked unfinished, with retry offered.
    if (m_status == MeetingWordInterpretStatus::streaming && !m_content.trimmed().isEmpty())
        fail(MeetingWordInterpretErrorKind::unfinished, true);
    else
        fail(MeetingWordInterpretErrorKind::failed, true);
}

// The arguments are taken by value because the coroutine still needs them after it has suspended,
// when the caller's objects may be gone.
QCoro::Task<void> WordInterpretController::startInterpret(qint64 offsetMs, std::optional<QString> meetingId,
                                                          QList<MeetingSegment> segments, QString selectedText)
{
    if (m_disposed)
        co_return;
    const QString trimmed = selectedText.trimmed();
    if (const std::optional<MeetingWordInterpretErrorKind> kind = validateSelection(trimmed)) {
        qInfo().noquote() << QStringLiteral("[MEETING] WORD_INTERPRET reject kind=%1 selected=\"%2\"").arg(kindName(*kind), preview(trimmed));
        // fail() opens the panel, so the earlier visibility is saved here and put back: a rejected
        // selection neither opens nor closes it.
        const bool visible = m_isVisible;
        abortInFlight();
        m_selectedText = trimmed;
        m_content.clear();
        m_serverMessage.reset();
        fail(*kind, false);
        m_isVisible = visible;
        emit changed();
        co_return;
    }

    abortInFlight();
    // Must be read after abortInFlight(), which raises the number; read earlier, this request
    // would count as outdated from the start.
    const quint64 generation = m_requestGeneration;
    const CancelTokenPtr token = CancelToken::create();
    m_cancelToken = token;
    m_selectedText = trimmed;
    m_isVisible = true;
    m_isLoading = true;
    m_content.clear();
    // The panel is loading but idle until the first start or chunk event moves it to streaming.
    m_status = MeetingWordInterpretStatus::idle;
    m_errorKind.reset();
    m_serverMessage.reset();
    m_canRetry = false;
    // Stored before the meeting id is checked, so retry() has its input after a meetingNotReady
    // failure too.
    m_lastOffsetMs = offsetMs;
    m_lastMeetingId = meetingId;
    m_lastSegments = segments;
    emit changed();

    QPointer<WordInterpretController> alive(this);
    // The pointer is tested first, since the generation is a member and cannot be read once the
    // controller is destroyed.
    const auto current = [&] { return alive && generation == m_requestGeneration && !token->isCancelled(); };
    const QString id = meetingId.value_or(QString()).trimmed();
    if (id.isEmpty()) {
        qInfo().noquote() << "[MEETING] WORD_INTERPRET reject meetingId empty";
        m_content.clear();
        fail(MeetingWordInterpretErrorKind::meetingNotReady, true);
        emit changed();
        co_return;
    }

    const QString context = buildContextAroundOffsetMs(offsetMs, segments);
    // Microseconds since the epoch tell one request's id from the next; accept() compares events
    // against it.
    const QString taskId = QStringLiteral("sel-%1").arg(std::chrono::duration_cast<std::chrono::microseconds>(
                                                            std::chrono::system_clock::now().time_since_epoch())
                                                            .count());
    qInfo().noquote() << QStringLiteral("[MEETING] WORD_INTERPRET start task=%1 meetingId=%2 offsetMs=%3 selected=\"%4\" contextLen=%5")
                             .arg(taskId, id)
                             .arg(offsetMs)
                             .arg(preview(trimmed))
                             .arg(context.size());
    // A local share keeps the service alive during the await even if the controller, and its own
    // share, are destroyed.
    const std::shared_ptr<MeetingWordInterpretHttpService> service = m_service;
    const MeetingWordInterpretRequest request{taskId, id, trimmed, context, offsetMs, QString()};
    auto pending = service->interpret(request, token,
                                [&](const MeetingWordInterpretSseEvent &event) {
                                    // False reports that the request is outdated; an event that
                                    // accept() merely refuses still returns true.
                                    if (!current())
                                        return false;
                                    if (accept(event, taskId)) {
                                        apply(event);
                                        emit changed();
                                    }
                                    return true;
                                });
    co_await pending;
    // The controller may have been destroyed or moved on to another request during the await, so
    // no member is touched before this check.
    if (!current())
        co_return;
    qInfo().noquote() << QStringLiteral("[MEETING] WORD_INTERPRET stream_done task=%1 status=%2 contentLen=%3")
                             .arg(taskId, statusName(m_status))
                             .arg(m_content.size());
    settleWithoutEnd();
    m_isLoading = false;
    emit changed();
}

QCoro::Task<void> WordInterpretController::retry()
{
    // Does nothing before a first request has stored its input, or after closePanel() has cleared
    // it.
    if (m_selectedText.isEmpty() || !m_lastSegments || !m_lastOffsetMs)
        co_return;
    // The stored values are copied into the parameters, so startInterpret() can overwrite these
    // members while it runs.
    auto pending = startInterpret(*m_lastOffsetMs, m_lastMeetingId, *m_lastSegments, m_selectedText);
    co_await pending;
}

// Forgets the stored input along with the visible state, so a later retry() has nothing to repeat.
void WordInterpretController::closePanel()
{
    abortInFlight();
    m_isVisible = false;
    m_isLoading = false;
    m_selectedText.clear();
    m_content.clear();
    m_status = MeetingWordInterpretStatus::idle;
    m_errorKind.reset();
    m_serverMessage.reset();
    m_canRetry = false;
    m_lastOffsetMs.reset();
    m_lastMeetingId.reset();
    m_lastSegments.reset();
    if (!m_disposed)
        emit changed();
}

// May be called repeatedly, as the destructor calls it again. Afterwards startInterpret() returns
// at once. The shown state stays as it was, and no signal is sent.
void WordInterpretController::dispose()
{
    if (m_disposed)
        return;
    abortInFlight();
    m_disposed = true;
}

} // namespace vexo
