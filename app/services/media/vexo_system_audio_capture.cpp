/*
 * Drives a native system-audio plug-in through a method channel for commands and an event channel
 * for the PCM data. A start waits for the plug-in to answer, attaches the event stream, asks for
 * the capture and then reads back which backend runs; stopCapture and shutdown undo that. The
 * coroutines can resume after shutdown, so they keep a weak pointer to m_alive and test it before
 * they touch members again. The channels sit in a shared struct, which lets stream callbacks that
 * outlive the capture find them gone.
 */
#include "services/media/vexo_system_audio_capture.h"

#include "services/media/channel_call.h"

#include "platform/engine/event_channel.h"
#include "platform/engine/method_channel.h"

#include <QDebug>

namespace vexo {

using engine::StandardValue;
using engine::ValueMap;

namespace {

const QString kMethodChannel = QString::fromLatin1(kVexoSystemAudioMethodChannel);
const QString kEventChannel = QString::fromLatin1(kVexoSystemAudioEventChannel);

// A platform error of the plug-in as a system-audio error.
AudioError fromPlatform(const AudioError &error)
{
    // Only platform errors are rewritten. A missing plug-in or a state error keeps its kind, so a
    // caller can still tell it from a failed capture.
    if (error.kind != AudioError::Kind::Platform)
        return error;
    return AudioError::systemAudio(error.code,
                                   error.message.isEmpty() ? QStringLiteral("system audio capture failed") : error.message);
}

} // namespace

// Known codes win over the message that came with them. CAPTURE_ERROR is tested only after the
// message, so its fixed text appears just when the plug-in gave no detail. An unknown code "X"
// without a message becomes "System audio capture error (X)".
QString systemAudioDiagnosticMessage(const QString &code, const QString &message)
{
    if (code == QLatin1String("UNSUPPORTED_OS"))
        return QStringLiteral("System audio requires macOS 13.0+");
    if (code == QLatin1String("UNSUPPORTED_BACKEND"))
        return QStringLiteral("Selected system audio backend is unsupported");
    if (code == QLatin1String("NO_SCREEN_PERMISSION"))
        return QStringLiteral("Screen / system audio recording permission not granted");
    if (code == QLatin1String("NO_AUDIO_CAPTURE_PERMISSION"))
        return QStringLiteral("System audio recording permission not granted");
    if (code == QLatin1String("ALREADY_CAPTURING"))
        return QStringLiteral("System audio capture already in progress");
    if (code == QLatin1String("NOT_CAPTURING"))
        return QStringLiteral("System audio capture is not running");
    if (!message.isEmpty())
        return message;
    if (code == QLatin1String("CAPTURE_ERROR"))
        return QStringLiteral("System audio capture failed");
    return QStringLiteral("System audio capture error (") + code + QLatin1Char(')');
}

QString wireName(VexoSystemAudioBackend backend)
{
    switch (backend) {
    case VexoSystemAudioBackend::coreAudioTap:
        return QStringLiteral("coreAudioTap");
    case VexoSystemAudioBackend::screenCaptureKit:
        return QStringLiteral("screenCaptureKit");
    case VexoSystemAudioBackend::wasapiLoopback:
        return QStringLiteral("wasapiLoopback");
    case VexoSystemAudioBackend::none:
        break;
    }
    return QStringLiteral("none");
}

// Compares against wireName, so both directions share one set of spellings. A new backend must
// also join this list, or its name reads back as none, as an empty or unknown name does.
VexoSystemAudioBackend systemAudioBackendFrom(const QString &name)
{
    for (auto backend : {VexoSystemAudioBackend::coreAudioTap, VexoSystemAudioBackend::screenCaptureKit,
                         VexoSystemAudioBackend::wasapiLoopback})
        if (wireName(backend) == name)
            return backend;
    return VexoSystemAudioBackend::none;
}

StandardValue VexoSystemAudioConfig::toMap() const
{
    return StandardValue(ValueMap{{StandardValue("sampleRate"), StandardValue(std::int32_t(sampleRate))},
                                  {StandardValue("channels"), StandardValue(std::int32_t(channels))},
                                  {StandardValue("preferredBackend"), StandardValue(preferredBackend)}});
}

VexoSystemAudioCapture::VexoSystemAudioCapture(engine::BinaryMessenger *messenger, Clock &clock)
    : m_channels(std::make_shared<Channels>())
    , m_clock(clock)
{
    // Without a messenger both channels stay null: method calls then answer with a missing-plugin
    // error, and listening to the event stream attaches nothing.
    if (messenger) {
        m_channels->methods = std::make_unique<engine::MethodChannel>(*messenger, kMethodChannel);
        m_channels->events = std::make_unique<engine::EventChannel>(*messenger, kEventChannel);
    }
}

VexoSystemAudioCapture::~VexoSystemAudioCapture()
{
    shutdown();
}

// Runs once: m_alive is both the guard against a second call, such as the destructor's after an
// explicit shutdown, and the sign to suspended coroutines that the object is finished.
void VexoSystemAudioCapture::shutdown()
{
    if (!m_alive)
        return;
    m_alive.reset();
    // Read now, because reset() at the end clears both flags. m_nativeStarted covers a start that
    // is still waiting for the backend's name.
    const bool running = m_capturing || m_nativeStarted;
    // Cancels the event stream while its channel can still say so.
    m_ownSubscription.reset();
    m_audioStream.reset();
    if (m_channels->events)
        m_channels->events->cancel();
    // The answer is not awaited, but the call has to go out before the method channel is destroyed
    // below.
    if (running && m_channels->methods)
        m_channels->methods->invokeMethod(QStringLiteral("stopCapture"));
    m_channels->events.reset();
    m_channels->methods.reset();
    reset();
}

// Leaves errors as the channel reported them. ensureNativeReady depends on this: it looks for the
// Platform kind, which invoke() would already have turned into a system-audio error.
AudioTask<StandardValue> VexoSystemAudioCapture::invokeRaw(const QString &method)
{
    if (!m_channels->methods)
        return completed<StandardValue>(missingPluginError(method, kMethodChannel));
    return invokeChannelMethod(*m_channels->methods, method);
}

// The parameters are references held by a coroutine. Callers co_await the task in the same
// expression that creates the arguments, which keeps the temporaries alive until it finishes.
AudioTask<StandardValue> VexoSystemAudioCapture::invoke(const QString &method, const StandardValue &arguments)
{
    if (!m_channels->methods)
        co_return missingPluginError(method, kMethodChannel);
    const Result<StandardValue> result = co_await invokeChannelMethod(*m_channels->methods, method, arguments);
    if (!result.ok())
        co_return fromPlatform(result.error());
    co_return result;
}

// Polls with a harmless query until something answers. True means the plug-in is there, false that
// it stayed missing past the deadline, and an error that waiting would not help.
AudioTask<bool> VexoSystemAudioCapture::ensureNativeReady()
{
    const qint64 deadline = m_clock.nowMs() + kReadyTimeoutMs;
    // Taken as a local so that the code after a suspension can read the time without going through
    // this object, which may be gone by then.
    Clock &clock = m_clock;
    std::weak_ptr<bool> alive = m_alive;
    int attempts = 0;
    for (;;) {
        if (alive.expired())
            co_return AudioError::state(QStringLiteral("System audio capture disposed"));
        ++attempts;
        const Result<StandardValue> answer = co_await invokeRaw(QStringLiteral("getCaptureBackend"));
        // A platform error counts as ready too: the query failed, but only a registered handler
        // can have said so.
        if (answer.ok() || answer.error().kind == AudioError::Kind::Platform) {
            if (attempts > 1)
                qInfo("[VexoSystemAudioCapture] native ready after %d attempts", attempts);
            co_return true;
        }
        if (answer.error().kind != AudioError::Kind::MissingPlugin)
            co_return answer.error();
        // Checked after an attempt, so there is at least one, and the last sleep may run past the
        // deadline and be followed by one more.
        if (clock.nowMs() > deadline) {
            qInfo("[VexoSystemAudioCapture] native not ready after %lldms (%d attempts)", qlonglong(kReadyTimeoutMs),
                  attempts);
            co_return false;
        }
        co_await sleepFor(clock, kReadyRetryMs);
    }
}

// The callbacks need a handle to a stream that does not exist until they have been passed to it,
// so they share a box that is filled right after construction. The handle is weak because a strong
// one would make the stream keep itself alive.
PcmStream VexoSystemAudioCapture::openEventStream()
{
    std::shared_ptr<Channels> channels = m_channels;
    auto weak = std::make_shared<PcmStream::Weak>();
    PcmStream stream(
        [channels, weak] {
            // Looked up when listening begins, not when the stream is made, since shutdown may
            // have destroyed the channel in between.
            engine::EventChannel *events = channels->events.get();
            if (!events)
                return;
            engine::StreamListener listener;
            listener.onEvent = [weak](const StandardValue &event) {
                auto open = weak->lock();
                if (!open)
                    return;
                // A null event is no audio either.
                const Result<QByteArray> bytes = event.isNull()
                    ? Result<QByteArray>(AudioError::state(QStringLiteral("Unexpected audio data type: Null")))
                    : coercePcmValue(event, QStringLiteral("Unexpected audio data type: "));
                if (bytes.ok())
                    open->add(bytes.value());
                else
                    open->addError(bytes.error());
            };
            listener.onError = [weak](const engine::MethodError &error) {
                if (auto open = weak->lock())
                    open->addError(fromPlatform(AudioError::platform(error.code, error.message)));
            };
            listener.onDone = [weak] {
                if (auto open = weak->lock())
                    open->close();
            };
            events->listen({}, std::move(listener));
        },
        [channels] {
            if (channels->events)
                channels->events->cancel();
        });
    *weak = PcmStream::Weak(stream);
    return stream;
}

AudioTask<Done> VexoSystemAudioCapture::startCapture(VexoSystemAudioConfig config)
{
    // A start during a running capture succeeds without effect: the new config is neither stored
    // nor sent.
    if (m_capturing)
        co_return Done{};
    std::weak_ptr<bool> alive = m_alive;
    m_config = config;
    const Result<bool> ready = co_await ensureNativeReady();
    if (!ready.ok())
        co_return ready.error();
    if (!ready.value())
        co_return missingPluginError(QStringLiteral("getCaptureBackend"), kMethodChannel);
    // ensureNativeReady returns as soon as it has an answer, without testing for a shutdown during
    // that last wait, so the test is repeated here.
    if (alive.expired())
        co_return AudioError::state(QStringLiteral("System audio capture disposed"));

    // The stream is attached before the native start is requested, so audio sent right after it
    // already has a listener. This own subscription ignores the data and only logs errors.
    m_audioStream = openEventStream();
    m_ownSubscription = m_audioStream->listen({{}, [](const AudioError &error) {
                                                   qWarning().noquote()
                                                       << "[VexoSystemAudioCapture] stream attach error: " + error.text();
                                               },
                                               {}});

    std::optional<AudioError> failure;
    const Result<StandardValue> started = co_await invoke(QStringLiteral("startCapture"), config.toMap());
    if (alive.expired())
        co_return AudioError::state(QStringLiteral("System audio capture disposed"));
    if (!started.ok())
        failure = started.error();
    else if (started.value() != StandardValue(true))
        failure = AudioError::systemAudio(QStringLiteral("CAPTURE_ERROR"), QStringLiteral("startCapture returned false"));
    if (!failure) {
        // Set before the backend is queried: if that query fails, the cleanup below knows a native
        // capture is running and must be stopped.
        m_nativeStarted = true;
        const Result<VexoSystemAudioBackend> backend = co_await fetchCaptureBackend();
        if (alive.expired())
            co_return AudioError::state(QStringLiteral("System audio capture disposed"));
        if (backend.ok())
            m_capturing = true;
        else
            failure = backend.error();
    }
    // The caller gets the first failure, held in a local; how the cleanup's own stop went is not
    // reported.
    if (failure) {
        m_ownSubscription.reset();
        m_audioStream.reset();
        if (m_nativeStarted)
            co_await stopNativeCaptureQuietly();
        co_return *failure;
    }
    co_return Done{};
}

AudioTask<VexoSystemAudioBackend> VexoSystemAudioCapture::fetchCaptureBackend()
{
    std::weak_ptr<bool> alive = m_alive;
    const Result<StandardValue> answer = co_await invoke(QStringLiteral("getCaptureBackend"), {});
    if (!answer.ok())
        co_return answer.error();
    // An answer that is not a string becomes an empty name and so the backend none, which does not
    // fail the start.
    const QString *name = answer.value().asString();
    const VexoSystemAudioBackend backend = systemAudioBackendFrom(name ? *name : QString());
    if (!alive.expired())
        m_backend = backend;
    co_return backend;
}

AudioTask<Done> VexoSystemAudioCapture::stopCapture()
{
    // Either flag is enough, so a capture that started natively but has no confirmed backend can
    // be stopped too.
    if (!m_capturing && !m_nativeStarted)
        co_return Done{};
    std::weak_ptr<bool> alive = m_alive;
    // Saved before the wait, since the flag may be cleared meanwhile. Only a fully started capture
    // has to answer true; for a half-started one an answer without an error will do.
    const bool wasCapturing = m_capturing;
    const Result<StandardValue> answer = co_await invoke(QStringLiteral("stopCapture"), {});
    std::optional<AudioError> failure;
    if (!answer.ok())
        failure = answer.error();
    else if (wasCapturing && answer.value() != StandardValue(true))
        failure = AudioError::systemAudio(QStringLiteral("CAPTURE_ERROR"), QStringLiteral("stopCapture returned false"));
    // The state is cleared even when the stop failed, so a later start begins afresh instead of
    // returning early as already capturing.
    if (!alive.expired())
        reset();
    if (failure)
        co_return *failure;
    co_return Done{};
}

AudioTask<Done> VexoSystemAudioCapture::stopNativeCaptureQuietly()
{
    std::weak_ptr<bool> alive = m_alive;
    co_await invokeRaw(QStringLiteral("stopCapture"));
    if (!alive.expired())
        reset();
    co_return Done{};
}

AudioTask<Done> VexoSystemAudioCapture::openSystemAudioSettings()
{
    const Result<StandardValue> answer = co_await invokeRaw(QStringLiteral("openSystemAudioSettings"));
    if (!answer.ok())
        co_return answer.error();
    co_return Done{};
}

// Leaves the channels, m_alive and m_config alone, so the same object can start again after a
// stop.
void VexoSystemAudioCapture::reset()
{
    m_ownSubscription.reset();
    m_audioStream.reset();
    m_capturing = false;
    m_nativeStarted = false;
    m_backend = VexoSystemAudioBackend::none;
}

} // namespace vexo
