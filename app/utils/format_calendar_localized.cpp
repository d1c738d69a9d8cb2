/*
 * Builds the calendar's texts: period titles, dates, weekday headers, lunar names and element
 * keys. The localized labels first reduce the context's locale to a supported tag, then pass that
 * tag and a field skeleton to the shared formatter. Weekday names take a detour through the
 * catalogue for Arabic and through a normalizer for the rest. Where a QDateTime is reduced to a
 * day in this code, the local date is taken first, so labels and keys agree on which day it is.
 */
#include "utils/format_calendar_localized.h"

#include "utils/calendar_date_format.h"
#include "utils/chinese_lunar_calendar.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace vexo {

namespace {

const QStringList &calendarInterfaceTags()
{
    static const QStringList tags = {
        QStringLiteral("en_US"), QStringLiteral("ja_JP"), QStringLiteral("ko_KR"), QStringLiteral("zh_CN"),
        QStringLiteral("zh_HK"), QStringLiteral("th_TH"), QStringLiteral("vi_VN"), QStringLiteral("fil_PH"),
        QStringLiteral("id_ID"), QStringLiteral("es_MX"), QStringLiteral("ar_AE"),
    };
    return tags;
}

QString labelWeekdayFromCatalogue(const S &s, int weekday)
{
    // QDate counts Monday as 1 to Sunday as 7, so the default branch is Sunday; it also catches
    // the 0 of an invalid date.
    switch (weekday) {
    case 1:
        return s.calendarWeekdayMonShort();
    case 2:
        return s.calendarWeekdayTueShort();
    case 3:
        return s.calendarWeekdayWedShort();
    case 4:
        return s.calendarWeekdayThuShort();
    case 5:
        return s.calendarWeekdayFriShort();
    case 6:
        return s.calendarWeekdaySatShort();
    default:
        return s.calendarWeekdaySunShort();
    }
}

QString labelWeekdayShort(const QString &tag, const QDate &date, const S &s)
{
    if (tag.startsWith(QLatin1String("ar")))
        return labelWeekdayFromCatalogue(s, date.dayOfWeek());
    return normalizeCalendarWeekdayShort(formatCalendarSkeleton(tag, date, QStringLiteral("EEE")), tag);
}

// The conversion comes before the date is taken: 23:30 UTC on 5 March is already 6 March in a zone
// two hours ahead.
QDate labelLocalDate(const QDateTime &date) { return date.toLocalTime().date(); }

// Index 0 is an empty placeholder, so the lunar day number indexes the table directly.
const std::array<const char16_t *, 31> kLunarDays = {
    u"",     u"初一", u"初二", u"初三", u"初四", u"初五", u"初六", u"初七", u"初八", u"初九", u"初十",
    u"十一", u"十二", u"十三", u"十四", u"十五", u"十六", u"十七", u"十八", u"十九", u"二十",
    u"廿一", u"廿二", u"廿三", u"廿四", u"廿五", u"廿六", u"廿七", u"廿八", u"廿九", u"三十",
};

const std::array<const char16_t *, 12> kLunarMonths = {
    u"正", u"二", u"三", u"四", u"五", u"六", u"七", u"八", u"九", u"十", u"冬", u"腊",
};

} // namespace

QString calendarIntlLocaleTag(const CalendarTextContext &context)
{
    QString name = context.localeName;
    // The tags are written with an underscore, so "zh-HK" has to become "zh_HK" before the lookup.
    // The whole name must match: a bare "zh" falls back to en_US.
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    return calendarInterfaceTags().contains(name) ? name : QStringLiteral("en_US");
}

QString formatCalendarPeriodLabel(const CalendarTextContext &context, const QDateTime &date, bool yearOnly)
{
    return formatCalendarSkeleton(calendarIntlLocaleTag(context), date,
                                  yearOnly ? QStringLiteral("y") : QStringLiteral("yMMMM"));
}

QString formatCalendarFullDate(const CalendarTextContext &context, const QDateTime &date)
{
    const QString tag = calendarIntlLocaleTag(context);
    return formatCalendarSkeleton(tag, date,
                                  tag.startsWith(QLatin1String("en")) ? QStringLiteral("yMMMd") : QStringLiteral("yMMMMd"));
}

QString formatCalendarMonthDayLabel(const CalendarTextContext &context, const QDateTime &date)
{
    return formatCalendarSkeleton(calendarIntlLocaleTag(context), date, QStringLiteral("MMMMd"));
}

QString formatCalendarAccessibilityDateLabel(const CalendarTextContext &context, const QDateTime &date)
{
    return formatCalendarSkeleton(calendarIntlLocaleTag(context), date, QStringLiteral("yMMMMEEEEd"));
}

