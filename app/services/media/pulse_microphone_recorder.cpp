#include "services/media/pulse_microphone_recorder.h"

#include "platform/audio/audio_system.h"
#include "platform/audio/microphone_capture.h"

#include <deque>
#include <thread>

namespace vexo {

namespace {

// How much audio a run holds for a listener that has not come yet.
constexpr int kHoldSeconds = 10;

// Runs a blocking sound-server call off the event loop and completes on it.
template<typename T> AudioTask<T> offThread(std::function<Result<T>()> work)
{
    Completion<T> promise;
    std::thread([promise, work = std::move(work)] {
        Result<T> result = work();
        detail::postToEventLoop([promise, result] { promise.resolve(result); });
    }).detach();
    return promise.task();
}

class PulseMicrophoneRecorder final : public MicrophoneRecorder, public std::enable_shared_from_this<PulseMicrophoneRecorder>
{
public:
    explicit PulseMicrophoneRecorder(std::shared_ptr<audio::AudioSystem> system)
        : m_system(std::move(system))
    {
    }
    ~PulseMicrophoneRecorder() override { stopCapture(); }

    AudioTask<bool> hasPermission() override
    {
        // The desktop has no per-application microphone consent; access is what the server offers.
        return completed<bool>(true);
    }

    AudioTask<AudioInputDeviceList> listInputDevices() override
    {
        auto system = m_system;
        return offThread<AudioInputDeviceList>([system]() -> Result<AudioInputDeviceList> {
            bool ok = false;
            const auto sources = system->inputDevices(&ok);
            if (!ok)
                return AudioError::platform(QStringLiteral("LIST_FAILED"),
                                            QStringLiteral("Input devices could not be listed"));
            AudioInputDeviceList list;
            for (const auto &source : sources)
                list.append({source.id, source.label});
            return list;
        });
    }

    AudioTask<PcmStream> startStream(MicStreamSettings settings) override
    {
        stopCapture();
        const quint64 generation = ++m_generation;
        std::weak_ptr<PulseMicrophoneRecorder> weak = weak_from_this();
        // Each callback comes back to the event loop and is dropped once another run began. The
        // callable keeps its own type so a packet's callback is wrapped only once.
        auto onLoop = [weak, generation](auto fn) {
            detail::postToEventLoop([weak, generation, fn = std::move(fn)] {
                if (auto self = weak.lock(); self && self->m_generation == generation)
                    fn(*self);
            });
        };
        // The first listener gets what was held for it, queued like any packet, so it is never
        // called back from inside its own listen.
        PcmStream stream([onLoop] { onLoop([](PulseMicrophoneRecorder &self) { self.releaseHeld(); }); });
        m_stream = stream;
        m_holding = true;
        m_holdLimitBytes = qsizetype(qMax(1, settings.sampleRate) * qMax(1, settings.numChannels) * 2) * kHoldSeconds;
        m_capture = std::make_unique<audio::MicrophoneCapture>(m_system, settings.device ? settings.device->id : QString(),
                                                               settings.sampleRate, settings.numChannels);
        Completion<PcmStream> promise;
        audio::MicrophoneCapture::Callbacks callbacks;
        callbacks.onDevice = [onLoop](const audio::InputDeviceInfo &device) {
            onLoop([device](PulseMicrophoneRecorder &self) {
                if (!device.id.isEmpty())
                    self.m_streamDevice = AudioInputDevice{device.id, device.label};
            });
        };
        callbacks.onOpened = [onLoop, promise, stream](const QString &reason) {
            onLoop([promise, stream, reason](PulseMicrophoneRecorder &self) {
                if (!reason.isEmpty()) {
                    self.stopCapture();
                    promise.resolve(AudioError::platform(QStringLiteral("START_FAILED"), reason));
                    return;
                }
                self.m_recording = true;
                self.m_states.add(MicRecorderState::Record);
                promise.resolve(stream);
            });
        };
        callbacks.onChunk = [onLoop](const QByteArray &chunk, bool) {
            onLoop([chunk](PulseMicrophoneRecorder &self) {
                if (!self.m_paused)
                    self.deliver({chunk, std::nullopt});
            });
        };
        callbacks.onFailed = [onLoop](const QString &reason) {
            onLoop([reason](PulseMicrophoneRecorder &self) {
                self.deliver({{}, AudioError::platform(QStringLiteral("CAPTURE_FAILED"), reason)});
            });
        };
        m_capture->start(std::move(callbacks));
        // A run stopped before it opened fails its start instead of leaving it unanswered.
        m_pendingStart = promise;
        return promise.task();
    }

