#pragma once

#include <QByteArray>

#include <cstdint>

namespace vexo {

// Input level 0..100 shown with a frame: mean absolute amplitude against 2,500, 0 below a peak of 32.
[[nodiscard]] int estimatePcm16LeMonoVolume(const QByteArray &frame);
// Largest absolute sample 0..32768 of a block; 0 for fewer than 2 bytes.
[[nodiscard]] int estimatePcm16PeakAbs(const QByteArray &block);
// A copy that never shares storage with the source ring.
[[nodiscard]] QByteArray passthroughPcm16(const QByteArray &block);

// Little-endian sample access shared by the PCM helpers.
[[nodiscard]] inline int readPcm16(const char *data, qsizetype sampleIndex)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data) + sampleIndex * 2;
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

// A sample in [-1, 1] (values beyond are clamped) as PCM16: times 32767, rounded half away from zero
// like std::round, without its library call on every sample.
[[nodiscard]] inline int pcm16FromUnit(double x)
{
    const double scaled = x * 32767.0;
    if (!(scaled < 32767.0))
        return scaled >= 32767.0 ? 32767 : 0;
    if (scaled <= -32768.0)
        return -32768;
    return scaled >= 0 ? int(scaled + 0.5) : -int(0.5 - scaled);
}

// The same for a sample already within [-1, 1], without branches, so that loops over a block vectorise:
// rounding half away from zero is truncation after adding half with the sample's sign.
[[nodiscard]] inline int pcm16FromUnitInRange(double x)
{
    const double scaled = x * 32767.0;
    return int(scaled + (scaled < 0 ? -0.5 : 0.5));
}

inline void writePcm16(char *data, qsizetype sampleIndex, int value)
{
    auto *p = reinterpret_cast<unsigned char *>(data) + sampleIndex * 2;
    const auto v = static_cast<uint16_t>(static_cast<int16_t>(value));
    p[0] = static_cast<unsigned char>(v & 0xff);
    p[1] = static_cast<unsigned char>(v >> 8);
}

} // namespace vexo
