/*
 * Forwards each audio request to an AudioSystem created by the plug-in library, and answers with a
 * failure value when there is none. Each override asks backend() first, which tries to load the
 * plug-in once and keeps the result for the life of the object, so callers hold the same kind of
 * AudioSystem whether or not the plug-in exists. The probe for a capture source resolves an entry
 * of its own and needs no such object.
 */
#include "platform/audio/audio_plugin_entries.h"
#include "platform/audio/capture_source_probe.h"
#include "platform/engine/plugin_library.h"

#include <mutex>

namespace vexo::audio {

namespace {

// The sound server through the audio plug-in, opened at the first call rather than when the
// connection is made: windows and channels make theirs early, most never use it. Without the
// plug-in every call fails the way a missing device would.
class PluginAudioSystem : public AudioSystem
{
public:
    PluginAudioSystem(QString clientName, std::chrono::milliseconds packetBatch)
        : m_clientName(std::move(clientName))
        , m_packetBatch(packetBatch)
    {
    }

    std::unique_ptr<PacketCaptureStream> openLoopback(QString *reason) override
    {
        if (AudioSystem *system = backend())
            return system->openLoopback(reason);
        if (reason)
            *reason = QStringLiteral("No default playback device");
        return nullptr;
    }

    std::unique_ptr<PacketCaptureStream> openMicrophone(const QString &deviceId, int sampleRate, int channels,
                                                       QString *reason) override
    {
        if (AudioSystem *system = backend())
            return system->openMicrophone(deviceId, sampleRate, channels, reason);
        if (reason)
            *reason = QStringLiteral("Capture endpoint unavailable");
        return nullptr;
    }

    QString defaultInputId() override
    {
        AudioSystem *system = backend();
        return system ? system->defaultInputId() : QString();
    }

    QList<InputDeviceInfo> inputDevices(bool *ok) override
    {
        if (AudioSystem *system = backend())
            return system->inputDevices(ok);
        // An empty list alone could also mean a machine without inputs; the flag tells the caller
        // that the listing failed.
        if (ok)
            *ok = false;
        return {};
    }

    std::unique_ptr<Subscription> watchPlaybackDevices(std::function<void()> onChange) override
    {
        AudioSystem *system = backend();
        // The fallback is an empty Subscription rather than null, and onChange is dropped without
        // being called.
        return system ? system->watchPlaybackDevices(std::move(onChange)) : std::make_unique<Subscription>();
    }

    std::unique_ptr<Subscription> watchInputDevices(std::function<void()> onChange) override
    {
        AudioSystem *system = backend();
        return system ? system->watchInputDevices(std::move(onChange)) : std::make_unique<Subscription>();
    }

private:
    // Any thread: capture opens on its reader thread, device lists on the caller's.
    AudioSystem *backend()
    {
        // Callers that arrive during the first call wait here until it is done, so m_backend can
        // be read below without a lock. A failed resolve uses up the one attempt as well:
        // m_backend stays null and later calls fail without trying again.
        std::call_once(m_opened, [this] {
            if (auto create = reinterpret_cast<plugin::CreateSystem>(
                    plugin_library::resolve(plugin::kLibrary, plugin::kCreateSystemEntry)))
                m_backend.reset(create(m_clientName, m_packetBatch.count()));
        });
        return m_backend.get();
    }

    QString m_clientName;
    std::chrono::milliseconds m_packetBatch;
    std::once_flag m_opened;
    std::unique_ptr<AudioSystem> m_backend;
};

} // namespace

std::unique_ptr<AudioSystem> createPulseAudioSystem(const QString &clientName, std::chrono::milliseconds packetBatch)
{
    return std::make_unique<PluginAudioSystem>(clientName, packetBatch);
}

bool hasPulseCaptureSource(int timeoutMs)
{
    auto has = reinterpret_cast<plugin::HasCaptureSource>(
        plugin_library::resolve(plugin::kLibrary, plugin::kHasCaptureSourceEntry));
    // Without the entry this is false at once; the timeout is only spent when there is a probe to
    // call.
    return has && has(timeoutMs);
}

} // namespace vexo::audio
