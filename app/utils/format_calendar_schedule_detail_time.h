#pragma once

#include "generated/l10n.h"

#include <QDateTime>
#include <QString>

namespace vexo {

// The one-line time of a schedule's detail header, for a language tag such as "zh-CN" or "en-US":
// "Thu · 5 · 09:00–10:30", an all-day schedule's date with the all-day text, or both ends in full
// when the schedule spans days.
[[nodiscard]] QString formatCalendarScheduleDetailTime(const S &texts, const QDateTime &start, const QDateTime &end,
                                                       bool allDay, const QString &localeTag);

} // namespace vexo
