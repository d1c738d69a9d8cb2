#pragma once

#include "models/calendar_entry_form.h"

#include <QString>

namespace vexo {

class S;

// The shown text of an option identifier of the entry form; an identifier off the tables comes
// back as it is (so a stored heart-rate value outside the zones shows literally).
[[nodiscard]] QString localizeEntryOptionLabel(const S &s, const QString &identifier);
[[nodiscard]] QString calendarSportDurationLabel(const S &s, int minutes);
// The form field's own label for a fact the detail lists.
[[nodiscard]] QString calendarScheduleFactLabel(const S &s, CalendarScheduleFact fact);
[[nodiscard]] QString calendarHeartRateLabel(const S &s, const QString &zone);
// The current choice's text; a kept rule or reminder is described from the schedule's own values.
[[nodiscard]] QString calendarEntryRepeatLabel(const S &s, const CalendarEntryForm &form);
[[nodiscard]] QString calendarEntryReminderLabel(const S &s, const CalendarEntryForm &form);
// Bytes as B below 1 KiB, then KB and MB with one decimal.
[[nodiscard]] QString formatFileSize(qint64 bytes);

template <typename T>
[[nodiscard]] QString calendarEntryOptionIdentifier(const QList<CalendarEntryOption<T>> &options, const T &value)
{
    for (const auto &option : options)
        if (option.value == value)
            return option.identifier;
    return {};
}

} // namespace vexo
