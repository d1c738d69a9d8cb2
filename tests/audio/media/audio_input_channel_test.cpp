// The host's shared microphone channel on the private sound server's sine source.

#include "host/audio_input_channel.h"
#include "pulse_test_support.h"
#include "tests/support/direct_method_call.h"

#include <gtest/gtest.h>

#include <QTest>

using vexo::engine::StandardValue;
using vexo::engine::ValueMap;

namespace {


// Hands one method call straight to the channel's handler and returns its answer, so no message
// passes through a messenger.
vexo::test::DirectAnswer call(vexo::host::DesktopAudioInputChannel &channel, const char *method,
                              const StandardValue &args = {})
{
    return vexo::test::callDirect([&](const auto &c, auto r) { channel.HandleMethodCall(c, r); },
                                  QString::fromLatin1(method), args);
}

// A messenger nobody sends on; the channel is driven directly.
class QuietMessenger : public vexo::engine::BinaryMessenger
{
public:
    void send(const QString &, const QByteArray &, vexo::engine::BinaryReply) override {}
    void setMessageHandler(const QString &, vexo::engine::BinaryMessageHandler) override {}
    // Runs the function at once on the calling thread, so posted work needs no event loop.
    void post(std::function<void()> fn) override { fn(); }
};

} // namespace

TEST(DesktopAudioInputChannel, CapturesTheSineSource)
{
    QuietMessenger messenger;
    vexo::host::DesktopAudioInputChannel channel(messenger);
    EXPECT_EQ(call(channel, "getDefaultInputDeviceId").value, StandardValue("vexo_sine"));
    // Reading before any start is not an error; it answers with empty bytes.
    EXPECT_EQ(call(channel, "readSharedPcmCapture").value, StandardValue(QByteArray()));
    ASSERT_EQ(call(channel, "startSharedPcmCapture").value, StandardValue(true));
    QByteArray pcm;
    // Successive reads are appended as consecutive audio until there are 16000 samples of 16 bits,
    // enough for a steady frequency estimate.
    ASSERT_TRUE(vexo::test::waitFor([&] {
        const auto answer = call(channel, "readSharedPcmCapture");
        if (const auto *bytes = answer.value.asBytes())
            pcm.append(*bytes);
        return pcm.size() >= 32000;
    }));
    const auto samples = vexo::test::samplesOf(pcm);
    EXPECT_GT(vexo::test::rms(samples), 1000.0);
    EXPECT_NEAR(vexo::test::zeroCrossingFrequency(samples), 440.0, 20.0);
    EXPECT_EQ(call(channel, "stopSharedPcmCapture").value, StandardValue(true));
    // After the stop a read is empty again, so no leftover audio can leak into a later capture.
    EXPECT_EQ(call(channel, "readSharedPcmCapture").value, StandardValue(QByteArray()));
}

TEST(DesktopAudioInputChannel, UnknownDeviceFailsToStart)
{
    QuietMessenger messenger;
    vexo::host::DesktopAudioInputChannel channel(messenger);
    const auto answer = call(channel, "startSharedPcmCapture",
                             StandardValue(ValueMap{{StandardValue("deviceId"), StandardValue("no_such_source")}}));
    EXPECT_EQ(answer.error.code, QStringLiteral("START_FAILED"));
    EXPECT_EQ(answer.error.message, QStringLiteral("Capture endpoint unavailable"));
    // Stopping is accepted even though the start before it failed.
    EXPECT_EQ(call(channel, "stopSharedPcmCapture").value, StandardValue(true));
    EXPECT_TRUE(call(channel, "other").notImplemented);
}

TEST(DesktopAudioInputChannel, BufferKeepsNewestBytes)
{
    QByteArray buffer;
    // 300 blocks of 1000 bytes make 300000, which is 37856 more than the limit, so the oldest
    // bytes have to go.
    for (int i = 0; i < 300; ++i)
        vexo::host::appendBounded(buffer, QByteArray(1000, char(i)), vexo::host::DesktopAudioInputChannel::kBufferLimit);
    EXPECT_EQ(buffer.size(), 262144);
    // char(299) wraps to 43, the fill of the last block, which shows that the newest end was kept.
    EXPECT_EQ(buffer.back(), char(299));
    // A single block larger than the limit is kept whole and replaces everything before it: the
    // size is exactly 300000, not 262144 and not a sum with the old contents.
    vexo::host::appendBounded(buffer, QByteArray(300000, 'x'), 262144);
    EXPECT_EQ(buffer.size(), 300000);
}
