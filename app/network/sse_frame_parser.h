#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace vexo {

// One server-sent event record: its fields in the order they were read. The parser gives no field a
// meaning; consumers read "event", "data" and whatever else they need.
struct SseEvent
{
    QList<QPair<QString, QString>> fields;

    [[nodiscard]] std::optional<QString> value(const QString &name) const;
    void set(const QString &name, const QString &value);
    bool operator==(const SseEvent &) const = default;
};

// Cuts an event-stream body into records as its bytes arrive. One parser per stream; the buffer holds
// only the raw bytes of the open frame, so memory stays bounded by the largest frame. Frames are found
// and read on the raw bytes and every field is decoded once, so the cost is linear in the bytes.
class SseFrameParser
{
public:
    // A frame still open beyond this many characters fails the stream instead of growing memory.
    static constexpr qsizetype kMaxPendingFrameChars = 4 * 1024 * 1024;

    explicit SseFrameParser(qsizetype maxPendingFrameChars = kMaxPendingFrameChars)
        : m_maxPending(maxPendingFrameChars)
    {
    }

    // Set once the pending frame outgrew the cap; the parser then ignores further input.
    [[nodiscard]] const std::optional<QString> &error() const { return m_error; }
    [[nodiscard]] bool failed() const { return m_error.has_value(); }

    // The records completed by this chunk. A character or CR LF split across chunks is read whole;
    // malformed UTF-8 becomes U+FFFD.
    [[nodiscard]] QList<SseEvent> feed(const QByteArray &chunk);
    // The stream ended: frames ended by a blank line are cut as they are; what is left after them
    // (trimmed) is parsed as a last frame.
    [[nodiscard]] QList<SseEvent> finish();

    // One frame's text: the record, the keep-alive record (comments only) or none.
    [[nodiscard]] static std::optional<SseEvent> parseFields(const QString &frame);
    [[nodiscard]] static bool isKeepalive(const SseEvent &event);
    [[nodiscard]] static SseEvent keepaliveRecord();

private:
    // False while the first bytes may still turn out to be a byte-order mark.
    bool skipByteOrderMark(bool atEnd);
    // Cuts every frame closed by a blank line off the front of the buffer. At the end of the stream a
    // CR that ends the buffer is a line end; before that it waits for a possible LF.
    void cutFrames(QList<SseEvent> &out, bool atEnd);
    void enforceCap();

    qsizetype m_maxPending;
    std::optional<QString> m_error;
    QByteArray m_buffer;         // the open frame's raw bytes
    qsizetype m_scanned = 0;     // the buffer before this holds no line end still to look at
    qsizetype m_lineEndAt = -1;  // where the line end right before m_scanned starts; -1 mid-line
    qsizetype m_countedBytes = 0; // characters are counted only once the cap is near, never twice
    qsizetype m_countedChars = 0;
    bool m_skipLf = false;  // a frame ended on a CR closing the last chunk; a leading LF belongs to it
    bool m_started = false; // a leading byte-order mark has been dealt with
};

} // namespace vexo
