#pragma once

#include <QDateTime>
#include <QString>

namespace vexo {

// The calendar's one road to the CLDR date formatter. A skeleton lets the locale choose order,
// words and punctuation; a pattern is used literally. Both format the wall-clock time of the
// local date-time, in the Gregorian calendar with Latin digits for every locale. The locale tag
// may use "_" or "-". Thread-safe; formatters are kept per locale and pattern.
[[nodiscard]] QString formatCalendarSkeleton(const QString &localeTag, const QDateTime &dateTime,
                                             const QString &skeleton);
[[nodiscard]] QString formatCalendarPattern(const QString &localeTag, const QDateTime &dateTime,
                                            const QString &pattern);
// A date at 00:00 of its own day.
[[nodiscard]] QString formatCalendarSkeleton(const QString &localeTag, const QDate &date, const QString &skeleton);

// Builds the locale's pattern generator and symbols ahead of the first formatted text.
void preloadCalendarLocale(const QString &localeTag);

} // namespace vexo
