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

// Four name bytes as one load of them reads them.
constexpr quint32 fourBytes(const char (&name)[5])
{
    const auto byte = [&name](int i) { return quint32(uchar(name[i])); };
    if constexpr (std::endian::native == std::endian::little)
        return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    else
        return byte(3) | byte(2) << 8 | byte(1) << 16 | byte(0) << 24;
}

// Eight bytes as one load of them reads them.
constexpr quint64 eightBytes(const char (&bytes)[9])
{
    quint64 word = 0;
    for (int i = 0; i < 8; ++i) {
        const int shift = std::endian::native == std::endian::little ? 8 * i : 8 * (7 - i);
        word |= quint64(uchar(bytes[i])) << shift;
    }
    return word;
}

// Whether the first count of the eight bytes loaded in head are those of word: the bytes past them are
// shifted out of the difference, which takes one constant where a mask would take two.
template<int count>
[[gnu::always_inline]] inline bool startsAs(quint64 head, quint64 word)
{
    const quint64 difference = head ^ word;
    constexpr int past = 64 - 8 * count;
    return (std::endian::native == std::endian::little ? difference << past : difference >> past) == 0;
}

} // namespace

template<typename Blocks>
struct SseFrameParser::PassState
{
    typename Blocks::Utf8Check check;
    quint64 ends;       // the line ends of the block not read yet
    quint64 crCarry;    // as for sse_lines::lineEndsOf
    qsizetype block;    // the block last loaded
    qsizetype at;       // where the next line starts
    // Where the run stops loading blocks: the bytes' end, or the block malformed UTF-8 shows in, whose
    // line ends from the fault on wait in faultEnds until the lines before it are read. So a line end
    // is never compared with the fault on its own.
    qsizetype limit;
    quint64 faultEnds;
    qsizetype end;      // the line end a run stopped at, and where the line after it starts
    qsizetype next;
    bool hasCr;         // the block holds a CR
    bool checking;      // the UTF-8 is still being checked
};

