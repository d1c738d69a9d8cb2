#pragma once

#include "network/sse_record_batch.h"

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vexo {

// The line ends of some bytes in order, found in one pass for LF and CR together. The bytes are read in
// windows: each window's line ends are gathered sixty-four bytes at a time into a small array without a
// branch per line, and the lines are then walked from the array. An LF right after a CR belongs to the
// same line end and is left out. Positions are asked for in rising order.
class LineEndScanner
{
public:
    LineEndScanner(const char *data, qsizetype size, qsizetype from = 0)
        : m_data(data), m_size(size), m_scanned(from)
    {
    }
    LineEndScanner(const LineEndScanner &) = delete;
    LineEndScanner &operator=(const LineEndScanner &) = delete;

    // The position of the next line end at or after from; the size when there is none.
    [[nodiscard]] qsizetype next(qsizetype from)
    {
        for (;;) {
            for (; m_index < m_count; ++m_index) {
                const qsizetype end = m_base + m_ends[m_index];
                if (end >= from) {
                    ++m_index;
                    return end;
                }
            }
            if (m_scanned >= m_size)
                return m_size;
            scan(from);
        }
    }

    // The line ends gathered and not yet taken, as offsets from base(). A caller may walk them itself
    // (taking them all) and then ask for more with advance().
    [[nodiscard]] const quint32 *pending() const { return m_ends + m_index; }
    [[nodiscard]] const quint32 *pendingEnd() const { return m_ends + m_count; }
    [[nodiscard]] qsizetype base() const { return m_base; }
    // Whether the window of the pending line ends holds a CR; each line then starts right after the LF
    // that ends the line before when it holds none.
    [[nodiscard]] bool windowHasCr() const { return m_windowHasCr; }
    // Gathers the line ends of the next window, which lie at from or later; false once the bytes are done.
    bool advance(qsizetype from)
    {
        if (m_scanned >= m_size)
            return false;
        scan(from);
        return true;
    }

private:
    static constexpr qsizetype kWindowBytes = 4096;

    // Gathers the line ends of the next window, which starts at from or where the last one ended.
    void scan(qsizetype from);

    const char *m_data;
    qsizetype m_size;
    qsizetype m_scanned; // where the next window starts
    qsizetype m_base = 0; // where the window of m_ends starts
    bool m_crCarry = false; // the last byte scanned is a CR
    bool m_windowHasCr = false;
    int m_count = 0;
    int m_index = 0;
    // Eight more than a window can hold: gathering writes a few positions ahead unconditionally.
    quint32 m_ends[kWindowBytes + 8];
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
    void readLine(const char *line, qsizetype size, bool inChunk, bool wellFormed)
    {
        // A further data line of a frame that has its data, the line a long frame is made of, is joined
        // at once: no rule but the join applies to it.
        if (m_sawData && !m_heldSpaceLine && !m_keepsRaw && size >= 5 && std::memcmp(line, "data:", 5) == 0) {
            const qsizetype valueAt = size > 5 && line[5] == ' ' ? 6 : 5;
            join(line + valueAt, size - valueAt);
            return;
        }
        readAnyLine(line, size, inChunk, wellFormed);
    }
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

    void readAnyLine(const char *line, qsizetype size, bool inChunk, bool wellFormed);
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