QString formatCalendarYearLabel(const CalendarTextContext &context, int year)
{
    // The skeleton asks for the year alone, so 1 January merely completes the date.
    return formatCalendarSkeleton(calendarIntlLocaleTag(context), QDate(year, 1, 1), QStringLiteral("y"));
}

QString formatCalendarMonthLabel(const CalendarTextContext &context, int month)
{
    // The year does not show in the label, and day 1 exists in every month. A month outside 1 to
    // 12 would make the date invalid.
    return formatCalendarSkeleton(calendarIntlLocaleTag(context), QDate(2000, month, 1), QStringLiteral("MMM"));
}

QString formatCalendarWeekdayShort(const CalendarTextContext &context, const QDate &date)
{
    return labelWeekdayShort(calendarIntlLocaleTag(context), date, context.texts);
}

QString formatCalendarWeekdayShort(const CalendarTextContext &context, const QDateTime &date)
{
    return formatCalendarWeekdayShort(context, labelLocalDate(date));
}

QStringList calendarWeekdayShortLabelsSundayFirst(const CalendarTextContext &context)
{
    QStringList labels;
    // 19 July 2026 is a Sunday.
    for (int day = 19; day <= 25; ++day)
        labels.append(formatCalendarWeekdayShort(context, QDate(2026, 7, day)));
    return labels;
}

QStringList calendarWeekdayHeaderLabels(const CalendarTextContext &context, int firstWeekday)
{
    QStringList labels = calendarWeekdayShortLabelsSundayFirst(context);
    // Moving Sunday from the head to the tail turns Sun, Mon ... Sat into Mon ... Sat, Sun.
    if (firstWeekday != 7)
        labels.append(labels.takeFirst());
    return labels;
}

QStringList calendarWeekdayNarrowHeaderLabels(const CalendarTextContext &context, int firstWeekday)
{
    const QString tag = calendarIntlLocaleTag(context);
    QStringList labels;
    // 19 July 2026 is a Sunday, 20 July a Monday.
    const int first = firstWeekday == 7 ? 19 : 20;
    // Seven days from 19 or 20 July end on 25 or 26 July, so the day number stays inside the
    // month.
    for (int day = first; day < first + 7; ++day)
        labels.append(formatCalendarSkeleton(tag, QDate(2026, 7, day), QStringLiteral("EEEEE")));
    return labels;
}

QString formatCalendarComposerDateOption(const CalendarTextContext &context, const QDateTime &date,
                                         const QDateTime &today)
{
    const QDate day = labelLocalDate(date);
    // Both sides are compared as local dates, so the time of day in either value does not matter.
    const QString tail = day == labelLocalDate(today) ? context.texts.calendarToday() : formatCalendarWeekdayShort(context, day);
    return formatCalendarSkeleton(calendarIntlLocaleTag(context), date, QStringLiteral("MMMMd")) + QStringLiteral(" · ")
        + tail;
}

QString normalizeCalendarWeekdayShort(const QString &label, const QString &localeTag)
{
    if (!localeTag.startsWith(QLatin1String("vi")))
        return label;
    // The pattern needs "Th ", a space included, and then digits to the end. A label without a
    // number, or one already reading "Thứ 5", does not match and is returned as it came.
    static const QRegularExpression numbered(QStringLiteral("^Th (\\d+)$"));
    const QRegularExpressionMatch match = numbered.match(label.trimmed());
    if (!match.hasMatch())
        return label;
    return QStringLiteral("Thứ ") + match.captured(1);
}

QString lunarLabel(const QDate &date)
{
    const ChineseLunarDate lunar = chineseLunarDate(date);
    // at() throws outside the table, so the day is clamped first: anything below 0 gives the empty
    // text, anything above 30 gives 三十.
    const QString day = QString::fromUtf16(kLunarDays.at(std::clamp(lunar.day, 0, 30)));
    if (lunar.day != 1)
        return day;
    // Months count from 1 and the table from 0, so month 12 reads index 11. A leap sixth month
    // comes out as 闰六月.
    const QString month = QString::fromUtf16(kLunarMonths.at(std::clamp(lunar.month, 1, 12) - 1));
    return (lunar.leapMonth ? QStringLiteral("闰") : QString()) + month + QStringLiteral("月");
}

QString lunarLabel(const QDateTime &date) { return lunarLabel(labelLocalDate(date)); }

QString pickerDateKey(const QDate &date)
{
    // 5 March 2026 gives 2026-03-05. The zero padding keeps month and day at a fixed width
    // whatever the locale.
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString pickerDateKey(const QDateTime &date) { return pickerDateKey(labelLocalDate(date)); }

} // namespace vexo
