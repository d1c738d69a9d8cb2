#pragma once

#include "network/sse_event.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <array>
#include <bit>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexo {

// The next CR or LF at or after a position. Both are looked for in one pass, sixteen bytes at a time:
// lines are short, and a call into memchr per line and per kind costs more than the scan itself.
class LineEndFinder
{
public:
    LineEndFinder(const char *data, qsizetype size) : m_data(data), m_size(size) {}

    // The position of the next line end at or after from; the size when there is none.
    [[nodiscard]] qsizetype next(qsizetype from) const
    {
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
    const char *m_data;
    qsizetype m_size;
};

// Where the line after the line end at the given position starts: CR LF counts as one line end.
inline qsizetype afterLineEnd(const char *data, qsizetype at, qsizetype size)
{
    return data[at] == '\r' && at + 1 < size && data[at + 1] == '\n' ? at + 2 : at + 1;
}

// The field rules of one frame, applied line by line as the lines complete. A value stays a view of the
// caller's bytes until the record is taken or the caller's bytes go (pin); it then keeps the chunk those
// bytes lie in, or is copied once when there is none. Data values and long values go into the record as
// their bytes, sharing their chunk; short ones (a stream repeats its "event") are decoded once. The data
// lines of a frame are joined as they arrive into one buffer that grows geometrically, so a frame of many
// lines costs what its bytes cost.
//
// A stream's unterminated last frame is read as its text trimmed as a whole. Only the frame's two ends
// can differ from the frame read as it is: lines of white space after the last other line are held back
// instead of applied, the last value is trimmed at the end, and a frame that starts with white space
// (never seen in practice) keeps its raw lines so that it can be read again trimmed.
class SseFrameReader
{
public:
    // One line without its line end; it is never empty. Its bytes must stay until the next pin() or take.
    // chunk, when given, holds the line's bytes: the record's values then share its storage. wellFormed:
    // the line's bytes are known to be well-formed UTF-8, so its values need no check of their own.
    void readLine(const char *line, qsizetype size, const QByteArray *chunk = nullptr, bool wellFormed = false);
    // The values that still view the caller's bytes keep the chunk they lie in, or are copied when there
    // is none: those bytes are about to go.
    void pin();
    // Whether the frame holds anything since it started: a blank line then ends it.
    [[nodiscard]] bool isEmpty() const { return !m_sawLine; }
    // The frame's record, the keep-alive record or none; the reader then starts on a new frame.
    [[nodiscard]] std::optional<SseEvent> take();
    // The same, appended to out when there is a record: it is built in its place in the list.
    void takeInto(QList<SseEvent> &out);
    // The record of the frame still open when the stream ends, read as its text trimmed.
    [[nodiscard]] std::optional<SseEvent> takeAtStreamEnd();
    void clear();

    // The names streams use are told apart without comparing text.
    enum class FieldKind { Data, Event, Id, Retry, Other };
    struct FieldName
    {
        FieldKind kind = FieldKind::Other;
        QString other; // the name, for any other kind
    };

private:
    struct Field
    {
        FieldName name;
        const char *at = nullptr; // the value's bytes: the caller's, or owned once pinned
        qsizetype size = 0;
        const QByteArray *chunk = nullptr; // holds the caller's bytes until pinned, when known
        QByteArray owned; // the chunk shared, or a copy of the value
        bool wellFormed = false; // the value's bytes were checked with their chunk
        bool pinned = false;
        bool joined = false; // more data lines follow this one: the value is the join buffer
    };

    // A short value decoded lately: streams repeat the same "event" in every frame.
    static constexpr qsizetype kRecentValueBytes = 24;
    struct RecentValue
    {
        std::array<char, kRecentValueBytes> bytes{};
        qsizetype size = -1;
        SseValue value; // its text and UTF-8, shared by every record that repeats it
    };

    // The value the last applied line gave, for trimming at the end of the stream.
    enum class LastValue { None, Field, Joined };

    void applyLine(const char *line, qsizetype size);
    void applyHeldSpaceLine();
    // The field's place among the frame's fields.
    // other: the name, for any other kind; taken when the field is new.
    qsizetype set(FieldKind kind, QString *other, const char *at, qsizetype size);
    void join(const char *at, qsizetype size);
    // False, with the record left empty, when the frame has none.
    bool fill(SseEvent &record);
    [[nodiscard]] QByteArrayView valueBytes(const Field &field) const;
    [[nodiscard]] SseValue value(const Field &field);
    [[nodiscard]] SseValue recentValue(QByteArrayView raw);

    std::vector<Field> m_fields;
    const QByteArray *m_chunk = nullptr; // holds the line being read, when known
    bool m_chunkWellFormed = false;
    QByteArray m_joined; // the data lines so far, once a frame has more than one; sized to its capacity
    qsizetype m_joinedSize = 0;
    qsizetype m_dataIndex = -1;
    LastValue m_last = LastValue::None;
    qsizetype m_lastIndex = -1;
    qsizetype m_lastSize = 0;
    bool m_sawLine = false;
    bool m_sawData = false;
    bool m_sawComment = false;
    bool m_heldSpaceLine = false; // a line of white space only, not yet applied
    bool m_keepsRaw = false;
    QByteArray m_raw; // the frame's lines, each closed by LF, while it keeps them
    std::array<RecentValue, 4> m_recent;
    size_t m_nextRecent = 0;
};

} // namespace vexo
