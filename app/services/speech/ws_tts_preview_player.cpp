/*
 * Previews a voice by sending a sample text over a speech socket, gathering the PCM answer until a
 * FINISH flag, and playing the whole as one WAV clip. Starting, stopping and playing the collected
 * audio all go through m_queue, so they never overlap. m_key marks a preview as active and is
 * copied into the published state, while m_awaiting covers the time before the clip player has
 * anything to do. m_audioGeneration lets a queued playback notice that a stop ran before it.
 */
#include "services/speech/ws_tts_preview_player.h"

#include "common/clock.h"
#include "services/media/audio_task.h"
#include "services/speech/pcm_audio_format.h"
#include "services/speech/pcm_stream_player.h"

#include <QPointer>
#include <QtDebug>

namespace vexo {

WsTtsPreviewPlayer::WsTtsPreviewPlayer(std::unique_ptr<CommonTtsWsClient> client, std::unique_ptr<LocalWavPreviewPlayer> wav,
    Clock &clock, QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_wav(std::move(wav))
    , m_clock(clock)
{
    m_client->setListener(this);
    connect(m_wav.get(), &LocalWavPreviewPlayer::changed, this, &WsTtsPreviewPlayer::onWavChanged);
}

WsTtsPreviewPlayer::~WsTtsPreviewPlayer()
{
    // The client is a member and still exists while this body runs, so it must forget this
    // listener before the members are destroyed.
    m_client->setListener(nullptr);
}

void WsTtsPreviewPlayer::setState(ChatTtsPhase phase)
{
    // The key is copied at this moment, so callers set or clear m_key before they call.
    m_state = ChatTtsState { phase, m_key.isEmpty() ? std::nullopt : std::optional<QString>(m_key) };
    emit changed();
}

QCoro::Task<> WsTtsPreviewPlayer::play(int platform, QString text, QString voiceId)
{
    const QString sample = ChatTtsService::speakableText(text);
    const QString voice = voiceId.trimmed();
    // Tested after trimming, so a voice id made of blanks is refused too, and before queueing, so
    // a refused request does not stop a running preview.
    if (sample.isEmpty() || voice.isEmpty())
        co_return;
    QCoro::Task<bool> queued = m_queue.run([this, platform, sample, voice]() -> QCoro::Task<> {
        // Calls stopWork and not stop: stop would queue behind this very operation, and awaiting
        // it here would never end.
        if (isActive()) {
            QCoro::Task<> stopping = stopWork(); // a toggle: asking again turns it off
            co_await std::move(stopping);
            co_return;
        }
        // The generation is read when the operation starts, after stops queued earlier have raised
        // it, and not when play was called.
        QCoro::Task<> previewing = runPreview(platform, sample, voice, m_stopGeneration);
        co_await std::move(previewing);
    });
    co_await std::move(queued);
}

QCoro::Task<> WsTtsPreviewPlayer::runPreview(int platform, QString text, QString voiceId, quint64 generation)
{
    QPointer<WsTtsPreviewPlayer> self(this);
    m_key = previewKey;
    // Set before the old clip is stopped, so that a changed signal from that stop does not make
    // onWavChanged end the new preview.
    m_awaiting = true;
    setState(ChatTtsPhase::loading);
    QCoro::Task<> silencing = m_wav->stop();
    co_await std::move(silencing);
    if (!self || generation != m_stopGeneration)
        co_return;
    m_pcm.clear();
    m_carry.clear();
    m_audioGeneration = qint64(generation);
    QCoro::Task<> closing = m_client->disconnect();
    co_await std::move(closing);
    if (!self || generation != m_stopGeneration)
        co_return;
    QCoro::Task<bool> connecting = m_client->connect();
    const bool connected = co_await std::move(connecting);
    if (!self || generation != m_stopGeneration)
        co_return;
    if (connected) {
        // Returns with m_key and m_awaiting still set; the answer arrives later through
        // onBinaryPcm and onTtsFlag.
        m_client->sendTtsText(platform, text, voiceId);
        co_return;
    }
    m_key.clear();
    m_awaiting = false;
    setState(ChatTtsPhase::idle);
}

void WsTtsPreviewPlayer::onBinaryPcm(const QByteArray &pcm)
{
    // A chunk may end in the middle of a two-byte sample. With no carry, 5 bytes give 4 to keep
    // and 1 to carry; 3 more bytes then complete 4.
    auto [even, carry] = PcmStreamPlayer::alignPcm16LeBytes(pcm, m_carry);
    m_carry = carry;
    m_pcm.append(even);
}

void WsTtsPreviewPlayer::onTtsFlag(const CommonTtsFlagData &flag)
{
    if (!flag.finishFlag || flag.finishFlag->trimmed().toUpper() != QLatin1String("FINISH"))
        return;
    // Captured now, because a stop already waiting in the queue will run before the playback does.
    const qint64 generation = m_audioGeneration;
    QCoro::Task<bool> queued = m_queue.run([this, generation] { return playCollected(generation); });
    Q_UNUSED(queued);
}

QCoro::Task<> WsTtsPreviewPlayer::playCollected(qint64 generation)
{
    // The test for a negative value is needed as well: a FINISH that arrives after a stop captures
    // -1, which equals the current -1.
    if (generation != m_audioGeneration || generation < 0)
        co_return;
    QPointer<WsTtsPreviewPlayer> self(this);
    if (!m_carry.isEmpty()) {
        qInfo().noquote() << QStringLiteral("[timbre] drop %1 trailing byte(s) before play").arg(m_carry.size());
        m_carry.clear();
    }
    // Taken out before the first await, so bytes that arrive while the socket closes cannot change
    // this clip.
    const QByteArray pcm = std::exchange(m_pcm, QByteArray());
    QCoro::Task<> closing = m_client->disconnect();
    co_await std::move(closing);
    if (!self || generation != m_audioGeneration)
        co_return;
    if (pcm.isEmpty()) {
        qInfo("[timbre] FINISH with empty PCM");
        m_key.clear();
        m_awaiting = false;
        setState(ChatTtsPhase::idle);
        co_return;
    }
    const QByteArray wav = pcm16LeToWav(pcm);
    QCoro::Task<LocalWavPreviewPlayer::Result> playing = m_wav->playBytes(wav, m_key.isEmpty() ? QStringLiteral("preview") : m_key);
    const LocalWavPreviewPlayer::Result played = co_await std::move(playing);
    if (!self || generation != m_audioGeneration)
        co_return;
    if (played.ok) {
        qInfo().noquote() << QStringLiteral("[timbre] wav play pcm=%1 wav=%2").arg(pcm.size()).arg(wav.size());
        co_return;
    }
    qWarning().noquote() << QStringLiteral("[timbre] wav play failed: ") + played.error;
    m_key.clear();
    m_awaiting = false;
    setState(ChatTtsPhase::idle);
}

void WsTtsPreviewPlayer::onWavChanged()
{
    // Without a key no preview is active, so the signals caused by stopWork change nothing.
    if (m_key.isEmpty())
        return;
    if (m_wav->isPlaying()) {
        m_awaiting = false;
        setState(ChatTtsPhase::playing);
    } else if (m_wav->isPreparing()) {
        m_awaiting = false;
        setState(ChatTtsPhase::loading);
    } else if (!m_awaiting) {
        m_key.clear(); // the clip finished: the preview is over
        setState(ChatTtsPhase::idle);
    } else {
        // The clip player is quiet because the answer is still being collected, so the preview
        // must not be ended here.
        emit changed();
    }
}

void WsTtsPreviewPlayer::onError(const QString &message)
{
    qWarning().noquote() << QStringLiteral("[timbre] error: ") + message;
    // Waits its turn behind a preview that is still connecting, for example. A plain callback
    // cannot await it.
    QCoro::Task<> stopping = stop();
    Q_UNUSED(stopping);
}

QCoro::Task<> WsTtsPreviewPlayer::stop()
{
    QCoro::Task<bool> queued = m_queue.run([this] { return stopWork(); });
    co_await std::move(queued);
}

QCoro::Task<> WsTtsPreviewPlayer::stopWork()
{
    QPointer<WsTtsPreviewPlayer> self(this);
    ++m_stopGeneration;
    m_audioGeneration = -1;
    // Cleared before the clip is stopped, so that onWavChanged ignores the signals from that stop.
    m_key.clear();
    m_awaiting = false;
    m_pcm.clear();
    m_carry.clear();
    QCoro::Task<> silencing = m_wav->stop();
    co_await std::move(silencing);
    if (!self)
        co_return;
    QCoro::Task<> closing = m_client->disconnect();
    co_await std::move(closing);
    if (self)
        setState(ChatTtsPhase::idle);
}

QCoro::Task<> WsTtsPreviewPlayer::waitForOutputIdle()
{
    QPointer<WsTtsPreviewPlayer> self(this);
    const qint64 until = m_clock.nowMs() + idleWaitMs;
    // self is tested first because the clock is reached through a member. At 40 ms a step, the 800
    // ms allow about 20 checks.
    while (self && m_clock.nowMs() < until) {
        if (m_key.isEmpty() && !m_awaiting && !m_wav->isPlaying() && !m_wav->isPreparing())
            co_return;
        co_await sleepFor(m_clock, idlePollMs);
    }
    if (self)
        qInfo("[timbre] waitForOutputIdle timeout (still busy)");
}

} // namespace vexo
