#pragma once

#include "platform/audio/audio_system.h"
#include "platform/engine/method_channel.h"

#include <functional>
#include <memory>

namespace vexo::host {

inline constexpr const char *kDesktopAudioInputChannel = "vexo.desktop/audio_input";

// "vexo.desktop/audio_input": shared microphone capture on a thread of its own, buffered (256 KiB,
// oldest dropped) until the app reads it (at most 32 KiB a read). Each capture has its own state,
// so a late thread never writes into the next one. UI thread only.
class DesktopAudioInputChannel
{
public:
    using AudioSystemFactory = std::function<std::unique_ptr<audio::AudioSystem>()>;
    static constexpr qsizetype kBufferLimit = 262144;
    static constexpr qsizetype kReadLimit = 32768;

    explicit DesktopAudioInputChannel(engine::BinaryMessenger &messenger, AudioSystemFactory factory = {});
    ~DesktopAudioInputChannel();

    void HandleMethodCall(const engine::MethodCall &call, const engine::MethodResultPtr &result);
    // Blocks at most 5 s for the device to open; reason set on failure.
    bool StartCapture(int sampleRate, int channels, const QString &deviceId, QString *reason);
    // Blocks at most 400 ms plus the join; a thread still busy is left to end on its own.
    void StopCapture();

    struct Run;

private:
    engine::MethodChannel m_channel;
    AudioSystemFactory m_factory;
    std::shared_ptr<Run> m_run;
};

// Appends a packet, dropping the oldest bytes beyond the limit; a packet is never cut.
void appendBounded(QByteArray &buffer, const QByteArray &packet, qsizetype limit);

} // namespace vexo::host