// The pass's line loop. Each block of sixty-four bytes yields its line ends as bits and is checked as
// UTF-8 from the same load, and each line is read as its end is found. A frame that starts in these
// bytes is read straight into the batch while its lines are the usual "data:" (once) and "event:" ones
// and comments (a keep-alive is a frame of one); any other line stops the run. The frame's state is
// held in locals, written back only when the run stops; fields and records go into room made for a
// block's lines at once (a line adds at most one of each).
template<typename Blocks, bool direct>
[[gnu::always_inline]] inline SseFrameParser::RunStop SseFrameParser::readRun(SseRecordBatch &batch, ReadState &state,
                                                                           PassState<Blocks> &pass)
{
    const char *const data = state.data;
    const qsizetype size = state.size;
    const bool inSide = state.inSide;
    bool commented = state.commented;
    size_t fieldCount = state.fieldCount;
    // The open frame's first field; it has fields while more have been written since. A frame that has
    // none starts at the next field.
    quint32 first = state.open || state.commented ? state.first : quint32(fieldCount);
    qint32 dataField = state.dataField;
    qint32 eventField = state.eventField;
    qsizetype frameStart = state.frameStart;
    SseRecordBatch::Field *const fieldOut = batch.m_fields.data();
    SseRecordBatch::Record *recordAt = batch.m_records.data() + state.recordCount;
    // Records never outnumber fields, so room for a block's fields past those written is room for its
    // records too when both vectors have it; past this many fields a block may not have its room.
    const auto roomLimit = qsizetype(std::min(batch.m_fields.size(), batch.m_records.size())) - kBlockBytes;
    typename Blocks::Utf8Check check = pass.check;
    quint64 ends = pass.ends;
    quint64 crCarry = pass.crCarry;
    qsizetype block = pass.block;
    qsizetype at = pass.at;
    qsizetype limit = pass.limit;
    quint64 faultEnds = pass.faultEnds;
    bool hasCr = pass.hasCr;
    bool checking = pass.checking;
    // Below this a block lies whole in the bytes and before the limit.
    qsizetype wholeLimit = std::min(limit, size - (kBlockBytes - 1));
    alignas(32) char padded[kBlockBytes];
    RunStop stop;
    qsizetype end = 0;
    qsizetype next = 0;
    for (;;) {
        while (ends != 0) {
            end = block + std::countr_zero(ends);
            ends &= ends - 1;
            next = hasCr ? afterLineEnd(data, end, size) : end + 1;
            if constexpr (!direct) {
                stop = RunStop::line;
                goto stopped;
            }
            const char *line = data + at;
            const qsizetype lineSize = end - at;
            if (lineSize == 0) {
                // A blank line: the frame before it is cut as it is.
                if (quint32(fieldCount) != first) {
                    *recordAt++ = {first, quint32(fieldCount) - first};
                    dataField = eventField = -1;
                } else if (commented) {
                    // Comments alone: the keep-alive record.
                    fieldOut[fieldCount] = {SseFieldKind::keepalive, {}, {}, {}};
                    *recordAt++ = {quint32(fieldCount++), 1};
                }
                first = quint32(fieldCount);
                commented = false;
                frameStart = next;
                at = next;
                continue;
            }
            // "data: " and "event: " as most streams write them, told by one load of the line's first
            // eight bytes, which a line of seven or more holds with its line end; the byte after a name
            // that ends the line is its line end, so a shorter line never matches. Any other spelling,
            // and a line too short for the load, goes the longer way below.
            qsizetype valueAt = 0;
            if (lineSize >= 7) [[likely]] {
                quint64 head;
                std::memcpy(&head, line, 8);
                if (startsAs<6>(head, eightBytes("data: \0\0")))
                    valueAt = 6;
                else if (startsAs<7>(head, eightBytes("event: \0")))
                    valueAt = -7;
            }
            if (valueAt == 0 && lineSize >= 5) {
                quint32 head;
                std::memcpy(&head, line, 4);
                if (head == fourBytes("data") && line[4] == ':')
                    valueAt = line[5] == ' ' ? 6 : 5;
                else if (lineSize >= 6 && head == fourBytes("even") && line[4] == 't' && line[5] == ':')
                    valueAt = line[6] == ' ' ? -7 : -6;
            }
            if (valueAt > 0 && dataField < 0) {
                dataField = qint32(fieldCount);
                // The room is unset; a data or event field is read by its kind and value alone.
                SseRecordBatch::Field &field = fieldOut[fieldCount++];
                field.kind = SseFieldKind::data;
                field.value = {quint32(at + valueAt), quint32(lineSize - valueAt), inSide};
                // A blank line right after, as nearly every frame ends: the frame is cut here, without
                // a turn of the loop for that line.
                if (!hasCr && ((ends >> (end - block)) & 2) != 0) {
                    ends &= ends - 1;
                    *recordAt++ = {first, quint32(fieldCount) - first};
                    dataField = eventField = -1;
                    first = quint32(fieldCount);
                    commented = false;
                    frameStart = at = end + 2;
                    continue;
                }
                at = next;
                continue;
            }
            if (valueAt < 0) {
                // A repeated "event" takes the place of the first.
                if (eventField < 0)
                    eventField = qint32(fieldCount++);
                SseRecordBatch::Field &field = fieldOut[eventField];
                field.kind = SseFieldKind::event;
                field.value = {quint32(at - valueAt), quint32(lineSize + valueAt), inSide};
                at = next;
                continue;
            }
            if (line[0] == ':') {
                // A comment says nothing but in a frame of comments alone.
                commented = true;
                at = next;
                continue;
            }
            stop = RunStop::line;
            goto stopped;
        }
        block += kBlockBytes;
        const char *blockBytes = data + block;
        // One compare for the usual block, whole and before the limit.
        if (block >= wholeLimit) [[unlikely]] {
            if (block >= limit) {
                if (limit == size) {
                    stop = RunStop::done;
                } else {
                    // The lines before the fault are read: the rest of its block is left to readLines.
                    block -= kBlockBytes;
                    stop = RunStop::fault;
                }
                goto stopped;
            }
            blockBytes = blockAt(data, block, size, padded);
        }
        // Ten blocks ahead, for a long chunk read from memory rather than cache; harmless past its end.
        __builtin_prefetch(blockBytes + 640);
        const typename Blocks::Loaded bytes = Blocks::load(blockBytes);
        ends = Blocks::lineEnds(bytes, crCarry, hasCr);
        if (checking) {
            // A fault shows at the latest on the line end after it, so every line that ends before the
            // first fault is well-formed; from the line it shows on, the reader checks each value.
            const int fault = Blocks::firstUtf8Fault(bytes, check);
            // One in the padding past the bytes is a sequence they cut off, which the next bytes complete.
            if (fault < kBlockBytes && block + fault < size) [[unlikely]] {
                faultEnds = ends & (~quint64(0) << fault);
                ends &= ~faultEnds;
                limit = block;
                wholeLimit = std::min(limit, size - (kBlockBytes - 1));
                checking = false;
            }
        }
        // Asked whether or not the block has line ends: whether it has is hard to foretell.
        if (direct && qsizetype(fieldCount) > roomLimit) [[unlikely]] {
            stop = RunStop::room;
            goto stopped;
        }
    }
stopped:
    state.open = quint32(fieldCount) != first;
    state.commented = commented;
    state.first = first;
    state.dataField = dataField;
    state.eventField = eventField;
    state.fieldCount = fieldCount;
    state.recordCount = size_t(recordAt - batch.m_records.data());
    state.frameStart = frameStart;
    pass.check = check;
    pass.ends = ends;
    pass.crCarry = crCarry;
    pass.block = block;
    pass.at = at;
    pass.limit = limit;
    pass.faultEnds = faultEnds;
    pass.end = end;
    pass.next = next;
    pass.hasCr = hasCr;
    pass.checking = checking;
    return stop;
}

