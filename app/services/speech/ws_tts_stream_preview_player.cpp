/*
 * Previews a voice while it is still being synthesised: PCM chunks from a speech socket go
 * straight to the sound player through m_bridge. Plays and stops are queued so that they run one
 * at a time, and m_key names the preview under way. The state moves from loading to playing at the
 * first audio or START flag, and to idle when playback ends, the connect fails or a stop
 * completes.
 */
#include "services/speech/ws_tts_stream_preview_player.h"

#include "common/clock.h"
#include "services/media/audio_task.h"
#include "services/speech/pcm_stream_player.h"

#include <QPointer>
#include <QtDebug>

namespace vexo {

WsTtsStreamPreviewPlayer::WsTtsStreamPreviewPlayer(std::unique_ptr<CommonTtsWsClient> client, PcmStreamPlayer &player, Clock &clock,
    QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_player(player)
    , m_clock(clock)
    , m_bridge(player, [this] {
        qWarning("[my-voice] error: the sound device would not play");
        (void)stop();
    })
{
    m_client->setListener(this);
    // The natural end of a preview arrives here, not through the queue. The key is cleared first
    // so that the idle state carries no id.
    m_player.addPlaybackEndedListener(this, [this] {
        if (m_key.isEmpty())
            return; // another owner's sound ended
        m_key.clear();
        setState(ChatTtsPhase::idle);
        (void)m_client->disconnect();
    });
}

WsTtsStreamPreviewPlayer::~WsTtsStreamPreviewPlayer()
{
    // The player is held by reference and is not destroyed with this object, so its callback,
    // which captures this object, has to be removed.
    m_player.removePlaybackEndedListener(this);
    m_client->setListener(nullptr);
}

void WsTtsStreamPreviewPlayer::setState(ChatTtsPhase phase)
{
    m_state = ChatTtsState { phase, m_key.isEmpty() ? std::nullopt : std::optional<QString>(m_key) };
    emit changed();
}

QCoro::Task<> WsTtsStreamPreviewPlayer::play(QString key, QString text, QString voiceId)
{
    const QString sample = ChatTtsService::speakableText(text);
    const QString voice = voiceId.trimmed();
    if (sample.isEmpty() || voice.isEmpty())
        co_return;
    QPointer<WsTtsStreamPreviewPlayer> self(this);
    QCoro::Task<bool> queued = m_queue.run([this, self, key, sample, voice]() -> QCoro::Task<> {
        // The same key switches the preview off, another key replaces it: with A active, asking
        // for A stops it, while asking for B stops A and then starts B.
        if (m_key == key) {
            QCoro::Task<> stopping = stopWork(); // a toggle: asking again turns it off
            co_await std::move(stopping);
            co_return;
        }
        if (!m_key.isEmpty()) {
            QCoro::Task<> stopping = stopWork();
            co_await std::move(stopping);
        }
        // The object may have gone while stopWork was suspended, so this comes before any further
        // use of its members.
        if (!self)
            co_return;
        // Read after stopWork has raised the generation. The value from before would make
        // runPreview count as overtaken at its first check.
        QCoro::Task<> previewing = runPreview(key, sample, voice, m_stopGeneration);
        co_await std::move(previewing);
    });
    co_await std::move(queued);
}

QCoro::Task<> WsTtsStreamPreviewPlayer::runPreview(QString key, QString text, QString voiceId, quint64 generation)
{
    QPointer<WsTtsStreamPreviewPlayer> self(this);
    // Checked after every await below, with self first because m_stopGeneration belongs to an
    // object that may be gone.
    const auto overtaken = [&] { return !self || generation != m_stopGeneration; };
    m_key = key;
    setState(ChatTtsPhase::loading);
    QCoro::Task<> interrupting = m_bridge.interrupt();
    co_await std::move(interrupting);
    if (overtaken())
        co_return;
    co_await sleepFor(m_clock, settleBeforeConnectMs);
    if (overtaken())
        co_return;
    // The session is opened before the connect, so the first chunk of the answer already finds its
    // generation set.
    m_bridgeGeneration = m_bridge.beginPlaybackSession(key);
    QCoro::Task<> closing = m_client->disconnect();
    co_await std::move(closing);
    if (overtaken())
        co_return;
    QCoro::Task<bool> connecting = m_client->connect();
    const bool connected = co_await std::move(connecting);
    if (overtaken())
        co_return;
    if (connected) {
        m_client->sendTtsText(myVoicePlatform, text, voiceId);
        co_return;
    }
    m_key.clear();
    setState(ChatTtsPhase::idle);
}

void WsTtsStreamPreviewPlayer::onBinaryPcm(const QByteArray &pcm)
{
    m_bridge.onBinaryPcm(pcm, m_bridgeGeneration);
    // Audio and the START flag both lead to playing. Whichever comes second finds the phase
    // already changed and does not announce it again.
    if (m_state.phase == ChatTtsPhase::loading && !m_key.isEmpty())
        setState(ChatTtsPhase::playing);
}

void WsTtsStreamPreviewPlayer::onTtsFlag(const CommonTtsFlagData &flag)
{
    // A missing flag becomes an empty string, which does not match START, but the record is still
    // passed on to the bridge.
    const QString value = flag.finishFlag.value_or(QString()).trimmed().toUpper();
    if (value == QLatin1String("START") && m_state.phase == ChatTtsPhase::loading && !m_key.isEmpty())
        setState(ChatTtsPhase::playing);
    (void)m_bridge.onTtsFlag(flag, m_bridgeGeneration);
}

void WsTtsStreamPreviewPlayer::onError(const QString &message)
{
    qWarning().noquote() << QStringLiteral("[my-voice] error: ") + message;
    (void)stop();
}

QCoro::Task<> WsTtsStreamPreviewPlayer::stop()
{
    QCoro::Task<bool> queued = m_queue.run([this] { return stopWork(); });
    co_await std::move(queued);
}

QCoro::Task<> WsTtsStreamPreviewPlayer::stopWork()
{
    QPointer<WsTtsStreamPreviewPlayer> self(this);
    ++m_stopGeneration;
    m_bridgeGeneration = -1; // audio and flags still arriving are ignored
    // Cleared before the interrupt, so that a playback-ended callback during it returns at its key
    // check. Until idle is published below, state() still shows the old phase and key.
    m_key.clear();
    QCoro::Task<> interrupting = m_bridge.interrupt();
    co_await std::move(interrupting);
    if (!self)
        co_return;
    QCoro::Task<> closing = m_client->disconnect();
    co_await std::move(closing);
    if (self)
        setState(ChatTtsPhase::idle);
}

} // namespace vexo
