#include "network/sse_frame_parser.h"

#include <QByteArrayView>
#include <QDebug>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>

namespace vexo {

namespace {

constexpr QByteArrayView kByteOrderMark("\xEF\xBB\xBF");

// Unlike QString::fromUtf8 this keeps a leading U+FEFF: only the stream's first bytes may be a byte-order mark.
QString decoded(QByteArrayView utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

// The next CR or LF at or after a position. Each kind is searched with memchr and its position kept,
// so a stream that only uses the other kind is not searched again for every line.
class LineEndFinder
{
public:
    LineEndFinder(const char *data, qsizetype size) : m_data(data), m_size(size) {}

    // The position of the next line end at or after from; the size when there is none.
    qsizetype next(qsizetype from)
    {
        if (m_lf < from)
            m_lf = find(from, '\n');
        if (m_cr < from)
            m_cr = find(from, '\r');
        return std::min(m_lf, m_cr);
    }

private:
    qsizetype find(qsizetype from, char c) const
    {
        const void *hit = std::memchr(m_data + from, c, size_t(m_size - from));
        return hit ? static_cast<const char *>(hit) - m_data : m_size;
    }

    const char *m_data;
    qsizetype m_size;
    qsizetype m_lf = -1;
    qsizetype m_cr = -1;
};

// The length of the line end at the given position: CR LF counts as one.
qsizetype lineEndLength(const char *data, qsizetype at, qsizetype size)
{
    return data[at] == '\r' && at + 1 < size && data[at + 1] == '\n' ? 2 : 1;
}

bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A field name trimmed of white space as text would be. The names streams use are shared constants.
QString fieldName(QByteArrayView raw)
{
    while (!raw.isEmpty() && isAsciiSpace(raw.front()))
        raw = raw.sliced(1);
    while (!raw.isEmpty() && isAsciiSpace(raw.back()))
        raw.chop(1);
    if (raw == "data")
        return QStringLiteral("data");
    if (raw == "event")
        return QStringLiteral("event");
    if (raw == "id")
        return QStringLiteral("id");
    if (raw == "retry")
        return QStringLiteral("retry");
    // Characters past ASCII at either end may be white space too.
    return decoded(raw).trimmed();
}

// The fields of one frame as slices of its bytes; only the data lines are copied, into one joined value.
class FrameReader
{
public:
    void readLine(QByteArrayView line)
    {
        if (line.isEmpty())
            return;
        if (line.front() == ':') {
            m_sawComment = true;
            return;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) {
            set(fieldName(line), {});
            return;
        }
        QByteArrayView value = line.sliced(colon + 1);
        if (!value.isEmpty() && value.front() == ' ')
            value = value.sliced(1);
        const QString name = fieldName(line.first(colon));
        if (name != QLatin1String("data")) {
            set(name, value);
            return;
        }
        if (!m_sawData) {
            set(name, value);
        } else {
            Draft &data = m_fields[m_dataIndex];
            if (!data.joined) {
                m_joinedData = data.value.toByteArray();
                data.joined = true;
            }
            m_joinedData.append('\n').append(value);
        }
        m_sawData = true;
    }

    [[nodiscard]] std::optional<SseEvent> result() const
    {
        if (m_fields.isEmpty())
            return m_sawComment ? std::optional(SseFrameParser::keepaliveRecord()) : std::nullopt;
        SseEvent event;
        event.fields.reserve(m_fields.size());
        for (const Draft &field : m_fields)
            event.fields.append({field.name, decoded(field.joined ? QByteArrayView(m_joinedData) : field.value)});
        return event;
    }

private:
    struct Draft
    {
        QString name;
        QByteArrayView value;
        bool joined = false; // the value is m_joinedData
    };

    void set(const QString &name, QByteArrayView value)
    {
        for (qsizetype i = 0; i < m_fields.size(); ++i) {
            if (m_fields[i].name == name) {
                m_fields[i].value = value;
                m_fields[i].joined = false;
                return;
            }
        }
        if (name == QLatin1String("data"))
            m_dataIndex = m_fields.size();
        m_fields.append(Draft{name, value});
    }

    QVarLengthArray<Draft, 4> m_fields;
    QByteArray m_joinedData;
    qsizetype m_dataIndex = -1;
    bool m_sawData = false;
    bool m_sawComment = false;
};

std::optional<SseEvent> parseFrame(QByteArrayView frame)
{
    FrameReader reader;
    LineEndFinder lineEnds(frame.data(), frame.size());
    for (qsizetype at = 0; at < frame.size();) {
        const qsizetype end = lineEnds.next(at);
        reader.readLine(frame.sliced(at, end - at));
        if (end == frame.size())
            break;
        at = end + lineEndLength(frame.data(), end, frame.size());
    }
    return reader.result();
}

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
    return parseFrame(frame.toUtf8());
}

QList<SseEvent> SseFrameParser::feed(const QByteArray &chunk)
{
    if (m_error)
        return {};
    QByteArrayView bytes(chunk);
    if (m_skipLf && !bytes.isEmpty()) {
        m_skipLf = false;
        if (bytes.front() == '\n')
            bytes = bytes.sliced(1);
    }
    m_buffer.append(bytes);
    QList<SseEvent> out;
    if (skipByteOrderMark(false))
        cutFrames(out, false);
    enforceCap();
    return out;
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

void SseFrameParser::cutFrames(QList<SseEvent> &out, bool atEnd)
{
    const char *data = m_buffer.constData();
    const qsizetype size = m_buffer.size();
    LineEndFinder lineEnds(data, size);
    qsizetype frameStart = 0;
    qsizetype at = m_scanned;
    qsizetype lineEndAt = m_lineEndAt;
    while (at < size) {
        const qsizetype end = lineEnds.next(at);
        if (end == size) {
            at = size;
            lineEndAt = -1;
            break;
        }
        const bool crAtEnd = data[end] == '\r' && end + 1 == size && !atEnd;
        if (end == at && lineEndAt >= 0) {
            // A blank line: the frame before it is cut as it is.
            if (auto event = parseFrame(QByteArrayView(data + frameStart, lineEndAt - frameStart)))
                out.append(std::move(*event));
            m_skipLf = crAtEnd;
            frameStart = end + lineEndLength(data, end, size);
            at = frameStart;
            lineEndAt = -1;
            continue;
        }
        if (crAtEnd) {
            // CR alone or the start of CR LF: decided by the next chunk.
            at = end;
            lineEndAt = -1;
            break;
        }
        lineEndAt = end;
        at = end + lineEndLength(data, end, size);
    }
    if (frameStart > 0) {
        m_buffer.remove(0, frameStart);
        m_countedBytes = 0;
        m_countedChars = 0;
    }
    m_scanned = at - frameStart;
    m_lineEndAt = lineEndAt >= 0 ? lineEndAt - frameStart : -1;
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
    m_buffer = QByteArray();
    m_scanned = 0;
    m_lineEndAt = -1;
    m_skipLf = false;
}

QList<SseEvent> SseFrameParser::finish()
{
    if (m_error)
        return {};
    QList<SseEvent> out;
    skipByteOrderMark(true);
    cutFrames(out, true);
    const QString rest = decoded(m_buffer).trimmed();
    m_buffer.clear();
    m_scanned = 0;
    m_lineEndAt = -1;
    m_countedBytes = 0;
    m_countedChars = 0;
    m_skipLf = false;
    if (!rest.isEmpty()) {
        if (auto event = parseFields(rest))
            out.append(std::move(*event));
    }
    return out;
}

} // namespace vexo
