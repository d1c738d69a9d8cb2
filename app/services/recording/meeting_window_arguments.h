#pragma once

#include <QString>

#include <optional>

namespace vexo {

// What a window's argument text says it is: the main window (empty text) or a meeting-record
// window with its optional schedule. An empty value is never stored.
struct MeetingWindowArguments
{
    static inline const QString kBusinessId = QStringLiteral("meeting_record");

    bool isMeetingRecord = false;
    std::optional<QString> conversationId;
    std::optional<QString> scheduleId;
    std::optional<QString> scheduleTitle;

    [[nodiscard]] static MeetingWindowArguments meetingRecord(std::optional<QString> scheduleId,
                                                              std::optional<QString> scheduleTitle);
    // Never fails: anything unreadable is the main window.
    [[nodiscard]] static MeetingWindowArguments fromArguments(const QString &raw);
    // The JSON object with "businessId" first, then only the keys that are set.
    [[nodiscard]] QString toArguments() const;
};

} // namespace vexo
