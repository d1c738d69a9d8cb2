/*
 * Collects bytes in one pending buffer and cuts full frames from its front.
 */
#include "services/media/pcm_frame_buffer.h"

namespace vexo {

PcmFrameBuffer::PcmFrameBuffer(int frameBytes)
    : m_frameBytes(frameBytes)
{
}

QList<QByteArray> PcmFrameBuffer::add(const QByteArray &chunk)
{
    QList<QByteArray> frames;
    if (chunk.isEmpty())
        return frames;
    m_pending.append(chunk);
    qsizetype offset = 0;
    while (m_pending.size() - offset >= m_frameBytes) {
        frames.append(m_pending.mid(offset, m_frameBytes));
        offset += m_frameBytes;
    }
    // Removed once after the loop, so the remainder moves only once: 21,000 pending bytes give two
    // frames of 10,240 and leave 520.
    if (offset > 0)
        m_pending.remove(0, offset);
    return frames;
}

void PcmFrameBuffer::clear()
{
    m_pending.clear();
}

} // namespace vexo
