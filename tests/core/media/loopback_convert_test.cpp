/*
 * Checks the two steps that turn captured system audio into 16-bit mono chunks. Packets of raw
 * bytes are first converted and appended to a sample vector, with the stream format deciding how
 * the bytes are read or whether they are refused. The resampler then holds samples in its pending
 * buffer until enough are there for one chunk at the target rate, and takes the used ones out. The
 * expected values fix the rounding, which is toward zero throughout.
 */
#include "system_audio_plugin/loopback_convert.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vexo_desktop;
using vexo::audio::SampleEncoding;
using vexo::audio::StreamFormat;

namespace {

// Copies the raw memory of the samples, so the returned packet stays valid after a temporary
// vector is gone.
template <typename T>
QByteArray bytesOf(const std::vector<T> &values)
{
    return QByteArray(reinterpret_cast<const char *>(values.data()), qsizetype(values.size() * sizeof(T)));
}

// The function under test counts frames, not bytes, so the packet size is divided by the size of
// one frame across all channels.
std::vector<int16_t> mono(const QByteArray &packet, const StreamFormat &format, bool silent = false)
{
    std::vector<int16_t> out;
    EXPECT_TRUE(appendPacketAsMono(packet.constData(), packet.size() / format.frameBytes(), format, silent, out));
    return out;
}

const StreamFormat kConvertFloatStereo{SampleEncoding::Float32, 32, 48000, 2};
const StreamFormat kFloatMono{SampleEncoding::Float32, 32, 48000, 1};
const StreamFormat kPcm16Stereo{SampleEncoding::Pcm16, 16, 48000, 2};

} // namespace

TEST(LoopbackConvert, FloatSamplesTable)
{
    struct Case
    {
        float in;
        int16_t out;
    };
    // Input is limited to -1..1 and scaled by 32767, then truncated. So -2.0 gives -32767 and not
    // -32768, 0.99999 gives 32766.67 and ends as 32766, and -0.5 gives -16383.5 and ends as
    // -16383.
    const Case cases[] = {{1.5f, 32767}, {-2.0f, -32767}, {0.99999f, 32766}, {0.0f, 0}, {-0.5f, -16383}};
    for (const auto &c : cases)
        EXPECT_EQ(mono(bytesOf(std::vector<float>{c.in}), kFloatMono).at(0), c.out) << c.in;
}

TEST(LoopbackConvert, StereoFramesAverageTowardZero)
{
    // The pairs average to -1.5, 1.5 and 150. A shift or a floor would turn the first into -2, but
    // truncation gives -1.
    EXPECT_EQ(mono(bytesOf(std::vector<int16_t>{-3, 0, 3, 0, 100, 200}), kPcm16Stereo),
              (std::vector<int16_t>{-1, 1, 150}));
    // Averages of 0.5 and 0.8 scale to 16383.5 and 26213.6, and the fraction is dropped.
    EXPECT_EQ(mono(bytesOf(std::vector<float>{1.0f, 0.0f, 0.8f, 0.8f}), kConvertFloatStereo),
              (std::vector<int16_t>{16383, 26213}));
}

TEST(LoopbackConvert, SilentPacketAppendsZeros)
{
    // The 7 already in the vector shows that conversion appends: 1 + 480 frames gives 481 samples.
    // A silent packet needs no data, hence the null pointer.
    std::vector<int16_t> out{7};
    ASSERT_TRUE(appendPacketAsMono(nullptr, 480, kConvertFloatStereo, true, out));
    EXPECT_EQ(out.size(), 481u);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[480], 0);
}

// 32-bit integer input is its own format, not floats.
TEST(LoopbackConvert, Int32InputKeepsItsTopBits)
{
    // The second frame's left sample is the lowest 32-bit value, written as a subtraction because
    // its positive literal does not fit an int. Averaged with 0 it is -0x40000000, whose top 16
    // bits are -16384.
    const StreamFormat int32Stereo{SampleEncoding::Pcm32, 32, 48000, 2};
    EXPECT_EQ(mono(bytesOf(std::vector<int32_t>{0x40000000, 0x40000000, -0x7fffffff - 1, 0}), int32Stereo),
              (std::vector<int16_t>{16384, -16384}));
}

