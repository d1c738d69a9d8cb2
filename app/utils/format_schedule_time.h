#pragma once

#include "generated/l10n.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace vexo {

// The time of a row in the chat's schedule card: "Today 09:00 - 10:30", "Tomorrow 09:00", or a
// dated label when the day is further away; empty without a start. now decides today.
[[nodiscard]] QString formatScheduleTimeRange(const S &texts, const std::optional<QDateTime> &start,
                                              const std::optional<QDateTime> &end, const QString &localeTag,
                                              const QDateTime &now);

} // namespace vexo
