#include "network/sse_frame_parser.h"

#include "common/utf8_text.h"
#include "network/sse_lines.h"

#include <QByteArrayView>
#include <QDebug>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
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

// The first line end in data[from, size), a CR or an LF; size when there is none.
qsizetype firstLineEnd(const char *data, qsizetype from, qsizetype size)
{
    const auto *lf = static_cast<const char *>(std::memchr(data + from, '\n', size_t(size - from)));
    const qsizetype lfAt = lf ? lf - data : size;
    const auto *cr = static_cast<const char *>(std::memchr(data + from, '\r', size_t(lfAt - from)));
    return cr ? cr - data : lfAt;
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

namespace {

using sse_lines::blockAt;
using sse_lines::kBlockBytes;

// Bytes per field and twice that per record, as small frames have them: the room guessed for what the
// rest of the bytes holds.
constexpr size_t kBytesPerFieldGuess = 48;

} // namespace

// One pass over the bytes: each block of sixty-four yields its line ends as bits and is checked as UTF-8
// from the same load, and each line is read as its end is found. A frame that starts in these bytes is
// read straight into the batch while its lines are the usual "data:" (once) and "event:" ones and
// comments (a keep-alive is a frame of one); any other line goes to readOtherLine. The pass
// keeps the frame's state in locals and writes fields and records into room made for a block's lines
// at once (a line adds at most one of each), so a usual line costs no call.
template<typename Blocks>
[[gnu::always_inline]] inline qsizetype SseFrameParser::readLines(SseRecordBatch &batch, ReadState &state,
                                                                  qsizetype at)
{
    const char *const data = state.data;
    const qsizetype size = state.size;
    auto &fields = batch.m_fields;
    auto &records = batch.m_records;
    bool wellFormed = state.wellFormed;
    bool direct = state.direct;
    bool open = state.open;
    bool commented = state.commented;
    quint32 first = state.first;
    qint32 dataField = state.dataField;
    qint32 eventField = state.eventField;
    size_t fieldCount = state.fieldCount;
    size_t recordCount = state.recordCount;
    qsizetype frameStart = state.frameStart;
    bool frameEnded = state.frameEnded;
    SseRecordBatch::Field *fieldOut = fields.data();
    SseRecordBatch::Record *recordOut = records.data();
    // The room the vectors hold beyond what is written, while lines are written straight into them.
    size_t fieldRoom = fields.size();
    size_t recordRoom = records.size();
    const auto makeRoom = [&](qsizetype from) __attribute__((always_inline)) {
        if (fieldCount + kBlockBytes > fieldRoom || recordCount + kBlockBytes > recordRoom) [[unlikely]] {
            // All the room the vectors have, and when that is too little a block's lines more and
            // so many more as the rest of the bytes likely holds, that this is seldom done again.
            const auto likely = size_t(size - from) / kBytesPerFieldGuess;
            fields.resize(std::max(fieldCount + size_t(kBlockBytes) + likely, fields.capacity()));
            records.resize(std::max(recordCount + size_t(kBlockBytes) + likely / 2, records.capacity()));
            fieldRoom = fields.size();
            recordRoom = records.size();
            fieldOut = fields.data();
            recordOut = records.data();
        }
    };
    // A call out of the pass, with the state handed over and taken back.
    const auto outOfLine = [&](qsizetype block, auto &&call) __attribute__((always_inline)) {
        state = {data,  size,      wellFormed, direct,     open,       commented,   frameEnded,
                 first, dataField, eventField, fieldCount, recordCount, frameStart};
        if (direct) {
            // The room is given back before the reader writes into the batch.
            fields.resize(fieldCount);
            records.resize(recordCount);
        }
        call();
        wellFormed = state.wellFormed;
        direct = state.direct;
        open = state.open;
        commented = state.commented;
        dataField = state.dataField;
        eventField = state.eventField;
        fieldCount = state.fieldCount;
        recordCount = state.recordCount;
        frameStart = state.frameStart;
        frameEnded = state.frameEnded;
        // The reader may have moved the vectors.
        fieldRoom = fields.size();
        recordRoom = records.size();
        fieldOut = fields.data();
        recordOut = records.data();
        if (direct)
            makeRoom(block);
    };
    // The UTF-8 is checked block by block with the line ends, from the first line on. A fault shows
    // at the latest on the line end after it, so every line that ends before the first fault is
    // well-formed; from the line it shows on, each value is checked by the reader instead.
    constexpr qsizetype kNoFault = std::numeric_limits<qsizetype>::max();
    qsizetype faultAt = kNoFault;
    typename Blocks::Utf8Check check = Blocks::lineStartCheck();
    quint64 crCarry = 0;
    for (qsizetype block = at; block < size; block += kBlockBytes) {
        alignas(32) char padded[kBlockBytes];
        const typename Blocks::Loaded bytes = Blocks::load(blockAt(data, block, size, padded));
        bool hasCr;
        quint64 ends = Blocks::lineEnds(bytes, crCarry, hasCr);
        if (wellFormed && faultAt == kNoFault) {
            const int fault = Blocks::firstUtf8Fault(bytes, check);
            if (fault < kBlockBytes) [[unlikely]]
                faultAt = block + fault;
        }
        if (ends == 0)
            continue;
        if (direct)
            makeRoom(block);
        do {
            const qsizetype end = block + std::countr_zero(ends);
            ends &= ends - 1;
            const qsizetype next = hasCr ? afterLineEnd(data, end, size) : end + 1;
            if (end >= faultAt) [[unlikely]] {
                // Checked no more: the reader checks each value from here on.
                faultAt = kNoFault;
                outOfLine(block, [&] { stopTrusting(batch, state, at); });
            }
            if (direct) [[likely]] {
                const char *line = data + at;
                const qsizetype lineSize = end - at;
                if (lineSize == 0) {
                    // A blank line: the frame before it is cut as it is.
                    if (open) {
                        recordOut[recordCount++] = {first, quint32(fieldCount) - first};
                        open = false;
                        dataField = eventField = -1;
                    } else if (commented) {
                        // Comments alone: the keep-alive record.
                        fieldOut[fieldCount] = {SseFieldKind::keepalive, {}, {}, {}};
                        recordOut[recordCount++] = {quint32(fieldCount++), 1};
                    }
                    commented = false;
                    frameStart = next;
                    frameEnded = true;
                    at = next;
                    continue;
                }
                SseFieldKind kind;
                qsizetype valueAt;
                qint32 *index;
                if (lineSize >= 5 && std::memcmp(line, "data:", 5) == 0 && dataField < 0) {
                    kind = SseFieldKind::data;
                    valueAt = 5;
                    index = &dataField;
                } else if (lineSize >= 6 && std::memcmp(line, "event:", 6) == 0) {
                    kind = SseFieldKind::event;
                    valueAt = 6;
                    index = &eventField;
                } else if (line[0] == ':') {
                    // A comment says nothing but in a frame of comments alone.
                    if (!open)
                        first = quint32(fieldCount);
                    commented = true;
                    at = next;
                    continue;
                } else {
                    index = nullptr;
                }
                if (index) [[likely]] {
                    if (valueAt < lineSize && line[valueAt] == ' ')
                        ++valueAt;
                    if (!open) {
                        open = true;
                        first = quint32(fieldCount);
                    }
                    // A repeated "event" takes the place of the first.
                    if (*index < 0)
                        *index = qint32(fieldCount++);
                    // The room is unset; a data or event field is read by its kind and value alone.
                    SseRecordBatch::Field &field = fieldOut[*index];
                    field.kind = kind;
                    field.value = {quint32(at + valueAt), quint32(lineSize - valueAt), false};
                    at = next;
                    continue;
                }
            }
            // The rare lines.
            outOfLine(block, [&] { readOtherLine(batch, state, at, end, next); });
            at = next;
        } while (ends != 0);
    }
    if (direct) {
        fields.resize(fieldCount);
        records.resize(recordCount);
    }
    state = {data,  size,      wellFormed, direct,     open,       commented,   frameEnded,
             first, dataField, eventField, fieldCount, recordCount, frameStart};
    return at;
}

[[gnu::noinline]] void SseFrameParser::stopTrusting(SseRecordBatch &batch, ReadState &state, qsizetype at)
{
    // The lines of the frame read straight into the batch all end before the fault.
    if (state.direct && (state.open || state.commented)) {
        handOver(batch, state.first, state.data, state.size, state.frameStart, at, true);
        state.fieldCount = batch.m_fields.size();
        state.open = state.commented = false;
        state.dataField = state.eventField = -1;
    }
    state.direct = false;
    state.wellFormed = false;
}

[[gnu::noinline]] void SseFrameParser::readOtherLine(SseRecordBatch &batch, ReadState &state, qsizetype at,
                                                     qsizetype end, qsizetype next)
{
    if (end > at) {
        state.direct = false;
        if (state.open || state.commented) {
            handOver(batch, state.first, state.data, state.size, state.frameStart, at, state.wellFormed);
            state.fieldCount = batch.m_fields.size();
            state.open = state.commented = false;
            state.dataField = state.eventField = -1;
        }
        m_reader.readLine(state.data + at, end - at, true, state.wellFormed);
        return;
    }
    // A blank line after lines the reader holds, or after none.
    if (!m_reader.isEmpty()) {
        m_reader.takeInto(batch);
        state.fieldCount = batch.m_fields.size();
        state.recordCount = batch.m_records.size();
    }
    state.direct = state.wellFormed;
    state.frameStart = next;
    state.frameEnded = true;
}

#if defined(__x86_64__)
#pragma GCC push_options
#pragma GCC target("avx2,popcnt,bmi,bmi2")
qsizetype SseFrameParser::readLinesAvx2(SseRecordBatch &batch, ReadState &state, qsizetype at)
{
    return readLines<sse_lines::Avx2Blocks>(batch, state, at);
}
#pragma GCC pop_options
#endif

qsizetype SseFrameParser::readLinesPortable(SseRecordBatch &batch, ReadState &state, qsizetype at)
{
    return readLines<sse_lines::PortableBlocks>(batch, state, at);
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
    const qsizetype frameStart = at; // where the bytes of the frame still open begin
    m_reader.begin(data);
    if (!m_line.isEmpty()) {
        // The line the last bytes left open is completed first, in its own buffer.
        const qsizetype end = firstLineEnd(data, at, size);
        m_line.append(data + at, end - at);
        if (end == size) {
            m_openChars += characterCount(data + at, size - at);
            enforceCap();
            return;
        }
        m_reader.readLine(m_line.constData(), m_line.size(), false, false);
        at = afterLineEnd(data, end, size);
    }
    if (batch.m_records.empty()) {
        // More room than the pass makes at its first line end (see makeRoom), so that it takes this room
        // as it is instead of moving the vectors at once; a block's lines more for the frame the reader
        // may complete before.
        const auto likely = size_t(size - at) / kBytesPerFieldGuess;
        batch.m_records.reserve(2 * kBlockBytes + likely / 2);
        batch.m_fields.reserve(batch.m_fields.size() + 2 * kBlockBytes + likely);
    }
    // The lines are taken as well-formed until the pass finds a fault: a value lies between ASCII bytes
    // inside them, so it is well-formed when its line is, and needs no check of its own.
    ReadState state{data, size, true, m_reader.isEmpty(), false, false, false, 0, -1, -1,
                    batch.m_fields.size(), batch.m_records.size(), frameStart};
#if defined(__x86_64__)
    // Where the lines read end: after the last line end, or where they began.
    const qsizetype linesRead = m_pass == SseLinePass::fastest && sse_lines::hasAvx2() ? readLinesAvx2(batch, state, at)
                                                                                       : readLinesPortable(batch, state, at);
#else
    const qsizetype linesRead = readLinesPortable(batch, state, at);
#endif
    if (state.open || state.commented)
        handOver(batch, state.first, data, size, state.frameStart, linesRead, state.wellFormed);
    if (state.frameEnded)
        m_openChars = 0;
    // Only a CR that is the last byte may still be followed by its LF.
    m_skipLf = data[size - 1] == '\r' && linesRead == size;
    // The open frame's values and the open line leave the bytes they view.
    m_reader.pin();
    m_line.truncate(0);
    m_line.append(data + linesRead, size - linesRead);
    m_openChars += characterCount(data + state.frameStart, size - state.frameStart);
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
