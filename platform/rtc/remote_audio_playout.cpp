#include "platform/rtc/remote_audio_playout.h"

#include <algorithm>
#include <cstring>

namespace vexo::rtc {

RemoteAudioPlayout::RemoteAudioPlayout(qsizetype maxBytes)
    : m_maxBytes(std::max<qsizetype>(maxBytes & ~qsizetype(1), 2))
{
    // A read-ahead buffer would fill with silence and hold later audio behind it.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void RemoteAudioPlayout::push(const QByteArray &pcm)
{
    m_data.append(pcm);
    // Whole samples only, so what is played never shifts by a byte.
    const qsizetype over = (queuedBytes() - m_maxBytes + 1) & ~qsizetype(1);
    if (over > 0)
        m_read += over;
    if (m_read >= m_data.size() / 2) {
        m_data.remove(0, m_read);
        m_read = 0;
    }
}

void RemoteAudioPlayout::clear()
{
    m_data.clear();
    m_read = 0;
}

qint64 RemoteAudioPlayout::bytesAvailable() const
{
    // Silence never runs out.
    return std::max<qint64>(queuedBytes(), m_maxBytes) + QIODevice::bytesAvailable();
}

qint64 RemoteAudioPlayout::readData(char *out, qint64 max)
{
    const qint64 wanted = max & ~qint64(1);
    const qint64 n = std::min<qint64>(wanted, queuedBytes());
    std::memcpy(out, m_data.constData() + m_read, size_t(n));
    m_read += qsizetype(n);
    std::memset(out + n, 0, size_t(wanted - n));
    if (m_read == m_data.size())
        clear();
    return wanted;
}

} // namespace vexo::rtc
