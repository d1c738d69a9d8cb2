#include "network/sse_frame_parser.h"

#include <QByteArrayView>
#include <QDebug>

#include <cstring>

namespace vexo {

namespace {

constexpr QByteArrayView kByteOrderMark("\xEF\xBB\xBF");

} // namespace

std::optional<QString> SseEvent::value(const QString &name) const
{
    for (const auto &[key, value] : fields) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

void SseEvent::set(const QString &name, const QString &value)
{
    for (auto &field : fields) {
        if (field.first == name) {
            field.second = value;
            return;
        }
    }
    fields.append({name, value});
}

SseEvent SseFrameParser::keepaliveRecord()
{
    return SseEvent{{{QStringLiteral("_keepalive"), QStringLiteral("1")}}};
}

bool SseFrameParser::isKeepalive(const SseEvent &event)
{
    return event.value(QStringLiteral("_keepalive")) == QStringLiteral("1");
}

std::optional<SseEvent> SseFrameParser::parseFields(const QString &frame)
{
    const QByteArray bytes = frame.toUtf8();
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();
    SseFrameReader reader;
    LineEndFinder lineEnds(data, size);
    for (qsizetype at = 0; at < size;) {
        const qsizetype end = lineEnds.next(at);
        reader.readLine(data, at, end - at);
        if (end == size)
            break;
        at = afterLineEnd(data, end, size);
    }
    return reader.take(data);
}

QList<SseEvent> SseFrameParser::feed(const QByteArray &chunk)
{
    if (m_error)
        return {};
    QByteArrayView bytes(chunk);
    QList<SseEvent> out;
    skipSplitLineEnd(bytes);
    if (!m_buffer.isEmpty() || !m_started) {
        // The frame left open by the last chunk is closed in the buffer with as few bytes as it takes.
        const qsizetype closing = m_started ? closingLength(bytes) : bytes.size();
        m_buffer.append(bytes.first(closing));
        bytes = bytes.sliced(closing);
        if (skipByteOrderMark(false))
            readBuffer(out);
        skipSplitLineEnd(bytes);
        if (!m_buffer.isEmpty() && !bytes.isEmpty()) {
            m_buffer.append(bytes);
            bytes = {};
            if (skipByteOrderMark(false))
                readBuffer(out);
        }
    }
    if (!bytes.isEmpty())
        readInPlace(bytes, out);
    enforceCap();
    return out;
}

void SseFrameParser::skipSplitLineEnd(QByteArrayView &bytes)
{
    if (!m_skipLf || bytes.isEmpty())
        return;
    m_skipLf = false;
    if (bytes.front() == '\n')
        bytes = bytes.sliced(1);
}

qsizetype SseFrameParser::closingLength(QByteArrayView bytes) const
{
    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    bool lineEnded = m_buffer.endsWith('\n') || m_buffer.endsWith('\r');
    if (!std::memchr(data, '\r', size_t(size))) {
        // Only LF ends lines here, so the blank line is the first pair of them.
        if (lineEnded && size > 0 && data[0] == '\n')
            return 1;
        const void *pair = memmem(data, size_t(size), "\n\n", 2);
        return pair ? static_cast<const char *>(pair) - data + 2 : size;
    }
    LineEndFinder lineEnds(data, size);
    qsizetype lineStart = 0;
    for (qsizetype end = lineEnds.next(0); end < size; end = lineEnds.next(lineStart)) {
        const qsizetype next = afterLineEnd(data, end, size);
        if (end == lineStart && lineEnded)
            return next;
        lineEnded = true;
        lineStart = next;
    }
    return size;
}

bool SseFrameParser::skipByteOrderMark(bool atEnd)
{
    if (m_started)
        return true;
    if (!atEnd && m_buffer.size() < kByteOrderMark.size() && kByteOrderMark.startsWith(m_buffer))
        return false;
    if (m_buffer.startsWith(kByteOrderMark))
        m_buffer.remove(0, kByteOrderMark.size());
    m_started = true;
    return true;
}

SseFrameParser::ScanEnd SseFrameParser::scanLines(const char *data, qsizetype size, qsizetype lineStart,
                                                  qsizetype scanned, QList<SseEvent> &out)
{
    LineEndFinder lineEnds(data, size);
    qsizetype frameStart = 0;
    for (qsizetype end = lineEnds.next(scanned); end < size; end = lineEnds.next(lineStart)) {
        const qsizetype next = afterLineEnd(data, end, size);
        if (next == size && data[end] == '\r')
            m_skipLf = true;
        if (end == lineStart && lineStart > frameStart) {
            // A blank line: the frame before it is cut as it is.
            // Room for the frames the rest of the data may hold, guessed from a small frame's size.
            if (out.isEmpty())
                out.reserve((size - next) / 64 + 1);
            m_reader.takeInto(data + frameStart, out);
            frameStart = next;
        } else {
            m_reader.readLine(data + frameStart, lineStart - frameStart, end - lineStart);
        }
        lineStart = next;
    }
    return {frameStart, lineStart};
}

void SseFrameParser::readBuffer(QList<SseEvent> &out)
{
    const ScanEnd scan = scanLines(m_buffer.constData(), m_buffer.size(), m_lineStart, m_scanned, out);
    if (scan.frameStart > 0) {
        m_buffer.remove(0, scan.frameStart);
        m_countedBytes = 0;
        m_countedChars = 0;
    }
    m_lineStart = scan.lineStart - scan.frameStart;
    m_scanned = m_buffer.size();
}

void SseFrameParser::readInPlace(QByteArrayView bytes, QList<SseEvent> &out)
{
    const ScanEnd scan = scanLines(bytes.data(), bytes.size(), 0, 0, out);
    // The open frame's fields are kept as places in its bytes, which the buffer now holds from its start.
    m_buffer.append(bytes.sliced(scan.frameStart));
    m_lineStart = scan.lineStart - scan.frameStart;
    m_scanned = m_buffer.size();
}

void SseFrameParser::enforceCap()
{
    // A byte never stands for more than one character, so only a frame past the cap in bytes is counted.
    if (m_buffer.size() <= m_maxPending)
        return;
    for (qsizetype i = m_countedBytes; i < m_buffer.size(); ++i) {
        if ((uchar(m_buffer[i]) & 0xC0) != 0x80)
            ++m_countedChars;
    }
    m_countedBytes = m_buffer.size();
    if (m_countedChars <= m_maxPending)
        return;
    m_error = QStringLiteral("event-stream frame exceeds %1 characters").arg(m_maxPending);
    qWarning().noquote() << "[SSE]" << *m_error;
    reset();
}

void SseFrameParser::reset()
{
    m_buffer = QByteArray();
    m_reader.clear();
    m_lineStart = 0;
    m_scanned = 0;
    m_countedBytes = 0;
    m_countedChars = 0;
    m_skipLf = false;
}

QList<SseEvent> SseFrameParser::finish()
{
    if (m_error)
        return {};
    QList<SseEvent> out;
    skipByteOrderMark(true);
    readBuffer(out);
    // The unterminated tail is read again as text, trimmed as a whole.
    const QString rest = eventStreamText(m_buffer).trimmed();
    reset();
    if (!rest.isEmpty()) {
        if (auto event = parseFields(rest))
            out.append(std::move(*event));
    }
    return out;
}

} // namespace vexo
