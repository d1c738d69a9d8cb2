/*
 * Records the microphone, alone or together with desktop sound, and hands the audio out as base64
 * PCM16 frames with a volume. A start uses the desktop recorder when system audio is wanted;
 * otherwise it tries the shared capture of the bridge and falls back to a plugin recorder.
 * Whichever runs feeds emitAudioFrame through m_audioSubscription while the stopwatch counts the
 * time. Restarts and device switches queue behind one lifecycle lock. Stops are bounded by
 * timeouts, and a run generation tells a stop that finishes late to leave the next run's state
 * alone.
 */
#include "services/media/audio_recorder_service.h"

#include "app/app_context.h"
#include "services/media/media_log.h"
#include "services/media/pcm_level.h"
#include "services/media/pulse_microphone_recorder.h"

#include <QDebug>
#include <QStringList>

namespace vexo {

using media_log::flag;
using media_log::logError;
using media_log::logLine;

namespace {

// Ties the window's service to its context: created on first use, torn down with the window.
class AudioRecorderServiceHolder : public QObject
{
public:
    // The context becomes the QObject parent, so deleting the context deletes this holder and
    // thereby shuts the service down.
    AudioRecorderServiceHolder(AppContext &context, std::shared_ptr<AudioRecorderService> service)
        : QObject(&context)
        , service(std::move(service))
    {
        // of() and attach() look the holder up by this name among the context's direct children.
        // If the names differed, a second call would build a second service for the same window.
        setObjectName(QStringLiteral("AudioRecorderService"));
    }
    ~AudioRecorderServiceHolder() override
    {
        // The context's messenger goes with it: nothing may wait on its channels.
        service->shutdown();
    }