// Room for a block's lines past the fields and records written, and when that is more than the
// vectors have, so many more as the rest of the bytes from from likely holds, that this is seldom
// done again. The room is unset until the pass writes it.
void SseFrameParser::makeRoom(SseRecordBatch &batch, const ReadState &state, qsizetype from)
{
    auto &fields = batch.m_fields;
    auto &records = batch.m_records;
    if (state.fieldCount + kBlockBytes <= std::min(fields.size(), records.size()))
        return;
    const auto likely = size_t(std::max<qsizetype>(state.size - from, 0)) / kBytesPerFieldGuess;
    const size_t wanted = std::max(state.fieldCount + size_t(kBlockBytes) + likely, fields.capacity());
    fields.resize(wanted);
    records.resize(std::max(wanted, records.capacity()));
}

// The runs of the line loop, and the lines it leaves: those read the usual way, with the vectors sized
// to what is written while the reader may write into them.
template<typename Blocks>
[[gnu::always_inline]] inline qsizetype SseFrameParser::readLines(SseRecordBatch &batch, ReadState &state,
                                                                  qsizetype at)
{
    PassState<Blocks> pass{Blocks::lineStartCheck(), 0, 0, at - kBlockBytes, at, state.size, 0, 0, 0, false,
                           state.wellFormed};
    const auto fitVectors = [&] {
        batch.m_fields.resize(state.fieldCount);
        batch.m_records.resize(state.recordCount);
    };
    if (state.direct)
        makeRoom(batch, state, at);
    for (;;) {
        const RunStop stop = readRunApart(batch, state, pass);
        if (stop == RunStop::done)
            break;
        if (stop == RunStop::room) {
            makeRoom(batch, state, pass.block);
            continue;
        }
        if (state.direct)
            fitVectors();
        if (stop == RunStop::fault) {
            // Checked no more: the reader checks each value from the line the fault shows on, the next.
            stopTrusting(batch, state, pass.at);
            pass.ends = std::exchange(pass.faultEnds, 0);
            pass.limit = state.size;
            continue;
        }
        readOtherLine(batch, state, pass.at, pass.end, pass.next);
        pass.at = pass.next;
        // The block's further lines while the reader takes every line (a frame of many data lines), read
        // here rather than by a run each; those from a fault on wait outside ends.
        while (!state.direct && pass.ends != 0) {
            const qsizetype end = pass.block + std::countr_zero(pass.ends);
            pass.ends &= pass.ends - 1;
            const qsizetype next = pass.hasCr ? afterLineEnd(state.data, end, state.size) : end + 1;
            readOtherLine(batch, state, pass.at, end, next);
            pass.at = next;
        }
        if (state.direct)
            makeRoom(batch, state, pass.block);
    }
    if (state.direct)
        fitVectors();
    return pass.at;
}

