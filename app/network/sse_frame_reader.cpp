#include "network/sse_frame_reader.h"

#include "network/sse_frame_parser.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace vexo {

namespace {

bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A field name trimmed of white space as text would be, with its kind.
SseFrameReader::FieldName fieldName(QByteArrayView raw)
{
    using Kind = SseFrameReader::FieldKind;
    while (!raw.isEmpty() && isAsciiSpace(raw.front()))
        raw = raw.sliced(1);
    while (!raw.isEmpty() && isAsciiSpace(raw.back()))
        raw.chop(1);
    if (raw == "data")
        return {Kind::Data, {}};
    if (raw == "event")
        return {Kind::Event, {}};
    if (raw == "id")
        return {Kind::Id, {}};
    if (raw == "retry")
        return {Kind::Retry, {}};
    // Characters past ASCII at either end may be white space too.
    return {Kind::Other, eventStreamText(raw).trimmed()};
}

QString nameText(const SseFrameReader::FieldName &name)
{
    using Kind = SseFrameReader::FieldKind;
    switch (name.kind) {
    case Kind::Data:
        return QStringLiteral("data");
    case Kind::Event:
        return QStringLiteral("event");
    case Kind::Id:
        return QStringLiteral("id");
    case Kind::Retry:
        return QStringLiteral("retry");
    case Kind::Other:
        break;
    }
    return name.other;
}

} // namespace

QString eventStreamText(QByteArrayView utf8)
{
    if (!utf8.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(utf8);
    // Unlike QString::fromUtf8 this keeps a leading U+FEFF.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

void SseFrameReader::readLine(const char *frame, qsizetype at, qsizetype size)
{
    if (size == 0)
        return;
    const char *line = frame + at;
    if (line[0] == ':') {
        m_sawComment = true;
        return;
    }
    const void *colonHit = std::memchr(line, ':', size_t(size));
    if (!colonHit) {
        set(fieldName(QByteArrayView(line, size)), at + size, 0);
        return;
    }
    const qsizetype colon = static_cast<const char *>(colonHit) - line;
    qsizetype valueAt = at + colon + 1;
    const qsizetype lineEnd = at + size;
    if (valueAt < lineEnd && frame[valueAt] == ' ')
        ++valueAt;
    FieldName name = fieldName(QByteArrayView(line, colon));
    const bool isData = name.kind == FieldKind::Data;
    if (!isData || !m_sawData) {
        set(std::move(name), valueAt, lineEnd - valueAt);
        m_sawData = m_sawData || isData;
        return;
    }
    // A further data line: the value so far is copied once, then each line is appended as it arrives.
    Field &data = m_fields[m_dataIndex];
    if (!data.joined) {
        // A bare "data" line may have set the value anew since the last join.
        m_joined.truncate(0);
        m_joined.append(frame + data.at, data.size);
        data.joined = true;
    }
    m_joined.append('\n').append(frame + valueAt, lineEnd - valueAt);
}

void SseFrameReader::set(FieldName name, qsizetype at, qsizetype size)
{
    for (Field &field : m_fields) {
        if (field.name.kind == name.kind && (name.kind != FieldKind::Other || field.name.other == name.other)) {
            field.at = at;
            field.size = size;
            field.joined = false;
            return;
        }
    }
    if (name.kind == FieldKind::Data)
        m_dataIndex = m_fields.size();
    m_fields.append(Field{std::move(name), at, size});
}

bool SseFrameReader::fill(const char *frame, SseEvent &record)
{
    bool filled = true;
    if (!m_fields.isEmpty()) {
        record.fields.reserve(m_fields.size());
        for (const Field &field : std::as_const(m_fields))
            record.fields.emplace_back(nameText(field.name), valueText(frame, field));
    } else if (m_sawComment) {
        record = SseFrameParser::keepaliveRecord();
    } else {
        filled = false;
    }
    clear();
    return filled;
}

std::optional<SseEvent> SseFrameReader::take(const char *frame)
{
    SseEvent record;
    if (!fill(frame, record))
        return std::nullopt;
    return record;
}

void SseFrameReader::takeInto(const char *frame, QList<SseEvent> &out)
{
    if (!fill(frame, out.emplaceBack()))
        out.removeLast();
}

void SseFrameReader::clear()
{
    m_fields.clear();
    m_dataIndex = -1;
    m_sawData = false;
    m_sawComment = false;
    m_joined.clear();
}

QString SseFrameReader::valueText(const char *frame, const Field &field)
{
    if (field.joined)
        return eventStreamText(m_joined);
    const QByteArrayView raw(frame + field.at, field.size);
    if (field.name.kind == FieldKind::Data || raw.size() > kRecentValueBytes)
        return eventStreamText(raw);
    return recentText(raw);
}

QString SseFrameReader::recentText(QByteArrayView raw)
{
    for (const RecentValue &recent : m_recent) {
        if (recent.size == raw.size() && std::memcmp(recent.bytes.data(), raw.data(), size_t(raw.size())) == 0)
            return recent.text;
    }
    RecentValue &slot = m_recent[m_nextRecent];
    m_nextRecent = (m_nextRecent + 1) % m_recent.size();
    std::copy(raw.begin(), raw.end(), slot.bytes.begin());
    slot.size = raw.size();
    slot.text = eventStreamText(raw);
    return slot.text;
}

} // namespace vexo
