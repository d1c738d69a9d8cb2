#pragma once

#include "services/media/audio_task.h"
#include "services/media/audio_stream.h"

#include <memory>
#include <optional>

namespace vexo::engine {
class BinaryMessenger;
class MethodChannel;
} // namespace vexo::engine

namespace vexo {

// The app's side of the host's shared microphone capture on "vexo.desktop/audio_input": the
// default input, and the host's buffer turned into PCM chunks by a read every 20 ms. Without a
// messenger it behaves as a host without the channel. Event-loop thread only.
class DesktopAudioInputBridge
{
public:
    static constexpr qint64 kReadIntervalMs = 20;
    static constexpr qint64 kDefaultIdTimeoutMs = 3000;
    static constexpr qint64 kStopTimeoutMs = 500;

    DesktopAudioInputBridge(engine::BinaryMessenger *messenger, Clock &clock);
    ~DesktopAudioInputBridge();

    // The host's default capture endpoint id, trimmed; none when blank, missing, failed or after 3 s.
    AudioTask<std::optional<QString>> getDefaultInputDeviceId();
    // Starts the host capture when listened to; cancelling the last subscription stops it.
    [[nodiscard]] PcmStream openSharedPcmCaptureStream(const std::optional<QString> &deviceId);
    // Bounded by 500 ms; a time-out, a missing channel and a host error end quietly.
    AudioTask<Done> stopSharedPcmCapture();
    // While the messenger still lives: asks the host to stop a running capture and drops the
    // channel, so late steps of any run answer as a host without it. Runs once; the destructor too.
    void shutdown();

private:
    struct Capture;
    // The channel as every run sees it; empty once the bridge shut down.
    struct ChannelSlot
    {
        std::unique_ptr<engine::MethodChannel> channel;
        bool captureRunning = false;
    };

    std::shared_ptr<ChannelSlot> m_slot;
    Clock &m_clock;
};

} // namespace vexo