TEST(LoopbackConvert, UnsupportedFormatsAreRefused)
{
    const StreamFormat formats[] = {
        {SampleEncoding::Other, 24, 48000, 2},
        {SampleEncoding::Pcm16, 8, 48000, 2},
        {SampleEncoding::Float32, 64, 48000, 2},
        {SampleEncoding::Float32, 32, 48000, 0},
    };
    for (const auto &format : formats) {
        std::vector<int16_t> out;
        const QByteArray packet(96, '\x11');
        EXPECT_FALSE(appendPacketAsMono(packet.constData(), 4, format, false, out));
        // The format is checked for silent packets too, so an unreadable stream cannot pass as
        // silence.
        EXPECT_FALSE(appendPacketAsMono(nullptr, 4, format, true, out));
        EXPECT_TRUE(out.empty());
    }
}

TEST(LoopbackResampler, ChunkSizesAndNeededSamples)
{
    struct Case
    {
        int source;
        int target;
        int chunk;
        qsizetype needed;
    };
    // A chunk is 20 ms at the target rate, rounded down: 11025 Hz gives 220, not 220.5. The
    // samples needed are the chunk times the rate ratio, so 220 * 48000 / 11025 = 957.8 becomes
    // 958.
    const Case cases[] = {
        {48000, 16000, 320, 960}, {44100, 16000, 320, 882}, {48000, 8000, 160, 960},
        {16000, 44100, 882, 320}, {48000, 48000, 960, 960}, {48000, 11025, 220, 958},
    };
    for (const auto &c : cases) {
        LoopbackResampler resampler(c.source, c.target, 20);
        EXPECT_EQ(resampler.chunkSamples(), c.chunk) << c.source << "->" << c.target;
        EXPECT_EQ(resampler.neededSamples(), c.needed) << c.source << "->" << c.target;
    }
}

TEST(LoopbackResampler, FortyEightToSixteenTakesEveryThirdSample)
{
    LoopbackResampler resampler(48000, 16000, 20);
    // Output i is input 3i, whose value is 3 * 3i - 1500. One chunk uses 960 of the 1000 samples,
    // so 40 stay pending, too few for another.
    for (int i = 0; i < 1000; ++i)
        resampler.pending().push_back(int16_t(i * 3 - 1500));
    ASSERT_TRUE(resampler.hasChunk());
    const QByteArray chunk = resampler.takeChunk();
    ASSERT_EQ(chunk.size(), 640);
    std::vector<int16_t> out(320);
    std::memcpy(out.data(), chunk.constData(), 640);
    for (int i = 0; i < 320; ++i)
        EXPECT_EQ(out[size_t(i)], int16_t(9 * i - 1500)) << i;
    EXPECT_EQ(resampler.pending().size(), 40u);
    EXPECT_FALSE(resampler.hasChunk());
}

TEST(LoopbackResampler, InterpolatesAndTruncates)
{
    // 44.1 kHz: step 2.75625; sample 1 sits at 2.75625 between 20 and 30.
    LoopbackResampler resampler(44100, 16000, 20);
    // Input i has the value 10i, so an output is ten times its source position, truncated: 27.56
    // becomes 27, and the last at 319 * 2.75625 = 879.24 becomes 8792.
    for (int i = 0; i < 882; ++i)
        resampler.pending().push_back(int16_t(i * 10));
    const QByteArray chunk = resampler.takeChunk();
    std::vector<int16_t> out(320);
    std::memcpy(out.data(), chunk.constData(), 640);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 27);
    EXPECT_EQ(out[319], int16_t(8792));
    EXPECT_TRUE(resampler.pending().empty());
}
