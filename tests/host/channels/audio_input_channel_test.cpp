// The shared microphone channel against a scripted sound server: a capture thread that dies is
// reported on the next read, and a restart gets fresh state.

#include "host/audio_input_channel.h"
#include "tests/support/direct_method_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using vexo::engine::StandardValue;

namespace {

// A microphone that delivers a fixed number of packets and then fails for good. The count drops
// only in readPacket, so asking for the size repeatedly changes nothing. m_left is a plain int
// without a lock, so both calls have to come from one thread.
class DyingStream : public vexo::audio::PacketCaptureStream
{
public:
    explicit DyingStream(int packets)
        : m_left(packets)
    {
    }
    vexo::audio::StreamFormat format() const override { return {vexo::audio::SampleEncoding::Pcm16, 16, 16000, 1}; }
    QString deviceName() const override { return QStringLiteral("Mic"); }
    Status nextPacketSize(qsizetype &bytes) override
    {
        bytes = m_left > 0 ? 640 : 0;
        return m_left > 0 ? Status::Ok : Status::Failed;
    }
    Status readPacket(QByteArray &out, bool &silent) override
    {
        // Does not check m_left itself; it relies on nextPacketSize having answered Ok first.
        --m_left;
        out = QByteArray(640, '\x01');
        silent = false;
        return Status::Ok;
    }

private:
    int m_left;
};

// An audio system where only openMicrophone yields a stream. Each open creates a new one with
// three packets, so a restarted capture does not inherit the dead stream's count.
class ScriptedMics : public vexo::audio::AudioSystem
{
public:
    std::unique_ptr<vexo::audio::PacketCaptureStream> openLoopback(QString *) override { return {}; }
    std::unique_ptr<vexo::audio::PacketCaptureStream> openMicrophone(const QString &, int, int, QString *) override
    {
        return std::make_unique<DyingStream>(3);
    }
    QString defaultInputId() override { return {}; }
    // Reports success with an empty list: the query worked and found no devices.
    QList<vexo::audio::InputDeviceInfo> inputDevices(bool *ok) override
    {
        *ok = true;
        return {};
    }
    std::unique_ptr<vexo::audio::Subscription> watchPlaybackDevices(std::function<void()>) override { return {}; }
    std::unique_ptr<vexo::audio::Subscription> watchInputDevices(std::function<void()>) override { return {}; }
};

class QuietMessenger : public vexo::engine::BinaryMessenger
{
public:
    void send(const QString &, const QByteArray &, vexo::engine::BinaryReply) override {}
    void setMessageHandler(const QString &, vexo::engine::BinaryMessageHandler) override {}
    // Runs the function at once on the calling thread, so these tests need no event loop.
    void post(std::function<void()> fn) override { fn(); }
};

// Calls the handler directly and bypasses the messenger, which drops everything sent through it.
vexo::test::DirectAnswer callChannel(vexo::host::DesktopAudioInputChannel &channel, const char *method)
{
    return vexo::test::callDirect([&](const auto &c, auto r) { channel.HandleMethodCall(c, r); },
                                  QString::fromLatin1(method));
}

} // namespace

TEST(DesktopAudioInputChannelFaults, DeadThreadIsReportedAfterItsAudio)
{
    QuietMessenger messenger;
    vexo::host::DesktopAudioInputChannel channel(messenger, [] { return std::make_unique<ScriptedMics>(); });
    EXPECT_EQ(callChannel(channel, "getDefaultInputDeviceId").error.code, QStringLiteral("UNAVAILABLE"));
    ASSERT_EQ(callChannel(channel, "startSharedPcmCapture").value, StandardValue(true));
    // Leaves the capture thread time to read all three packets and hit the failure. Reading too
    // early could return fewer bytes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // 3 packets * 640 bytes = 1920. Audio captured before the failure is handed out first, and the
    // error waits for the next read.
    EXPECT_EQ(callChannel(channel, "readSharedPcmCapture").value, StandardValue(QByteArray(1920, '\x01')));
    EXPECT_EQ(callChannel(channel, "readSharedPcmCapture").error.code, QStringLiteral("CAPTURE_FAILED"));
    // The failure is reported once; after that a read gives empty data.
    EXPECT_EQ(callChannel(channel, "readSharedPcmCapture").value, StandardValue(QByteArray()));
    // A new start has its own buffer and failure state.
    ASSERT_EQ(callChannel(channel, "startSharedPcmCapture").value, StandardValue(true));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Full audio again: neither the old error nor the emptied buffer carries over into the new
    // capture.
    EXPECT_EQ(callChannel(channel, "readSharedPcmCapture").value, StandardValue(QByteArray(1920, '\x01')));
}
