#pragma once

#include "models/chat_schedule_card.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace vexo {

// How a schedule card names itself and its buttons, by the status it carries.
enum class ChatScheduleCardGroup { create, modify, remove, query };

[[nodiscard]] ChatScheduleCardGroup chatScheduleCardGroup(ChatScheduleCardStatus status);
// Several rows carry a button each; otherwise one button for the first row (none for a query).
[[nodiscard]] bool chatScheduleCardIsMultiRow(const ChatScheduleCardData &data);

struct ChatScheduleDayWords
{
    QString today, tomorrow, yesterday;
};

// "今天 09:00 - 10:00", "明天 23:00 - 12月17日周四 01:00": the start's day word and clock, then the
// end's clock (with its own day word on another day). Empty without a start. Days are counted
// in zone, "now" included.
[[nodiscard]] QString formatScheduleTimeRange(const ChatScheduleDayWords &words, std::optional<QDateTime> start,
                                              std::optional<QDateTime> end, const QDateTime &now,
                                              const QLocale &locale, const QTimeZone &zone);

} // namespace vexo
