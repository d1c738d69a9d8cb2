#pragma once

#include "network/sse_event.h"
#include "network/sse_frame_reader.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace vexo {

// Cuts an event-stream body into records as its bytes arrive. One parser per stream; the buffer holds
// only the raw bytes of the open frame, so memory stays bounded by the largest frame. Line ends are
// found with memchr on the raw bytes, each line is read once as it completes and every value is decoded
// once, so the cost is linear in the bytes.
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
    // Where a scan of lines stopped: the start of the frame still open and of the line still open.
    struct ScanEnd
    {
        qsizetype frameStart = 0;
        qsizetype lineStart = 0;
    };

    // False while the first bytes may still turn out to be a byte-order mark.
    bool skipByteOrderMark(bool atEnd);
    // Drops the LF that completes a CR ending the previous bytes.
    void skipSplitLineEnd(QByteArrayView &bytes);
    // How much of the next bytes closes the frame open in the buffer: up to its blank line, or all.
    [[nodiscard]] qsizetype closingLength(QByteArrayView bytes) const;
    // Reads every line of data completed since scanned, cutting each frame closed by a blank line and
    // appending its record. A CR that ends the data is a line end at once; an LF opening the next bytes
    // then belongs to it.
    [[nodiscard]] ScanEnd scanLines(const char *data, qsizetype size, qsizetype lineStart, qsizetype scanned,
                                    QList<SseEvent> &out);
    // The same for the buffer, which then keeps only the open frame.
    void readBuffer(QList<SseEvent> &out);
    // The same for bytes read where they lie, with nothing buffered before them; only their open frame
    // is copied into the buffer.
    void readInPlace(QByteArrayView bytes, QList<SseEvent> &out);
    void enforceCap();
    void reset();

    qsizetype m_maxPending;
    std::optional<QString> m_error;
    QByteArray m_buffer;          // the open frame's raw bytes
    SseFrameReader m_reader;      // the open frame's lines read so far
    qsizetype m_lineStart = 0;    // where the line still being received starts
    qsizetype m_scanned = 0;      // the buffer before this holds no line end still to look at
    qsizetype m_countedBytes = 0; // characters are counted only once the cap is near, never twice
    qsizetype m_countedChars = 0;
    bool m_skipLf = false;  // the last chunk ended on a CR; a leading LF belongs to that line end
    bool m_started = false; // a leading byte-order mark has been dealt with
};

} // namespace vexo
