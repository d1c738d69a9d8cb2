#pragma once

#include "network/sse_event.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QVarLengthArray>

#include <array>
#include <optional>

namespace vexo {

// The text of event-stream bytes: malformed UTF-8 becomes U+FFFD and a U+FEFF is kept, since only the
// stream's first bytes may be a byte-order mark.
[[nodiscard]] QString eventStreamText(QByteArrayView utf8);

// The field rules of one frame, applied line by line to the frame's raw bytes as they arrive. A value
// stays a place in those bytes until the record is taken, so each is decoded once; data lines are
// joined into one buffer as they come, so a frame of many lines costs what its bytes cost.
class SseFrameReader
{
public:
    // One line without its line end, given by where it starts in the frame's bytes and its length.
    void readLine(const char *frame, qsizetype at, qsizetype size);
    // The frame's record, the keep-alive record or none; the reader then starts on a new frame.
    [[nodiscard]] std::optional<SseEvent> take(const char *frame);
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
        bool joined = false; // the value is m_joinedData
    };

    // A short value decoded lately: streams repeat the same "event" in every frame.
    static constexpr qsizetype kRecentValueBytes = 24;
    struct RecentValue
    {
        std::array<char, kRecentValueBytes> bytes{};
        qsizetype size = -1;
        QString text;
    };

    void set(FieldName name, qsizetype at, qsizetype size);
    [[nodiscard]] QString valueText(const char *frame, const Field &field);
    [[nodiscard]] QString recentText(QByteArrayView raw);

    QVarLengthArray<Field, 4> m_fields;
    QByteArray m_joinedData;
    qsizetype m_dataIndex = -1;
    bool m_sawData = false;
    bool m_sawComment = false;
    std::array<RecentValue, 4> m_recent;
    size_t m_nextRecent = 0;
};

} // namespace vexo
