#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace vexo {

class S;

// When a sidebar conversation was last active, seen from now in the window's time zone: just now
// under a minute, minutes under an hour, then today, yesterday or the month and day.
[[nodiscard]] QString conversationActivityLabel(const S &texts, const QDateTime &activity, const QDateTime &now,
                                                const QTimeZone &zone);

} // namespace vexo
