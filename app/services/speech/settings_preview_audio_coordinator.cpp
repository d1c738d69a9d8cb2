/*
 * Keeps the two settings previews and the chat reader from sounding over one another. Each toggle,
 * like releaseAll, puts a single action on m_queue that stops the reader, releases the other
 * preview where needed and then lets the chosen player act. The release helpers do not queue by
 * themselves: they are awaited inside those actions, and queuing them there would make an action
 * wait for its own end.
 */
#include "services/speech/settings_preview_audio_coordinator.h"

#include "common/clock.h"
#include "services/chat/chat_session_host.h"
#include "services/media/audio_task.h"
#include "services/speech/pcm_stream_player.h"

namespace vexo {

SettingsPreviewAudioCoordinator::SettingsPreviewAudioCoordinator(TimbreFactory makeTimbre, MyVoiceFactory makeMyVoice,
    PcmStreamPlayer &shared, ChatReadAloud *reader, Clock &clock)
    : m_makeTimbre(std::move(makeTimbre))
    , m_makeMyVoice(std::move(makeMyVoice))
    , m_shared(shared)
    , m_reader(reader)
    , m_clock(clock)
{
}

WsTtsPreviewPlayer &SettingsPreviewAudioCoordinator::timbre()
{
    if (!m_timbre)
        m_timbre = m_makeTimbre();
    return *m_timbre;
}

WsTtsStreamPreviewPlayer &SettingsPreviewAudioCoordinator::myVoice()
{
    if (!m_myVoice)
        m_myVoice = m_makeMyVoice();
    return *m_myVoice;
}

QCoro::Task<TtsSerialOutcome> SettingsPreviewAudioCoordinator::runSerial(std::function<QCoro::Task<>()> action)
{
    QCoro::Task<TtsSerialOutcome> queued = m_queue.runReporting(std::move(action));
    co_return co_await std::move(queued);
}

QCoro::Task<> SettingsPreviewAudioCoordinator::releaseTimbre()
{
    // A player that was never made has nothing to silence, so the settling pause is skipped as
    // well.
    if (!m_timbre)
        co_return;
    QCoro::Task<> stopping = m_timbre->stop();
    co_await std::move(stopping);
    QCoro::Task<> idle = m_timbre->waitForOutputIdle();
    co_await std::move(idle);
    co_await sleepFor(m_clock, releaseSettleMs);
}

QCoro::Task<> SettingsPreviewAudioCoordinator::releaseMyVoice()
{
    if (m_myVoice) {
        QCoro::Task<> stopping = m_myVoice->stop();
        co_await std::move(stopping);
    }
    // Stopped even when no my-voice player exists, since the chat reader streams on the same PCM
    // player.
    QCoro::Task<> silencing = m_shared.stop();
    co_await std::move(silencing);
    co_await sleepFor(m_clock, releaseSettleMs);
}

QCoro::Task<> SettingsPreviewAudioCoordinator::stopReader()
{
    if (!m_reader)
        co_return;
    QCoro::Task<> silencing = m_reader->stop();
    co_await std::move(silencing);
}

QCoro::Task<TtsSerialOutcome> SettingsPreviewAudioCoordinator::toggleTimbre(TtsVoiceSelection voice, QString text)
{
    // An empty voice id is answered with a default outcome before anything is queued, so the
    // reader and a running preview stay undisturbed.
    if (voice.voiceId.isEmpty())
        co_return TtsSerialOutcome {};
    QCoro::Task<TtsSerialOutcome> queued = runSerial([this, voice, text]() -> QCoro::Task<> {
        QCoro::Task<> silencing = stopReader();
        co_await std::move(silencing);
        WsTtsPreviewPlayer &player = timbre();
        // Asked when the action runs rather than when it was queued, so it sees what the toggles
        // ahead of it did. An active official preview skips the my-voice release and its 100 ms
        // pause.
        if (!player.isActive()) {
            QCoro::Task<> releasing = releaseMyVoice();
            co_await std::move(releasing);
        }
        QCoro::Task<> playing = player.play(voice.platform, text, voice.voiceId);
        co_await std::move(playing);
    });
    co_return co_await std::move(queued);
}

QCoro::Task<TtsSerialOutcome> SettingsPreviewAudioCoordinator::toggleMyVoice(QString voiceId, QString text)
{
    if (voiceId.isEmpty())
        co_return TtsSerialOutcome {};
    QCoro::Task<TtsSerialOutcome> queued = runSerial([this, voiceId, text]() -> QCoro::Task<> {
        QCoro::Task<> silencing = stopReader();
        co_await std::move(silencing);
        WsTtsStreamPreviewPlayer &player = myVoice();
        const QString key = WsTtsStreamPreviewPlayer::keyFor(voiceId);
        // Activity is asked for this voice's key, not for the player as a whole: with voice A
        // under way, a toggle for B still goes through releaseTimbre, while another toggle for A
        // does not.
        if (!player.isActive(key)) {
            QCoro::Task<> releasing = releaseTimbre();
            co_await std::move(releasing);
        }
        QCoro::Task<> playing = player.play(key, text, voiceId);
        co_await std::move(playing);
    });
    co_return co_await std::move(queued);
}

QCoro::Task<TtsSerialOutcome> SettingsPreviewAudioCoordinator::releaseAll()
{
    // One action covers both releases, so no queued toggle can start a preview between them.
    return runSerial([this]() -> QCoro::Task<> {
        QCoro::Task<> silencing = stopReader();
        co_await std::move(silencing);
        QCoro::Task<> releasing = releaseTimbre();
        co_await std::move(releasing);
        QCoro::Task<> releasingMyVoice = releaseMyVoice();
        co_await std::move(releasingMyVoice);
    });
}

} // namespace vexo
