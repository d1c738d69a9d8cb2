#pragma once

#include "models/model_settings_data.h"
#include "services/speech/tts_serial_queue.h"
#include "services/speech/ws_tts_preview_player.h"
#include "services/speech/ws_tts_stream_preview_player.h"

#include <functional>
#include <memory>

namespace vexo {

class ChatReadAloud;
class Clock;
class PcmStreamPlayer;

// The sound settings' previews, one at a time: the panel's toggles and releases run one after the
// other on one queue, and a release stops the chat reader and waits until the preview is silent.
// One for the process (ChatTtsReader::previewsOf). Main thread only.
class SettingsPreviewAudioCoordinator
{
public:
    using TimbreFactory = std::function<std::unique_ptr<WsTtsPreviewPlayer>()>;
    using MyVoiceFactory = std::function<std::unique_ptr<WsTtsStreamPreviewPlayer>()>;
    static constexpr qint64 releaseSettleMs = 100;

    // `reader` (may be null) is the window's chat reader; `shared` is the PCM player the my-voice
    // preview streams on, shared with the chat reader.
    SettingsPreviewAudioCoordinator(TimbreFactory makeTimbre, MyVoiceFactory makeMyVoice, PcmStreamPlayer &shared,
        ChatReadAloud *reader, Clock &clock);

    // The official-voice player, made at the first call and kept.
    [[nodiscard]] WsTtsPreviewPlayer &timbre();
    // The my-voice player, made at the first call and kept.
    [[nodiscard]] WsTtsStreamPreviewPlayer &myVoice();
    // Runs the action after everything queued before it; a throw fails this caller only, with the
    // text of what was thrown.
    QCoro::Task<TtsSerialOutcome> runSerial(std::function<QCoro::Task<>()> action);
    // Queued: stops the chat reader, then releases both previews.
    QCoro::Task<TtsSerialOutcome> releaseAll();
    // Queued: stops the chat reader; unless the official preview is under way, silences the
    // my-voice preview first; then the official player toggles. Fails when a step threw.
    QCoro::Task<TtsSerialOutcome> toggleTimbre(TtsVoiceSelection voice, QString text);
    // Queued: stops the chat reader; unless this voice's preview is under way, silences the
    // official preview first; then the my-voice player toggles. Fails when a step threw.
    QCoro::Task<TtsSerialOutcome> toggleMyVoice(QString voiceId, QString text);
    // Stops the official-voice preview and waits until it is silent (at most 800 ms), then 100 ms.
    QCoro::Task<> releaseTimbre();
    // Stops the my-voice preview and the shared player, then 100 ms.
    QCoro::Task<> releaseMyVoice();

private:
    QCoro::Task<> stopReader();

    TimbreFactory m_makeTimbre;
    MyVoiceFactory m_makeMyVoice;
    PcmStreamPlayer &m_shared;
    ChatReadAloud *m_reader;
    Clock &m_clock;
    std::unique_ptr<WsTtsPreviewPlayer> m_timbre;
    std::unique_ptr<WsTtsStreamPreviewPlayer> m_myVoice;
    TtsSerialQueue m_queue;
};

} // namespace vexo
