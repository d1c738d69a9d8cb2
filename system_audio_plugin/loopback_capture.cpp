/*
 * Captures playback sound on its own thread and hands it on as mono chunks. Start opens the stream
 * on the caller's thread and then launches CaptureLoop, which drains packets into a resampler and
 * emits each full chunk. Device changes and stream failures only set a flag; the loop reopens the
 * stream itself, so stream_ needs no lock while the thread runs. The mutex guards the sink and the
 * device name, which both threads use. Stop must join the thread before anything is released.
 */
#include "system_audio_plugin/loopback_capture.h"

#include "system_audio_plugin/loopback_convert.h"

#include <QDebug>

#include <chrono>

namespace vexo_desktop {

namespace {

// Longer than the sound server's 80 ms fragment, so a stream at pace never wakes on the bound.
constexpr int kLoopbackPacketWaitMs = 100;

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Passing no data and zero frames runs just the format check of appendPacketAsMono, so opening and
// converting accept the same formats.
bool readableFormat(const vexo::audio::StreamFormat &format)
{
    std::vector<int16_t> probe;
    return appendPacketAsMono(nullptr, 0, format, true, probe);
}

} // namespace

LoopbackCapture::LoopbackCapture(AudioSystemFactory factory)
    : factory_(std::move(factory))
{
    if (!factory_)
        factory_ = [] { return vexo::audio::createPulseAudioSystem(QStringLiteral("Vexo system audio"),
                                                          vexo::audio::kFramePacketBatch); };
}

LoopbackCapture::~LoopbackCapture()
{
    Stop();
    std::lock_guard lock(mutex_);
    event_sink_.reset();
}

bool LoopbackCapture::Start(int rate, int channels)
{
    if (running_.load())
        return true;
    sample_rate_ = rate < 8000 ? 8000 : rate;
    channels_ = channels < 1 ? 1 : channels;
    // Cleared before the thread exists: a stop flag left by the last Stop would end the new loop
    // at once.
    stop_requested_.exchange(false);
    rebind_requested_.exchange(false);

    QString reason;
    if (!system_) {
        system_ = factory_();
        if (!system_) {
            last_failure_ = QStringLiteral("MMDeviceEnumerator unavailable");
            Shutdown();
            return false;
        }
        // The callback only sets a flag, so it may come from another thread; the reopening is left
        // to CaptureLoop.
        notifier_ = system_->watchPlaybackDevices([this] { rebind_requested_.exchange(true); });
    }
    // The first open happens here, not in the loop, so that Start can return the failure to its
    // caller.
    if (!OpenLoopbackClient(&reason)) {
        last_failure_ = reason;
        qWarning().noquote() << "[VexoSystemAudioCapture] loopback start failed:" << reason;
        Shutdown();
        return false;
    }
    capture_thread_ = std::thread([this] { CaptureLoop(); });
    running_.exchange(true);
    return true;
}

// Also works when nothing was started, since the join is skipped. Must not be called from the
// sink, which runs on the thread being joined.
bool LoopbackCapture::Stop()
{
    stop_requested_.exchange(true);
    rebind_requested_.exchange(false);
    if (capture_thread_.joinable())
        capture_thread_.join();
    Shutdown();
    running_.exchange(false);
    return true;
}

QString LoopbackCapture::ActivePlaybackDeviceName() const
{
    std::lock_guard lock(mutex_);
    return device_name_;
}

void LoopbackCapture::SetEventSink(std::unique_ptr<CaptureEventSink> sink)
{
    std::unique_ptr<CaptureEventSink> previous;
    std::lock_guard lock(mutex_);
    previous = std::exchange(event_sink_, std::move(sink));
    // The previous sink dies here, still under the lock, so no chunk is sent to it meanwhile.
}

// Lets go of the old stream first, so after any failure stream_ is empty and the loop knows there
// is nothing to read. The reason pointer may be null.
bool LoopbackCapture::OpenLoopbackClient(QString *reason)
{
    ReleaseAudioClient();
    QString why;
    auto stream = system_ ? system_->openLoopback(&why) : nullptr;
    if (!stream) {
        if (reason)
            *reason = why.isEmpty() ? QStringLiteral("No default playback device") : why;
        return false;
    }
    {
        // Locked because ActivePlaybackDeviceName may read the name while the capture thread
        // re-binds.
        std::lock_guard lock(mutex_);
        device_name_ = stream->deviceName();
    }
    if (!readableFormat(stream->format())) {
        if (reason)
            *reason = QStringLiteral("Unsupported mix format");
        return false;
    }
    stream_ = std::move(stream);
    return true;
}

void LoopbackCapture::ReleaseAudioClient()
{
    stream_.reset();
}

void LoopbackCapture::Shutdown()
{
    ReleaseAudioClient();
    notifier_.reset();
    system_.reset();
    std::lock_guard lock(mutex_);
    device_name_.clear();
}

// The lock is held during the call, so a sink that calls back into SetEventSink or
// ActivePlaybackDeviceName would deadlock on this mutex.
void LoopbackCapture::EmitChunk(const QByteArray &chunk)
{
    std::lock_guard lock(mutex_);
    if (event_sink_)
        event_sink_->success(chunk);
}

void LoopbackCapture::CaptureLoop()
{
    using Status = vexo::audio::PacketCaptureStream::Status;
    LoopbackResampler resampler(stream_ ? stream_->format().sampleRate : sample_rate_, sample_rate_, chunk_ms_);
    QByteArray packet;
    while (!stop_requested_.load()) {
        // The exchange takes the request before the reopening starts, so a device change that
        // arrives meanwhile sets the flag again and is handled on the next turn.
        if (rebind_requested_.exchange(false)) {
            ++rebinds_;
            QString reason;
            if (OpenLoopbackClient(&reason)) {
                resampler.setSourceRate(stream_->format().sampleRate);
                qInfo().noquote() << "[VexoSystemAudioCapture] rebound to" << ActivePlaybackDeviceName();
            } else {
                // Puts the request back, so opening is retried after a pause of about 200 ms until
                // it works or a stop is asked for.
                rebind_requested_.exchange(true);
                sleepMs(200);
            }
        }
        if (!stream_) {
            sleepMs(5);
            continue;
        }
        qsizetype size = 0;
        if (stream_->nextPacketSize(size) == Status::Failed) {
            // The stream is kept until the next turn replaces it; the pause keeps a stream that
            // fails at once from spinning the thread.
            rebind_requested_.exchange(true);
            sleepMs(20);
            continue;
        }
        if (size == 0) {
            // Wakes when the next packet comes in; the bound keeps stop and re-bind requests prompt.
            stream_->waitForPacket(kLoopbackPacketWaitMs);
            continue;
        }
        // Reads all the packets that are ready before waiting again, so a backlog is not worked
        // off at one packet per wait.
        for (;;) {
            if (stop_requested_.load())
                return;
            bool silent = false;
            if (stream_->readPacket(packet, silent) == Status::Failed) {
                rebind_requested_.exchange(true);
                break;
            }
            const auto format = stream_->format();
            // The division leaves out an incomplete last frame: with 8-byte frames, 1924 bytes
            // give 240 frames and the last 4 bytes are ignored.
            const qsizetype frames = format.frameBytes() > 0 ? packet.size() / format.frameBytes() : 0;
            if (frames > 0) {
                if (!appendPacketAsMono(packet.constData(), frames, format, silent, resampler.pending())) {
                    // Reopening may bring a readable format; silence would hide the fault.
                    qWarning() << "[VexoSystemAudioCapture] unreadable mix format, re-binding";
                    // With stream_ empty, nothing more is read until a reopening succeeds.
                    ReleaseAudioClient();
                    rebind_requested_.exchange(true);
                    break;
                }
                // One packet may complete several chunks: 100 ms of sound gives five of 20 ms.
                // What is left over stays pending for the next packet.
                while (resampler.hasChunk() && !stop_requested_.load())
                    EmitChunk(resampler.takeChunk());
            }
            if (stream_->nextPacketSize(size) == Status::Failed) {
                rebind_requested_.exchange(true);
                break;
            }
            if (size == 0)
                break;
        }
    }
}

} // namespace vexo_desktop