[[gnu::noinline]] void SseFrameParser::stopTrusting(SseRecordBatch &batch, ReadState &state, qsizetype at)
{
    state.readerUsed = true;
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
    state.readerUsed = true;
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
}

template<>
[[gnu::noinline]] SseFrameParser::RunStop
SseFrameParser::readRunApart(SseRecordBatch &batch, ReadState &state, PassState<sse_lines::PortableBlocks> &pass)
{
    return state.direct ? readRun<sse_lines::PortableBlocks, true>(batch, state, pass)
                        : readRun<sse_lines::PortableBlocks, false>(batch, state, pass);
}

#if defined(__x86_64__)
#pragma GCC push_options
#pragma GCC target("avx2,popcnt,bmi,bmi2")
// Flattened, so that the block helpers built for the same instructions are folded into the loop
// whatever their size.
template<>
[[gnu::noinline, gnu::flatten]] SseFrameParser::RunStop
SseFrameParser::readRunApart(SseRecordBatch &batch, ReadState &state, PassState<sse_lines::Avx2Blocks> &pass)
{
    return state.direct ? readRun<sse_lines::Avx2Blocks, true>(batch, state, pass)
                        : readRun<sse_lines::Avx2Blocks, false>(batch, state, pass);
}

qsizetype SseFrameParser::readLinesAvx2(SseRecordBatch &batch, ReadState &state, qsizetype at)
{
    return readLines<sse_lines::Avx2Blocks>(batch, state, at);
}
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx2,popcnt,bmi,bmi2")
template<>
[[gnu::noinline, gnu::flatten]] SseFrameParser::RunStop
SseFrameParser::readRunApart(SseRecordBatch &batch, ReadState &state, PassState<sse_lines::Avx512Blocks> &pass)
{
    return state.direct ? readRun<sse_lines::Avx512Blocks, true>(batch, state, pass)
                        : readRun<sse_lines::Avx512Blocks, false>(batch, state, pass);
}

qsizetype SseFrameParser::readLinesAvx512(SseRecordBatch &batch, ReadState &state, qsizetype at)
{
    return readLines<sse_lines::Avx512Blocks>(batch, state, at);
}
#pragma GCC pop_options
#endif

qsizetype SseFrameParser::readLinesPortable(SseRecordBatch &batch, ReadState &state, qsizetype at)
{
    return readLines<sse_lines::PortableBlocks>(batch, state, at);
}

namespace {

// A frame left open with no more raw bytes than this is kept as them, to be read again whole with the
// next bytes; a longer one goes to the reader, so that a frame growing over many chunks is not copied
// again with each.
constexpr qsizetype kCarriedFrameBytes = 1024;
// The most of the next bytes read with a kept frame.
constexpr qsizetype kCarriedHeadBytes = 256;

} // namespace

qsizetype SseFrameParser::readLinesOf(SseRecordBatch &batch, ReadState &state, qsizetype at)
{
    switch (m_pass) {
#if defined(__x86_64__)
    case sse_lines::RunPass::avx512: return readLinesAvx512(batch, state, at);
    case sse_lines::RunPass::avx2: return readLinesAvx2(batch, state, at);
#endif
    default: break;
    }
    return readLinesPortable(batch, state, at);
}

