/*
 * Records a meeting by feeding system audio and a microphone into a mixer and publishing its
 * blocks on one stream that outlives single runs. A start tries system audio first and the
 * microphone second, and falls back to the microphone alone when the system side times out or has
 * no plug-in. A run number is raised at the start and end of a run, and asynchronous steps compare
 * it after waiting to learn whether they were abandoned. Coroutines hold a strong reference to the
 * recorder, while stream and mixer callbacks hold weak ones. Start, stop and switch must be
 * serialised by the caller.
 */
#include "services/media/desktop_meeting_recorder.h"

#include "services/media/dual_pcm_stream_mixer.h"
#include "services/media/media_log.h"

namespace vexo {

using media_log::flag;
using media_log::logError;
using media_log::logLine;

std::shared_ptr<DesktopAudioRecorder> DesktopAudioRecorder::create(const DesktopCaptureEnvironment &environment)
{
    // The recorder has to be owned by a shared_ptr, because its coroutines call
    // shared_from_this(), which throws otherwise.
    return std::make_shared<DesktopMeetingRecorder>(environment);
}

// The clock must not be null and the recorder factory must be callable: both are used right here,
// and the clock is kept as a reference that has to outlive the recorder.
DesktopMeetingRecorder::DesktopMeetingRecorder(const DesktopCaptureEnvironment &environment)
    : m_environment(environment)
    , m_clock(*environment.clock)
    , m_micRecorder(environment.recorders())
    , m_systemCapture(std::make_unique<VexoSystemAudioCapture>(environment.messenger, *environment.clock))
{
}

DesktopMeetingRecorder::~DesktopMeetingRecorder()
{
    // Works from a destructor because shutdown() does not call shared_from_this(), which would
    // throw once the last owner is gone.
    shutdown();
}

// Whatever the ended run still has in flight sees a newer run and leaves the state alone.
void DesktopMeetingRecorder::endRun()
{
    ++m_run;
    m_running = false;
    m_micStreamActive = false;
    m_inputMic.reset();
    // The sources are dropped before the mixer they feed. The preferred microphone, the strict
    // flag and the open output stream are kept for a later run.
    m_systemSubscription.reset();
    m_micSubscription.reset();
    dropMixer();
}

void DesktopMeetingRecorder::shutdown()
{
    if (m_shutDown)
        return;
    // Set before the teardown, so start() and startRun() refuse from here on, even when a fallback
    // was already under way.
    m_shutDown = true;
    endRun();
    m_systemCapture->shutdown();
    // A recorder's dispose stops its capture thread at once; its answer is not needed.
    if (m_micRecorder)
        (void)m_micRecorder->dispose();
    m_audioStream.close();
}

QString DesktopMeetingRecorder::captureBackend() const
{
    return wireName(m_systemCapture->backend());
}

QString DesktopMeetingRecorder::preferredLabel() const
{
    return m_preferredMic ? m_preferredMic->label : QStringLiteral("auto");
}

void DesktopMeetingRecorder::createMixer(bool micActive, bool systemActive)
{
    // A recorder has one mixer at most; the old one is stopped before its successor is built.
    dropMixer();
    Clock *clock = &m_clock;
    // The mixer is owned by this object, so a strong reference in its callback would keep the
    // recorder alive forever.
    std::weak_ptr<DesktopMeetingRecorder> weak = weak_from_this();
    m_mixer = std::make_unique<DualPcmStreamMixer>(
        micActive,
        [weak](const QByteArray &block) {
            if (auto self = weak.lock())
                self->publish(block);
        },
        systemActive, [clock] { return clock->nowMs(); });
}

void DesktopMeetingRecorder::dropMixer()
{
    if (!m_mixer)
        return;
    m_mixer->stop();
    m_mixer->clear();
    m_mixer.reset();
}

// A device that stood in for the pick is what streams, not what is asked for next time: the
// preference keeps the pick, so a later start tries it again.
void DesktopMeetingRecorder::adoptMicStart(const MicStreamStartResult &started)
{
    m_inputMic = started.subscription ? started.device : std::nullopt;
    // If pick A fails and the system default stands in as device B, m_inputMic becomes B while
    // m_preferredMic stays A. If B was reached without being the system default, the preference
    // moves to B as well.
    if (started.device && !started.systemDefault)
        m_preferredMic = started.device;
}

void DesktopMeetingRecorder::publish(const QByteArray &block)
{
    // Empty blocks and blocks that arrive after the stream was closed are dropped.
    if (!block.isEmpty() && !m_audioStream.isClosed())
        m_audioStream.add(block);
}

AudioTask<Done> DesktopMeetingRecorder::start(bool forceMicOnly, bool deviceOnly, std::optional<AudioInputDevice> preferredMic,
                                        int sampleRate)
{
    // Keeps the recorder alive across the waits below, even if the caller lets go of its pointer.
    auto self = shared_from_this();
    // The mixer's blocks always carry its own rate.
    Q_UNUSED(sampleRate);
    if (m_shutDown)
        co_return AudioError::state(QStringLiteral("Desktop meeting recorder shut down"));
    // A run still going is ended first; otherwise its sources would still be running while
    // startRun() replaces the mixer.
    if (m_running)
        co_await stop();
    // Stored before startRun(), which reads the pick and the strict flag from the members.
    m_preferredMic = preferredMic;
    m_deviceOnly = deviceOnly;
    m_micOnlyFallback = false;
    m_micStreamActive = false;
    if (forceMicOnly) {
        logLine(QStringLiteral("[WindowsAudioRecorder] start: force mic-only"));
        const Result<Done> micOnly = co_await startRun(true);
        // A forced microphone-only start has nothing left to fall back to, so its error is
        // returned as it is after the rollback.
        if (!micOnly.ok()) {
            co_await rollbackStart();
            logError(QStringLiteral("[WindowsAudioRecorder] force mic-only failed: ") + micOnly.error().text());
        }
        co_return micOnly;
    }
    const Result<Done> dual = co_await startRun(false);
    if (dual.ok())
        co_return Done{};
    co_return co_await handleStartFailure(dual.error());
}

// Builds one run and reports ok once the mixer is running. On failure it leaves the mixer and any
// subscription in place, so each caller has to roll back.
AudioTask<Done> DesktopMeetingRecorder::startRun(bool micOnly)
{
    auto self = shared_from_this();
    // Repeated here because a shutdown can happen during the waits between a failed start and its
    // fallback.
    if (m_shutDown)
        co_return AudioError::state(QStringLiteral("Desktop meeting recorder shut down"));
    // Steps still holding an earlier number will find it outdated and drop their result.
    const quint64 run = ++m_run;
    // With micOnly the microphone side is active and the system side is off. Otherwise it is the
    // reverse, and the microphone side is switched on below once it really streams.
    createMixer(micOnly, !micOnly);
    if (micOnly) {
        logLine(QStringLiteral("[WindowsAudioRecorder] mic-only start begin"));
    } else {
        logLine(QStringLiteral("[WindowsAudioRecorder] start: system capture begin"));
        // The bound ends this wait, not necessarily the capture start itself. A late start is
        // caught by the run check in startSystemCapture(), since the rollback has raised m_run by
        // then.
        const Result<Done> system
            = co_await withTimeout(m_clock, startSystemCapture(run), kSystemStartTimeoutMs,
                                   AudioError::timeout(QStringLiteral("Windows WASAPI loopback start timed out (8s)")));
        if (!system.ok())
            co_return system.error();
        logLine(QStringLiteral("[WindowsAudioRecorder] start: system capture ok, mic begin"));
    }
    const AudioError micTimeout = micOnly
        ? AudioError::timeout(QStringLiteral("Windows mic-only start timed out (10s)"))
        : AudioError::timeout(QStringLiteral("Windows microphone start timed out (%1s) preferred=%2")
                                  .arg(kMicStartTimeoutMs / 1000)
                                  .arg(preferredLabel()));
    const Result<MicStreamStartResult> mic
        = co_await withTimeout(m_clock, startMicrophoneStream(run, micOnly ? " mic-only error: " : " mic error: "),
                               kMicStartTimeoutMs, micTimeout);
    if (!mic.ok()) {
        if (micOnly)
            logError(QStringLiteral("[WindowsAudioRecorder] mic-only start failed: ") + mic.error().text());
        co_return mic.error();
    }
    // Checked again after the bound: a stop or another start may have come in meanwhile.
    if (run != m_run || !m_mixer)
        co_return AudioError::state(QStringLiteral("Desktop audio start superseded"));
    // Done before the checks below, so that the strict-device error names the preference as it
    // stands after the attempt.
    adoptMicStart(mic.value());
    // An ok result without a subscription means that no microphone could be started. That is fatal
    // for a microphone-only or strict run, while a dual run goes on with system audio.
    const bool micStarted = mic.value().subscription != nullptr;
    if (micOnly && !micStarted)
        co_return AudioError::state(QStringLiteral("麦克风采集启动失败"));
    if (m_deviceOnly && !micStarted) {
        // The label trimmed, else the id as it is, else "unknown".
        QString name;
        if (m_preferredMic)
            name = AudioInputDevice{m_preferredMic->id, m_preferredMic->label.trimmed()}.displayLabel();
        if (name.isEmpty())
            name = QStringLiteral("unknown");
        co_return AudioError::state(QStringLiteral("指定麦克风启动失败: ") + name);
    }
    m_micSubscription = mic.value().subscription;
    if (micOnly) {
        m_micOnlyFallback = true;
    } else {
        if (!micStarted)
            logLine(QStringLiteral("[WindowsAudioRecorder] microphone unavailable, system-audio-only (dual mix when mic "
                                   "appears later requires restart)"));
        // Tells the mixer whether to count on microphone data, which is known only now.
        m_mixer->setMicActive(micStarted);
    }
    // The mixer starts after both sources are settled, and m_running follows it, so a run that
    // failed halfway does not count as running.
    m_mixer->start();
    m_running = true;
    m_micStreamActive = micStarted;
    if (micOnly)
        logLine(QStringLiteral("[WindowsAudioRecorder] started mic-only sampleRate=%1 preferredMic=%2 actualMic=on "
                               "deviceOnly=%3")
                    .arg(DualPcmStreamMixer::kSampleRate)
                    .arg(preferredLabel(), QString::fromLatin1(flag(m_deviceOnly))));
    else
        logLine(QStringLiteral("[WindowsAudioRecorder] started sampleRate=%1 backend=%2 preferredMic=%3 actualMic=%4 "
                               "deviceOnly=%5")
                    .arg(DualPcmStreamMixer::kSampleRate)
                    .arg(captureBackend(), preferredLabel(), micStarted ? QStringLiteral("on") : QStringLiteral("off"),
                         QString::fromLatin1(flag(m_deviceOnly))));
    co_return Done{};
}

// Starts the host capture and connects it to the mixer. It runs under the caller's time limit, so
// it must expect to finish after its run was given up.
AudioTask<Done> DesktopMeetingRecorder::startSystemCapture(quint64 run)
{
    auto self = shared_from_this();
    const Result<Done> started = co_await m_systemCapture->startCapture(VexoSystemAudioConfig{});
    if (run != m_run) {
        // The start was abandoned (time-out or stop) meanwhile: a late capture must not keep running.
        if (started.ok())
            co_await m_systemCapture->stopCapture();
        co_return AudioError::state(QStringLiteral("System audio start superseded"));
    }
    if (!started.ok()) {
        // A time-out is not logged here; handleStartFailure() logs time-outs itself.
        if (started.error().kind != AudioError::Kind::Timeout)
            logError(QStringLiteral("[WindowsAudioRecorder] _startSystemCapture error: ") + started.error().text());
        co_return started.error();
    }
    if (!m_systemCapture->audioStream())
        co_return AudioError::systemAudio(QStringLiteral("CAPTURE_ERROR"),
                                          QStringLiteral("System audio stream not ready (WASAPI Loopback)"));
    std::weak_ptr<DesktopMeetingRecorder> weak = weak_from_this();
    // The mixer is looked up again for each chunk, because it can be dropped or replaced while the
    // subscription exists. Stream errors are logged and do not end the run.
    m_systemSubscription = m_systemCapture->audioStream()->listen(
        {[weak](const QByteArray &chunk) {
             if (auto s = weak.lock(); s && s->m_mixer)
                 s->m_mixer->pushSystem(chunk);
         },
         [](const AudioError &error) { logError(QStringLiteral("[WindowsAudioRecorder] system audio error: ") + error.text()); },
         {}});
    co_return Done{};
}

AudioTask<MicStreamStartResult> DesktopMeetingRecorder::startMicrophoneStream(quint64 run, const char *errorTag)
{
    auto self = shared_from_this();
    std::weak_ptr<DesktopMeetingRecorder> weak = weak_from_this();
    // Copied into a QString that the error callback owns, since the callback can run long after
    // this call.
    const QString tag = QString::fromLatin1(errorTag);
    MicStreamCallbacks callbacks{[weak](const QByteArray &chunk) {
                                     if (auto s = weak.lock(); s && s->m_mixer)
                                         s->m_mixer->pushMic(chunk);
                                 },
                                 [tag](const AudioError &error) {
                                     logError(QStringLiteral("[WindowsAudioRecorder]") + tag + error.text());
                                 }};
    // Held locally because releaseMicRecorder() may replace the member during the wait; a late
    // stop must reach the recorder that was started here.
    std::shared_ptr<MicrophoneRecorder> recorder = m_micRecorder;
    const Result<MicStreamStartResult> started
        = co_await tryStartMicrophoneStream(m_clock, m_preferredMic, m_deviceOnly, callbacks, recorder);
    // The late recording is stopped if its recorder has been replaced or no run is going. If the
    // same recorder now serves a newer running run, it is left alone, because stopping it would
    // cut off that run.
    if (run != m_run) {
        // Abandoned meanwhile: drop the late stream and the recording behind it.
        if (started.ok() && started.value().subscription && (recorder != m_micRecorder || !m_running))
            co_await recorder->stop();
        co_return AudioError::state(QStringLiteral("Microphone start superseded"));
    }
    co_return started;
}

// Sorts a failed dual start by error kind. Time-outs and missing plug-ins get a second try with
// the microphone alone, and other errors end the start. A strict microphone that did not start
// arrives as a State error and so normally gets no fallback.
AudioTask<Done> DesktopMeetingRecorder::handleStartFailure(AudioError error)
{
    auto self = shared_from_this();
    const QString text = error.text();
    const char *retryFailedLog = nullptr;
    // None when a failed fallback ends like any other failed start.
    std::optional<AudioError> afterFallback;
    switch (error.kind) {
    case AudioError::Kind::Timeout:
        logError(QStringLiteral("[WindowsAudioRecorder] start timeout, fallback mic-only: ") + text);
        retryFailedLog = " mic-only fallback failed after timeout: ";
        afterFallback = AudioError::state(QStringLiteral("Windows audio start timed out: ") + error.message);
        break;
    case AudioError::Kind::MissingPlugin:
        logError(QStringLiteral("[WindowsAudioRecorder] system capture MissingPlugin, fallback mic-only: ") + text);
        retryFailedLog = " mic-only fallback failed after MissingPlugin: ";
        afterFallback = AudioError::state(text);
        break;
    // The plug-in answered with a real capture error, so it is returned unchanged after the
    // rollback, without a second try.
    case AudioError::Kind::SystemAudio:
        logError(QStringLiteral("[WindowsAudioRecorder] system capture error: ") + text);
        co_await rollbackStart();
        co_return error;
    default:
        // A missing plug-in can also arrive inside another error kind, where its text is the one
        // sign left.
        if (!text.contains(QLatin1String("MissingPluginException")))
            co_return co_await failStart(error);
        logError(QStringLiteral("[WindowsAudioRecorder] system capture MissingPlugin(wrapped), fallback mic-only: ")
                 + text);
        retryFailedLog = " mic-only fallback failed after wrapped MissingPlugin: ";
        break;
    }
    // Clears the half-built run and raises m_run before the second try, so late steps of the first
    // cannot attach to it.
    co_await rollbackStart();
    // A timed-out microphone walk may still run on the old recorder: the fallback gets its own.
    if (error.kind == AudioError::Kind::Timeout)
        co_await releaseMicRecorder();
    const Result<Done> micOnly = co_await startRun(true);
    if (micOnly.ok())
        co_return Done{};
    logError(QStringLiteral("[WindowsAudioRecorder]") + QString::fromLatin1(retryFailedLog) + micOnly.error().text());
    co_await rollbackStart();
    // The caller gets an error built from the first failure, not from the fallback's, which is
    // logged above. The wrapped case has no prepared error and ends through failStart().
    if (afterFallback)
        co_return *afterFallback;
    co_return co_await failStart(error);
}

AudioTask<Done> DesktopMeetingRecorder::failStart(AudioError error)
{
    auto self = shared_from_this();
    const QString text = error.text();
    logError(QStringLiteral("[WindowsAudioRecorder] start failed: ") + text);
    co_await rollbackStart();
    // A State error passes through as it is; other kinds are turned into State with their full
    // text, so the caller sees one kind from this path.
    if (error.kind == AudioError::Kind::State)
        co_return error;
    co_return AudioError::state(text);
}

// Shared by stop() and the failed starts; the flag changes the log wording and nothing else.
// Errors from the two sources are logged and the result is Done, so a failing system stop does not
// keep the microphone from being stopped.
AudioTask<Done> DesktopMeetingRecorder::rollbackStart(bool stopping)
{
    auto self = shared_from_this();
    // Comes before the waits, so steps that finish during them already see a newer run.
    endRun();
    const Result<Done> system = co_await m_systemCapture->stopCapture();
    if (!system.ok())
        logError(QLatin1String(stopping ? "[WindowsAudioRecorder] stop system capture error: "
                                        : "[WindowsAudioRecorder] rollback stop system capture error: ")
                 + system.error().text());
    co_await stopMicIfActive(m_micRecorder, QLatin1String(stopping ? "[WindowsAudioRecorder] stop mic recorder error: "
                                                                   : "[WindowsAudioRecorder] rollback stop mic error: "));
    co_return Done{};
}

AudioTask<Done> DesktopMeetingRecorder::stop()
{
    auto self = shared_from_this();
    // Looks at more than m_running, because a run that is still being built has a mixer or a
    // subscription but is not marked as running yet.
    if (!m_running && !m_systemSubscription && !m_micSubscription && !m_mixer)
        co_return Done{};
    co_await rollbackStart(true);
    logLine(QStringLiteral("[WindowsAudioRecorder] stopped"));
    co_return Done{};
}

AudioTask<Done> DesktopMeetingRecorder::dispose()
{
    auto self = shared_from_this();
    // The run is stopped before the stream is closed and the recorder disposed, so nothing is
    // still feeding either of them.
    co_await stop();
    m_audioStream.close();
    co_await m_micRecorder->dispose();
    co_return Done{};
}

AudioTask<Done> DesktopMeetingRecorder::releaseMicRecorder()
{
    auto self = shared_from_this();
    // shutdown() has already disposed the recorder, and a new one must not be made after it.
    if (m_shutDown)
        co_return Done{};
    // The replacement is in place before the first wait, so a start that comes in meanwhile uses
    // the new recorder and not the one being torn down. The local pointer keeps the old one alive
    // until it is disposed.
    std::shared_ptr<MicrophoneRecorder> recorder = std::exchange(m_micRecorder, m_environment.recorders());
    co_await stopMicIfActive(recorder, QStringLiteral("[WindowsAudioRecorder] release mic stop error: "));
    const Result<Done> disposed = co_await recorder->dispose();
    if (!disposed.ok())
        logError(QStringLiteral("[WindowsAudioRecorder] release mic dispose error: ") + disposed.error().text());
    co_return Done{};
}

// Replaces the microphone inside the current run, while system audio goes on. It returns false
// when no run is going, when the run ends meanwhile, or when the new device does not stream.
AudioTask<bool> DesktopMeetingRecorder::switchMicrophone(bool strict, AudioInputDevice device)
{
    auto self = shared_from_this();
    if (!m_running || !m_mixer)
        co_return false;
    // The number is read but not raised, because the system subscription belongs to the same run;
    // it serves to notice a stop or a new start during the waits.
    const quint64 run = m_run;
    m_preferredMic = device;
    m_deviceOnly = strict;
    m_micSubscription.reset();
    // From here the mixer carries on without the microphone until the new one streams; after a
    // failed switch it stays that way.
    m_mixer->setMicActive(false);
    m_micStreamActive = false;
    m_inputMic.reset();
    co_await releaseMicRecorder();
    co_await sleepFor(m_clock, kSwitchSettleMs);
    // The release and the settling pause both give a stop the chance to run, so the run is checked
    // before a device is opened.
    if (run != m_run || !m_mixer)
        co_return false;
    // Bounded like the start's microphone step, so a hung device cannot hold the switch forever.
    const Result<MicStreamStartResult> mic
        = co_await withTimeout(m_clock, startMicrophoneStream(run, " mic switch error: "), kMicStartTimeoutMs,
                               AudioError::timeout(QStringLiteral("Microphone switch timed out (10s)")));
    // Checked once more because the run may have ended during the start. A stream from an ended
    // run must not be attached to a newer mixer.
    if (mic.ok() && mic.value().subscription && run == m_run && m_mixer) {
        m_micSubscription = mic.value().subscription;
        m_mixer->setMicActive(true);
        m_micStreamActive = true;
        // Comes before the log line, which reads the device name from m_inputMic.
        adoptMicStart(mic.value());
        logLine(QStringLiteral("[WindowsAudioRecorder] switchMicrophone ok resolved=%1 fallback=%2 probePeak=%3")
                    .arg(m_inputMic ? m_inputMic->label : QStringLiteral("auto"), micStartFallbackName(mic.value().fallback))
                    .arg(mic.value().probePeak));
        co_return true;
    }
    // The run itself goes on, and the failed pick remains the preferred microphone.
    logLine(QStringLiteral("[WindowsAudioRecorder] switchMicrophone failed preferred=") + device.label);
    co_return false;
}

} // namespace vexo
