/*
 * Turns messages into length-prefixed frames and back. frame() serializes the map into a byte
 * array and then streams that array, which puts the length in front. Reader gathers bytes in
 * m_pending and cuts one frame off its front per next() call; the first bad frame sets m_broken
 * for good and empties the buffer.
 */
#include "platform/process/framed_messages.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

namespace vexo::framed_messages {

namespace {

constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_4;

} // namespace

QByteArray frame(const QVariantMap &message)
{
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        out.setVersion(kStreamVersion);
        out << message;
    }
    QByteArray framed;
    QDataStream out(&framed, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    // An empty map has a 4-byte body, its count of 0, so its frame is 8 bytes: 00 00 00 04 00 00
    // 00 00.
    out << body;
    return framed;
}

bool Reader::append(const QByteArray &bytes)
{
    if (!m_broken)
        m_pending.append(bytes);
    return !m_broken;
}

std::optional<QVariantMap> Reader::next()
{
    // A byte array is written as its length (32 bits, big-endian), then its bytes.
    constexpr qsizetype kLengthBytes = 4;
    if (m_broken || m_pending.size() < kLengthBytes)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(m_pending.constData());
    // 0xffffffff is how QDataStream marks a null byte array, which frame() never writes.
    if (length == 0xffffffffu || qsizetype(length) > kMaxFrameBytes) {
        m_broken = true;
        m_pending.clear();
        return std::nullopt;
    }
    if (m_pending.size() < kLengthBytes + qsizetype(length))
        return std::nullopt;
    // The stream reads straight from m_pending without a copy, so the frame may be removed only
    // after decoding and the status check.
    QDataStream in(QByteArray::fromRawData(m_pending.constData() + kLengthBytes, length));
    in.setVersion(kStreamVersion);
    QVariantMap message;
    in >> message;
    const bool whole = in.status() == QDataStream::Ok && in.atEnd();
    m_pending.remove(0, kLengthBytes + length);
    if (!whole) {
        m_broken = true;
        m_pending.clear();
        return std::nullopt;
    }
    return message;
}

} // namespace vexo::framed_messages
