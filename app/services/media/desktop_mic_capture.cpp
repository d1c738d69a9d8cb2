/*
 * Opens a microphone stream by walking an ordered list of candidate devices until one starts and,
 * where a probe applies, passes it. tryStartMicrophoneStream drives the walk: it lists the inputs,
 * builds the candidates, and for each stops the shared recorder, starts a stream and either
 * accepts it or moves on. The probe forwards audio to the caller's callbacks while it measures the
 * peak, so a slow decision loses no sound. Device failures are logged, not returned as errors, and
 * the caller learns the outcome from whether the result holds a subscription. The label helpers
 * decide the order of candidates and which fallback is reported.
 */
#include "services/media/desktop_mic_capture.h"

#include "services/media/pcm_level.h"

#include <QDebug>
#include <QSet>

#include <algorithm>

namespace vexo {

namespace {

const QString kStopBeforeRetryFailed = QStringLiteral("[DesktopMicCapture] stop before retry failed: ");

// Comparison key for device labels, so that " USB Mic" and "usb mic" count as the same device.
QString normalisedLabel(const QString &label)
{
    return label.trimmed().toLower();
}

QString candidateName(const MicCandidate &candidate)
{
    return candidate ? candidate->label : QStringLiteral("OS default");
}

struct ProbeForwardResult
{
    // Stays null while the probe runs and is filled in only once the probe has passed.
    SharedStreamSubscription subscription;
    int peak = 0;
    bool gotChunks = false;
    bool passed = false;
};

// Forwards every chunk at once while watching for a peak above 31. A device that must show a live
// signal gets 350 ms of it, counted from its first packet: a loaded sound server can take longer
// than that to hand over the first one, and no packet yet is not a silent device. A device that
// hands over nothing within the start-up bound fails.
AudioTask<ProbeForwardResult> probeWhileForwarding(Clock &clock, const PcmStream &stream, bool acceptSilence,
                                                   const MicStreamCallbacks &callbacks)
{
    // State shared by the stream listener, the timer and the waiting coroutine. Whichever of them
    // reaches a verdict first settles it.
    struct Probe
    {
        Completion<ProbeForwardResult> decision;
        int peak = 0;
        bool gotChunks = false;
        bool acceptSilence = false;
        std::unique_ptr<ClockTimer> timer;

        void finish(bool passed)
        {
            // The first verdict stands: a loud chunk, a stream error, the stream's end and the
            // timer can each arrive after another has already decided.
            if (decision.isDone())
                return;
            if (timer)
                timer->stop();
            decision.resolve(ProbeForwardResult{{}, peak, gotChunks, passed});
        }
        void startWindow(qint64 ms, const std::weak_ptr<Probe> &weak)
        {
            // Silence is judged only when the window ends. The peak must exceed 31, so 31 still
            // fails and 32 passes, unless silence is accepted.
            timer->start(ms, false, [weak] {
                if (auto p = weak.lock())
                    p->finish(p->acceptSilence || p->peak > kMicProbeSilencePeak);
            });
        }
    };
    auto probe = std::make_shared<Probe>();
    probe->acceptSilence = acceptSilence;
    probe->timer = clock.createTimer();
    // Callbacks hold the probe weakly. A strong reference in the timer's callback would form a
    // cycle, as the probe owns the timer, and one in the listener would keep the probe alive as
    // long as the stream.
    std::weak_ptr<Probe> weak = probe;
    SharedStreamSubscription subscription = stream.listen(
        {[weak, onData = callbacks.onData](const QByteArray &chunk) {
             if (chunk.isEmpty())
                 return;
             // Forwarding comes before the probe is looked up, because this listener outlives the
             // probe and goes on serving the accepted stream for the rest of its life.
             if (onData)
                 onData(chunk);
             auto p = weak.lock();
             if (!p || p->decision.isDone())
                 return;
             // True for the first non-empty chunk only, which is what moves a probed device from
             // the first-packet bound to the live-signal window. A first packet at 1800 ms
             // therefore gives the device until about 2150 ms to show a signal.
             const bool first = !std::exchange(p->gotChunks, true);
             p->peak = std::max(p->peak, estimatePcm16PeakAbs(chunk));
             if (p->peak > kMicProbeSilencePeak)
                 p->finish(true);
             else if (first && !p->acceptSilence)
                 p->startWindow(kMicProbeWindowMs, weak);
         },
         [weak, acceptSilence, onError = callbacks.onError](const AudioError &error) {
             if (onError)
                 onError(error);
             if (auto p = weak.lock())
                 p->finish(acceptSilence);
         },
         [weak, acceptSilence] {
             if (auto p = weak.lock())
                 p->finish(acceptSilence);
         }});
    // A chunk may already have arrived during listen. The window it opened must not be replaced by
    // the 2000 ms bound, hence the check on gotChunks. When silence is accepted no chunk opens a
    // window, so the 350 ms one always starts here if still undecided.
    if (!probe->decision.isDone() && (acceptSilence || !probe->gotChunks))
        probe->startWindow(acceptSilence ? kMicProbeWindowMs : kMicProbeFirstPacketMs, weak);
    // The subscription is held here until the probe decides; a failed probe drops it. The probe
    // and its timer go when this resumes, queued, outside the timer's callback.
    Result<ProbeForwardResult> decided = co_await probe->decision;
    decided.value().subscription = decided.value().passed ? std::move(subscription) : nullptr;
    co_return decided;
}

} // namespace

// Always completes with Done, so a failed stop never ends the caller's walk. The recorder is taken
// by value to keep it alive across the awaits.
AudioTask<Done> stopMicIfActive(std::shared_ptr<MicrophoneRecorder> recorder, QString stopFailedLog, QString checkFailedLog)
{
    const Result<bool> recording = co_await recorder->isRecording();
    if (recording.ok() && recording.value()) {
        const Result<Done> stopped = co_await recorder->stop();
        if (!stopped.ok())
            qWarning().noquote() << stopFailedLog + stopped.error().text();
    } else if (!recording.ok() && !checkFailedLog.isEmpty()) {
        qWarning().noquote() << checkFailedLog + recording.error().text();
    }
    co_return Done{};
}

QString micStartFallbackName(MicStartFallback fallback)
{
    switch (fallback) {
    case MicStartFallback::osDefault:
        return QStringLiteral("osDefault");
    case MicStartFallback::refreshedUid:
        return QStringLiteral("refreshedUid");
    case MicStartFallback::none:
        break;
    }
    return QStringLiteral("none");
}

bool isBluetoothHandsFreeInput(const AudioInputDevice &device)
{
    const QString label = device.label.toLower();
    // The last mark needs a space before it, so "Buds HFP" matches while a label that merely
    // starts with "HFP" does not.
    for (const char *mark : {"hands-free", "hands free", "hand-free", "ag audio", "(hfp)", " hfp"})
        if (label.contains(QLatin1String(mark)))
            return true;
    return false;
}

// Such a device, when strictly chosen, gets no substitute: buildMicStartCandidates then offers it
// alone, without a label match or the system default.
bool isHardPinnedInputDevice(const std::optional<AudioInputDevice> &device)
{
    if (!device)
        return false;
    const QString label = device->label.toLower();
    return label.contains(QLatin1String("iphone")) || label.contains(QLatin1String("ipad"))
        || label.contains(QStringLiteral("连续互通")) || label.contains(QLatin1String("continuity"));
}

std::optional<AudioInputDevice> resolveInputDeviceByLabel(const AudioInputDeviceList &devices,
                                                          const AudioInputDevice &preferred)
{
    const QString wanted = normalisedLabel(preferred.label);
    // Without this, a preferred device with a blank label would match the first listed device that
    // has none either.
    if (wanted.isEmpty())
        return std::nullopt;
    // With duplicate labels the first listed device wins.
    for (const AudioInputDevice &device : devices)
        if (normalisedLabel(device.label) == wanted)
            return device;
    return std::nullopt;
}

AudioInputDeviceList rankDesktopInputDevices(const AudioInputDeviceList &devices)
{
    AudioInputDeviceList ranked = devices;
    // The partition must be stable to keep the listed order within both groups: hands-free A, then
    // B and C, becomes B, C, A.
    std::stable_partition(ranked.begin(), ranked.end(),
                          [](const AudioInputDevice &d) { return !isBluetoothHandsFreeInput(d); });
    return ranked;
}

// Gives the order of attempts, each id and the system default at most once. With preferred id 2
// and listed ids 1, 2, 3, a loose choice yields 2, default, 1, 3. A strict choice never tries
// unrelated listed devices.
std::vector<MicCandidate> buildMicStartCandidates(const AudioInputDeviceList &devices, bool deviceOnly, bool hardPinned,
                                                  const std::optional<AudioInputDevice> &preferred)
{
    std::vector<MicCandidate> out;
    QSet<QString> seenIds;
    bool seenDefault = false;
    auto add = [&](const MicCandidate &candidate) {
        if (!candidate) {
            if (!std::exchange(seenDefault, true))
                out.push_back(std::nullopt);
            return;
        }
        if (seenIds.contains(candidate->id))
            return;
        seenIds.insert(candidate->id);
        out.push_back(candidate);
    };
    if (!deviceOnly || !preferred) {
        if (preferred)
            add(preferred);
        add(std::nullopt);
        for (const AudioInputDevice &device : rankDesktopInputDevices(devices))
            add(device);
        return out;
    }
    // The same label under another id suggests that the stored id is out of date, so the listed
    // device is tried before the stored one.
    if (auto byLabel = resolveInputDeviceByLabel(devices, *preferred); byLabel && byLabel->id != preferred->id && !hardPinned)
        add(byLabel);
    add(preferred);
    if (!hardPinned)
        add(std::nullopt);
    return out;
}

// The recorder is held by reference only, so the caller must keep it alive until this completes.
AudioTask<AudioInputDeviceList> listDesktopInputDevices(MicrophoneRecorder &recorder)
{
    const Result<AudioInputDeviceList> listed = co_await recorder.listInputDevices();
    if (listed.ok())
        co_return listed;
    qWarning().noquote() << "[DesktopMicCapture] listInputDevices failed: " + listed.error().text();
    co_return AudioInputDeviceList();
}

MicStreamSettings desktopMicStreamSettings(const MicCandidate &device)
{
    MicStreamSettings settings;
    settings.bitRate = 128000;
    settings.sampleRate = 16000;
    settings.numChannels = 1;
    settings.device = device;
    settings.pauseOnInterruption = false;
    return settings;
}

AudioTask<MicStreamStartResult> tryStartMicrophoneStream(Clock &clock, std::optional<AudioInputDevice> preferred,
                                                     bool deviceOnly, MicStreamCallbacks callbacks,
                                                     std::shared_ptr<MicrophoneRecorder> recorder)
{
    const Result<AudioInputDeviceList> listed = co_await listDesktopInputDevices(*recorder);
    // An empty list does not stop the walk: the preferred device and, unless hard pinned, the
    // system default are still candidates.
    const AudioInputDeviceList devices = listed.ok() ? listed.value() : AudioInputDeviceList();
    const bool hardPinned = deviceOnly && isHardPinnedInputDevice(preferred);
    const std::vector<MicCandidate> candidates = buildMicStartCandidates(devices, deviceOnly, hardPinned, preferred);
    if (candidates.empty()) {
        qInfo("[DesktopMicCapture] no microphone candidates");
        co_return MicStreamStartResult{};
    }
    bool pauseFirst = false;
    for (const MicCandidate &candidate : candidates) {
        // The exchange clears the flag, so a pause follows only the failure that asked for it.
        if (std::exchange(pauseFirst, false))
            co_await sleepFor(clock, kMicRetryPauseMs);
        // One recorder serves all candidates, so whatever it is still recording has to end before
        // the next stream starts.
        co_await stopMicIfActive(recorder, kStopBeforeRetryFailed, kStopBeforeRetryFailed);
        const Result<PcmStream> started = co_await recorder->startStream(desktopMicStreamSettings(candidate));
        if (!started.ok()) {
            const QString text = started.error().text();
            qWarning().noquote() << "[DesktopMicCapture] startStream failed for " + candidateName(candidate) + ": " + text;
            const QString lower = text.toLower();
            // Only start errors whose text carries one of these marks earn the 500 ms pause; after
            // others the next candidate is tried at once.
            pauseFirst = lower.contains(QLatin1String("10868")) || lower.contains(QLatin1String("not running"))
                || lower.contains(QLatin1String("not ready"));
            continue;
        }
        MicStreamStartResult accepted;
        // With no preferred device and no strict choice there is nothing to verify, so the first
        // stream that starts is accepted even if silent, and probePeak stays 0.
        if (!deviceOnly && !preferred) {
            auto onData = callbacks.onData;
            accepted.subscription = started.value().listen({[onData](const QByteArray &chunk) {
                                                                if (!chunk.isEmpty() && onData)
                                                                    onData(chunk);
                                                            },
                                                            callbacks.onError,
                                                            {}});
        } else {
            // The system default may be silent and still pass, while a named device must show a
            // signal. Chunks of a candidate that fails here have already reached onData.
            const Result<ProbeForwardResult> probe
                = co_await probeWhileForwarding(clock, started.value(), !candidate.has_value(), callbacks);
            if (!probe.value().passed) {
                qInfo().noquote() << QStringLiteral("[DesktopMicCapture] mic probe failed on %1 (peak=%2, chunks=%3), trying next")
                                         .arg(candidateName(candidate))
                                         .arg(probe.value().peak)
                                         .arg(probe.value().gotChunks ? QStringLiteral("true") : QStringLiteral("false"));
                // Stopping before the pause lets the rejected device go during those 500 ms rather
                // than after them.
                co_await stopMicIfActive(recorder, kStopBeforeRetryFailed, kStopBeforeRetryFailed);
                pauseFirst = true;
                continue;
            }
            accepted.subscription = probe.value().subscription;
            accepted.probePeak = probe.value().peak;
        }
        // Where the system default stood in for a pick, the device named is the one really
        // streaming, never the pick that failed.
        accepted.device = candidate ? candidate : preferred ? recorder->streamDevice() : std::nullopt;
        accepted.systemDefault = !candidate;
        // Taking the default counts as a fallback only under a strict choice; otherwise
        // systemDefault alone tells of it. A preferred id 7 "USB Mic" that started as id 9 "usb
        // mic" is reported as refreshedUid, while a device with a different label leaves the
        // fallback at none.
        if (!candidate)
            accepted.fallback = deviceOnly ? MicStartFallback::osDefault : MicStartFallback::none;
        else if (preferred && candidate->id != preferred->id
                 && normalisedLabel(candidate->label) == normalisedLabel(preferred->label))
            accepted.fallback = MicStartFallback::refreshedUid;
        qInfo().noquote() << QStringLiteral("[DesktopMicCapture] mic started: %1 fallback=%2 probePeak=%3")
                                 .arg(accepted.device ? accepted.device->label : QStringLiteral("OS default"),
                                      micStartFallbackName(accepted.fallback))
                                 .arg(accepted.probePeak);
        co_return accepted;
    }
    qWarning("[DesktopMicCapture] all microphone candidates failed");
    // Total failure is a successful task with a null subscription, so callers must check that
    // field and not just the task's error.
    co_return MicStreamStartResult{};
}

} // namespace vexo
