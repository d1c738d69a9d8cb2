#pragma once

#include "models/meeting_segment.h"
#include "services/meeting/meeting_ws_protocol.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class PreferenceStore;

// Realtime interpretation while recording: carries the user's choice to the server on every new
// meeting id, adopts the server's acknowledged state, and collects the interpretation blocks.
// Only an acknowledgement that succeeded and names the state becomes the stored choice. Bursts of
// packets give one changed() per event-loop turn; none after dispose(). UI thread.
class RealtimeInterpretController : public QObject
{
    Q_OBJECT

public:
    static inline const QString kUserSetKey = QStringLiteral("meeting_realtime_interpret_user_set");
    static inline const QString kUserEnabledKey = QStringLiteral("meeting_realtime_interpret_user_enabled");

    explicit RealtimeInterpretController(std::shared_ptr<PreferenceStore> prefs, QObject *parent = nullptr);

    void bindWs(std::function<bool()> isReady, std::function<void(const BackMeetingRealtimeInterpretAckData &)> onAckError,
                std::function<void()> onPacketArrived, std::function<void(bool enabled)> sendInterpret);
    // Reads the stored choice, then syncs.
    void init();
    void syncToServer();
    void onAck(const BackMeetingRealtimeInterpretAckData &ack);
    void onPacket(const BackMeetingRealtimeInterpretData &packet);
    [[nodiscard]] std::optional<MeetingInterpretBlockItem> block(const QString &blockId) const;
    [[nodiscard]] QStringList blockOrder() const { return m_blockOrder; }
    // Moves on with every packet that changes the blocks: their readers copy them again only then.
    [[nodiscard]] quint64 blocksRevision() const { return m_blocksRevision; }
    [[nodiscard]] bool enabled() const { return m_enabled; }
    void dispose() { m_disposed = true; }

signals:
    void changed();

private:
    void notifyNow();
    void scheduleNotify();

    std::shared_ptr<PreferenceStore> m_prefs;
    bool m_enabled = true;
    bool m_prefsLoaded = false;
    QStringList m_blockOrder;
    QHash<QString, MeetingInterpretBlockItem> m_blocks;
    quint64 m_blocksRevision = 0;
    std::function<bool()> m_isReady;
    std::function<void(bool)> m_sendInterpret;
    std::function<void(const BackMeetingRealtimeInterpretAckData &)> m_onAckError;
    std::function<void()> m_onPacketArrived;
    bool m_disposed = false;
    bool m_notifyScheduled = false;
};

} // namespace vexo
