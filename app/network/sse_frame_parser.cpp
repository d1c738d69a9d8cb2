#include "network/sse_frame_parser.h"

#include "common/utf8_text.h"

#include <QByteArrayView>
#include <QDebug>

#include <cstring>
#include <utility>

namespace vexo {

namespace {

constexpr QByteArrayView kByteOrderMark("\xEF\xBB\xBF");

// Characters of UTF-8 bytes: every byte but the continuation bytes, counted eight at a time.
qsizetype characterCount(const char *data, qsizetype size)
{
    constexpr quint64 kHighBits = 0x8080808080808080ULL;
    qsizetype continuations = 0;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, 8);
        // A continuation byte has its top bit set and the next one clear; the byte sum of the marks is
        // gathered in the top byte.
        const quint64 marks = (word & ~(word << 1) & kHighBits) >> 7;
        continuations += qsizetype((marks * 0x0101010101010101ULL) >> 56);
    }
    for (; i < size; ++i)
        continuations += (uchar(data[i]) & 0xC0) == 0x80 ? 1 : 0;
    return size - continuations;
}

} // namespace

SseValue::SseValue(QString text)
    : m_text(std::move(text))
    , m_bytes(m_text.toUtf8())
    , m_at(m_bytes.constData())
    , m_size(m_bytes.size())
{
}

SseValue::SseValue(const char *text)
    : SseValue(QString::fromUtf8(text))
{
}

SseValue SseValue::fromUtf8(QByteArray bytes)
{
    SseValue value;
    value.m_bytes = isWellFormedUtf8(bytes) ? std::move(bytes) : textFromUtf8(bytes).toUtf8();
    value.m_at = value.m_bytes.constData();
    value.m_size = value.m_bytes.size();
    value.m_isBytes = true;
    return value;
}

SseValue SseValue::fromUtf8(const QByteArray &chunk, QByteArrayView part)
{
    if (!isWellFormedUtf8(part))
        return fromUtf8(part.toByteArray());
    return sharing(chunk, part);
}

SseValue SseValue::sharing(const QByteArray &chunk, QByteArrayView part)
{
    SseValue value;
    // Raw data has no storage to share: its bytes may go with the caller's buffer.
    if (chunk.capacity() == 0) {
        value.m_bytes = part.toByteArray();
        value.m_at = value.m_bytes.constData();
        value.m_size = value.m_bytes.size();
        value.m_isBytes = true;
        return value;
    }
    value.m_bytes = chunk;
    value.m_at = part.data();
    value.m_size = part.size();
    value.m_isBytes = true;
    return value;
}

QString SseValue::text() const
{
    return m_isBytes ? textFromUtf8(utf8View()) : m_text;
}

QByteArray SseValue::utf8() const
{
    if (m_at == m_bytes.constData() && m_size == m_bytes.size())
        return m_bytes;
    return utf8View().toByteArray();
}

const SseValue *SseEvent::find(const QString &name) const
{
    for (const auto &[key, value] : fields) {
        if (key == name)
            return &value;
    }
    return nullptr;
}

std::optional<QString> SseEvent::value(const QString &name) const
{
    if (const SseValue *found = find(name))
        return found->text();
    return std::nullopt;
}

std::optional<QByteArray> SseEvent::utf8Value(const QString &name) const
{
    if (const SseValue *found = find(name))
        return found->utf8();
    return std::nullopt;
}

std::optional<QByteArrayView> SseEvent::utf8View(const QString &name) const
{
    if (const SseValue *found = find(name))
        return found->utf8View();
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
        if (end > at)
            reader.readLine(data + at, end - at, &bytes);
        if (end == size)
            break;
        at = afterLineEnd(data, end, size);
    }
    return reader.take();
}

