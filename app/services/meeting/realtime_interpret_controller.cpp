/*
 * Keeps the on/off state of interpretation and the blocks received so far, and signals changed()
 * for both. init() loads the stored state and syncs it; bindWs() has to come first for that sync
 * to send anything, otherwise a later syncToServer() must do it. onAck() signals at once and
 * onPacket() through a zero timer, and the two paths share m_notifyScheduled so that a direct
 * signal also answers a waiting one.
 */
#include "services/meeting/realtime_interpret_controller.h"

#include "common/preference_store.h"
#include "utils/display_format.h"

#include <QDebug>
#include <QTimer>

namespace vexo {

RealtimeInterpretController::RealtimeInterpretController(std::shared_ptr<PreferenceStore> prefs, QObject *parent)
    : QObject(parent)
    , m_prefs(std::move(prefs))
{
}

void RealtimeInterpretController::bindWs(std::function<bool()> isReady,
                                         std::function<void(const BackMeetingRealtimeInterpretAckData &)> onAckError,
                                         std::function<void()> onPacketArrived, std::function<void(bool)> sendInterpret)
{
    m_isReady = std::move(isReady);
    m_onAckError = std::move(onAckError);
    m_onPacketArrived = std::move(onPacketArrived);
    m_sendInterpret = std::move(sendInterpret);
}

void RealtimeInterpretController::notifyNow()
{
    m_notifyScheduled = false;
    if (!m_disposed)
        emit changed();
}

void RealtimeInterpretController::scheduleNotify()
{
    if (m_disposed || m_notifyScheduled)
        return;
    m_notifyScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // A direct notifyNow() in the meantime has cleared the flag and told the listeners
        // already, so this timer stays silent.
        if (m_notifyScheduled)
            notifyNow();
    });
}

void RealtimeInterpretController::init()
{
    if (m_disposed)
        return;
    // The stored value counts only once the user-set flag is true: with the flag missing and a
    // stored false, the result is still true.
    m_enabled = m_prefs->getBool(kUserSetKey).value_or(false) ? m_prefs->getBool(kUserEnabledKey).value_or(true) : true;
    m_prefsLoaded = true;
    notifyNow();
    syncToServer();
}

void RealtimeInterpretController::syncToServer()
{
    // The callbacks are tested before m_isReady is called, since calling an empty std::function
    // throws.
    if (!m_prefsLoaded || !m_isReady || !m_sendInterpret || !m_isReady())
        return;
    qInfo().noquote() << QStringLiteral("[MEETING] INTERPRET_REQ sync enabled=%1")
                             .arg(m_enabled ? QStringLiteral("true") : QStringLiteral("false"));
    m_sendInterpret(m_enabled);
}

void RealtimeInterpretController::onAck(const BackMeetingRealtimeInterpretAckData &ack)
{
    // The shown state follows whatever state the server names; an answer that names none changes
    // nothing. Only a successful answer that names it is taken as the user's choice: a refusal
    // (a spent quota, an outage) says nothing about what the user wants next time.
    if (ack.carriesEnabled)
        m_enabled = ack.enabled;
    if (ack.isSuccess() && ack.carriesEnabled) {
        if (!m_prefs->setBool(kUserSetKey, true) || !m_prefs->setBool(kUserEnabledKey, ack.enabled))
            qWarning().noquote() << "[MEETING] INTERPRET could not store the interpretation choice";
    }
    if (!ack.isSuccess() && m_onAckError)
        m_onAckError(ack);
    notifyNow();
}

void RealtimeInterpretController::onPacket(const BackMeetingRealtimeInterpretData &packet)
{
    const QString id = packet.blockId.value_or(QString());
    if (id.isEmpty())
        return;
    // Tested before the insert, so an updated block keeps its first position and no id is listed
    // twice.
    if (!m_blocks.contains(id))
        m_blockOrder.append(id);
    // Copied before the insert below replaces it: a packet without a start time keeps the block's
    // earlier label, and "00:00" stands in when the block is new. Content is replaced, not
    // appended, so a packet without content empties the block.
    const std::optional<MeetingInterpretBlockItem> previous = block(id);
    const QString label = packet.segmentStartTime && !packet.segmentStartTime->isEmpty()
                              ? *packet.segmentStartTime
                              : (previous ? previous->segmentStartTime : QStringLiteral("00:00"));
    m_blocks.insert(id, MeetingInterpretBlockItem{id, formatSegmentStartTime(label), packet.content.value_or(QString())});
    ++m_blocksRevision;
    scheduleNotify();
    if (m_onPacketArrived)
        m_onPacketArrived();
}

std::optional<MeetingInterpretBlockItem> RealtimeInterpretController::block(const QString &blockId) const
{
    const auto it = m_blocks.constFind(blockId);
    if (it == m_blocks.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace vexo
