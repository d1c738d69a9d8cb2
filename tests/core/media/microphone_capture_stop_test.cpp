// A microphone capture whose source has nothing to hand over stops at once: the stop wakes the
// reading thread instead of the thread waking on a short bound to look for it.

#include "platform/audio/microphone_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using vexo::audio::PacketCaptureStream;

// A source with nothing to deliver whose waits last their whole bound unless interrupted.
class QuietStream : public PacketCaptureStream
{
public:
    vexo::audio::StreamFormat format() const override { return {vexo::audio::SampleEncoding::Pcm16, 16, 16000, 1}; }
    QString deviceName() const override { return QStringLiteral("Quiet"); }
    Status nextPacketSize(qsizetype &bytes) override
    {
        bytes = 0;
        return Status::Ok;
    }
    Status readPacket(QByteArray &out, bool &silent) override
    {
        out.clear();
        silent = false;
        return Status::Ok;
    }
    void waitForPacket(int timeoutMs) override
    {
        std::unique_lock lock(m_mutex);
        m_woken.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_interrupted; });
        m_interrupted = false;
    }
    void interruptWait() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_interrupted = true;
        }
        m_woken.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_woken;
    bool m_interrupted = false;
};

class QuietMicrophones : public vexo::audio::AudioSystem
{
public:
    std::unique_ptr<PacketCaptureStream> openLoopback(QString *) override { return {}; }
    std::unique_ptr<PacketCaptureStream> openMicrophone(const QString &, int, int, QString *) override
    {
        return std::make_unique<QuietStream>();
    }
    QString defaultInputId() override { return {}; }
    QList<vexo::audio::InputDeviceInfo> inputDevices(bool *ok) override
    {
        *ok = true;
        return {};
    }
    std::unique_ptr<vexo::audio::Subscription> watchPlaybackDevices(std::function<void()>) override { return {}; }
    std::unique_ptr<vexo::audio::Subscription> watchInputDevices(std::function<void()>) override { return {}; }
};

TEST(MicrophoneCaptureStop, AWaitingThreadIsWokenAndJoined)
{
    // Several rounds, so a stop landing just before or while the thread waits are both met.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        vexo::audio::MicrophoneCapture capture(std::make_shared<QuietMicrophones>(), {}, 16000, 1);
        std::atomic<bool> opened{false};
        vexo::audio::MicrophoneCapture::Callbacks callbacks;
        callbacks.onOpened = [&](const QString &reason) { opened = reason.isEmpty(); };
        capture.start(std::move(callbacks));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!opened && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(opened);
        std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));
        // True: the thread ended within the stop's own bound, rather than being left to end alone.
        EXPECT_TRUE(capture.stop());
    }
}

} // namespace
