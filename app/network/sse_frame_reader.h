#pragma once

#include "network/sse_record_batch.h"

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexo {

// The next line end at or after a position. Streams nearly always end lines with LF alone: bytes without
// a CR are scanned with memchr for LF, the fastest scan there is; bytes holding a CR look for both at
// once, sixteen bytes at a time.
class LineEndFinder
{
public:
    LineEndFinder(const char *data, qsizetype size)
        : m_data(data), m_size(size), m_lfOnly(std::memchr(data, '\r', size_t(size)) == nullptr)
    {
    }

    // The position of the next line end at or after from; the size when there is none.
    [[nodiscard]] qsizetype next(qsizetype from) const
    {
        if (m_lfOnly) {
            qsizetype start = from;
#if defined(__SSE2__)
            // Lines of a stream are short: the first few hundred bytes are looked at here, without the cost
            // of a call, and memchr takes over for a long line.
            const qsizetype inlineEnd = std::min(m_size, from + kInlineScanBytes);
            for (; inlineEnd - start >= 16; start += 16) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_data + start));
                if (const unsigned hits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')))))
                    return start + std::countr_zero(hits);
            }
#endif
            const void *lf = std::memchr(m_data + start, '\n', size_t(m_size - start));
            return lf ? static_cast<const char *>(lf) - m_data : m_size;
        }
        qsizetype at = from;
#if defined(__SSE2__)
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        for (; m_size - at >= 16; at += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_data + at));
            const unsigned hits = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr))));
            if (hits)
                return at + std::countr_zero(hits);
        }
#endif
        for (; at < m_size; ++at) {
            if (m_data[at] == '\n' || m_data[at] == '\r')
                return at;
        }
        return m_size;
    }

private:
    static constexpr qsizetype kInlineScanBytes = 256;

    const char *m_data;
    qsizetype m_size;
    bool m_lfOnly;
};

// Where the line after the line end at the given position starts: CR LF counts as one line end.
inline qsizetype afterLineEnd(const char *data, qsizetype at, qsizetype size)
{
    return data[at] == '\r' && at + 1 < size && data[at + 1] == '\n' ? at + 2 : at + 1;
}

// The field rules of one frame, applied line by line as the lines complete, writing each finished frame
// into a batch as plain positions. A value read from the batch's chunk stays a position in it; a value
// from anywhere else (a line that spanned chunks) is copied at once into the frame's carry buffer, and a
// value of the chunk still open when the chunk is done goes there too (pin). Data lines of one frame are
// joined into one buffer that grows geometrically, so a frame of many lines costs what its bytes cost.
//
// A stream's unterminated last frame is read as its text trimmed as a whole. Only the frame's two ends
// can differ from the frame read as it is: lines of white space after the last other line are held back
// instead of applied, the last value is trimmed at the end, and a frame that starts with white space
// (never seen in practice) keeps its raw lines so that it can be read again trimmed.
class SseFrameReader
{
public:
    // The chunk whose lines are read next, or none.
    void begin(const char *chunk) { m_chunk = chunk; }
    // One line without its line end; never empty. inChunk: the line lies in the chunk given to begin, and
    // stays there until the frame is taken or pinned. wellFormed: its bytes are known to be well-formed
    // UTF-8, so its values need no check of their own.
    void readLine(const char *line, qsizetype size, bool inChunk, bool wellFormed);
    // The values that still lie in the chunk are copied: the chunk is about to go.
    void pin();
    // Whether the frame holds anything since it started: a blank line then ends it.
    [[nodiscard]] bool isEmpty() const { return !m_sawLine; }
    // The frame's record, the keep-alive record or none, appended to batch, whose chunk is the one given
    // to begin; the reader then starts on a new frame.
    void takeInto(SseRecordBatch &batch);
    // The same for the frame still open when the stream ends, read as its text trimmed.
    void takeAtStreamEndInto(SseRecordBatch &batch);
    void clear();

private:
    enum class Where : quint8 { none, chunk, carry, joined };
    struct Field
    {
        SseFieldKind kind;
        Where where;
        bool wellFormed; // the value's bytes were checked with their chunk
        qsizetype nameAt;   // an other kind's name, in the carry buffer
        qsizetype nameSize;
        qsizetype at; // in the chunk or the carry buffer
        qsizetype size;
    };
    // The value the last applied line gave, for trimming at the end of the stream.
    enum class LastValue { none, field, joined };

    void applyLine(const char *line, qsizetype size);
    void applyHeldSpaceLine();
    // The field's place among the frame's fields; other: the name's UTF-8, for any other kind.
    qsizetype set(SseFieldKind kind, QByteArrayView other, const char *at, qsizetype size);
    void join(const char *at, qsizetype size);
    [[nodiscard]] QByteArrayView valueBytes(const Field &field) const;
    void appendTo(SseRecordBatch &batch);

    std::vector<Field> m_fields;
    const char *m_chunk = nullptr;
    bool m_inChunk = false;
    bool m_lineWellFormed = false;
    QByteArray m_carry; // names, and values that do not lie in the chunk
    QByteArray m_joined; // the data lines so far, once a frame has more than one; sized to its capacity
    qsizetype m_joinedSize = 0;
    qsizetype m_dataIndex = -1;
    LastValue m_last = LastValue::none;
    qsizetype m_lastIndex = -1;
    qsizetype m_lastSize = 0;
    bool m_sawLine = false;
    bool m_sawData = false;
    bool m_sawComment = false;
    bool m_heldSpaceLine = false; // a line of white space only, not yet applied
    bool m_keepsRaw = false;
    QByteArray m_raw; // the frame's lines, each closed by LF, while it keeps them
};

} // namespace vexo
