#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringDecoder>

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
// only the unconsumed tail, so memory stays bounded by the largest frame.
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
    // The stream ended: what is left (trimmed) is parsed as a last frame.
    [[nodiscard]] QList<SseEvent> finish();

    // One frame's text: the record, the keep-alive record (comments only) or none.
    [[nodiscard]] static std::optional<SseEvent> parseFields(const QString &frame);
    [[nodiscard]] static bool isKeepalive(const SseEvent &event);
    [[nodiscard]] static SseEvent keepaliveRecord();

private:
    void cutFrames(QList<SseEvent> &out);

    qsizetype m_maxPending;
    std::optional<QString> m_error;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QString m_buffer;
    qsizetype m_scanned = 0; // where the search for the next blank line resumes
    bool m_pendingCr = false; // a CR ended the last chunk; the next may start with its LF
};

} // namespace vexo