qsizetype SseFrameParser::readCarriedFrame(SseRecordBatch &batch)
{
    const char *data = batch.m_chunk.constData();
    const qsizetype size = batch.m_chunk.size();
    const qsizetype kept = m_line.size();
    // Up to the first LF another line end follows, where a frame usually ends.
    qsizetype head = std::min(size, kCarriedHeadBytes);
    for (const char *from = data;;) {
        const auto *lf = static_cast<const char *>(std::memchr(from, '\n', size_t(data + head - from)));
        if (!lf || lf + 1 == data + head)
            break;
        if (lf[1] == '\n' || lf[1] == '\r') {
            head = lf + 2 - data;
            break;
        }
        from = lf + 1;
    }
    // Read as the side buffer it becomes (empty so far), kept apart until then: a line the reader takes
    // may write to the side buffer while the pass reads these bytes. The buffer the last such batch
    // shared is written again once that batch is gone, so that most chunks allocate none.
    QByteArray &side = m_carryBuffer;
    if (!side.isDetached()) {
        // A batch still holds it: a new one, without copying what it held.
        side = QByteArray();
        side.reserve(kCarriedFrameBytes + kCarriedHeadBytes);
    }
    side.resize(kept + head);
    std::memcpy(side.data(), m_line.constData(), size_t(kept));
    std::memcpy(side.data() + kept, data, size_t(head));
    m_reader.begin(side.constData());
    ReadState state{side.constData(), side.size(), true, true, false, false, 0, -1, -1, 0, 0, 0, true, false};
    readLinesOf(batch, state, 0);
    // A fault the pass finds hands the frame to the reader too.
    if (state.readerUsed || state.frameStart <= kept) {
        m_reader.clear();
        batch.m_fields.clear();
        batch.m_records.clear();
        batch.m_side.truncate(0);
        return -1;
    }
    batch.m_side = side;
    // The frame left open in the head is read again from the bytes themselves.
    batch.m_fields.resize(state.open || state.commented ? state.first : state.fieldCount);
    // Should a CR that ends the head be followed by its LF, that LF reads as a blank line after no frame,
    // which says nothing.
    m_line.truncate(0);
    m_openChars = 0;
    return state.frameStart - kept;
}

void SseFrameParser::replayCarriedFrame()
{
    m_carriesFrame = false;
    SseRecordBatch kept;
    kept.m_chunk = std::exchange(m_line, QByteArray());
    // Its characters are counted again as it is read.
    m_openChars = 0;
    read(kept, false);
}

void SseFrameParser::read(SseRecordBatch &batch, bool mayCarry)
{
    const char *data = batch.m_chunk.constData();
    const qsizetype size = batch.m_chunk.size();
    if (size == 0)
        return;
    qsizetype at = 0;
    if (batch.m_records.empty()) {
        // More room than the pass makes at its first line end (see makeRoom), so that it takes this room
        // as it is instead of moving the vectors at once; a block's lines more for the frame the reader
        // or the kept frame may complete before.
        // Records get as much room as fields, since the pass checks the room of fields alone.
        const auto likely = size_t(size) / kBytesPerFieldGuess;
        const size_t room = batch.m_fields.size() + 2 * kBlockBytes + likely;
        batch.m_records.reserve(room);
        batch.m_fields.reserve(room);
    }
    if (m_carriesFrame) {
        m_carriesFrame = false;
        at = readCarriedFrame(batch);
        if (at < 0) {
            at = 0;
            replayCarriedFrame();
        }
    }
    if (std::exchange(m_skipLf, false) && at < size && data[at] == '\n')
        ++at;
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
    // The lines are taken as well-formed until the pass finds a fault: a value lies between ASCII bytes
    // inside them, so it is well-formed when its line is, and needs no check of its own.
    ReadState state{data, size, true, m_reader.isEmpty(), false, false, 0, -1, -1,
                    batch.m_fields.size(), batch.m_records.size(), frameStart};
    // Where the lines read end: after the last line end, or where they began.
    const qsizetype linesRead = readLinesOf(batch, state, at);
    // A blank line ended a frame in these bytes.
    const bool frameEnded = state.frameStart != frameStart;
    if (frameEnded)
        m_openChars = 0;
    m_openChars += characterCount(data + state.frameStart, size - state.frameStart);
    if (mayCarry && frameEnded && state.direct && size - state.frameStart <= kCarriedFrameBytes) {
        // A small frame begun here and read straight so far: its raw bytes are kept instead, CR and all.
        if (state.open || state.commented)
            batch.m_fields.resize(state.first);
        m_line.truncate(0);
        m_line.append(data + state.frameStart, size - state.frameStart);
        m_carriesFrame = !m_line.isEmpty();
        enforceCap();
        return;
    }
    if (state.open || state.commented)
        handOver(batch, state.first, data, size, state.frameStart, linesRead, state.wellFormed);
    // Only a CR that is the last byte may still be followed by its LF.
    m_skipLf = data[size - 1] == '\r' && linesRead == size;
    // The open frame's values and the open line leave the bytes they view.
    m_reader.pin();
    m_line.truncate(0);
    m_line.append(data + linesRead, size - linesRead);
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
    m_carriesFrame = false;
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
    if (m_carriesFrame)
        replayCarriedFrame();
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