    // Shared, not exclusive: a coroutine of the service that is still suspended holds its own
    // reference, so the object can outlive this holder. After shutdown() it is then merely an
    // inert shell for those steps to finish on.
    std::shared_ptr<AudioRecorderService> service;
};

// Keeps a back end a pending step still releases, so shutdown can finish it at once.
template<typename Recorder>
void trackReleasing(std::vector<std::weak_ptr<Recorder>> &releasing, const std::shared_ptr<Recorder> &recorder)
{
    // Entries whose recorder is already gone are swept on each addition, so the list does not grow
    // with every start and stop. The weak pointers do not prolong a recorder's life.
    std::erase_if(releasing, [](const auto &weak) { return weak.expired(); });
    releasing.push_back(recorder);
}

} // namespace

QString audioRecorderStateName(AudioRecorderState state)
{
    switch (state) {
    case AudioRecorderState::recording:
        return QStringLiteral("recording");
    case AudioRecorderState::paused:
        return QStringLiteral("paused");
    case AudioRecorderState::idle:
        // Idle leaves the switch and shares the return below it, so a value outside the enum is
        // named idle as well.
        break;
    }
    return QStringLiteral("idle");
}

QString audioRecorderStartFailureName(AudioRecorderStartFailure failure)
{
    switch (failure) {
    case AudioRecorderStartFailure::noInputDevice:
        return QStringLiteral("noInputDevice");
    case AudioRecorderStartFailure::permissionDenied:
        return QStringLiteral("permissionDenied");
    case AudioRecorderStartFailure::startFailed:
        // The general failure doubles as the answer for a value outside the enum.
        break;
    }
    return QStringLiteral("startFailed");
}

void AudioRecorderService::Stopwatch::start()
{
    // Starting a running stopwatch changes nothing; overwriting the start time would lose what has
    // been counted since.
    if (!m_startedAt)
        m_startedAt = m_clock.nowMs();
}

void AudioRecorderService::Stopwatch::stop()
{
    // The exchange empties the start time while reading it, so a second stop adds nothing. Started
    // at 1000 and stopped at 4000, the total grows by 3000 once.
    if (m_startedAt)
        m_accumulated += m_clock.nowMs() - *std::exchange(m_startedAt, std::nullopt);
}

void AudioRecorderService::Stopwatch::reset()
{
    // A running stopwatch goes on running from zero, while a stopped one stays stopped.
    m_accumulated = 0;
    if (m_startedAt)
        m_startedAt = m_clock.nowMs();
}

qint64 AudioRecorderService::Stopwatch::elapsedMs() const
{
    // Adds the span still running to the closed ones: with 3000 accumulated, a start at 10000 and
    // the clock at 12500, the result is 5500.
    return m_accumulated + (m_startedAt ? m_clock.nowMs() - *m_startedAt : 0);
}

// The environment must bring a clock: it is dereferenced while the members are initialised, and
// both the bridge and the stopwatch are built on it.
AudioRecorderService::AudioRecorderService(Environment environment)
    : m_environment(std::move(environment))
    , m_clock(*m_environment.clock)
    , m_bridge(m_environment.messenger, *m_environment.clock)
    , m_stopwatch(*m_environment.clock)
{
    // A caller may supply its own desktop recorder factory. The default one captures the clock as
    // a plain pointer, which relies on m_environment keeping that clock alive.
    if (!m_environment.desktopRecorders) {
        DesktopCaptureEnvironment desktop{m_environment.messenger, m_environment.clock.get(), m_environment.recorders};
        m_environment.desktopRecorders = [desktop] { return DesktopAudioRecorder::create(desktop); };
    }
    // The lock starts out free. Without this the first caller of withLifecycleLock would wait for
    // a predecessor that does not exist.
    m_lockTail.resolve(Done{});
}

AudioRecorderService::~AudioRecorderService()
{
    // Covers a service that was dropped without a holder; after an earlier shutdown the guard
    // there makes this call do nothing.
    shutdown();
}

// Ends everything without waiting, so it can run from a destructor. Coroutines that are suspended
// at this moment resume later and find m_shutDown set, their recorder gone from its member or a
// newer run generation, and finish from there.
void AudioRecorderService::shutdown()
{
    if (m_shutDown)
        return;
    // Set before anything is torn down, so that audio delivered during the steps below is dropped
    // by emitAudioFrame and no duration timer is started again.
    m_shutDown = true;
    onAudioFrame = nullptr;
    stopDurationTimer();
    m_durationTimer.reset();
    m_stateSubscription.reset();
    // Cancelling the shared stream asks the host to stop before the bridge drops its channel.
    m_audioSubscription.reset();
    m_bridge.shutdown();
    // The member is emptied before the call. A start still waiting for this recorder compares its
    // own copy with the member and so notices that it was released.
    if (std::shared_ptr<DesktopAudioRecorder> recorder = std::exchange(m_desktopRecorder, nullptr))
        recorder->shutdown();
    // A stop that is under way has already moved its recorder out of the member, so these lists
    // are the way to reach it.
    for (const auto &weak : std::exchange(m_releasingDesktopRecorders, {}))
        if (std::shared_ptr<DesktopAudioRecorder> recorder = weak.lock())
            recorder->shutdown();
    // A recorder's dispose stops its capture at once; the answer is not needed.
    if (std::shared_ptr<MicrophoneRecorder> recorder = std::exchange(m_pluginRecorder, nullptr))
        (void)recorder->dispose();
    for (const auto &weak : std::exchange(m_releasingRecorders, {}))
        if (std::shared_ptr<MicrophoneRecorder> recorder = weak.lock())
            (void)recorder->dispose();
    // Besides clearing the state this raises the run generation, which makes a suspended stopImpl
    // return without touching the fields.
    markIdleAfterStop();
    logLine(QStringLiteral("AudioRecorderService: shut down with its window"));
}

// Returns the context's service, building it on first use with the system clock and the PulseAudio
// microphone recorders. The reference stays valid as long as the holder lives in the context.
AudioRecorderService &AudioRecorderService::of(AppContext &context)
{
    if (auto *holder = context.findChild<AudioRecorderServiceHolder *>(QStringLiteral("AudioRecorderService"),
                                                                       Qt::FindDirectChildrenOnly))
        return *holder->service;
    // desktopRecorders is left unset here, and the service's constructor fills in its default
    // factory.
    Environment environment;
    environment.messenger = context.messenger();
    environment.clock = std::make_shared<SystemClock>();
    environment.recorders
        = pulseMicrophoneRecorderFactory(recorderAudioSystem(QStringLiteral("Vexo recorder")));
    return *attach(context, std::move(environment));
}

// The first call decides: if the context already has a service, that one is returned and the given
// environment is discarded. A caller with an environment of its own must therefore attach before
// anything calls of().
std::shared_ptr<AudioRecorderService> AudioRecorderService::attach(AppContext &context, Environment environment)
{
    if (auto *holder = context.findChild<AudioRecorderServiceHolder *>(QStringLiteral("AudioRecorderService"),
                                                                       Qt::FindDirectChildrenOnly))
        return holder->service;
    auto service = std::make_shared<AudioRecorderService>(std::move(environment));
    // Owned by the context through its children.
    auto *holder = new AudioRecorderServiceHolder(context, service);
    return holder->service;
}

qint64 AudioRecorderService::elapsedMs() const
{
    return m_stopwatch.elapsedMs();
}

// Tells whether system audio was requested but is not being captured. A run that did not ask for
// it answers false, since nothing is missing then.
bool AudioRecorderService::isDesktopSystemAudioUnavailable() const
{
    if (!m_includeSystemAudio)
        return false;
    // A forced microphone-only run lacks system audio by request, so the answer is known before a
    // recorder exists.
    if (m_forceDesktopMicOnly)
        return true;
    // While the desktop start is pending, or after the recorder was released, there is no fallback
    // to report yet.
    if (!m_usingDesktopDual)
        return false;
    // The recorder's current answer wins over the copy taken when the capture started.
    return m_desktopRecorder ? m_desktopRecorder->micOnlyFallback() : m_desktopMicOnlyFallback;
}

// The common end of the three back ends. Chunks come in whatever size the source delivers; the
// frame buffer turns them into frames, so one chunk can lead to several callbacks and the callback
// must not expect one call per chunk.
void AudioRecorderService::emitAudioFrame(const QByteArray &chunk)
{
    if (m_shutDown)
        return;
    for (const QByteArray &frame : m_frameBuffer.add(chunk)) {
        // Counts frames whether or not a callback is set; beginCaptureClock sets it back to zero
        // for a new recording but not for a restart.
        ++m_emittedFrameCount;
        // Base64 consists of ASCII characters, so the Latin-1 conversion loses nothing. The volume
        // is estimated from the raw frame, not from this text.
        const QString encoded = QString::fromLatin1(frame.toBase64());
        const int volume = estimatePcm16LeMonoVolume(frame);
        if (onAudioFrame)
            onAudioFrame(encoded, volume);
    }
}

// Called when a back end begins to deliver. With resetDuration the time and the frame count begin
// at zero. A restart passes false, so a recording that had reached 3000 ms before a device switch
// goes on from 3000 ms.
void AudioRecorderService::beginCaptureClock(bool resetDuration)
{
    if (resetDuration) {
        m_stopwatch.stop();
        m_stopwatch.reset();
        m_emittedFrameCount = 0;
    }
    m_stopwatch.start();
    // Bytes left over from an earlier stream must not be joined to the first chunk of the new one.
    m_frameBuffer.clear();
}

void AudioRecorderService::startDurationTimer()
{
    if (m_shutDown)
        return;
    m_durationTimer = m_clock.createTimer();
    // The timer may keep ticking while the stopwatch stands still, as when the plugin recorder
    // reports a pause. Such ticks publish nothing, so listeners do not get the same duration over
    // and over.
    m_durationTimer->start(kDurationTickMs, true, [this] {
        if (m_stopwatch.isRunning())
            m_durationStream.add(m_stopwatch.elapsedMs());
    });
}

void AudioRecorderService::stopDurationTimer()
{
    if (m_durationTimer)
        m_durationTimer->stop();
}

// Looks at each resource besides the state, because a start that broke off can leave a recorder or
// subscription behind while the state is still idle. stopRecording uses it to decide whether there
// is work, startImpl whether to reset first.
bool AudioRecorderService::hasLeftovers() const
{
    return m_state != AudioRecorderState::idle || m_pluginRecorder || m_desktopRecorder || m_usingSharedCapture
        || m_usingDesktopDual || m_audioSubscription;
}

// Runs actions one after another in the order of the calls. The lock is not reentrant: an action
// that called a method going through here would wait for itself, which is why the locked methods
// call restartLocked directly.
template<typename T> AudioTask<T> AudioRecorderService::withLifecycleLock(std::function<AudioTask<T>()> action)
{
    // Keeps the service alive while this coroutine is suspended, as in the other coroutines below.
    // It requires the service to be owned by a shared_ptr, as attach() arranges.
    auto self = shared_from_this();
    Completion<Done> mine;
    // Each caller leaves its own completion as the new tail and waits for the one it replaced.
    // With A running, B waits for A's and C for B's, so C cannot overtake B.
    const Completion<Done> previous = std::exchange(m_lockTail, mine);
    co_await previous;
    // The outcome is kept as a Result, errors included, so the completion below is resolved after
    // a failed action too and the next caller gets its turn.
    const Result<T> result = co_await action();
    mine.resolve(Done{});
    co_return result;
}

AudioTask<bool> AudioRecorderService::startStreamRecording(bool includeSystemAudio, bool forceDesktopMicOnly,
                                                       bool resetDuration)
{
    auto self = shared_from_this();
    if (m_shutDown) {
        m_lastStartFailure = AudioRecorderStartFailure::startFailed;
        co_return false;
    }
    // A second start would share the back end fields with the one in progress, so it is refused,
    // not queued. The running start is left to finish.
    if (m_starting) {
        m_lastStartFailure = AudioRecorderStartFailure::startFailed;
        logLine(QStringLiteral("AudioRecorderService: start ignored, already starting"));
        co_return false;
    }
    // restartLocked polls this flag together with m_stopping before it begins, so it must be
    // cleared again whatever startImpl returns.
    m_starting = true;
    m_lastStartFailure.reset();
    // A start that resets the duration is a new recording, and its first restart gets the short
    // settle time again.
    if (resetDuration)
        m_restartCount = 0;
    m_includeSystemAudio = includeSystemAudio;
    // The flag has a meaning only together with system audio. A call with false and true stores
    // false, and a later restart reads the stored pair.
    m_forceDesktopMicOnly = includeSystemAudio && forceDesktopMicOnly;
    const Result<bool> started = co_await startImpl(resetDuration);
    m_starting = false;
    co_return started.ok() && started.value();
}

// Chooses the back end. With system audio the desktop recorder is the sole candidate. Without it
// the shared capture goes first, and the plugin recorder is created once that has failed.
AudioTask<bool> AudioRecorderService::startImpl(bool resetDuration)
{
    auto self = shared_from_this();
    if (hasLeftovers()) {
        logLine(QStringLiteral("AudioRecorderService: forcing reset before start (state=%1, hasRecorder=%2, "
                               "desktop=%3, shared=%4, dual=%5)")
                    .arg(audioRecorderStateName(m_state), QString::fromLatin1(flag(m_pluginRecorder != nullptr)),
                         QString::fromLatin1(flag(m_desktopRecorder != nullptr)),
                         QString::fromLatin1(flag(m_usingSharedCapture)), QString::fromLatin1(flag(m_usingDesktopDual))));
        // Waits until the old run is released, within the reset's time limit, so that two back
        // ends do not write to the same frame buffer.
        co_await forceReset();
    }
    if (m_includeSystemAudio)
        co_return co_await startDesktopDualCapture(resetDuration);

    const Result<bool> shared = co_await startSharedCapture(resetDuration);
    if (shared.ok() && shared.value())
        co_return true;

    logLine(QStringLiteral("AudioRecorderService: shared WASAPI start failed, falling back to record package"));
    // The shared attempt has already started the stopwatch and may have left audio in the frame
    // buffer, so both are put in order before the next back end is tried.
    co_await forceReset();
    // The window may have closed during the waits above. A recorder created now would come too
    // late for shutdown() to dispose it.
    if (m_shutDown)
        co_return false;
    m_pluginRecorder = m_environment.recorders();
    // The local copy keeps the recorder alive across the waits and is later compared with the
    // member to see whether a stop took it meanwhile.
    std::shared_ptr<MicrophoneRecorder> recorder = m_pluginRecorder;
    // Collects an error from the permission check or from opening the stream, so both end in the
    // shared log line and reset at the bottom. A refused permission or a missing device returns
    // earlier with its own reason.
    std::optional<AudioError> failure;
    const Result<bool> permission = co_await recorder->hasPermission();
    if (!permission.ok()) {
        failure = permission.error();
    } else if (!permission.value()) {
        m_lastStartFailure = AudioRecorderStartFailure::permissionDenied;
        logLine(QStringLiteral("AudioRecorderService: microphone permission denied"));
        co_await forceReset();
        co_return false;
    }
    if (!failure) {
        const Result<ResolvedDevice> resolved = co_await resolveInputDevice();
        // A device list that could not be read, an empty one and a strict preference that is
        // absent all arrive here as not listed.
        if (!resolved.value().listed) {
            m_lastStartFailure = AudioRecorderStartFailure::noInputDevice;
            logLine(QStringLiteral("AudioRecorderService: no input device available"));
            co_await forceReset();
            co_return false;
        }
        MicStreamSettings settings;
        settings.bitRate = 32000;
        settings.device = resolved.value().device;
        settings.pauseOnInterruption = true;
        const Result<PcmStream> stream = co_await recorder->startStream(settings);
        if (!stream.ok()) {
            // Opening the stream takes time in which a stop or shutdown can release the recorder.
            // A stream that opened on such a recorder counts as a failed start, otherwise the
            // service would report recording on a dead back end.
            failure = stream.error();
        } else if (recorder != m_pluginRecorder) {
            failure = AudioError::state(QStringLiteral("recorder released while starting"));
        } else {
            // Started once the stream is open, so the time spent on permission and device lookup
            // does not count as recorded.
            beginCaptureClock(resetDuration);
            // For this back end the recorder's own events drive the state and the stopwatch.
            // pauseRecording relies on that: it merely asks the recorder to pause, and the Pause
            // event arriving here does the rest.
            m_stateSubscription = recorder->stateChanges().listen({[this](const MicRecorderState &state) {
                                                                        switch (state) {
                                                                        case MicRecorderState::Pause:
                                                                            m_stopwatch.stop();
                                                                            m_state = AudioRecorderState::paused;
                                                                            break;
                                                                        case MicRecorderState::Record:
                                                                            m_stopwatch.start();
                                                                            m_state = AudioRecorderState::recording;
                                                                            break;
                                                                        case MicRecorderState::Stop:
                                                                            m_stopwatch.stop();
                                                                            m_state = AudioRecorderState::idle;
                                                                            break;
                                                                        }
                                                                    },
                                                                    {},
                                                                    {}});
            // A stream error is logged and does not end the recording; neither does the end of the
            // stream, which has no handler.
            m_audioSubscription = stream.value().listen(
                {[this](const QByteArray &chunk) { emitAudioFrame(chunk); },
                 [](const AudioError &error) { logError(QStringLiteral("AudioRecorderService stream error: ") + error.text()); },
                 {}});
            m_state = AudioRecorderState::recording;
            startDurationTimer();
            QString line = QStringLiteral("AudioRecorderService: recording started (PCM16 16kHz");
            if (resolved.value().device)
                line += QStringLiteral(", device=") + resolved.value().device->label;
            logLine(line + QLatin1Char(')'));
            co_return true;
        }
    }
    m_lastStartFailure = AudioRecorderStartFailure::startFailed;
    // The paths that lead here have each set failure, so reading it is valid: the permission check
    // failed, the stream did not open, or the recorder was released.
    logError((failure->kind == AudioError::Kind::SystemAudio ? QStringLiteral("AudioRecorderService system audio start error: ")
                                                             : QStringLiteral("AudioRecorderService startStreamRecording error: "))
             + failure->text());
    co_await forceReset();
    co_return false;
}

AudioTask<bool> AudioRecorderService::startDesktopDualCapture(bool resetDuration)
{
    auto self = shared_from_this();
    if (m_shutDown)
        co_return false;
    std::shared_ptr<MicrophoneRecorder> probe = m_environment.recorders();
    // No member holds the probe, so it is listed as releasing from the start; that lets shutdown()
    // dispose it while the capture is still being set up.
    trackReleasing(m_releasingRecorders, probe);
    const Result<bool> started = co_await startDualWithProbe(probe, resetDuration);
    // The probe serves just for the permission check and the device list and is released whatever
    // the outcome. A failure to dispose it is logged and does not change the result of the start.
    const Result<Done> disposed = co_await probe->dispose();
    if (!disposed.ok())
        logError(QStringLiteral("AudioRecorderService dual capture probe dispose error: ") + disposed.error().text());
    co_return started;
}

// Checks permission, settles the microphone and then starts the desktop recorder, giving up at the
// first step that fails. m_lastStartFailure separates a refused permission and a missing strict
// device from other failures.
AudioTask<bool> AudioRecorderService::startDualWithProbe(std::shared_ptr<MicrophoneRecorder> probe, bool resetDuration)
{
    auto self = shared_from_this();
    logLine(QStringLiteral("AudioRecorderService: dual capture begin forceMicOnly=")
            + QString::fromLatin1(flag(m_forceDesktopMicOnly)));
    const Result<bool> permission = co_await probe->hasPermission();
    if (!permission.ok()) {
        // Only a refusal is a denial; a check that could not be made is a failed start.
        m_lastStartFailure = AudioRecorderStartFailure::startFailed;
        logError(QStringLiteral("AudioRecorderService desktop dual capture error: ") + permission.error().text());
        co_return false;
    }
    if (!permission.value()) {
        m_lastStartFailure = AudioRecorderStartFailure::permissionDenied;
        logLine(QStringLiteral("AudioRecorderService: dual capture mic permission denied"));
        co_return false;
    }
    logLine(QStringLiteral("AudioRecorderService: dual capture resolve preferred mic"));
    const Result<DesktopPreference> preference = co_await resolvePreferredMicForDesktopCapture(probe);
    if (preference.value().blocked) {
        m_lastStartFailure = AudioRecorderStartFailure::noInputDevice;
        logLine(QStringLiteral("AudioRecorderService: dual capture no input device"));
        co_return false;
    }
    const std::optional<AudioInputDevice> device = preference.value().device;
    const bool deviceOnly = preference.value().deviceOnly;
    const QString preferredText = device ? device->label : QStringLiteral("auto");
    logLine(QStringLiteral("AudioRecorderService: dual capture preferredMic=%1 deviceOnly=%2")
                .arg(preferredText, QString::fromLatin1(flag(deviceOnly))));
    // Creating the recorder after shutdown would leave a capture that the window no longer ends.
    if (m_shutDown)
        co_return false;
    // Stored before it is started, so that a stop or a shutdown during the long wait below can
    // find it and release it.
    m_desktopRecorder = m_environment.desktopRecorders();
    std::shared_ptr<DesktopAudioRecorder> recorder = m_desktopRecorder;
    logLine(QStringLiteral("AudioRecorderService: dual capture native start begin"));
    // The 35s in the message is written by hand and has to follow the constant if that changes. A
    // timeout ends the wait, after which the recorder is stopped below.
    const Result<Done> started = co_await withTimeout(
        m_clock, recorder->start(m_forceDesktopMicOnly, deviceOnly, device, 16000), kDesktopStartTimeoutMs,
        AudioError::timeout(QStringLiteral("desktop dual capture start timed out (35s)")));
    // A start that succeeded for a recorder no longer in the member is treated as failed, because
    // a stop or a shutdown has claimed it in the meantime.
    if (!started.ok() || recorder != m_desktopRecorder) {
        const AudioError error = started.ok() ? AudioError::state(QStringLiteral("desktop recorder released while starting"))
                                              : started.error();
        if (error.kind == AudioError::Kind::Timeout)
            logError(QStringLiteral("AudioRecorderService desktop dual capture timeout: ") + error.text());
        else if (error.kind == AudioError::Kind::SystemAudio)
            logError(QStringLiteral("AudioRecorderService desktop dual capture failed: ") + error.text());
        else
            logError(QStringLiteral("AudioRecorderService desktop dual capture error: ") + error.text());
        m_lastStartFailure = AudioRecorderStartFailure::startFailed;
        // If the recorder is still the current one, it goes through the normal quiet stop. If
        // something else took it, disposing is enough, and after a shutdown even that is left out
        // because the recorder was shut down there.
        if (recorder == m_desktopRecorder)
            co_await stopDesktopRecorderQuietly();
        else if (!m_shutDown)
            co_await recorder->dispose();
        co_return false;
    }
    // Set after the start has succeeded, so until then isDesktopSystemAudioUnavailable reports no
    // fallback and pauseRecording does not take the desktop path.
    m_usingDesktopDual = true;
    m_desktopMicOnlyFallback = recorder->micOnlyFallback();
    if (m_desktopMicOnlyFallback)
        logLine(QStringLiteral("AudioRecorderService: desktop mic-only fallback active"));
    beginCaptureClock(resetDuration);
    m_audioSubscription = recorder->audioStream().listen(
        {[this](const QByteArray &block) { emitAudioFrame(block); },
         [](const AudioError &error) { logError(QStringLiteral("AudioRecorderService desktop stream error: ") + error.text()); },
         {}});
    m_state = AudioRecorderState::recording;
    startDurationTimer();
    const std::optional<AudioInputDevice> actual = recorder->inputDevice();
    // A pick the system default stood in for is not reported as the input.
    if (device && recorder->micStreamActive())
        m_currentInputDevice = actual;
    // For the log: off means there is no microphone stream, on means there is one whose device is
    // not known.
    const QString actualText = !recorder->micStreamActive() ? QStringLiteral("off")
        : actual                                            ? actual->label
                                                            : QStringLiteral("on");
    logLine(QStringLiteral("AudioRecorderService: desktop dual capture started (backend=%1, preferredMic=%2, "
                           "actualMic=%3, deviceOnly=%4)")
                .arg(recorder->captureBackend(), preferredText, actualText, QString::fromLatin1(flag(deviceOnly))));
    co_return true;
}

// Turns the stored preference into one of three answers: a device, no device in particular, or
// blocked. With id X stored and X not listed, a strict preference blocks the start, while a loose
// one leaves the choice to the desktop recorder.
AudioTask<AudioRecorderService::DesktopPreference>
AudioRecorderService::resolvePreferredMicForDesktopCapture(std::shared_ptr<MicrophoneRecorder> probe)
{
    auto self = shared_from_this();
    if (!m_preferredInputDeviceId)
        co_return DesktopPreference{};
    const QString id = *m_preferredInputDeviceId;
    const Result<AudioInputDeviceList> listed = co_await probe->listInputDevices();
    if (!listed.ok()) {
        logError(QStringLiteral("AudioRecorderService: resolve desktop mic preference failed: ") + listed.error().text());
        // A list that could not be read cannot prove that the strict device is present, so it is
        // handled like a missing one.
        if (m_strictPreferredInput)
            co_return DesktopPreference{true, std::nullopt, true};
        co_return DesktopPreference{};
    }
    // The pick is made from the filtered list, so a source a user could not select does not match
    // even if its id was stored. deviceOnly then carries strictness on to the recorder.
    if (auto device = pickInputDevice(filterUserSelectableInputDevices(listed.value()), id)) {
        m_currentInputDevice = device;
        co_return DesktopPreference{false, device, m_strictPreferredInput};
    }
    if (m_strictPreferredInput) {
        logLine(QStringLiteral("AudioRecorderService: strict preferred mic ") + id + QStringLiteral(" not listed"));
        co_return DesktopPreference{true, std::nullopt, true};
    }
    logLine(QStringLiteral("AudioRecorderService: preferred mic ") + id
            + QStringLiteral(" not listed, will try OS default and candidates"));
    co_return DesktopPreference{};
}

// Opening the stream is not proof of a working capture, so success is decided by the first chunk.
// It must arrive in time and hold data; an error, an early end, an empty chunk or silence up to
// the timeout makes startImpl fall back to the plugin recorder.
AudioTask<bool> AudioRecorderService::startSharedCapture(bool resetDuration)
{
    auto self = shared_from_this();
    std::optional<QString> deviceId = m_preferredInputDeviceId;
    if (!deviceId) {
        // A failed lookup is not an error here: the stream is then opened without a device id.
        const Result<std::optional<QString>> fallback = co_await m_bridge.getDefaultInputDeviceId();
        if (fallback.ok())
            deviceId = fallback.value();
    }
    if (m_shutDown)
        co_return false;
    PcmStream stream = m_bridge.openSharedPcmCaptureStream(deviceId);
    // Must come before listen(), because the first chunk is passed on at once and clearing the
    // buffer later would throw its audio away.
    beginCaptureClock(resetDuration);
    m_usingSharedCapture = true;

    // The handlers hold their own copies, so a late event can still resolve it after this
    // coroutine has ended.
    Completion<bool> decision;
    m_audioSubscription = stream.listen({[this, decision](const QByteArray &chunk) {
                                             // The first chunk alone decides; later ones skip this
                                             // and go straight to the frames.
                                             if (!decision.isDone()) {
                                                 if (!chunk.isEmpty())
                                                     logLine(QStringLiteral("AudioRecorderService: shared WASAPI first "
                                                                            "chunk %1 bytes")
                                                                 .arg(chunk.size()));
                                                 decision.resolve(!chunk.isEmpty());
                                             }
                                             // Emitted even while the start is undecided, so the
                                             // opening audio is not lost. For a moment frames can
                                             // thus arrive before the state says recording.
                                             emitAudioFrame(chunk);
                                         },
                                         [decision](const AudioError &error) {
                                             logError(QStringLiteral("AudioRecorderService shared stream error: ")
                                                      + error.text());
                                             decision.resolve(false);
                                         },
                                         [decision] { decision.resolve(false); }});
    const Result<bool> decided
        = co_await withTimeout(m_clock, decision.task(), kSharedFirstPcmTimeoutMs,
                               AudioError::timeout(QStringLiteral("shared capture first PCM")));
    if (!decided.ok())
        logLine(QStringLiteral("AudioRecorderService: shared WASAPI timed out waiting for PCM"));
    // A stop during the wait clears m_usingSharedCapture. Without that test a late first chunk
    // would turn a stopped service back to recording.
    if (decided.ok() && decided.value() && m_usingSharedCapture) {
        m_state = AudioRecorderState::recording;
        startDurationTimer();
        QString line = QStringLiteral("AudioRecorderService: shared WASAPI recording started (PCM16 16kHz");
        if (deviceId)
            line += QStringLiteral(", deviceId=") + *deviceId;
        logLine(line + QLatin1Char(')'));
        co_return true;
    }
    // Cancelling stops the host's capture (bounded by the bridge).
    m_audioSubscription.reset();
    m_usingSharedCapture = false;
    co_return false;
}

// Chooses the plugin recorder's device in falling order: the preferred one, the system default,
// the first listed. With a and b listed, c preferred but not strict and b the default, it takes b;
// were the default not listed either, it would take a. A strict preference ends the search
// instead.
AudioTask<AudioRecorderService::ResolvedDevice> AudioRecorderService::resolveInputDevice()
{
    auto self = shared_from_this();
    // Copied before the first wait, because a stop may empty the member while the list is being
    // fetched.
    std::shared_ptr<MicrophoneRecorder> recorder = m_pluginRecorder;
    const Result<AudioInputDeviceList> listed = co_await recorder->listInputDevices();
    if (!listed.ok()) {
        logError(QStringLiteral("AudioRecorderService listInputDevices error: ") + listed.error().text());
        co_return ResolvedDevice{};
    }
    const AudioInputDeviceList devices = filterUserSelectableInputDevices(listed.value());
    if (devices.isEmpty())
        co_return ResolvedDevice{};
    QStringList names;
    for (const AudioInputDevice &device : devices)
        names.append(device.label + QLatin1Char('(') + device.id + QLatin1Char(')'));
    logLine(QStringLiteral("AudioRecorderService: input devices=") + names.join(QStringLiteral(", ")));
    if (m_preferredInputDeviceId) {
        const QString id = *m_preferredInputDeviceId;
        if (auto device = pickInputDevice(devices, id)) {
            m_currentInputDevice = device;
            logLine(QStringLiteral("AudioRecorderService: using preferred input=") + device->label);
            co_return ResolvedDevice{device, true};
        }
        if (m_strictPreferredInput) {
            logLine(QStringLiteral("AudioRecorderService: preferred input ") + id + QStringLiteral(" not in list"));
            co_return ResolvedDevice{};
        }
        logLine(QStringLiteral("AudioRecorderService: preferred input ") + id
                + QStringLiteral(" not in list, falling back to system default"));
    }
    const Result<std::optional<QString>> defaultId = co_await m_bridge.getDefaultInputDeviceId();
    // A failed lookup is treated like having no default, which leads on to the first listed
    // device.
    const std::optional<QString> endpoint = defaultId.ok() ? defaultId.value() : std::nullopt;
    if (auto device = pickInputDevice(devices, endpoint)) {
        m_currentInputDevice = device;
        logLine(QStringLiteral("AudioRecorderService: using default input device=") + device->label);
        co_return ResolvedDevice{device, true};
    }
    m_currentInputDevice = devices.first();
    QString line = QStringLiteral("AudioRecorderService: using first listed input=") + devices.first().label;
    if (endpoint)
        line += QStringLiteral(" (endpoint ") + *endpoint + QStringLiteral(" not in list)");
    logLine(line);
    co_return ResolvedDevice{devices.first(), true};
}

// The desktop and shared back ends have no real pause: their capture is stopped while the flags
// and the desktop recorder stay in place, so the service still counts as holding them. Only the
// plugin recorder is asked to pause.
AudioTask<Done> AudioRecorderService::pauseRecording()
{
    auto self = shared_from_this();
    if (m_state != AudioRecorderState::recording)
        co_return Done{};
    if (m_usingDesktopDual && m_desktopRecorder) {
        // The blocks the recorder mixes out while stopping still belong before the pause.
        std::shared_ptr<DesktopAudioRecorder> recorder = m_desktopRecorder;
        const Result<Done> stopped = co_await recorder->stop();
        m_audioSubscription.reset();
        if (!stopped.ok())
            logError(QStringLiteral("AudioRecorderService pauseRecording(desktop) error: ") + stopped.error().text());
    } else if (m_usingSharedCapture) {
        // Audio that arrives after the pause was requested is dropped, unlike on the desktop path,
        // where the last blocks are still wanted.
        m_audioSubscription.reset();
        const Result<Done> stopped = co_await m_bridge.stopSharedPcmCapture();
        if (!stopped.ok())
            logError(QStringLiteral("AudioRecorderService pauseRecording(shared) error: ") + stopped.error().text());
    } else {
        if (m_pluginRecorder) {
            std::shared_ptr<MicrophoneRecorder> recorder = m_pluginRecorder;
            const Result<Done> paused = co_await recorder->pause();
            if (!paused.ok())
                logError(QStringLiteral("AudioRecorderService pauseRecording error: ") + paused.error().text());
        }
        // Returns before the lines below because the listener set up in startImpl moves the state
        // and the stopwatch. If the recorder fails to pause, the service thus stays in recording.
        co_return Done{};
    }
    // Reached even if stopping the back end failed: the subscription is gone by then, so no more
    // frames come and the time must not run on.
    m_stopwatch.stop();
    stopDurationTimer();
    m_state = AudioRecorderState::paused;
    co_return Done{};
}

// Resumes by stopping what is left and starting a new stream, since two of the back ends ended
// their capture at the pause. The elapsed time carries on, because the restart does not reset the
// duration.
AudioTask<bool> AudioRecorderService::resumeRecording()
{
    auto self = shared_from_this();
    if (m_state != AudioRecorderState::paused)
        co_return false;
    const Result<bool> restarted = co_await restartStreamRecording();
    const bool ok = restarted.ok() && restarted.value();
    if (!restarted.ok())
        logError(QStringLiteral("AudioRecorderService resumeRecording error: ") + restarted.error().text());
    logLine(QStringLiteral("AudioRecorderService: resume by stream restart, success=") + QString::fromLatin1(flag(ok)));
    co_return ok;
}

AudioTask<bool> AudioRecorderService::restartStreamRecording()
{
    return withLifecycleLock<bool>([this] { return restartLocked(false); });
}

// The caller must hold the lifecycle lock. Stops the current run, lets the audio system settle,
// and starts again with the stored options, with one retry. The result is that of the last
// attempt.
AudioTask<bool> AudioRecorderService::restartLocked(bool quickSettle)
{
    auto self = shared_from_this();
    qint64 waited = 0;
    // Starts and stops do not take the lock, so one may be in progress. The wait is bounded, and
    // after the limit the restart goes ahead regardless.
    while ((m_starting || m_stopping) && waited < kBusyWaitLimitMs) {
        co_await sleepFor(m_clock, kBusyWaitStepMs);
        waited += kBusyWaitStepMs;
    }
    co_await stopRecording();
    ++m_restartCount;
    // A device switch waits 250 ms. Otherwise the first restart of a recording waits 400 ms and
    // later ones 1000 ms. Device switches count too, so a plain restart after one switch already
    // waits 1000 ms.
    const qint64 settle = quickSettle ? 250 : m_restartCount == 1 ? 400 : 1000;
    co_await sleepFor(m_clock, settle);
    const Result<bool> first = co_await startStreamRecording(m_includeSystemAudio, m_forceDesktopMicOnly, false);
    if (first.ok() && first.value())
        co_return true;
    logLine(QStringLiteral("AudioRecorderService: restart failed, retry after settle (lastFailure=%1)")
                .arg(m_lastStartFailure ? audioRecorderStartFailureName(*m_lastStartFailure) : QStringLiteral("null")));
    co_await sleepFor(m_clock, quickSettle ? 600 : 1200);
    co_return co_await startStreamRecording(m_includeSystemAudio, m_forceDesktopMicOnly, false);
}

AudioTask<bool> AudioRecorderService::setPreferredInputDevice(AudioInputDevice device, bool strict)
{
    return withLifecycleLock<bool>([this, device, strict] { return switchDeviceLocked(device, strict); });
}

// Tries the cheapest way first: just remember the device when idle, swap it inside a running
// desktop recorder, or restart the stream. If the restart fails, the old preference is put back
// and the old microphone started again.
AudioTask<bool> AudioRecorderService::switchDeviceLocked(AudioInputDevice device, bool strict)
{
    auto self = shared_from_this();
    const std::optional<QString> previousId = m_preferredInputDeviceId;
    const std::optional<AudioInputDevice> previousDevice = m_currentInputDevice;
    const bool previousStrict = m_strictPreferredInput;
    // A blank id means no preference: an id of spaces is trimmed to nothing, stored as no value,
    // and strictness is dropped with it, since there is no device to insist on.
    const QString id = device.id.trimmed();
    m_preferredInputDeviceId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    m_currentInputDevice = device;
    m_strictPreferredInput = strict && !id.isEmpty();
    // Nothing is running, so the stored choice simply takes effect at the next start.
    if (m_state == AudioRecorderState::idle)
        co_return true;
    // Remembered now because the restart below ends in recording, and a paused session has to be
    // paused again afterwards.
    const bool wasPaused = m_state == AudioRecorderState::paused;
    if (m_state == AudioRecorderState::recording && m_usingDesktopDual && m_desktopRecorder) {
        std::shared_ptr<DesktopAudioRecorder> recorder = m_desktopRecorder;
        const Result<bool> switched = co_await recorder->switchMicrophone(strict, device);
        if (switched.ok() && switched.value()) {
            // Read back from the recorder, which may be using something other than the requested
            // device; no device here is logged as the system default.
            m_currentInputDevice = recorder->inputDevice();
            logLine(QStringLiteral("AudioRecorderService: mic hot-switched to ")
                    + (m_currentInputDevice ? m_currentInputDevice->label : QStringLiteral("system default")));
            co_return true;
        }
        logLine(QStringLiteral("AudioRecorderService: mic hot-swap failed, falling back to full restart"));
    }
    const Result<bool> restarted = co_await restartLocked(true);
    if (restarted.ok() && restarted.value()) {
        if (wasPaused)
            co_await pauseRecording();
        co_return true;
    }
    // The three values go back together before the second restart, because the start reads them to
    // choose its microphone.
    m_preferredInputDeviceId = previousId;
    m_currentInputDevice = previousDevice;
    m_strictPreferredInput = previousStrict;
    const Result<bool> restored = co_await restartLocked(true);
    if (!restored.ok() || !restored.value())
        logLine(QStringLiteral("AudioRecorderService: restore previous mic after switch fail also failed (lastFailure=%1)")
                    .arg(m_lastStartFailure ? audioRecorderStartFailureName(*m_lastStartFailure) : QStringLiteral("null")));
    else if (wasPaused)
        co_await pauseRecording();
    // False even when the old microphone is running again: it tells the caller that the requested
    // device is not in use.
    co_return false;
}

// Changes just the stored choice. A capture that is running keeps its microphone until the next
// start or restart.
void AudioRecorderService::clearInputDevicePreference()
{
    m_preferredInputDeviceId.reset();
    m_currentInputDevice.reset();
    m_strictPreferredInput = false;
}

// Ends the run from any state and returns with the service idle, even if the back end failed or
// did not answer in time. Elapsed time is kept, which restartLocked relies on.
AudioTask<Done> AudioRecorderService::stopRecording()
{
    auto self = shared_from_this();
    if (!hasLeftovers())
        co_return Done{};
    if (m_stopping) {
        logLine(QStringLiteral("AudioRecorderService: stop ignored, already stopping"));
        co_return Done{};
    }
    m_stopping = true;
    // The timeout ends this wait, not stopImpl itself, which may still be suspended on a slow back
    // end. markIdleAfterStop below raises the generation so that it leaves the next run alone.
    const Result<Done> stopped = co_await withTimeout(m_clock, stopImpl(false), kStopTimeoutMs,
                                                      AudioError::timeout(QStringLiteral("stopRecording")));
    if (!stopped.ok()) {
        if (stopped.error().kind == AudioError::Kind::Timeout)
            logLine(QStringLiteral("AudioRecorderService: stopRecording timed out"));
        else
            logError(QStringLiteral("AudioRecorderService stopRecording error: ") + stopped.error().text());
    }
    markIdleAfterStop();
    m_stopping = false;
    co_return Done{};
}

AudioTask<Done> AudioRecorderService::stopImpl(bool quiet)
{
    auto self = shared_from_this();
    // Everything this stop releases is taken now: once its bound gives up on it, the next run's
    // back ends and state are not its business, and `run` tells it so.
    const quint64 run = m_runGeneration;
    stopDurationTimer();
    // Dropped first, so the Stop event that stopping the recorder may cause does not change the
    // state in the middle of this sequence.
    m_stateSubscription.reset();
    // Moving flag and recorder into locals leaves the members free for the next run, while this
    // stop can still finish its own.
    const bool shared = std::exchange(m_usingSharedCapture, false);
    std::shared_ptr<MicrophoneRecorder> plugin = std::exchange(m_pluginRecorder, nullptr);
    if (plugin)
        trackReleasing(m_releasingRecorders, plugin);
    // Both are tested because the recorder is stored before its start succeeds and the flag is set
    // afterwards; a stop in between finds a recorder without the flag.
    if (m_usingDesktopDual || m_desktopRecorder) {
        // The recorder mixes out what it still holds while it stops; the subscription stays until
        // then so those last blocks become frames.
        co_await stopDesktopRecorderQuietly();
        // By now the audio subscription and frame buffer may belong to a newer run, and clearing
        // them below would silence it.
        if (run != m_runGeneration)
            co_return Done{};
    }
    m_audioSubscription.reset();
    m_frameBuffer.clear();
    if (shared) {
        const Result<Done> stopped = co_await withTimeout(m_clock, m_bridge.stopSharedPcmCapture(), kSharedStopTimeoutMs,
                                                          AudioError::timeout(QStringLiteral("stopSharedPcmCapture")));
        if (!stopped.ok() && !quiet && run == m_runGeneration)
            logError(QStringLiteral("AudioRecorderService stopSharedPcmCapture error: ") + stopped.error().text());
    }
    if (plugin) {
        // Stop and dispose have separate limits, so a stop that hangs or fails still leads to the
        // dispose. The local pointer keeps the recorder alive for both.
        const Result<Done> stopped = co_await withTimeout(m_clock, plugin->stop(), kPluginStopTimeoutMs,
                                                          AudioError::timeout(QStringLiteral("stop")));
        if (!stopped.ok() && !quiet && run == m_runGeneration)
            logError(QStringLiteral("AudioRecorderService stop() error: ") + stopped.error().text());
        const Result<Done> disposed = co_await withTimeout(m_clock, plugin->dispose(), kPluginDisposeTimeoutMs,
                                                           AudioError::timeout(QStringLiteral("dispose")));
        if (!disposed.ok() && !quiet && run == m_runGeneration)
            logError(QStringLiteral("AudioRecorderService dispose() error: ") + disposed.error().text());
    }
    if (run != m_runGeneration)
        co_return Done{};
    // Stopped but not reset: the elapsed time stays readable after the recording, and a restart
    // continues from it.
    m_stopwatch.stop();
    m_state = AudioRecorderState::idle;
    if (!quiet)
        logLine(QStringLiteral("AudioRecorderService: stopped, elapsed: %1s").arg(m_stopwatch.elapsedMs() / 1000));
    co_return Done{};
}

// Releases the desktop recorder, logging a failed stop instead of returning it. Callers keep their
// audio subscription until this returns, so blocks delivered during the stop still become frames.
AudioTask<Done> AudioRecorderService::stopDesktopRecorderQuietly()
{
    auto self = shared_from_this();
    const quint64 run = m_runGeneration;
    m_usingDesktopDual = false;
    m_desktopMicOnlyFallback = false;
    // Emptying the member before the first wait means a second caller finds nothing and returns,
    // so the recorder is not stopped twice. A pending start sees the change as well.
    std::shared_ptr<DesktopAudioRecorder> recorder = std::exchange(m_desktopRecorder, nullptr);
    if (!recorder)
        co_return Done{};
    trackReleasing(m_releasingDesktopRecorders, recorder);
    const Result<Done> stopped = co_await withTimeout(m_clock, recorder->stop(), kDesktopStopTimeoutMs,
                                                      AudioError::timeout(QStringLiteral("desktop recorder stop")));
    if (!stopped.ok() && run == m_runGeneration)
        logError(QStringLiteral("AudioRecorderService stop desktop recorder error: ") + stopped.error().text());
    // Runs after a failed or timed-out stop too, so the recorder is not left undisposed.
    co_await recorder->dispose();
    co_return Done{};
}

// Like stopRecording, but quiet and without the m_stopping check, so a start can use it to clear
// the way or to clean up after failing. It leaves m_lastStartFailure alone, which lets callers set
// the reason beforehand.
AudioTask<Done> AudioRecorderService::forceReset()
{
    auto self = shared_from_this();
    const Result<Done> reset = co_await withTimeout(m_clock, stopImpl(true), kForcedResetTimeoutMs,
                                                    AudioError::timeout(QStringLiteral("forced reset")));
    if (!reset.ok())
        logError(QStringLiteral("AudioRecorderService _forceReset error/timeout: ") + reset.error().text());
    markIdleAfterStop();
    co_return Done{};
}

// Brings the fields to idle without waiting for anything. It lets go of recorders but does not
// stop or dispose them, so callers run stopImpl or the steps of shutdown() first.
void AudioRecorderService::markIdleAfterStop()
{
    // Steps of the stop that ended here (in time or not) see a new run and leave it alone.
    ++m_runGeneration;
    stopDurationTimer();
    m_stateSubscription.reset();
    m_audioSubscription.reset();
    m_usingSharedCapture = false;
    m_usingDesktopDual = false;
    m_desktopMicOnlyFallback = false;
    m_pluginRecorder.reset();
    m_desktopRecorder.reset();
    m_frameBuffer.clear();
    // The accumulated time survives here as well; beginCaptureClock decides whether the next run
    // starts from zero.
    m_stopwatch.stop();
    m_state = AudioRecorderState::idle;
}

} // namespace vexo
