#include "services/media/pcm_ring_buffer.h"

namespace vexo {

void PcmRingBuffer::push(const QByteArray &chunk)
{
    if (chunk.isEmpty())
        return;
    m_bytes.append(chunk);
    // Whole samples only, so the stream stays aligned.
    const qsizetype excess = (size() - kMaxBytes + 1) & ~qsizetype(1);
    if (excess > 0) {
        m_readPos += excess;
        m_overflowBytes += excess;
        m_bytes.remove(0, m_readPos);
        m_readPos = 0;
    }
}

std::optional<QByteArray> PcmRingBuffer::take(qsizetype n)
{
    if (n <= 0 || size() < n)
        return std::nullopt;
    QByteArray out(m_bytes.constData() + m_readPos, n);
    m_readPos += n;
    // Compact once the consumed prefix dominates, so memory follows the backlog, not the history.
    if (m_readPos == m_bytes.size()) {
        m_bytes.clear();
        m_readPos = 0;
    } else if (m_readPos >= 64 * 1024 && m_readPos * 2 >= m_bytes.size()) {
        m_bytes.remove(0, m_readPos);
        m_readPos = 0;
    }
    return out;
}

void PcmRingBuffer::clear()
{
    m_bytes.clear();
    m_readPos = 0;
}

} // namespace vexo
