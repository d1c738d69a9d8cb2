#pragma once

#include <QByteArray>

#include <optional>

namespace vexo {

// Byte FIFO of one mixer source. Consumed bytes are compacted away lazily.
class PcmRingBuffer
{
public:
    void push(const QByteArray &chunk);
    // The first n bytes, removed; nothing when fewer are held or n <= 0.
    [[nodiscard]] std::optional<QByteArray> take(qsizetype n);
    void clear();

    [[nodiscard]] qsizetype size() const { return m_bytes.size() - m_readPos; }

private:
    QByteArray m_bytes;
    qsizetype m_readPos = 0;
};

} // namespace vexo