    AudioTask<bool> isRecording() override { return completed<bool>(m_recording); }
    std::optional<AudioInputDevice> streamDevice() const override { return m_streamDevice; }

    AudioTask<Done> pause() override
    {
        if (m_recording && !m_paused) {
            m_paused = true;
            m_states.add(MicRecorderState::Pause);
        }
        return completed<Done>(Done{});
    }

    AudioTask<Done> stop() override
    {
        const bool wasRecording = m_recording;
        stopCapture();
        if (wasRecording)
            m_states.add(MicRecorderState::Stop);
        return completed<Done>(Done{});
    }

    AudioTask<Done> dispose() override
    {
        stopCapture();
        m_states.close();
        return completed<Done>(Done{});
    }

    AudioStream<MicRecorderState> stateChanges() override { return m_states; }

private:
    // One packet or the stream's failure, in the order the capture thread reported them.
    struct StreamEvent
    {
        QByteArray chunk;
        std::optional<AudioError> error;
    };

    // The first packets of a run come in with the start's answer, ahead of the caller's listen,
    // and a source that hands over its audio in large blocks may put its first second in them:
    // until the first listener has them, they are held instead of going to nobody.
    void deliver(StreamEvent event)
    {
        if (!m_stream)
            return;
        if (!m_holding) {
            if (event.error)
                m_stream->addError(*event.error);
            else
                m_stream->add(event.chunk);
            return;
        }
        m_heldBytes += event.chunk.size();
        m_held.push_back(std::move(event));
        // Nobody listening for long: the oldest audio goes first.
        while (m_heldBytes > m_holdLimitBytes && !m_held.empty()) {
            m_heldBytes -= m_held.front().chunk.size();
            m_held.pop_front();
        }
    }

    void releaseHeld()
    {
        if (!m_holding)
            return;
        m_holding = false;
        std::deque<StreamEvent> held = std::exchange(m_held, {});
        m_heldBytes = 0;
        // A listener may stop this run, or start another, from inside.
        const quint64 generation = m_generation;
        for (StreamEvent &event : held) {
            if (m_generation != generation)
                return;
            deliver(std::move(event));
        }
    }

    void stopCapture()
    {
        ++m_generation;
        if (m_capture) {
            m_capture->stop();
            m_capture.reset();
        }
        if (m_pendingStart && !m_pendingStart->isDone())
            m_pendingStart->resolve(AudioError::state(QStringLiteral("Recorder stopped while starting")));
        m_pendingStart.reset();
        m_recording = false;
        m_paused = false;
        m_streamDevice.reset();
        m_holding = false;
        m_held.clear();
        m_heldBytes = 0;
        if (m_stream) {
            m_stream->close();
            m_stream.reset();
        }
    }

    std::shared_ptr<audio::AudioSystem> m_system;
    std::unique_ptr<audio::MicrophoneCapture> m_capture;
    std::optional<PcmStream> m_stream;
    std::optional<Completion<PcmStream>> m_pendingStart;
    std::optional<AudioInputDevice> m_streamDevice;
    AudioStream<MicRecorderState> m_states;
    std::deque<StreamEvent> m_held;
    qsizetype m_heldBytes = 0;
    qsizetype m_holdLimitBytes = 0;
    quint64 m_generation = 0;
    bool m_recording = false;
    bool m_paused = false;
    bool m_holding = false;
};

} // namespace

std::shared_ptr<audio::AudioSystem> recorderAudioSystem(const QString &clientName)
{
    return audio::createPulseAudioSystem(clientName, audio::kFramePacketBatch);
}

MicrophoneRecorderFactory pulseMicrophoneRecorderFactory(std::shared_ptr<audio::AudioSystem> system)
{
    return [system]() -> std::shared_ptr<MicrophoneRecorder> { return std::make_shared<PulseMicrophoneRecorder>(system); };
}

AudioInputDeviceMonitor::ChangeWatch pulseInputDeviceChangeWatch(std::shared_ptr<audio::AudioSystem> system)
{
    return [system](std::function<void()> onChange) -> std::shared_ptr<void> {
        if (!system)
            return nullptr;
        return std::shared_ptr<audio::Subscription>(system->watchInputDevices(std::move(onChange)));
    };
}

} // namespace vexo
