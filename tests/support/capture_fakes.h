#pragma once

// Stand-ins for the capture chain's platform ends, driven by a ManualClock: microphone recorders
// that feed a square wave of a set amplitude every 20 ms, scripted native channel handlers (the
// host's microphone channel and the system-audio plug-in) on the native end of an
// EngineMessenger, and the fixture that sets them up.

#include "mock/manual_clock.h"
#include "services/media/audio_task.h"
#include "services/media/microphone_recorder.h"
#include "services/media/pcm_level.h"

#include "platform/engine/engine_messenger.h"
#include "platform/engine/event_channel.h"
#include "platform/engine/method_channel.h"
#include "tests/support/gateway_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMap>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

namespace vexo::test {

// Lets queued resumptions and channel messages run.
inline void drainEvents()
{
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

// Moves the clock in small steps, letting the event loop run between them.
inline void advance(ManualClock &clock, qint64 ms, qint64 step = 5)
{
    drainEvents();
    for (qint64 t = 0; t < ms; t += step) {
        clock.advanceBy(std::min(step, ms - t));
        drainEvents();
    }
}

// Like advance, but also gives real timers (the mixer's tick) real time to fire.
inline void advanceWithRealTime(ManualClock &clock, qint64 ms, qint64 step = 5)
{
    for (qint64 t = 0; t < ms; t += step) {
        clock.advanceBy(std::min(step, ms - t));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::msleep(1);
        drainEvents();
    }
}

// Where a task's outcome lands once it completes; shared so a task that outlives the test's wait
// writes nowhere it should not.
template<typename T> using OutcomeSlot = std::shared_ptr<std::optional<Result<T>>>;

// Waits on the task without taking it: the caller may keep checking isReady().
template<typename T> QCoro::Task<> keepOutcome(AudioTask<T> &operation, OutcomeSlot<T> slot)
{
    *slot = co_await operation;
}

// Runs the clock until the operation completes or limitMs passed; the result when it did.
template<typename T>
std::optional<Result<T>> runUntilDone(ManualClock &clock, AudioTask<T> &operation, qint64 limitMs = 60000)
{
    auto slot = std::make_shared<std::optional<Result<T>>>();
    keepOutcome(operation, slot);
    drainEvents();
    for (qint64 t = 0; !*slot && t < limitMs; t += 5) {
        clock.advanceBy(5);
        drainEvents();
    }
    return *slot;
}

template<typename T>
std::optional<Result<T>> runUntilDone(ManualClock &clock, AudioTask<T> &&operation, qint64 limitMs = 60000)
{
    AudioTask<T> owned = std::move(operation);
    return runUntilDone(clock, owned, limitMs);
}

// Waits in real time for an operation on real devices.
template<typename T> std::optional<Result<T>> waitForOutcome(AudioTask<T> operation, int timeoutMs = 40000)
{
    auto slot = std::make_shared<std::optional<Result<T>>>();
    keepOutcome(operation, slot);
    waitUntil([&slot] { return slot->has_value(); }, timeoutMs);
    return *slot;
}

inline QByteArray squareWave(int samples, int amplitude)
{
    QByteArray out(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i)
        writePcm16(out.data(), i, (i / 8) % 2 ? amplitude : -amplitude);
    return out;
}

// What every fake recorder of one factory shares: the script and the record of calls.
struct FakeMicWorld
{
    ManualClock *clock = nullptr;
    AudioInputDeviceList devices;
    std::optional<AudioError> listError;
    bool permission = true;
    // The permission check itself fails.
    std::optional<AudioError> permissionError;
    // Amplitude fed by a device id ("" = the OS default); a device missing here fails to start.
    QMap<QString, int> amplitude;
    // Starts that never answer, by device id.
    QStringList hangingStarts;
    // How long a started device (by id) takes before its first chunk; 20 ms when not listed.
    QMap<QString, int> firstChunkAfterMs;
    // The device the OS default resolves to, as a started stream reports it; none when empty.
    QString defaultId;
    // stop() and dispose() that never answer.
    bool hangStop = false;
    QStringList starts;
    QList<qint64> startTimes;
    int created = 0;
    int stops = 0;
    int disposes = 0;
    int pauses = 0;
    int activeStreams = 0;

    MicrophoneRecorderFactory factory();
};

class FakeMicRecorder final : public MicrophoneRecorder
{
public:
    explicit FakeMicRecorder(FakeMicWorld &world)
        : m_world(world)
    {
    }
    ~FakeMicRecorder() override { endStream(); }

    AudioTask<bool> hasPermission() override
    {
        if (m_world.permissionError)
            return completed<bool>(*m_world.permissionError);
        return completed<bool>(m_world.permission);
    }
    AudioTask<AudioInputDeviceList> listInputDevices() override
    {
        if (m_world.listError)
            return completed<AudioInputDeviceList>(*m_world.listError);
        return completed<AudioInputDeviceList>(m_world.devices);
    }
    AudioTask<PcmStream> startStream(MicStreamSettings settings) override
    {
        endStream();
        const QString id = settings.device ? settings.device->id : QString();
        m_world.starts.append(id.isEmpty() ? QStringLiteral("default") : id);
        m_world.startTimes.append(m_world.clock->nowMs());
        m_lastSettings = settings;
        if (m_world.hangingStarts.contains(id))
            return Completion<PcmStream>().task();
        if (!m_world.amplitude.contains(id))
            return completed<PcmStream>(AudioError::platform(QStringLiteral("START_FAILED"), QStringLiteral("no device ") + id));
        PcmStream stream;
        m_stream = stream;
        m_recording = true;
        ++m_world.activeStreams;
        const int amp = m_world.amplitude.value(id);
        const QString streamed = id.isEmpty() ? m_world.defaultId : id;
        m_streamDevice.reset();
        for (const AudioInputDevice &device : m_world.devices)
            if (!streamed.isEmpty() && device.id == streamed)
                m_streamDevice = device;
        m_feed = m_world.clock->createTimer();
        auto feed = [this, amp] {
            if (m_stream && !m_paused)
                m_stream->add(squareWave(320, amp));
        };
        const int firstAfter = m_world.firstChunkAfterMs.value(id, 20);
        m_feed->start(firstAfter, false, [this, feed] {
            feed();
            // The chunk's listener may have ended the stream.
            if (m_feed && m_stream)
                m_feed->start(20, true, feed);
        });
        m_states.add(MicRecorderState::Record);
        return completed<PcmStream>(stream);
    }
    AudioTask<bool> isRecording() override { return completed<bool>(m_recording); }
    std::optional<AudioInputDevice> streamDevice() const override { return m_streamDevice; }
    AudioTask<Done> pause() override
    {
        ++m_world.pauses;
        m_paused = true;
        m_states.add(MicRecorderState::Pause);
        return completed<Done>(Done{});
    }
    AudioTask<Done> stop() override
    {
        ++m_world.stops;
        endStream();
        if (m_world.hangStop)
            return Completion<Done>().task();
        return completed<Done>(Done{});
    }
    AudioTask<Done> dispose() override
    {
        ++m_world.disposes;
        endStream();
        if (m_world.hangStop)
            return Completion<Done>().task();
        return completed<Done>(Done{});
    }
    AudioStream<MicRecorderState> stateChanges() override { return m_states; }

    MicStreamSettings m_lastSettings;

private:
    void endStream()
    {
        m_feed.reset();
        if (m_stream) {
            --m_world.activeStreams;
            m_stream->close();
            m_stream.reset();
        }
        m_recording = false;
        m_paused = false;
    }

    FakeMicWorld &m_world;
    std::optional<PcmStream> m_stream;
    std::unique_ptr<ClockTimer> m_feed;
    std::optional<AudioInputDevice> m_streamDevice;
    AudioStream<MicRecorderState> m_states;
    bool m_recording = false;
    bool m_paused = false;
};

inline MicrophoneRecorderFactory FakeMicWorld::factory()
{
    return [this]() -> std::shared_ptr<MicrophoneRecorder> {
        ++created;
        return std::make_shared<FakeMicRecorder>(*this);
    };
}

// A scripted handler for one native method channel; answers may be held back.
class FakeNativeChannel
{
public:
    using Handler = std::function<void(const engine::MethodCall &, engine::MethodResultPtr)>;

    FakeNativeChannel(engine::BinaryMessenger &native, const QString &name)
        : m_channel(native, name)
    {
    }

    void setHandler(Handler handler)
    {
        m_channel.setMethodCallHandler([this, handler = std::move(handler)](const engine::MethodCall &call,
                                                                             engine::MethodResultPtr result) {
            calls.append(call.method);
            handler(call, std::move(result));
        });
    }
    void removeHandler() { m_channel.setMethodCallHandler({}); }

    QStringList calls;

private:
    engine::MethodChannel m_channel;
};

// The system-audio plug-in's native end: its method channel, scripted per test, and its event
// stream, whose sink is held while the app listens.
class FakeSystemAudioPlugin : public FakeNativeChannel
{
public:
    explicit FakeSystemAudioPlugin(engine::BinaryMessenger &native)
        : FakeNativeChannel(native, QStringLiteral("com.tessaro.vexo_desktop/system_audio"))
        , events(native, QStringLiteral("com.tessaro.vexo_desktop/system_audio_stream"))
    {
        events.setStreamHandler(
            {[this](const engine::StandardValue &, engine::EventSinkPtr s) -> std::optional<engine::MethodError> {
                 sink = std::move(s);
                 return std::nullopt;
             },
             [this](const engine::StandardValue &) -> std::optional<engine::MethodError> {
                 sink.reset();
                 return std::nullopt;
             }});
    }

    engine::EventChannel events;
    // Declared after the channel so it goes first.
    engine::EventSinkPtr sink;
};

// A manual clock, the engine messenger whose native end carries the host's microphone channel
// and the system-audio plug-in (each answering only once a test scripts it), and fake
// microphones on that clock.
struct CaptureChannelFixture : ::testing::Test
{
    // Shared for services that hold their clock.
    std::shared_ptr<ManualClock> sharedClock = std::make_shared<ManualClock>();
    ManualClock &clock = *sharedClock;
    engine::EngineMessenger messenger;
    FakeNativeChannel host{messenger.nativeSide(), QStringLiteral("vexo.desktop/audio_input")};
    FakeSystemAudioPlugin plugin{messenger.nativeSide()};
    FakeMicWorld world{&clock};
};

} // namespace vexo::test
