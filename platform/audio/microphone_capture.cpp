#include "platform/audio/microphone_capture.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace vexo::audio {

namespace {
// A stop interrupts the wait, so the bound only keeps a quiet or bursty source from holding the
// thread for long; a source handing over seconds at a time would wake it twenty times a second
// for nothing at a bound near the 80 ms fragment.
constexpr int kMicPacketWaitMs = 500;
} // namespace

struct MicrophoneCapture::Run
{
    // Held while a callback runs, so stop() can promise that none runs after it.
    std::mutex callbackMutex;
    std::atomic<bool> stop{false};
    // The stream the thread reads while it has one open, for stop() to wake the thread.
    std::mutex streamMutex;
    PacketCaptureStream *stream = nullptr;
    std::thread thread;
    std::future<void> done;
};

MicrophoneCapture::MicrophoneCapture(std::shared_ptr<AudioSystem> system, QString deviceId, int sampleRate,
                                     int channels)
    : m_system(std::move(system))
    , m_deviceId(std::move(deviceId))
    , m_sampleRate(sampleRate)
    , m_channels(channels)
{
}

MicrophoneCapture::~MicrophoneCapture()
{
    stop();
}

void MicrophoneCapture::start(Callbacks callbacks)
{
    stop();
    auto run = std::make_shared<Run>();
    auto donePromise = std::make_shared<std::promise<void>>();
    run->done = donePromise->get_future();
    // The thread holds its own run and system: after a stop it touches nothing of the next run.
    run->thread = std::thread([run, donePromise, system = m_system, deviceId = m_deviceId, rate = m_sampleRate,
                               channels = m_channels, callbacks = std::move(callbacks)] {
        auto call = [&run](const auto &fn, const auto &...args) {
            std::lock_guard lock(run->callbackMutex);
            if (!run->stop.load() && fn)
                fn(args...);
        };
        QString why;
        auto stream = system ? system->openMicrophone(deviceId, rate, channels, &why) : nullptr;
        if (!stream) {
            call(callbacks.onOpened, why.isEmpty() ? QStringLiteral("Capture endpoint unavailable") : why);
            donePromise->set_value();
            return;
        }
        {
            std::lock_guard lock(run->streamMutex);
            run->stream = stream.get();
        }
        call(callbacks.onDevice, InputDeviceInfo{stream->deviceId(), stream->deviceName()});
        call(callbacks.onOpened, QString());
        QByteArray packet;
        while (!run->stop.load()) {
            qsizetype size = 0;
            bool silent = false;
            if (stream->nextPacketSize(size) == PacketCaptureStream::Status::Failed
                || (size > 0 && stream->readPacket(packet, silent) == PacketCaptureStream::Status::Failed)) {
                call(callbacks.onFailed, QStringLiteral("Capture stream failed"));
                break;
            }
            if (size == 0) {
                // Wakes when the next packet comes in or stop() interrupts.
                stream->waitForPacket(kMicPacketWaitMs);
                continue;
            }
            call(callbacks.onChunk, packet, silent);
        }
        {
            std::lock_guard lock(run->streamMutex);
            run->stream = nullptr;
        }
        stream.reset();
        donePromise->set_value();
    });
    m_run = run;
}

bool MicrophoneCapture::stop()
{
    std::shared_ptr<Run> run = std::exchange(m_run, nullptr);
    if (!run)
        return true;
    {
        std::lock_guard lock(run->callbackMutex);
        run->stop = true;
    }
    {
        std::lock_guard lock(run->streamMutex);
        if (run->stream)
            run->stream->interruptWait();
    }
    if (run->done.wait_for(std::chrono::milliseconds(400)) == std::future_status::ready) {
        run->thread.join();
        return true;
    }
    run->thread.detach();
    return false;
}

} // namespace vexo::audio
