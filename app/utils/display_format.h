#pragma once

#include "generated/l10n.h"

#include "models/calendar_entry_draft.h"

#include <QString>

#include <optional>

namespace vexo {

// Avatar address rules shared by the profile, the shell and the message center.
[[nodiscard]] bool isUserUploadedAvatarUrl(const QString &address);
[[nodiscard]] QString normalizeProfileAvatarUrl(const QString &address);
[[nodiscard]] QString resolveProfileAvatarUrl(const QString &primary, const QString &fallback);

// Archive durations ("1小时2分钟", "2分钟5秒"); negative input counts as zero.
[[nodiscard]] QString formatArchiveDuration(const S &s, qint64 milliseconds);
[[nodiscard]] QString formatArchiveDurationSec(const S &s, qint64 seconds);

// Segment start texts such as "H:MM:SS" from the server; anything unusable reads as 0.
[[nodiscard]] qint64 parseSegmentStartMs(const QString &text);
[[nodiscard]] QString formatSegmentStartTime(const QString &text);

[[nodiscard]] QString meetingDisplayTitle(const S &s, const QString &title);
[[nodiscard]] QString calendarScheduleDisplayTitle(const S &s, const QString &title);
// The catalogue text of a calendar entry's validation error; none for none.
[[nodiscard]] std::optional<QString> calendarEntryValidationMessage(const S &s,
                                                                    const std::optional<CalendarEntryValidationError> &error);

} // namespace vexo
