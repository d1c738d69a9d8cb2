#pragma once

#include "services/speech/tts_serial_queue.h"

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace vexo {

class PcmStreamPlayer;
struct CommonTtsFlagData;

// Between a synthesis and the streaming player: numbers playback sessions, holds audio until the
// player's session is open (opened at the first block or the START flag), passes FINISH on, and
// drops whatever belongs to an interrupted session. Main thread only.
class GeneralTtsPlaybackBridge
{
public:
    // `startFailed` hears of a session whose sound could not start, at its opening or when the
    // device would not play it.
    GeneralTtsPlaybackBridge(PcmStreamPlayer &player, std::function<void()> startFailed = {});
    ~GeneralTtsPlaybackBridge();
    GeneralTtsPlaybackBridge(const GeneralTtsPlaybackBridge &) = delete;
    GeneralTtsPlaybackBridge &operator=(const GeneralTtsPlaybackBridge &) = delete;

    // A new session; its generation tags the blocks and flags that belong to it.
    int beginPlaybackSession(const QString &displayText);
    void onBinaryPcm(const QByteArray &block, int generation);
    QCoro::Task<> onTtsFlag(const CommonTtsFlagData &flag, int generation);
    // Queued: ends the session and stops the player.
    QCoro::Task<> interrupt();

    [[nodiscard]] int generation() const { return m_generation; }

private:
    QCoro::Task<> openStream(int generation);
    void queueOpen(int generation);

    PcmStreamPlayer &m_player;
    std::function<void()> m_startFailed;
    QMetaObject::Connection m_playFailed;
    TtsSerialQueue m_queue;
    int m_generation = 0;
    int m_sessions = 0;
    QString m_streamId;
    bool m_open = false;
    bool m_opening = false;
    QList<QByteArray> m_pending;
    // Cleared on destruction, so waits that end later leave this alone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vexo
