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

inline void writePcm16(char *data, qsizetype sampleIndex, int value)
{
    auto *p = reinterpret_cast<unsigned char *>(data) + sampleIndex * 2;
    const auto v = static_cast<uint16_t>(static_cast<int16_t>(value));
    p[0] = static_cast<unsigned char>(v & 0xff);
    p[1] = static_cast<unsigned char>(v >> 8);
}

} // namespace vexo
