#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vexo {

class S;

// Which group of the message center page an item falls in, by its local calendar day.
enum class MessageCenterDayGroup { today, yesterday, earlier };

[[nodiscard]] MessageCenterDayGroup messageCenterDayGroup(const std::optional<QDateTime> &created,
                                                          const QDateTime &now);

// A message's day for the panel and the page alike: month and day, with the year when it is not
// today's year. In the catalogue's numeric form, or, for a locale whose catalogue form does not
// read natively (Arabic), in the window's own date patterns through the CLDR formatter.
[[nodiscard]] QString messageCenterDateText(const S &s, const QString &localeName, const QDate &date,
                                            const QDate &today);

// The notification panel's time: just now, minutes ago, today / yesterday with HH:mm, else the
// month and day (with the year when it is not this year's). Empty when the time does not read.
[[nodiscard]] QString notificationPanelTimeText(const S &s, const QString &localeName,
                                                const std::optional<QDateTime> &created, const QDateTime &now);

// The message center page's time: HH:mm today and yesterday (the group says which), else the
// month and day, with the year when it is not this year's.
[[nodiscard]] QString messageCenterTimeText(const S &s, const QString &localeName,
                                            const std::optional<QDateTime> &created, const QDateTime &now);

} // namespace vexo
