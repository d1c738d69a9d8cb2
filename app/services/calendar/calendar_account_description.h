#pragma once

#include "models/calendar_sync_models.h"

#include <QString>

#include <optional>

namespace vexo {

class S;

// The line under an account's name in the calendar settings. The first rule that applies wins:
// the e-mail (with " · " and the status caption when there is one), the selected-calendar summary
// of a linked account, the caption of a failed one, then the connected or the idle text.
struct CalendarAccountDescriptionInput
{
    QString connectedText;
    QString idleText;
    std::optional<QString> email;
    qsizetype selectedCount = 0;
    CalendarProviderAuthStatus status = CalendarProviderAuthStatus::idle;
};

// The caption of a failed status ("授权已过期", "连接失败", "同步失败"), empty for the others.
[[nodiscard]] QString calendarAccountStatusCaption(const S &texts, CalendarProviderAuthStatus status);
[[nodiscard]] QString calendarAccountDescription(const S &texts, const CalendarAccountDescriptionInput &input);

} // namespace vexo
