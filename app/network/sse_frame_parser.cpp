#include "network/sse_frame_parser.h"

#include "common/utf8_text.h"

#include <QByteArrayView>
#include <QDebug>

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexo {

namespace {

constexpr QByteArrayView kByteOrderMark("\xEF\xBB\xBF");

// Characters of UTF-8 bytes: every byte but the continuation bytes, counted eight at a time.
qsizetype characterCount(const char *data, qsizetype size)
{
    constexpr quint64 kHighBits = 0x8080808080808080ULL;
    qsizetype continuations = 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    // Sixteen at a time: a continuation byte, 0x80 to 0xBF, is below -64 as a signed byte. The marks are
    // summed in byte lanes, which are emptied before they can overflow.
    const __m128i below = _mm_set1_epi8(-64);
    while (size - i >= 16) {
        __m128i sums = _mm_setzero_si128();
        const qsizetype blockEnd = i + std::min<qsizetype>((size - i) & ~qsizetype(15), 255 * 16);
        for (; i < blockEnd; i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
            sums = _mm_sub_epi8(sums, _mm_cmplt_epi8(bytes, below));
        }
        const __m128i total = _mm_sad_epu8(sums, _mm_setzero_si128());
        continuations += qsizetype(_mm_cvtsi128_si32(total)) + qsizetype(_mm_extract_epi16(total, 4));
    }
#endif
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

// The last byte c in data[from, size), or null.
const char *lastByte(const char *data, qsizetype from, qsizetype size, char c)
{
#if defined(__GLIBC__)
    return static_cast<const char *>(memrchr(data + from, c, size_t(size - from)));
#else
    for (qsizetype at = size; at > from; --at) {
        if (data[at - 1] == c)
            return data + at - 1;
    }
    return nullptr;
#endif
}

// Where the last whole line of data[from, size) ends, its line end included; from when there is none.
qsizetype endOfLastLine(const char *data, qsizetype from, qsizetype size)
{
    const char *lf = lastByte(data, from, size, '\n');
    const qsizetype afterLf = lf ? lf - data + 1 : from;
    // A CR may end a line after the last LF.
    const char *cr = lastByte(data, afterLf, size, '\r');
    return cr ? cr - data + 1 : afterLf;
}

} // namespace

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
    SseRecordBatch batch;
    batch.m_chunk = frame.toUtf8();
    const char *data = batch.m_chunk.constData();
    const qsizetype size = batch.m_chunk.size();
    SseFrameReader reader;
    reader.begin(data);
    LineEndScanner lineEnds(data, size);
    for (qsizetype at = 0; at < size;) {
        const qsizetype end = lineEnds.next(at);
        if (end > at)
            reader.readLine(data + at, end - at, true, false);
        if (end == size)
            break;
        at = afterLineEnd(data, end, size);
    }
    reader.takeInto(batch);
    if (batch.isEmpty())
        return std::nullopt;
    return batch.first().toEvent();
}

SseRecordBatch SseFrameParser::feed(const QByteArray &chunk)
{
    SseRecordBatch batch;
    if (m_error)
        return batch;
    if (m_started) {
        // Raw data has no storage to share: its bytes may go with the caller's buffer.
        batch.m_chunk = chunk.capacity() == 0 ? QByteArray(chunk.constData(), chunk.size()) : chunk;
        read(batch);
        return batch;
    }
    // The first bytes wait until they show whether they open with a byte-order mark.
    m_line.append(chunk);
    if (m_line.size() < kByteOrderMark.size() && kByteOrderMark.startsWith(m_line))
        return batch;
    m_started = true;
    batch.m_chunk = std::exchange(m_line, QByteArray());
    if (batch.m_chunk.startsWith(kByteOrderMark))
        batch.m_chunk.remove(0, kByteOrderMark.size());
    read(batch);
    return batch;
}

// Hands the lines of the frame read straight into the batch so far, [from, upTo), to the reader, which
// applies every rule; the frame's fields leave the batch. Seldom taken, so kept out of the read loop.
[[gnu::noinline]] void SseFrameParser::handOver(SseRecordBatch &batch, quint32 firstField, const char *data,
                                                qsizetype size, qsizetype from, qsizetype upTo, bool wellFormed)
{
    batch.m_fields.resize(firstField);
    LineEndScanner frameLineEnds(data, upTo, from);
    for (qsizetype line = from; line < upTo;) {
        const qsizetype end = frameLineEnds.next(line);
        m_reader.readLine(data + line, end - line, true, wellFormed);
        line = afterLineEnd(data, end, size);
    }
}

void SseFrameParser::read(SseRecordBatch &batch)
{
    const char *data = batch.m_chunk.constData();
    const qsizetype size = batch.m_chunk.size();
    if (size == 0)
        return;
    qsizetype at = 0;
    if (std::exchange(m_skipLf, false) && data[0] == '\n')
        at = 1;
    qsizetype frameStart = at; // where the bytes of the frame still open begin
    m_reader.begin(data);
    LineEndScanner lineEnds(data, size, at);
    if (!m_line.isEmpty()) {
        // The line the last bytes left open is completed first, in its own buffer.
        const qsizetype end = lineEnds.next(at);
        m_line.append(data + at, end - at);
        if (end == size) {
            m_openChars += characterCount(data + at, size - at);
            enforceCap();
            return;
        }
        m_reader.readLine(m_line.constData(), m_line.size(), false, false);
        at = afterLineEnd(data, end, size);
    }
    // The whole lines these bytes hold are checked in one pass: a value lies between ASCII bytes inside
    // them, so it is well-formed when they are, and needs no check of its own.
    const qsizetype linesEnd = endOfLastLine(data, at, size);
    const bool wellFormed = linesEnd > at && isWellFormedUtf8(QByteArrayView(data + at, linesEnd - at));
    auto &fields = batch.m_fields;
    auto &records = batch.m_records;
    if (records.empty()) {
        // Room for the records the bytes may hold, guessed from a small frame's size.
        records.reserve(size_t(size / 96 + 1));
        fields.reserve(size_t(size / 48 + 2));
    }
    // A frame that starts in these bytes is read straight into the batch while its lines are the usual
    // "data:" (once) and "event:" ones; at any other line, or when the bytes end inside it, its lines so
    // far are handed to the reader, which applies every rule. The frame's state stays in locals, and the
    // fields and records are written into room made for a window's lines at once (a line adds at most one
    // of each), so the loop makes no call of its own.
    bool open = false;
    quint32 first = 0;
    qint32 dataField = -1;
    qint32 eventField = -1;
    bool frameEnded = false;
    size_t fieldCount = fields.size();
    size_t recordCount = records.size();
    // The batch's vectors hold exactly what was written, for the reader and for the caller.
    const auto settle = [&fields, &records](size_t fieldsUsed, size_t recordsUsed) {
        fields.resize(fieldsUsed);
        records.resize(recordsUsed);
    };
    // The line ends are walked window by window straight from the scanner's array.
    do {
        const qsizetype base = lineEnds.base();
        const bool hasCr = lineEnds.windowHasCr();
        const quint32 *ends = lineEnds.pending();
        const quint32 *const last = lineEnds.pendingEnd();
        const auto makeRoom = [&] {
            const auto lines = size_t(last - ends);
            if (fields.size() < fieldCount + lines)
                fields.resize(fieldCount + lines);
            if (records.size() < recordCount + lines)
                records.resize(recordCount + lines);
        };
        // While the frame may be read straight into the batch, the batch holds room beyond its count.
        bool direct = wellFormed && m_reader.isEmpty();
        if (direct)
            makeRoom();
        SseRecordBatch::Field *fieldOut = fields.data();
        SseRecordBatch::Record *recordOut = records.data();
        for (; ends != last; ++ends) {
            const qsizetype end = base + *ends;
            const qsizetype next = hasCr ? afterLineEnd(data, end, size) : end + 1;
            if (end > at) {
                if (direct) {
                    const char *line = data + at;
                    const qsizetype lineSize = end - at;
                    SseFieldKind kind;
                    qsizetype valueAt;
                    if (lineSize >= 5 && std::memcmp(line, "data:", 5) == 0 && dataField < 0) {
                        kind = SseFieldKind::data;
                        valueAt = 5;
                    } else if (lineSize >= 6 && std::memcmp(line, "event:", 6) == 0) {
                        kind = SseFieldKind::event;
                        valueAt = 6;
                    } else {
                        goto other; // a further data line, a comment or any other field
                    }
                    if (valueAt < lineSize && line[valueAt] == ' ')
                        ++valueAt;
                    if (!open) {
                        open = true;
                        first = quint32(fieldCount);
                    }
                    qint32 &index = kind == SseFieldKind::data ? dataField : eventField;
                    // A repeated "event" takes the place of the first.
                    if (index < 0)
                        index = qint32(fieldCount++);
                    // Written whole: the room is unset.
                    fieldOut[index] = {kind, {}, {quint32(at + valueAt), quint32(lineSize - valueAt), false}};
                    at = next;
                    continue;
                }
            other:
                if (direct) {
                    // The room is given back before the reader writes into the batch.
                    settle(fieldCount, recordCount);
                    direct = false;
                }
                if (open) {
                    handOver(batch, first, data, size, frameStart, at, wellFormed);
                    fieldCount = fields.size();
                    open = false;
                    dataField = eventField = -1;
                }
                m_reader.readLine(data + at, end - at, true, wellFormed);
            } else {
                // A blank line: the frame before it is cut as it is.
                if (open) {
                    recordOut[recordCount++] = {first, quint32(fieldCount) - first};
                    open = false;
                    dataField = eventField = -1;
                } else if (!direct) {
                    if (!m_reader.isEmpty()) {
                        m_reader.takeInto(batch);
                        fieldCount = fields.size();
                        recordCount = records.size();
                    }
                    if (wellFormed) {
                        makeRoom();
                        fieldOut = fields.data();
                        recordOut = records.data();
                        direct = true;
                    }
                }
                frameStart = next;
                frameEnded = true;
            }
            at = next;
        }
        settle(fieldCount, recordCount);
    } while (lineEnds.advance(at));
    if (open)
        handOver(batch, first, data, size, frameStart, at, wellFormed);
    if (frameEnded)
        m_openChars = 0;
    // Only a CR that is the last byte may still be followed by its LF.
    m_skipLf = data[size - 1] == '\r' && at == size;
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

SseRecordBatch SseFrameParser::finish()
{
    SseRecordBatch batch;
    if (m_error)
        return batch;
    if (!m_started) {
        m_started = true;
        if (m_line.startsWith(kByteOrderMark))
            m_line.remove(0, kByteOrderMark.size());
    }
    m_reader.begin(nullptr);
    // The line still open ends with the stream.
    if (!m_line.isEmpty())
        m_reader.readLine(m_line.constData(), m_line.size(), false, false);
    if (!m_reader.isEmpty())
        m_reader.takeAtStreamEndInto(batch);
    reset();
    return batch;
}

} // namespace vexo
