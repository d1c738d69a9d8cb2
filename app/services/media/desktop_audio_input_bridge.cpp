/*
 * Carries the host's shared microphone capture over a method channel and presents it as a PCM
 * stream. Listening sends the start call, a successful answer starts a repeating read timer, and
 * the bytes of each read go to the listener until a cancel sends the stop call. The bridge and its
 * capture runs share one channel slot. Shutdown empties that slot, so a step that comes later gets
 * a missing-plugin error instead of touching a destroyed channel. Pending answers hold weak
 * references to their run and are dropped when it is gone.
 */
#include "services/media/desktop_audio_input_bridge.h"

#include "services/media/channel_call.h"

#include "platform/engine/method_channel.h"

#include <QDebug>

namespace vexo {

using engine::StandardValue;
using engine::ValueMap;

namespace {

const QString kChannelName = QStringLiteral("vexo.desktop/audio_input");

// A template because ChannelSlot is a private type of the bridge: a free function cannot name it
// but can deduce it.
template<typename Slot>
AudioTask<StandardValue> invokeChannel(const std::shared_ptr<Slot> &slot, const QString &method, const StandardValue &arguments = {})
{
    engine::MethodChannel *channel = slot ? slot->channel.get() : nullptr;
    // A null slot and an emptied slot both complete at once with the missing-plugin error, so
    // callers need no null check of their own.
    if (!channel)
        return completed<StandardValue>(missingPluginError(method, kChannelName));
    return invokeChannelMethod(*channel, method, arguments);
}

// The slot is taken by value so that it stays alive in the coroutine while the stop call is
// pending; the clock is a reference and has to outlive that wait.
template<typename Slot> AudioTask<Done> stopShared(std::shared_ptr<Slot> channel, Clock &clock)
{
    // Cleared before the call goes out, so a shutdown during the wait does not send a second stop.
    if (channel)
        channel->captureRunning = false;
    const Result<StandardValue> result
        = co_await withTimeout(clock, invokeChannel(channel, QStringLiteral("stopSharedPcmCapture")),
                               DesktopAudioInputBridge::kStopTimeoutMs,
                               AudioError::timeout(QStringLiteral("stopSharedPcmCapture timed out")));
    if (result.ok())
        co_return Done{};
    const AudioError &error = result.error();
    // Timeout, missing plugin and platform errors become Done, since the caller can do nothing
    // more about them; other kinds are passed on.
    switch (error.kind) {
    case AudioError::Kind::Timeout:
        qWarning("DesktopAudioInputBridge.stopSharedPcmCapture timed out");
        co_return Done{};
    case AudioError::Kind::MissingPlugin:
        co_return Done{};
    case AudioError::Kind::Platform:
        qWarning().noquote() << "DesktopAudioInputBridge.stopSharedPcmCapture failed: " + error.message;
        co_return Done{};
    default:
        co_return error;
    }
}

} // namespace

// One shared capture run, owned by its stream.
struct DesktopAudioInputBridge::Capture : std::enable_shared_from_this<Capture>
{
    std::shared_ptr<ChannelSlot> channel;
    Clock *clock = nullptr;
    StandardValue arguments;
    // Weak because the stream's hooks own this capture; a strong reference would form a cycle and
    // neither would be freed.
    PcmStream::Weak stream;
    std::unique_ptr<ClockTimer> readTimer;
    // True from the host's successful start answer until stop() is called; tick() and onCancel()
    // rely on it.
    bool started = false;
    bool readInFlight = false;
    // Remembers a cancel that arrives while the start call is still unanswered, for onStarted() to
    // act on.
    bool cancelled = false;

    void onListen()
    {
        cancelled = false;
        std::weak_ptr<Capture> weak = weak_from_this();
        invokeChannel(channel, QStringLiteral("startSharedPcmCapture"), arguments).then([weak](const Result<StandardValue> &r) {
            if (auto self = weak.lock())
                self->onStarted(r);
        });
    }

    void onStarted(const Result<StandardValue> &result)
    {
        auto open = stream.lock();
        // A failed start reports its error before closing, so the listener learns the reason
        // before the end of the stream.
        if (!result.ok()) {
            if (open) {
                open->addError(result.error());
                open->close();
            }
            return;
        }
        started = true;
        // Recorded in the shared slot, where the bridge's shutdown() can see that the host needs a
        // stop.
        channel->captureRunning = true;
        // If the listener cancelled before this answer, onCancel() saw started as false and sent
        // no stop, so the stop has to be sent here.
        if (cancelled || !open || open->isClosed()) {
            stop();
            return;
        }
        readTimer = clock->createTimer();
        std::weak_ptr<Capture> weak = weak_from_this();
        // The timer belongs to this capture, so its callback takes a weak reference rather than
        // keeping its own owner alive.
        readTimer->start(kReadIntervalMs, true, [weak] {
            if (auto self = weak.lock())
                self->tick();
        });
    }

