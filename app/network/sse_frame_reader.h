#pragma once

#include "network/sse_event.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace vexo {

// The text of event-stream bytes: malformed UTF-8 becomes U+FFFD and a U+FEFF is kept, since only the
// stream's first bytes may be a byte-order mark.
[[nodiscard]] QString eventStreamText(QByteArrayView utf8);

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
    [[nodiscard]] qsizetype find(qsizetype from, char c) const
    {
        const void *hit = std::memchr(m_data + from, c, size_t(m_size - from));
        return hit ? static_cast<const char *>(hit) - m_data : m_size;
    }

    const char *m_data;
    qsizetype m_size;
    qsizetype m_lf = -1;
    qsizetype m_cr = -1;
};

// Where the line after the line end at the given position starts: CR LF counts as one line end.
inline qsizetype afterLineEnd(const char *data, qsizetype at, qsizetype size)
{
    return data[at] == '\r' && at + 1 < size && data[at + 1] == '\n' ? at + 2 : at + 1;
}

// The field rules of one frame, applied line by line to the frame's raw bytes as they arrive. A value
// stays a place in those bytes until the record is taken, so each is decoded once; the data lines of a
// frame are joined as they arrive into one growing buffer, so a frame of many lines costs what its bytes
// cost.
class SseFrameReader
{
public:
    // One line without its line end, given by where it starts in the frame's bytes and its length.
    void readLine(const char *frame, qsizetype at, qsizetype size);
    // The frame's record, the keep-alive record or none, given where the frame's bytes start; the reader
    // then starts on a new frame.
    [[nodiscard]] std::optional<SseEvent> take(const char *frame);
    // The same, appended to out when there is a record: it is built in its place in the list.
    void takeInto(const char *frame, QList<SseEvent> &out);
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
        qsizetype at = 0;
        qsizetype size = 0;
        bool joined = false; // more data lines follow this one
    };

    // A short value decoded lately: streams repeat the same "event" in every frame.
    static constexpr qsizetype kRecentValueBytes = 24;
    struct RecentValue
    {
        std::array<char, kRecentValueBytes> bytes{};
        qsizetype size = -1;
        QString text;
    };

    // False, with the record left empty, when the frame has none.
    bool fill(const char *frame, SseEvent &record);
    void set(FieldName name, qsizetype at, qsizetype size);
    [[nodiscard]] QString valueText(const char *frame, const Field &field);
    [[nodiscard]] QString recentText(QByteArrayView raw);

    QVarLengthArray<Field, 4> m_fields;
    QByteArray m_joined; // the data lines so far, once a frame has more than one
    qsizetype m_dataIndex = -1;
    bool m_sawData = false;
    bool m_sawComment = false;
    std::array<RecentValue, 4> m_recent;
    size_t m_nextRecent = 0;
};

} // namespace vexo
