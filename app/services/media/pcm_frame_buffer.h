#pragma once

#include <QByteArray>
#include <QList>

namespace vexo {

// Frames every capture path delivers: 16 kHz mono PCM16 little-endian, 5,120 samples.
inline constexpr int kPcmFrameBytes = 10240;
inline constexpr int kPcmFrameDurationMs = 320;

// Re-cuts an arbitrary byte stream into whole frames; a remainder stays pending.
class PcmFrameBuffer
{
public:
    explicit PcmFrameBuffer(int frameBytes = kPcmFrameBytes);

    // Complete frames in stream order; empty while the pending bytes fall short of a frame.
    [[nodiscard]] QList<QByteArray> add(const QByteArray &chunk);
    // Drops the pending bytes so no partial frame survives into another capture run.
    void clear();

    [[nodiscard]] int frameBytes() const { return m_frameBytes; }
    [[nodiscard]] qsizetype pendingBytes() const { return m_pending.size(); }

private:
    int m_frameBytes;
    QByteArray m_pending;
};

} // namespace vexo
