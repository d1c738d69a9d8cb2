#include "network/sse_frame_reader.h"

#include "common/utf8_text.h"
#include "network/sse_lines.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vexo {

namespace {

using sse_lines::blockAt;
using sse_lines::kBlockBytes;

// The positions of the bits of ends, the line ends of the block at offset, written to out; how many
// there are. Four are written whether or not there are so many: lines are seldom shorter than sixteen
// bytes, and a position written past the count is overwritten or never read.
[[gnu::always_inline]] inline int gatherLineEnds(quint32 offset, quint64 ends, quint32 *out)
{
    // The top bit, kept set, spares the search a case for no bit left.
    constexpr quint64 kTop = quint64(1) << 63;
    const auto take = [&] {
        const auto at = quint32(std::countr_zero(ends | kTop));
        ends &= ends - 1;
        return offset + at;
    };
    const int count = std::popcount(ends);
    out[0] = take();
    out[1] = take();
    out[2] = take();
    out[3] = take();
    for (int i = 4; i < count; ++i)
        out[i] = take();
    return count;
}

// The line ends of data[from, end) as offsets from from, written to out; how many there are. carry:
// as for lineEndsOf; hasCr is set when the bytes hold a CR.
template<typename Blocks>
[[gnu::always_inline]] inline int scanLineEnds(const char *data, qsizetype from, qsizetype end, quint64 &carryOut,
                                               quint32 *out, bool &hasCr)
{
    // Held in a register through the loop, not read back through the reference each block.
    quint64 carry = carryOut;
    int count = 0;
    bool seenCr = false;
    for (qsizetype at = from; at < end; at += kBlockBytes) {
        alignas(32) char padded[kBlockBytes];
        bool blockHasCr;
        const quint64 ends = Blocks::lineEnds(Blocks::load(blockAt(data, at, end, padded)), carry, blockHasCr);
        seenCr = seenCr || blockHasCr;
        count += gatherLineEnds(quint32(at - from), ends, out + count);
    }
    carryOut = carry;
    hasCr = seenCr;
    return count;
}

int scanLineEndsPortable(const char *data, qsizetype from, qsizetype end, quint64 &carry, quint32 *out, bool &hasCr)
{
    return scanLineEnds<sse_lines::PortableBlocks>(data, from, end, carry, out, hasCr);
}

#if defined(__x86_64__)
__attribute__((target("avx2,popcnt,bmi,bmi2"))) int scanLineEndsAvx2(const char *data, qsizetype from, qsizetype end,
                                                                     quint64 &carry, quint32 *out, bool &hasCr)
{
    return scanLineEnds<sse_lines::Avx2Blocks>(data, from, end, carry, out, hasCr);
}
#endif

} // namespace

void LineEndScanner::scan(qsizetype from)
{
    if (from > m_scanned) {
        m_scanned = from;
        m_crCarry = false;
    }
    m_base = m_scanned;
    m_index = 0;
    const qsizetype end = std::min(m_size, m_base + kWindowBytes);
    quint64 carry = m_crCarry ? 1 : 0;
#if defined(__x86_64__)
    if (sse_lines::hasAvx2())
        m_count = scanLineEndsAvx2(m_data, m_base, end, carry, m_ends, m_windowHasCr);
    else
#endif
        m_count = scanLineEndsPortable(m_data, m_base, end, carry, m_ends, m_windowHasCr);
    m_crCarry = carry != 0;
    m_scanned = end;
}

namespace {

// A join buffer grown past this for one large frame is given back when the frame is done.
constexpr qsizetype kKeptJoinBytes = 64 * 1024;
constexpr size_t kKeptFields = 16;

// A copy of the few bytes a data line usually holds without a call: two moves that may overlap.
void copyBytes(char *to, const char *from, qsizetype size)
{
    if (size > 16) {
        std::memcpy(to, from, size_t(size));
    } else if (size >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + size - 8, from + size - 8, 8);
    } else if (size >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + size - 4, from + size - 4, 4);
    } else if (size > 0) {
        to[0] = from[0];
        to[size / 2] = from[size / 2];
        to[size - 1] = from[size - 1];
    }
}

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

struct FieldName
{
    SseFieldKind kind;
    QByteArray other; // the name's UTF-8, for any other kind
};

