#pragma once

#include "generated/l10n.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace vexo {

// What a calendar text needs of its window: the interface locale's name ("en_US", "zh_HK", ...)
// and its text catalogue.
struct CalendarTextContext
{
    QString localeName;
    S texts;
};

// The date-format tag of the context's locale: one of the eleven interface tags with "_", or
// "en_US" for any other locale.
[[nodiscard]] QString calendarIntlLocaleTag(const CalendarTextContext &context);

// Period title: the year alone, else month and year.
[[nodiscard]] QString formatCalendarPeriodLabel(const CalendarTextContext &context, const QDateTime &date,
                                                bool yearOnly);
// Abbreviated month for English, the full month name elsewhere.
[[nodiscard]] QString formatCalendarFullDate(const CalendarTextContext &context, const QDateTime &date);
[[nodiscard]] QString formatCalendarMonthDayLabel(const CalendarTextContext &context, const QDateTime &date);
// Weekday, day, month and year written out in full.
[[nodiscard]] QString formatCalendarAccessibilityDateLabel(const CalendarTextContext &context, const QDateTime &date);
[[nodiscard]] QString formatCalendarYearLabel(const CalendarTextContext &context, int year);
// The short name of month 1 to 12.
[[nodiscard]] QString formatCalendarMonthLabel(const CalendarTextContext &context, int month);

// Arabic names come from the catalogue, every other locale's from the formatter.
[[nodiscard]] QString formatCalendarWeekdayShort(const CalendarTextContext &context, const QDate &date);
[[nodiscard]] QString formatCalendarWeekdayShort(const CalendarTextContext &context, const QDateTime &date);
[[nodiscard]] QStringList calendarWeekdayShortLabelsSundayFirst(const CalendarTextContext &context);
// Sunday first only for firstWeekday 7; Monday first for any other value.
[[nodiscard]] QStringList calendarWeekdayHeaderLabels(const CalendarTextContext &context, int firstWeekday);
// The same columns with the narrowest weekday names the locale has (one letter in most), for a
// grid too narrow for the short ones.
[[nodiscard]] QStringList calendarWeekdayNarrowHeaderLabels(const CalendarTextContext &context, int firstWeekday);
// "March 5 · Today" on today (the start of the current day), the weekday on any other day.
[[nodiscard]] QString formatCalendarComposerDateOption(const CalendarTextContext &context, const QDateTime &date,
                                                       const QDateTime &today);
// Vietnamese "Th 5" becomes "Thứ 5"; every other label and locale passes unchanged.
[[nodiscard]] QString normalizeCalendarWeekdayShort(const QString &label, const QString &localeTag);

// The lunar day name, or on the first day of a lunar month that month's name with "月".
[[nodiscard]] QString lunarLabel(const QDateTime &date);
[[nodiscard]] QString lunarLabel(const QDate &date);
// year-MM-dd as element keys carry it: the year unpadded, month and day two digits.
[[nodiscard]] QString pickerDateKey(const QDateTime &date);
[[nodiscard]] QString pickerDateKey(const QDate &date);

} // namespace vexo
