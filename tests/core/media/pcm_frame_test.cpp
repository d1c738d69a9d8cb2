/*
 * Checks how a PCM byte stream is cut into fixed-size frames and how the loudness of 16-bit
 * samples is estimated. Each call to add returns the frames that chunk completed and keeps the
 * rest pending for the next call. The level tests compare estimates for hand-built sample blocks
 * with known values.
 */
#include "pcm_test_util.h"
#include "services/media/pcm_frame_buffer.h"
#include "services/media/pcm_level.h"

#include <gtest/gtest.h>

using namespace vexo;

TEST(PcmFrameBuffer, SixteenChunksOf640MakeOneFrame)
{
    PcmFrameBuffer buffer;
    int frames = 0;
    // 48 chunks of 640 bytes are 30720 bytes, or three frames of 10240, so a frame comes out on
    // chunks 16, 32 and 48.
    for (int chunk = 1; chunk <= 48; ++chunk) {
        const auto out = buffer.add(QByteArray(640, char(chunk)));
        EXPECT_EQ(out.size(), chunk % 16 == 0 ? 1 : 0) << chunk;
        frames += int(out.size());
    }
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(frames * kPcmFrameDurationMs, 960);
}

TEST(PcmFrameBuffer, LargeChunkLeavesRemainderPending)
{
    PcmFrameBuffer buffer;
    const auto out = buffer.add(QByteArray(25000, 'x'));
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0].size(), kPcmFrameBytes);
    EXPECT_EQ(out[1].size(), kPcmFrameBytes);
    // 25000 - 2 * 10240 = 4520 bytes are left over, and an empty chunk must not disturb them.
    EXPECT_EQ(buffer.pendingBytes(), 4520);
    EXPECT_TRUE(buffer.add(QByteArray()).isEmpty());
    EXPECT_EQ(buffer.pendingBytes(), 4520);
}

TEST(PcmFrameBuffer, OddChunksKeepByteBoundaries)
{
    PcmFrameBuffer buffer;
    QByteArray stream;
    for (int i = 0; i < 30000; ++i)
        stream.append(char(i * 7));
    QByteArray framed;
    for (qsizetype at = 0; at < stream.size();) {
        // 333 is odd, so chunks can end in the middle of a 16-bit sample.
        const qsizetype len = std::min<qsizetype>(333, stream.size() - at);
        for (const auto &frame : buffer.add(stream.mid(at, len)))
            framed.append(frame);
        at += len;
    }
    EXPECT_EQ(framed, stream.left(2 * kPcmFrameBytes));
}

TEST(PcmFrameBuffer, ClearDropsEarlierRun)
{
    PcmFrameBuffer buffer;
    (void)buffer.add(QByteArray(9000, 'a'));
    buffer.clear();
    // Without the clear, this frame would start with the 9000 old bytes and take just 1240 new
    // ones.
    const auto out = buffer.add(QByteArray(kPcmFrameBytes, 'b'));
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0], QByteArray(kPcmFrameBytes, 'b'));
}

TEST(PcmLevel, VolumeTable)
{
    struct Case
    {
        const char *name;
        QByteArray frame;
        int expected;
    };
    QByteArray square(kPcmFrameBytes, Qt::Uninitialized);
    for (int i = 0; i < kPcmFrameBytes / 2; ++i)
        writePcm16(square.data(), i, i % 2 ? 32767 : -32768);
    auto peakOnly = [](int value) {
        QByteArray frame(kPcmFrameBytes, '\0');
        writePcm16(frame.data(), 100, value);
        return frame;
    };
    // The expected values fit a mean absolute sample divided by 25, rounded and capped at 100:
    // 1262.5 / 25 = 50.5 gives 51. A lone peak of 32 averages to almost nothing yet must give 1,
    // while 31 counts as silence.
    const Case cases[] = {
        {"empty", QByteArray(), 0},
        {"one byte", QByteArray(1, '\x7f'), 0},
        {"all zero", QByteArray(kPcmFrameBytes, '\0'), 0},
        {"peak 31", peakOnly(31), 0},
        {"peak -31", peakOnly(-31), 0},
        {"peak 32", peakOnly(32), 1},
        {"full-scale square", square, 100},
        {"mean 1250 is half", test::constantPcm(5120, -1250), 50},
        {"mean 1262.5 rounds half away", test::pcmFrom({1262, 1263}), 51},
        {"mean 2500 saturates", test::constantPcm(10, 2600), 100},
        {"trailing odd byte ignored", test::constantPcm(4, 1250) + QByteArray(1, '\x7f'), 50},
    };
    for (const auto &c : cases)
        EXPECT_EQ(estimatePcm16LeMonoVolume(c.frame), c.expected) << c.name;
}

TEST(PcmLevel, PeakAndPassthrough)
{
    EXPECT_EQ(estimatePcm16PeakAbs(QByteArray(1, '\x01')), 0);
    EXPECT_EQ(estimatePcm16PeakAbs(test::pcmFrom({3, -32768, 12})), 32768);
    EXPECT_EQ(estimatePcm16PeakAbs(test::pcmFrom({3, -31, 12})), 31);
    const QByteArray block = test::pcmFrom({1, 2, 3});
    const QByteArray copy = passthroughPcm16(block);
    EXPECT_EQ(copy, block);
    // Plain QByteArray copies share their data, so differing pointers show that the bytes were
    // duplicated.
    EXPECT_NE(copy.constData(), block.constData());
}