QList<SseEvent> SseFrameParser::feed(const QByteArray &chunk)
{
    if (m_error)
        return {};
    QList<SseEvent> out;
    if (m_started) {
        read(chunk, out);
        return out;
    }
    // The first bytes wait until they show whether they open with a byte-order mark.
    m_line.append(chunk);
    if (m_line.size() < kByteOrderMark.size() && kByteOrderMark.startsWith(m_line))
        return out;
    m_started = true;
    QByteArray start = std::exchange(m_line, QByteArray());
    if (start.startsWith(kByteOrderMark))
        start.remove(0, kByteOrderMark.size());
    read(start, out);
    return out;
}

void SseFrameParser::read(const QByteArray &bytes, QList<SseEvent> &out)
{
    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    if (size == 0)
        return;
    qsizetype at = 0;
    if (std::exchange(m_skipLf, false) && data[0] == '\n')
        at = 1;
    qsizetype frameStart = at; // where the bytes of the frame still open begin
    LineEndFinder lineEnds(data, size);
    if (!m_line.isEmpty()) {
        // The line the last bytes left open is completed first, in its own buffer.
        const qsizetype end = lineEnds.next(at);
        m_line.append(data + at, end - at);
        if (end == size) {
            m_openChars += characterCount(data + at, size - at);
            enforceCap();
            return;
        }
        m_reader.readLine(m_line.constData(), m_line.size());
        at = afterLineEnd(data, end, size);
        // Only a CR that is the last byte may still be followed by its LF.
        m_skipLf = end + 1 == size && data[end] == '\r';
    }
    // The whole lines these bytes hold are checked in one pass: a value lies between ASCII bytes inside
    // them, so it is well-formed when they are, and needs no check of its own.
    qsizetype linesEnd = size;
    while (linesEnd > at && data[linesEnd - 1] != '\n' && data[linesEnd - 1] != '\r')
        --linesEnd;
    const bool wellFormed = linesEnd > at && isWellFormedUtf8(QByteArrayView(data + at, linesEnd - at));
    for (qsizetype end = lineEnds.next(at); end < size; end = lineEnds.next(at)) {
        const qsizetype next = afterLineEnd(data, end, size);
        m_skipLf = end + 1 == size && data[end] == '\r';
        if (end > at) {
            m_reader.readLine(data + at, end - at, &bytes, wellFormed);
        } else {
            // A blank line: the frame before it is cut as it is.
            if (!m_reader.isEmpty()) {
                // Room for the records the rest of the bytes may hold, guessed from a small frame's size.
                if (out.isEmpty())
                    out.reserve((size - next) / 64 + 1);
                m_reader.takeInto(out);
            }
            frameStart = next;
            m_openChars = 0;
        }
        at = next;
    }
    // The open frame's values and the open line leave the bytes they view.
    m_reader.pin();
    m_line.truncate(0);
    m_line.append(data + at, size - at);
    m_openChars += characterCount(data + frameStart, size - frameStart);
    enforceCap();
}

void SseFrameParser::enforceCap()
{
    if (m_openChars <= m_maxPending)
        return;
    m_error = QStringLiteral("event-stream frame exceeds %1 characters").arg(m_maxPending);
    qWarning().noquote() << "[SSE]" << *m_error;
    reset();
}

void SseFrameParser::reset()
{
    m_line = QByteArray();
    m_reader.clear();
    m_openChars = 0;
    m_skipLf = false;
}

QList<SseEvent> SseFrameParser::finish()
{
    if (m_error)
        return {};
    if (!m_started) {
        m_started = true;
        if (m_line.startsWith(kByteOrderMark))
            m_line.remove(0, kByteOrderMark.size());
    }
    // The line still open ends with the stream.
    if (!m_line.isEmpty())
        m_reader.readLine(m_line.constData(), m_line.size());
    QList<SseEvent> out;
    if (!m_reader.isEmpty()) {
        if (std::optional<SseEvent> event = m_reader.takeAtStreamEnd())
            out.append(std::move(*event));
    }
    reset();
    return out;
}

} // namespace vexo
