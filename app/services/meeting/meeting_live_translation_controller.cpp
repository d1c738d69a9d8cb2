/*
 * Keeps the state of live translation during a recording: the chosen target, whether it is on, the
 * error text and the translated segments. Each switch goes through request(), which notes what was
 * wanted, sends it and starts a watchdog; onTranslateAck() or onAckTimeout() then settles the
 * outcome. The pending values outlive a failure, so that retryEnable() and changeTarget() can ask
 * again. Segment results pass through upsertItem(), which also records the changed ids for
 * takeItemChanges(). Callers bind the websocket callbacks before they switch translation on.
 */
#include "services/meeting/meeting_live_translation_controller.h"

#include "generated/l10n.h"

#include <QDebug>

#include <algorithm>

namespace vexo {

MeetingLiveTranslationController::MeetingLiveTranslationController(std::shared_ptr<MeetingTranslationLanguagePrefs> prefs,
                                                                   const MessageFacility &texts, QObject *parent)
    : QObject(parent)
    , m_prefs(std::move(prefs))
    , m_texts(texts)
{
    m_ackWatchdog.setSingleShot(true);
    m_ackWatchdog.setInterval(kAckTimeoutMs);
    connect(&m_ackWatchdog, &QTimer::timeout, this, &MeetingLiveTranslationController::onAckTimeout);
}

// The one place that emits changed(), so the m_disposed check here silences every method after
// dispose().
void MeetingLiveTranslationController::notify()
{
    if (!m_disposed)
        emit changed();
}

void MeetingLiveTranslationController::bindWs(std::function<bool()> isReady,
                                              std::function<void(bool, const QString &)> send)
{
    m_isReady = std::move(isReady);
    m_sendTranslate = std::move(send);
}

void MeetingLiveTranslationController::loadDefaults(const QString &systemLanguageCode)
{
    m_target = m_prefs->load(systemLanguageCode);
    notify();
}

void MeetingLiveTranslationController::request(bool enabled, const std::optional<QString> &targetCode)
{
    // The order matters: calling an empty std::function throws, so both callbacks are checked
    // before m_isReady is called.
    const bool ready = m_isReady && m_sendTranslate && m_isReady();
    m_errorText.reset();
    // Noted even when the socket is not ready, so a later changeTarget() still knows that
    // translation is wanted.
    m_pendingEnabled = enabled;
    m_pendingTargetLanguage = enabled ? targetCode : std::nullopt;
    if (ready) {
        // Switching on counts at once, because onSegmentTranslate() drops segments while m_enabled
        // is false and some may arrive before the acknowledgement. Switching off leaves the flag
        // alone until the acknowledgement or the timeout.
        if (enabled)
            m_enabled = true;
        const QString code = targetCode.value_or(QString());
        qInfo().noquote() << QStringLiteral("[MEETING][TRANSLATE] REQ enabled=%1 target=%2")
                                 .arg(enabled ? QStringLiteral("true") : QStringLiteral("false"), code);
        m_sendTranslate(enabled, code);
        // start() restarts a running timer, so a second request 10 s after the first gets the full
        // 15 s again.
        m_ackWatchdog.start();
    } else {
        m_enabled = false;
        if (enabled)
            m_errorText = S::of(m_texts).meetingTranslationUnavailable();
    }
    notify();
}

void MeetingLiveTranslationController::enableOnTabEnter()
{
    request(true, apiCode(m_target));
}

void MeetingLiveTranslationController::disableOnTabLeave()
{
    request(false, std::nullopt);
}

// After a failed switch-on the pending language is still there and is asked for again; after a
// success or a switch-off it is empty and the current target is used.
void MeetingLiveTranslationController::retryEnable()
{
    request(true, m_pendingTargetLanguage.value_or(apiCode(m_target)));
}

void MeetingLiveTranslationController::onAckTimeout()
{
    if (m_disposed)
        return;
    // An unanswered request ends as off, but an error shows only if switching on was wanted. The
    // pending values stay for a retry, and a successful acknowledgement that comes later still
    // turns translation on and clears the error.
    m_enabled = false;
    if (m_pendingEnabled.value_or(false))
        m_errorText = S::of(m_texts).meetingTranslationTimeout();
    notify();
}

void MeetingLiveTranslationController::changeTarget(MeetingTranslationTarget target)
{
    // Choosing the current target again does nothing only while translation is on. When it is off
    // after a failed switch-on, the same choice sends a new request.
    if (target == m_target && m_enabled)
        return;
    m_target = target;
    m_prefs->save(target);
    if (m_enabled || m_pendingEnabled.value_or(false))
        request(true, apiCode(target));
    else
        notify();
}

// Saves and shows the target without asking the server, even while translation is on.
void MeetingLiveTranslationController::setTargetLocally(MeetingTranslationTarget target)
{
    m_target = target;
    m_prefs->save(target);
    notify();
}

void MeetingLiveTranslationController::onTranslateAck(const BackMeetingTranslateAckData &ack)
{
    m_ackWatchdog.stop();
    if (ack.isSuccess()) {
        m_enabled = ack.enabled;
        m_pendingEnabled.reset();
        m_pendingTargetLanguage.reset();
        m_errorText.reset();
        // An unknown language code leaves the target as it was.
        if (const auto target = tryParseMeetingTranslationTarget(ack.targetLanguage))
            m_target = *target;
    } else {
        // The pending values are kept here, unlike after a success, so that a retry can reuse
        // them. A refused switch-off shows no error.
        m_enabled = false;
        if (m_pendingEnabled.value_or(false)) {
            const QString message = ack.message.value_or(QString());
            m_errorText = message.trimmed().isEmpty() ? S::of(m_texts).meetingTranslationFailed() : message;
        }
    }
    notify();
}

// Replaces the whole item, so whatever the lookup does not know is carried over from the previous
// one. An existing item keeps its place in the list; only a new segment goes to the end.
void MeetingLiveTranslationController::upsertItem(const QString &segmentId, MeetingTranslationTurnItem item,
                                                  const SourceLookup &lookup, const std::optional<QString> &language)
{
    const auto it = std::find_if(m_items.begin(), m_items.end(),
                                 [&segmentId](const MeetingTranslationTurnItem &i) { return i.segmentId == segmentId; });
    // Points into m_items, so it must be read before the list is appended to or the item
    // overwritten below.
    const MeetingTranslationTurnItem *previous = it == m_items.end() ? nullptr : &*it;
    const std::optional<MeetingLiveSegmentSource> source = lookup ? lookup(segmentId) : std::nullopt;
    item.segmentId = segmentId;
    item.speakerLabel = source ? source->speakerName : (previous ? previous->speakerLabel : QString());
    item.sourceText = source ? source->text : (previous ? previous->sourceText : QString());
    // The language of the message wins, then the one the item already had, then the current
    // target.
    item.targetLanguage = language ? language : (previous && previous->targetLanguage ? previous->targetLanguage
                                                                                       : apiCode(m_target));
    if (it == m_items.end())
        m_items.append(std::move(item));
    else
        *it = std::move(item);
    m_itemChanges.segmentIds.insert(segmentId);
    notify();
}

void MeetingLiveTranslationController::onSegmentTranslate(const BackMeetingSegmentTranslateData &data,
                                                          const SourceLookup &lookup)
{
    if (!m_enabled)
        return;
    const QString id = data.segmentId.value_or(QString()).trimmed();
    if (id.isEmpty())
        return;
    const QString language = data.targetLanguage.value_or(QString()).trimmed();
    const std::optional<QString> code = language.isEmpty() ? std::nullopt : std::optional<QString>(language);
    if (data.isError()) {
        // The empty fields are filled in by upsertItem(). An error also replaces a translation
        // that came earlier for this segment.
        upsertItem(id, MeetingTranslationTurnItem{{}, {}, {}, QString(), std::nullopt, true}, lookup, code);
        return;
    }
    const QString text = data.translatedText.value_or(QString()).trimmed();
    // An empty translation is ignored, so an earlier one stays.
    if (text.isEmpty())
        return;
    upsertItem(id, MeetingTranslationTurnItem{{}, {}, {}, text, std::nullopt, false}, lookup, code);
}

bool MeetingLiveTranslationController::hasTranslationFor(const QString &segmentId) const
{
    const QString id = segmentId.trimmed();
    return std::any_of(m_items.cbegin(), m_items.cend(), [&id](const MeetingTranslationTurnItem &item) {
        return item.segmentId == id && (item.isError || !item.translatedText.trimmed().isEmpty());
    });
}

void MeetingLiveTranslationController::removeItemForSegment(const QString &segmentId)
{
    const QString id = segmentId.trimmed();
    // An unknown id changes nothing and emits nothing. A removed one is reported as changed, and
    // itemFor() then gives null for it.
    if (m_items.removeIf([&id](const MeetingTranslationTurnItem &item) { return item.segmentId == id; }) > 0) {
        m_itemChanges.segmentIds.insert(id);
        notify();
    }
}

// Compares the id as given, so pass it trimmed, as it is stored. The pointer belongs to m_items
// and holds only until the list next changes.
const MeetingTranslationTurnItem *MeetingLiveTranslationController::itemFor(const QString &segmentId) const
{
    // The last one, as the column's item map keeps it.
    const auto it = std::find_if(m_items.crbegin(), m_items.crend(),
                                 [&segmentId](const MeetingTranslationTurnItem &item) { return item.segmentId == segmentId; });
    return it == m_items.crend() ? nullptr : &*it;
}

void MeetingLiveTranslationController::dispose()
{
    m_disposed = true;
    m_ackWatchdog.stop();
}

} // namespace vexo