    void tick()
    {
        auto open = stream.lock();
        // One read at a time keeps chunks in order. If a read sent at 0 ms is answered at 50 ms,
        // the ticks at 20 and 40 ms are skipped and the one at 60 ms sends the next read.
        if (readInFlight || !open || open->isClosed() || !started)
            return;
        readInFlight = true;
        std::weak_ptr<Capture> weak = weak_from_this();
        invokeChannel(channel, QStringLiteral("readSharedPcmCapture")).then([weak](const Result<StandardValue> &r) {
            auto self = weak.lock();
            if (!self)
                return;
            // Cleared ahead of the early returns below; otherwise one failed read would block all
            // later ones.
            self->readInFlight = false;
            auto open = self->stream.lock();
            if (!open || open->isClosed())
                return;
            // A failed read is reported but neither closes the stream nor stops the timer, so the
            // next tick tries again.
            if (!r.ok()) {
                open->addError(r.error());
                return;
            }
            const Result<QByteArray> bytes = coercePcmValue(r.value(), QStringLiteral("Unexpected PCM event type: "));
            if (!bytes.ok())
                open->addError(bytes.error());
            else if (!bytes.value().isEmpty())
                open->add(bytes.value());
        });
    }

    void onCancel()
    {
        cancelled = true;
        if (readTimer)
            readTimer->stop();
        // Before the host has confirmed the start there is nothing to stop yet; onStarted() then
        // does it.
        if (started)
            stop();
    }

    void stop()
    {
        // Reset first, so a later tick reads nothing and a repeated cancel sends no second stop.
        started = false;
        if (!channel->channel)
            return;
        stopShared(channel, *clock).then([](const Result<Done> &r) {
            if (!r.ok())
                qWarning().noquote() << "DesktopAudioInputBridge.stopSharedPcmCapture error: " + r.error().text();
        });
    }
};

DesktopAudioInputBridge::DesktopAudioInputBridge(engine::BinaryMessenger *messenger, Clock &clock)
    : m_slot(std::make_shared<ChannelSlot>())
    , m_clock(clock)
{
    if (messenger)
        m_slot->channel = std::make_unique<engine::MethodChannel>(*messenger, kChannelName);
}

DesktopAudioInputBridge::~DesktopAudioInputBridge()
{
    shutdown();
}

void DesktopAudioInputBridge::shutdown()
{
    // An empty slot means there was no messenger or shutdown already ran, which makes the
    // destructor's call harmless after an explicit one.
    if (!m_slot->channel)
        return;
    // Fire and forget: the answer, if any, goes nowhere once the channel is gone.
    if (m_slot->captureRunning)
        m_slot->channel->invokeMethod(QStringLiteral("stopSharedPcmCapture"));
    m_slot->captureRunning = false;
    m_slot->channel.reset();
}

AudioTask<std::optional<QString>> DesktopAudioInputBridge::getDefaultInputDeviceId()
{
    const Result<StandardValue> result
        = co_await withTimeout(m_clock, invokeChannel(m_slot, QStringLiteral("getDefaultInputDeviceId")), kDefaultIdTimeoutMs,
                               AudioError::timeout(QStringLiteral("getDefaultInputDeviceId timed out (3s)")));
    if (result.ok()) {
        // A non-string answer and a blank one both give no id: " mic-1 " becomes "mic-1", while
        // three spaces give none.
        const QString *text = result.value().asString();
        if (text && !text->trimmed().isEmpty())
            co_return std::optional<QString>(text->trimmed());
        co_return std::optional<QString>();
    }
    const AudioError &error = result.error();
    // All failures end as "no id"; they differ in what is logged, and a missing plugin is not
    // logged at all.
    if (error.kind == AudioError::Kind::Timeout)
        qWarning().noquote() << "DesktopAudioInputBridge.getDefaultInputDeviceId timeout: " + error.text();
    else if (error.kind == AudioError::Kind::Platform)
        qWarning().noquote() << "DesktopAudioInputBridge.getDefaultInputDeviceId failed: " + error.message;
    else if (error.kind != AudioError::Kind::MissingPlugin)
        qWarning().noquote() << "DesktopAudioInputBridge.getDefaultInputDeviceId error: " + error.text();
    co_return std::optional<QString>();
}

PcmStream DesktopAudioInputBridge::openSharedPcmCaptureStream(const std::optional<QString> &deviceId)
{
    auto capture = std::make_shared<Capture>();
    capture->channel = m_slot;
    capture->clock = &m_clock;
    ValueMap arguments{{StandardValue("sampleRate"), StandardValue(std::int32_t(16000))},
                       {StandardValue("numChannels"), StandardValue(std::int32_t(1))}};
    // A missing or blank id leaves the deviceId key out of the arguments altogether.
    const QString id = deviceId ? deviceId->trimmed() : QString();
    if (!id.isEmpty())
        arguments.emplace(StandardValue("deviceId"), StandardValue(id));
    capture->arguments = StandardValue(std::move(arguments));
    // The stream owns the run through these two hooks.
    PcmStream stream([capture] { capture->onListen(); }, [capture] { capture->onCancel(); });
    // Set after construction because the stream needs its hooks first. No host call is made until
    // onListen() runs, so the link is in place by then.
    capture->stream = PcmStream::Weak(stream);
    return stream;
}

AudioTask<Done> DesktopAudioInputBridge::stopSharedPcmCapture()
{
    return stopShared(m_slot, m_clock);
}

} // namespace vexo
