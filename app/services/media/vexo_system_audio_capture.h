#pragma once

#include "services/media/audio_task.h"
#include "services/media/audio_stream.h"

#include <memory>
#include <optional>

namespace vexo::engine {
class BinaryMessenger;
class EventChannel;
class MethodChannel;
class StandardValue;
} // namespace vexo::engine

namespace vexo {

enum class VexoSystemAudioBackend
{
    coreAudioTap,
    screenCaptureKit,
    wasapiLoopback,
    none,
};

[[nodiscard]] QString wireName(VexoSystemAudioBackend backend);
// The backend with this wire name; none for any other text.
[[nodiscard]] VexoSystemAudioBackend systemAudioBackendFrom(const QString &name);

struct VexoSystemAudioConfig
{
    int sampleRate = 16000;
    int channels = 1;
    // The one preference there is.
    QString preferredBackend = QStringLiteral("auto");

    [[nodiscard]] engine::StandardValue toMap() const;
};

// The app's side of the system-audio plug-in: waits for it, starts and stops its loopback capture
// and offers its PCM chunks as a stream. Plug-in errors come back as AudioError::Kind::SystemAudio
// with the plug-in's code. Its callers serialise start and stop. Event-loop thread only.
class VexoSystemAudioCapture
{
public:
    static constexpr qint64 kReadyTimeoutMs = 3000;
    static constexpr qint64 kReadyRetryMs = 50;

    // Without a messenger the plug-in is missing.
    VexoSystemAudioCapture(engine::BinaryMessenger *messenger, Clock &clock);
    ~VexoSystemAudioCapture();

    // True as soon as the plug-in answers; false after 3 s of missing-plug-in answers.
    AudioTask<bool> ensureNativeReady();
    AudioTask<Done> startCapture(VexoSystemAudioConfig config = {});
    AudioTask<Done> stopCapture();
    AudioTask<VexoSystemAudioBackend> fetchCaptureBackend();
    AudioTask<Done> openSystemAudioSettings();
    // While the messenger still lives: stops the plug-in's capture, cancels the event stream and
    // drops both channels; later calls answer as a missing plug-in. Runs once; the destructor too.
    void shutdown();

    // Present while a capture starts or runs.
    [[nodiscard]] const std::optional<PcmStream> &audioStream() const { return m_audioStream; }
    [[nodiscard]] bool capturing() const { return m_capturing; }
    [[nodiscard]] bool nativeStarted() const { return m_nativeStarted; }
    [[nodiscard]] VexoSystemAudioBackend backend() const { return m_backend; }
    [[nodiscard]] const VexoSystemAudioConfig &config() const { return m_config; }

private:
    AudioTask<engine::StandardValue> invokeRaw(const QString &method);
    AudioTask<engine::StandardValue> invoke(const QString &method, const engine::StandardValue &arguments);
    PcmStream openEventStream();
    void reset();
    AudioTask<Done> stopNativeCaptureQuietly();

    // The channels as streams and late steps see them; empty once shut down.
    struct Channels
    {
        std::unique_ptr<engine::MethodChannel> methods;
        std::unique_ptr<engine::EventChannel> events;
    };

    std::shared_ptr<Channels> m_channels;
    Clock &m_clock;
    std::optional<PcmStream> m_audioStream;
    StreamSubscriptionPtr m_ownSubscription;
    bool m_capturing = false;
    bool m_nativeStarted = false;
    VexoSystemAudioBackend m_backend = VexoSystemAudioBackend::none;
    VexoSystemAudioConfig m_config;
    // Dropped by shutdown: late steps holding its weak side touch nothing of this.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vexo