// A field name trimmed of white space as text would be, with its kind.
FieldName fieldName(QByteArrayView raw)
{
    while (!raw.isEmpty() && isAsciiSpace(raw.front()))
        raw = raw.sliced(1);
    while (!raw.isEmpty() && isAsciiSpace(raw.back()))
        raw.chop(1);
    if (raw == "data")
        return {SseFieldKind::data, {}};
    if (raw == "event")
        return {SseFieldKind::event, {}};
    if (raw == "id")
        return {SseFieldKind::id, {}};
    if (raw == "retry")
        return {SseFieldKind::retry, {}};
    // Characters past ASCII at either end may be white space too.
    return {SseFieldKind::other, textFromUtf8(raw).trimmed().toUtf8()};
}

// The frame's lines, read as a terminated frame whose lines lie nowhere the batch keeps.
void readFrameText(SseFrameReader &reader, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();
    LineEndScanner lineEnds(data, size);
    for (qsizetype at = 0; at < size;) {
        const qsizetype end = lineEnds.next(at);
        if (end > at)
            reader.readLine(data + at, end - at, false, false);
        if (end == size)
            break;
        at = afterLineEnd(data, end, size);
    }
}

} // namespace

void SseFrameReader::readAnyLine(const char *line, qsizetype size, bool inChunk, bool wellFormed)
{
    m_inChunk = inChunk;
    m_lineWellFormed = wellFormed;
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
    set(SseFieldKind::other, QByteArrayView(""), nullptr, 0);
}

void SseFrameReader::applyLine(const char *line, qsizetype size)
{
    m_last = LastValue::none;
    if (line[0] == ':') {
        m_sawComment = true;
        return;
    }
    SseFieldKind kind;
    FieldName named{SseFieldKind::other, {}};
    qsizetype valueAt;
    // The two names of nearly every line are told without looking for the colon.
    if (size >= 5 && std::memcmp(line, "data:", 5) == 0) {
        kind = SseFieldKind::data;
        valueAt = 5;
    } else if (size >= 6 && std::memcmp(line, "event:", 6) == 0) {
        kind = SseFieldKind::event;
        valueAt = 6;
    } else {
        const void *colonHit = std::memchr(line, ':', size_t(size));
        if (!colonHit) {
            named = fieldName(QByteArrayView(line, size));
            set(named.kind, named.other, nullptr, 0);
            return;
        }
        const qsizetype colon = static_cast<const char *>(colonHit) - line;
        named = fieldName(QByteArrayView(line, colon));
        kind = named.kind;
        valueAt = colon + 1;
    }
    if (valueAt < size && line[valueAt] == ' ')
        ++valueAt;
    const char *value = line + valueAt;
    const qsizetype valueSize = size - valueAt;
    const bool isData = kind == SseFieldKind::data;
    if (isData && m_sawData) {
        join(value, valueSize);
        return;
    }
    m_lastIndex = set(kind, named.other, value, valueSize);
    m_last = LastValue::field;
    m_lastSize = valueSize;
    m_sawData = m_sawData || isData;
}

qsizetype SseFrameReader::set(SseFieldKind kind, QByteArrayView other, const char *at, qsizetype size)
{
    qsizetype index = 0;
    for (; index < qsizetype(m_fields.size()); ++index) {
        const Field &field = m_fields[size_t(index)];
        if (field.kind == kind
            && (kind != SseFieldKind::other
                || QByteArrayView(m_carry.constData() + field.nameAt, field.nameSize) == other))
            break;
    }
    if (index == qsizetype(m_fields.size())) {
        if (kind == SseFieldKind::data)
            m_dataIndex = index;
        Field &field = m_fields.emplace_back();
        field.kind = kind;
        field.nameAt = m_carry.size();
        field.nameSize = kind == SseFieldKind::other ? other.size() : 0;
        if (kind == SseFieldKind::other)
            m_carry.append(other.data(), other.size());
    }
    Field &field = m_fields[size_t(index)];
    field.wellFormed = m_lineWellFormed;
    field.size = size;
    if (size == 0) {
        field.where = Where::none;
        field.at = 0;
    } else if (m_inChunk) {
        field.where = Where::chunk;
        field.at = at - m_chunk;
    } else {
        // The line goes once read: its value is kept here.
        field.where = Where::carry;
        field.at = m_carry.size();
        m_carry.append(at, size);
    }
    return index;
}

