#pragma once

#include <QByteArray>

#include <optional>

namespace vexo {

// Byte FIFO of one mixer source. Consumed bytes are compacted away lazily. The mixer keeps it a
// few blocks long; the bound only matters when nothing takes from it at all (a stalled tick), and
// then the oldest audio goes first.
class PcmRingBuffer
{
public:
    // 30 s of 16 kHz mono PCM16.
    static constexpr qsizetype kMaxBytes = 30 * 16000 * 2;

    void push(const QByteArray &chunk);
    // The first n bytes, removed; nothing when fewer are held or n <= 0.
    [[nodiscard]] std::optional<QByteArray> take(qsizetype n);
    void clear();

    [[nodiscard]] qsizetype size() const { return m_bytes.size() - m_readPos; }
    // Bytes pushed out by the bound since construction.
    [[nodiscard]] qint64 overflowBytes() const { return m_overflowBytes; }

private:
    QByteArray m_bytes;
    qsizetype m_readPos = 0;
    qint64 m_overflowBytes = 0;
};

} // namespace vexo
