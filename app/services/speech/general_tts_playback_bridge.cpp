/*
 * Feeds synthesized PCM to a shared stream player, one session at a time. beginPlaybackSession
 * hands out a generation that the caller returns with each block and flag; one that no longer
 * matches is ignored. Blocks that come before the player has started wait in m_pending, and
 * openStream starts the player and then drains them in arrival order. Opening, finishing and
 * stopping share m_queue, while blocks for an open session go straight to the player.
 */
#include "services/speech/general_tts_playback_bridge.h"

#include "services/speech/common_tts_ws_client.h"
#include "services/speech/pcm_stream_player.h"

#include <QDateTime>
#include <QtDebug>

namespace vexo {

GeneralTtsPlaybackBridge::GeneralTtsPlaybackBridge(PcmStreamPlayer &player, std::function<void()> startFailed)
    : m_player(player)
    , m_startFailed(std::move(startFailed))
{
    // The player is the context object because this class is no QObject; Qt would not drop the
    // connection with the bridge, so the destructor does.
    m_playFailed = QObject::connect(&m_player, &PcmStreamPlayer::playbackFailed, &m_player, [this](const QString &sessionId) {
        // Only our own session: the player is shared with other owners.
        if (!m_streamId.isEmpty() && sessionId == m_streamId) {
            m_open = false;
            if (m_startFailed)
                m_startFailed();
        }
    });
}

GeneralTtsPlaybackBridge::~GeneralTtsPlaybackBridge()
{
    QObject::disconnect(m_playFailed);
    *m_alive = false;
}

int GeneralTtsPlaybackBridge::beginPlaybackSession(const QString &displayText)
{
    ++m_generation;
    ++m_sessions;
    // The counter keeps ids apart within one millisecond: sessions 1 and 2 begun at 5 ms get
    // general_tts_5000_1 and general_tts_5000_2.
    m_streamId = QStringLiteral("general_tts_%1_%2").arg(QDateTime::currentMSecsSinceEpoch() * 1000).arg(m_sessions);
    m_open = m_opening = false;
    m_pending.clear();
    qInfo().noquote() << QStringLiteral("[TtsBridge] begin gen=%1 streamId=%2 display=%3").arg(m_generation).arg(m_streamId, displayText);
    return m_generation;
}

QCoro::Task<> GeneralTtsPlaybackBridge::openStream(int generation)
{
    // The m_open test keeps a START flag that follows the first block from starting the player
    // twice.
    if (generation != m_generation || m_open || m_streamId.isEmpty())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<bool> starting = m_player.start(m_streamId);
    const bool started = co_await std::move(starting);
    // `alive` comes first: after the wait the bridge may be gone, and m_generation with it.
    if (!*alive || generation != m_generation)
        co_return;
    if (!started) {
        // Without a sound the session would seem to play for ever; its owner ends it.
        if (m_startFailed)
            m_startFailed();
        co_return;
    }
    m_open = true;
    // Taken out whole, so a nested call cannot change the list under the loop.
    const QList<QByteArray> pending = std::exchange(m_pending, {});
    for (const QByteArray &block : pending) {
        if (generation != m_generation)
            break;
        m_player.feedDelta(block);
    }
}

void GeneralTtsPlaybackBridge::queueOpen(int generation)
{
    // Set before queueing, so the blocks that follow only append instead of each queueing an
    // opening.
    m_opening = true;
    // Passed as parameters, not captures: parameters are copied into the coroutine frame, while
    // captures would go with the lambda object at the end of this statement.
    [](GeneralTtsPlaybackBridge *self, int generation) -> QCoro::Task<> {
        const std::shared_ptr<bool> alive = self->m_alive;
        QCoro::Task<bool> queued = self->m_queue.run([self, generation] { return self->openStream(generation); });
        co_await std::move(queued);
        if (*alive && generation == self->m_generation)
            self->m_opening = false;
    }(this, generation);
}

void GeneralTtsPlaybackBridge::onBinaryPcm(const QByteArray &block, int generation)
{
    if (generation != m_generation || block.isEmpty())
        return;
    if (m_open) {
        m_player.feedDelta(block);
        return;
    }
    m_pending.append(block);
    if (!m_opening)
        queueOpen(generation);
}

QCoro::Task<> GeneralTtsPlaybackBridge::onTtsFlag(const CommonTtsFlagData &flag, int generation)
{
    // A missing or blank flag becomes empty and is ignored; " start " becomes "START".
    const QString value = flag.finishFlag.value_or(QString()).trimmed().toUpper();
    if (generation != m_generation || value.isEmpty())
        co_return;
    if (value == QLatin1String("START")) {
        QCoro::Task<bool> queued = m_queue.run([this, generation] { return openStream(generation); });
        co_await std::move(queued);
    } else if (value == QLatin1String("FINISH")) {
        // Behind an opening still queued, so the player's session exists when it hears the end.
        QCoro::Task<bool> queued = m_queue.run([this, generation]() -> QCoro::Task<> {
            // Tested again at its turn, as an interruption may have run meanwhile.
            if (generation == m_generation) {
                m_player.finish();
                m_open = false;
            }
            co_return;
        });
        co_await std::move(queued);
    }
}

QCoro::Task<> GeneralTtsPlaybackBridge::interrupt()
{
    QCoro::Task<bool> queued = m_queue.run([this]() -> QCoro::Task<> {
        // Raised at its turn in the queue, before stop() suspends, so blocks that arrive during
        // the stop are dropped. A generation handed out while this waits is invalidated too: begin
        // the next session after the returned task completes.
        ++m_generation;
        m_open = m_opening = false;
        m_pending.clear();
        co_await m_player.stop();
    });
    co_await std::move(queued);
}

} // namespace vexo