void SseFrameReader::join(const char *at, qsizetype size)
{
    // A further data line: the value so far is copied once, then each line is appended as it arrives.
    Field &data = m_fields[size_t(m_dataIndex)];
    const bool joined = data.where == Where::joined;
    const QByteArrayView first = joined ? QByteArrayView() : valueBytes(data);
    const qsizetype needed = (joined ? m_joinedSize : first.size()) + 1 + size;
    if (needed > m_joined.size())
        m_joined.resize(std::max({needed, 2 * m_joined.size(), qsizetype(256)}));
    char *out = m_joined.data();
    if (!joined) {
        // A bare "data" line may have set the value anew since the last join.
        if (!first.isEmpty())
            std::memcpy(out, first.data(), size_t(first.size()));
        m_joinedSize = first.size();
        data.where = Where::joined;
        data.wellFormed = false;
    }
    out[m_joinedSize++] = '\n';
    copyBytes(out + m_joinedSize, at, size);
    m_joinedSize += size;
    m_last = LastValue::joined;
    m_lastSize = size;
}

void SseFrameReader::pin()
{
    for (Field &field : m_fields) {
        if (field.where != Where::chunk)
            continue;
        const qsizetype at = m_carry.size();
        m_carry.append(m_chunk + field.at, field.size);
        field.where = Where::carry;
        field.at = at;
    }
}

QByteArrayView SseFrameReader::valueBytes(const Field &field) const
{
    switch (field.where) {
    case Where::none: break;
    case Where::chunk: return QByteArrayView(m_chunk + field.at, field.size);
    case Where::carry: return QByteArrayView(m_carry.constData() + field.at, field.size);
    case Where::joined: return QByteArrayView(m_joined.constData(), m_joinedSize);
    }
    return {};
}

void SseFrameReader::appendTo(SseRecordBatch &batch)
{
    applyHeldSpaceLine();
    if (m_fields.empty() && !m_sawComment)
        return;
    const auto first = quint32(batch.m_fields.size());
    if (m_fields.empty()) {
        batch.m_fields.push_back({SseFieldKind::keepalive, {}, {}});
        batch.m_records.push_back({first, 1});
        return;
    }
    // The bytes the values below copy, as a rule, made room for at once.
    const qsizetype sideNeeded = batch.m_side.size() + m_carry.size() + m_joinedSize;
    if (sideNeeded > batch.m_side.capacity())
        batch.m_side.reserve(std::max(sideNeeded, 2 * batch.m_side.capacity()));
    for (const Field &field : m_fields) {
        SseRecordBatch::Field &out = batch.m_fields.emplace_back(SseRecordBatch::Field{});
        out.kind = field.kind;
        if (field.kind == SseFieldKind::other)
            out.name = batch.copyToSide(QByteArrayView(m_carry.constData() + field.nameAt, field.nameSize));
        const QByteArrayView bytes = valueBytes(field);
        if (!field.wellFormed && !isWellFormedUtf8(bytes))
            out.value = batch.copyToSide(textFromUtf8(bytes).toUtf8());
        else if (field.where == Where::chunk)
            out.value = {quint32(field.at), quint32(field.size), false};
        else if (!bytes.isEmpty())
            out.value = batch.copyToSide(bytes);
    }
    batch.m_records.push_back({first, quint32(m_fields.size())});
}

void SseFrameReader::takeInto(SseRecordBatch &batch)
{
    appendTo(batch);
    clear();
}

void SseFrameReader::takeAtStreamEndInto(SseRecordBatch &batch)
{
    if (m_keepsRaw) {
        const QByteArray text = textFromUtf8(m_raw).trimmed().toUtf8();
        clear();
        if (text.isEmpty())
            return;
        SseFrameReader whole;
        readFrameText(whole, text);
        whole.takeInto(batch);
        return;
    }
    // The white space after the last line with more is trimmed away, and so is the end of its value.
    m_heldSpaceLine = false;
    if (m_last == LastValue::field) {
        Field &field = m_fields[size_t(m_lastIndex)];
        const QByteArrayView bytes = valueBytes(field);
        if (!bytes.isEmpty())
            field.size -= trailingSpaceBytes(bytes.data(), bytes.size());
        if (field.size == 0)
            field.where = Where::none;
    } else if (m_last == LastValue::joined) {
        m_joinedSize -= trailingSpaceBytes(m_joined.constData() + m_joinedSize - m_lastSize, m_lastSize);
    }
    takeInto(batch);
}

void SseFrameReader::clear()
{
    // The fields' room is kept for the next frame, unless a frame of many fields grew it.
    if (m_fields.capacity() > kKeptFields)
        m_fields = std::vector<Field>();
    m_fields.clear();
    m_carry.truncate(0);
    m_dataIndex = -1;
    m_last = LastValue::none;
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
    if (m_carry.capacity() > kKeptJoinBytes)
        m_carry = QByteArray();
}

} // namespace vexo
