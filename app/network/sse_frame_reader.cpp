#include "network/sse_frame_reader.h"

#include "network/sse_frame_parser.h"

#include "common/utf8_text.h"

#include <algorithm>
#include <cstring>

namespace vexo {

namespace {

// A join buffer grown past this for one large frame is given back when the frame is done.
constexpr qsizetype kKeptJoinBytes = 64 * 1024;
constexpr size_t kKeptFields = 16;

bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The code point of a well-formed two- or three-byte sequence whose lead may start white space beyond
// ASCII (U+0085, U+00A0, U+1680 to U+3000 are all led by 0xC2, 0xE1, 0xE2 or 0xE3); -1 otherwise.
char32_t wideSpaceCandidate(const char *at, qsizetype size)
{
    const auto lead = uchar(at[0]);
    const qsizetype length = lead == 0xC2 ? 2 : (lead >= 0xE1 && lead <= 0xE3 ? 3 : 0);
    if (length == 0 || size != length)
        return char32_t(-1);
    char32_t point = lead & (length == 2 ? 0x1F : 0x0F);
    for (qsizetype i = 1; i < length; ++i) {
        const auto next = uchar(at[i]);
        if ((next & 0xC0) != 0x80)
            return char32_t(-1);
        point = (point << 6) | (next & 0x3F);
    }
    return point;
}

// Whether the bytes start with a character QString::trimmed drops.
bool startsWithSpace(const char *at, qsizetype size)
{
    if (isAsciiSpace(at[0]))
        return true;
    const auto lead = uchar(at[0]);
    if (lead != 0xC2 && (lead < 0xE1 || lead > 0xE3))
        return false;
    const qsizetype length = lead == 0xC2 ? 2 : 3;
    const char32_t point = wideSpaceCandidate(at, std::min(size, length));
    return point != char32_t(-1) && QChar::isSpace(point);
}

// How many bytes of white space end the bytes, as QString::trimmed would drop them from the text.
qsizetype trailingSpaceBytes(const char *begin, qsizetype size)
{
    qsizetype end = size;
    while (end > 0) {
        if (uchar(begin[end - 1]) < 0x80) {
            if (!isAsciiSpace(begin[end - 1]))
                break;
            --end;
            continue;
        }
        // The start of the last character: at most two continuation bytes back for a space.
        qsizetype start = end - 1;
        while (start > 0 && end - start < 3 && (uchar(begin[start]) & 0xC0) == 0x80)
            --start;
        const char32_t point = wideSpaceCandidate(begin + start, end - start);
        if (point == char32_t(-1) || !QChar::isSpace(point))
            break;
        end = start;
    }
    return size - end;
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
    return {Kind::Other, textFromUtf8(raw).trimmed()};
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

void SseFrameReader::readLine(const char *line, qsizetype size, const QByteArray *chunk, bool wellFormed)
{
    m_chunk = chunk;
    m_chunkWellFormed = wellFormed;
    const bool spaceFirst = startsWithSpace(line, size);
    if (!m_sawLine) {
        m_sawLine = true;
        m_keepsRaw = spaceFirst;
    }
    if (m_keepsRaw)
        m_raw.append(line, size).append('\n');
    if (spaceFirst && textFromUtf8(QByteArrayView(line, size)).trimmed().isEmpty()) {
        // Applied once a line with more follows or the frame is cut; trimmed away at the stream's end.
        m_heldSpaceLine = true;
        return;
    }
    applyHeldSpaceLine();
    applyLine(line, size);
}

void SseFrameReader::applyHeldSpaceLine()
{
    if (!m_heldSpaceLine)
        return;
    m_heldSpaceLine = false;
    // White space alone is a field with an empty name and no value.
    QString noName;
    set(FieldKind::Other, &noName, nullptr, 0);
}

void SseFrameReader::applyLine(const char *line, qsizetype size)
{
    m_last = LastValue::None;
    if (line[0] == ':') {
        m_sawComment = true;
        return;
    }
    FieldName name;
    qsizetype valueAt;
    // The two names of nearly every line are told without looking for the colon.
    if (size >= 5 && std::memcmp(line, "data:", 5) == 0) {
        name.kind = FieldKind::Data;
        valueAt = 5;
    } else if (size >= 6 && std::memcmp(line, "event:", 6) == 0) {
        name.kind = FieldKind::Event;
        valueAt = 6;
    } else {
        const void *colonHit = std::memchr(line, ':', size_t(size));
        if (!colonHit) {
            name = fieldName(QByteArrayView(line, size));
            set(name.kind, &name.other, nullptr, 0);
            return;
        }
        const qsizetype colon = static_cast<const char *>(colonHit) - line;
        name = fieldName(QByteArrayView(line, colon));
        valueAt = colon + 1;
    }
    if (valueAt < size && line[valueAt] == ' ')
        ++valueAt;
    const char *value = line + valueAt;
    const qsizetype valueSize = size - valueAt;
    const bool isData = name.kind == FieldKind::Data;
    if (isData && m_sawData) {
        join(value, valueSize);
        return;
    }
    m_lastIndex = set(name.kind, &name.other, value, valueSize);
    m_last = LastValue::Field;
    m_lastSize = valueSize;
    m_sawData = m_sawData || isData;
}

qsizetype SseFrameReader::set(FieldKind kind, QString *other, const char *at, qsizetype size)
{
    for (qsizetype i = 0; i < qsizetype(m_fields.size()); ++i) {
        Field &field = m_fields[size_t(i)];
        if (field.name.kind == kind && (kind != FieldKind::Other || field.name.other == *other)) {
            field.at = at;
            field.size = size;
            field.chunk = m_chunk;
            field.wellFormed = m_chunkWellFormed;
            field.owned = QByteArray();
            field.pinned = false;
            field.joined = false;
            return i;
        }
    }
    if (kind == FieldKind::Data)
        m_dataIndex = qsizetype(m_fields.size());
    Field &field = m_fields.emplace_back();
    field.name.kind = kind;
    if (other)
        field.name.other = std::move(*other);
    field.at = at;
    field.size = size;
    field.chunk = m_chunk;
    field.wellFormed = m_chunkWellFormed;
    return qsizetype(m_fields.size()) - 1;
}

void SseFrameReader::join(const char *at, qsizetype size)
{
    // A further data line: the value so far is copied once, then each line is appended as it arrives.
    Field &data = m_fields[size_t(m_dataIndex)];
    const QByteArrayView first = data.joined ? QByteArrayView() : valueBytes(data);
    const qsizetype needed = (data.joined ? m_joinedSize : first.size()) + 1 + size;
    if (needed > m_joined.size())
        m_joined.resize(std::max({needed, 2 * m_joined.size(), qsizetype(256)}));
    char *out = m_joined.data();
    if (!data.joined) {
        // A bare "data" line may have set the value anew since the last join.
        if (!first.isEmpty())
            std::memcpy(out, first.data(), size_t(first.size()));
        m_joinedSize = first.size();
        data.joined = true;
    }
    out[m_joinedSize++] = '\n';
    if (size > 0)
        std::memcpy(out + m_joinedSize, at, size_t(size));
    m_joinedSize += size;
    m_last = LastValue::Joined;
    m_lastSize = size;
}

void SseFrameReader::pin()
{
    for (Field &field : m_fields) {
        if (field.pinned || field.joined)
            continue;
        // Raw data has no storage of its own to keep.
        if (field.chunk && field.chunk->capacity() > 0) {
            field.owned = *field.chunk;
        } else {
            field.owned = QByteArray(field.at, field.size);
            field.at = field.owned.constData();
        }
        field.chunk = nullptr;
        field.pinned = true;
    }
}

QByteArrayView SseFrameReader::valueBytes(const Field &field) const
{
    if (field.joined)
        return QByteArrayView(m_joined.constData(), m_joinedSize);
    return QByteArrayView(field.at, field.size);
}

bool SseFrameReader::fill(SseEvent &record)
{
    applyHeldSpaceLine();
    bool filled = true;
    if (!m_fields.empty()) {
        record.fields.reserve(qsizetype(m_fields.size()));
        for (const Field &field : std::as_const(m_fields))
            record.fields.emplace_back(nameText(field.name), value(field));
    } else if (m_sawComment) {
        record = SseFrameParser::keepaliveRecord();
    } else {
        filled = false;
    }
    clear();
    return filled;
}

std::optional<SseEvent> SseFrameReader::take()
{
    SseEvent record;
    if (!fill(record))
        return std::nullopt;
    return record;
}

void SseFrameReader::takeInto(QList<SseEvent> &out)
{
    if (!fill(out.emplaceBack()))
        out.removeLast();
}

std::optional<SseEvent> SseFrameReader::takeAtStreamEnd()
{
    if (m_keepsRaw) {
        const QString text = textFromUtf8(m_raw).trimmed();
        clear();
        if (text.isEmpty())
            return std::nullopt;
        return SseFrameParser::parseFields(text);
    }
    // The white space after the last line with more is trimmed away, and so is the end of its value.
    m_heldSpaceLine = false;
    if (m_last == LastValue::Field) {
        Field &field = m_fields[size_t(m_lastIndex)];
        field.size -= trailingSpaceBytes(field.at, field.size);
    } else if (m_last == LastValue::Joined) {
        m_joinedSize -= trailingSpaceBytes(m_joined.constData() + m_joinedSize - m_lastSize, m_lastSize);
    }
    return take();
}

void SseFrameReader::clear()
{
    // The fields' room is kept for the next frame, unless a frame of many fields grew it.
    if (m_fields.capacity() > kKeptFields)
        m_fields = std::vector<Field>();
    m_fields.clear();
    m_dataIndex = -1;
    m_last = LastValue::None;
    m_lastIndex = -1;
    m_lastSize = 0;
    m_sawLine = false;
    m_sawData = false;
    m_sawComment = false;
    m_heldSpaceLine = false;
    m_keepsRaw = false;
    m_raw.clear();
    m_joinedSize = 0;
    if (m_joined.size() > kKeptJoinBytes)
        m_joined = QByteArray();
}

SseValue SseFrameReader::value(const Field &field)
{
    const QByteArrayView raw = valueBytes(field);
    if (field.joined)
        return SseValue::fromUtf8(raw.toByteArray());
    static const QByteArray kNoChunk;
    const QByteArray &holder = field.pinned ? field.owned : (field.chunk ? *field.chunk : kNoChunk);
    if (field.name.kind == FieldKind::Data || raw.size() > kRecentValueBytes)
        return field.wellFormed ? SseValue::sharing(holder, raw) : SseValue::fromUtf8(holder, raw);
    return recentValue(raw);
}

SseValue SseFrameReader::recentValue(QByteArrayView raw)
{
    for (const RecentValue &recent : m_recent) {
        // An empty value has no data pointer to compare.
        if (recent.size == raw.size() && (raw.isEmpty() || std::memcmp(recent.bytes.data(), raw.data(), size_t(raw.size())) == 0))
            return recent.value;
    }
    RecentValue &slot = m_recent[m_nextRecent];
    m_nextRecent = (m_nextRecent + 1) % m_recent.size();
    std::copy(raw.begin(), raw.end(), slot.bytes.begin());
    slot.size = raw.size();
    slot.value = SseValue(textFromUtf8(raw));
    return slot.value;
}

} // namespace vexo
