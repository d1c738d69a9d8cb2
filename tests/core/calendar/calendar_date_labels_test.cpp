/*
 * Compares calendar label strings, lunar labels, picker keys and locale-tag decisions with fixed
 * expected values. Tests that need translated text build a CalendarLocale, which loads one
 * catalogue and pairs it with the locale name, then hand its context to the formatting functions.
 * The name steers which language forms the text, while the catalogue supplies words such as the
 * one for today. Lunar, picker-key and tag tests call their functions without a catalogue. Dates
 * are passed in as arguments, so the results do not depend on the day the tests run.
 */
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "utils/calendar_date_formatting_init.h"
#include "utils/calendar_lunar_locale.h"
#include "utils/format_calendar_localized.h"

#include <gtest/gtest.h>

#include <memory>

namespace vexo {
namespace {

// A window's catalogue in one interface locale.
class CalendarLocale
{
public:
    // The name must use an underscore: "zh_CN" splits into language "zh" and country "CN", while a
    // hyphenated name would end up whole in the language part. The context is filled after
    // S::load, so that current() is read from a facility that already holds this locale.
    explicit CalendarLocale(const QString &name)
    {
        // QStringList::value() gives an empty string for a missing index, so a name without a
        // country part does not read past the end of the list.
        const QStringList parts = name.split(QLatin1Char('_'));
        S::load(m_facility, InterfaceLocale::fromSubtags(parts.value(0), parts.value(1)));
        m_context = {name, m_facility.current()};
    }
    // The reference points into this object, so the CalendarLocale must stay alive for as long as
    // the context is used. The tests keep it in a named local for that reason.
    [[nodiscard]] const CalendarTextContext &context() const { return m_context; }

private:
    // Declared before m_context, so the facility is built first and destroyed last, and the texts
    // taken from it never outlast it.
    MessageFacility m_facility;
    CalendarTextContext m_context;
};

// Builds a local-time value, midnight by default. An hour is passed where a test wants to show
// that the time of day does not change the label.
QDateTime labelsAt(int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

// A supported name comes back with an underscore whichever separator it had, so "zh-HK" gives
// "zh_HK". Matching a supported language is not enough: "en_GB" and "zh_TW" both fall back to
// "en_US", as does an empty name.
TEST(CalendarIntlLocaleTag, InterfaceTagsPassAndEverythingElseIsUsEnglish)
{
    const struct
    {
        const char *name;
        const char *tag;
    } cases[] = {
        {"zh_CN", "zh_CN"}, {"zh-HK", "zh_HK"}, {"fil_PH", "fil_PH"}, {"ar_AE", "ar_AE"},
        {"en_GB", "en_US"}, {"de_DE", "en_US"}, {"zh_TW", "en_US"}, {"", "en_US"},
    };
    for (const auto &c : cases) {
        // A default-constructed S is enough, because the expected tag follows from the name alone.
        const CalendarTextContext context{QString::fromLatin1(c.name), S()};
        EXPECT_EQ(calendarIntlLocaleTag(context), QString::fromLatin1(c.tag)) << c.name;
    }
}

// Each interface locale's period title, full date, month-day, year and short month labels.
TEST(CalendarDateLabels, EveryLocaleFormsItsLabelsFromTheNamedSkeletons)
{
    // The rows differ in more than month names. Chinese, Japanese and Korean carry a unit after
    // the year even when it stands alone ("2026年"), while the others show the bare number; English
    // and Filipino put the month before the day, and Spanish, Indonesian, Vietnamese, Thai and
    // Arabic put the day first.
    const struct
    {
        const char *locale;
        QString period, year, fullDate, monthDay, shortMonth;
    } cases[] = {
        {"en_US", QStringLiteral("March 2026"), QStringLiteral("2026"), QStringLiteral("Mar 5, 2026"),
         QStringLiteral("March 5"), QStringLiteral("Mar")},
        {"zh_CN", QStringLiteral("2026年3月"), QStringLiteral("2026年"), QStringLiteral("2026年3月5日"),
         QStringLiteral("3月5日"), QStringLiteral("3月")},
        {"zh_HK", QStringLiteral("2026年3月"), QStringLiteral("2026年"), QStringLiteral("2026年3月5日"),
         QStringLiteral("3月5日"), QStringLiteral("3月")},
        {"ja_JP", QStringLiteral("2026年3月"), QStringLiteral("2026年"), QStringLiteral("2026年3月5日"),
         QStringLiteral("3月5日"), QStringLiteral("3月")},
        {"ko_KR", QStringLiteral("2026년 3월"), QStringLiteral("2026년"), QStringLiteral("2026년 3월 5일"),
         QStringLiteral("3월 5일"), QStringLiteral("3월")},
        {"es_MX", QStringLiteral("marzo de 2026"), QStringLiteral("2026"), QStringLiteral("5 de marzo de 2026"),
         QStringLiteral("5 de marzo"), QStringLiteral("mar")},
        {"fil_PH", QStringLiteral("Marso 2026"), QStringLiteral("2026"), QStringLiteral("Marso 5, 2026"),
         QStringLiteral("Marso 5"), QStringLiteral("Mar")},
        {"id_ID", QStringLiteral("Maret 2026"), QStringLiteral("2026"), QStringLiteral("5 Maret 2026"),
         QStringLiteral("5 Maret"), QStringLiteral("Mar")},
        {"vi_VN", QStringLiteral("tháng 3 năm 2026"), QStringLiteral("2026"), QStringLiteral("5 tháng 3, 2026"),
         QStringLiteral("5 tháng 3"), QStringLiteral("Thg 3")},
        {"th_TH", QStringLiteral("มีนาคม 2026"), QStringLiteral("2026"), QStringLiteral("5 มีนาคม 2026"),
         QStringLiteral("5 มีนาคม"), QStringLiteral("มี.ค.")},
        {"ar_AE", QStringLiteral("مارس 2026"), QStringLiteral("2026"), QStringLiteral("5 مارس 2026"),
         QStringLiteral("5 مارس"), QStringLiteral("مارس")},
    };
    for (const auto &c : cases) {
        const CalendarLocale locale(QString::fromLatin1(c.locale));
        // Half an hour before midnight: a formatter that shifted the value into a zone further
        // east would print the 6th, and the full date and month-day checks would fail.
        const QDateTime date = labelsAt(2026, 3, 5, 23, 30);
        EXPECT_EQ(formatCalendarPeriodLabel(locale.context(), date, false), c.period) << c.locale;
        // With the last argument true the period label shrinks to the year, and must equal what
        // formatCalendarYearLabel gives for the bare number 2026.
        EXPECT_EQ(formatCalendarPeriodLabel(locale.context(), date, true), c.year) << c.locale;
        EXPECT_EQ(formatCalendarYearLabel(locale.context(), 2026), c.year) << c.locale;
        EXPECT_EQ(formatCalendarFullDate(locale.context(), date), c.fullDate) << c.locale;
        EXPECT_EQ(formatCalendarMonthDayLabel(locale.context(), date), c.monthDay) << c.locale;
        // Takes a month number counted from 1, so 3 is March; no year or day is involved.
        EXPECT_EQ(formatCalendarMonthLabel(locale.context(), 3), c.shortMonth) << c.locale;
    }
}

// The weekday is derived from the date, as 5 March 2026 is a Thursday. English puts it first,
// followed by a comma, while Chinese appends it directly after the day.
TEST(CalendarDateLabels, AccessibilityLabelSpellsOutWeekdayDayMonthAndYear)
{
    const CalendarLocale en(QStringLiteral("en_US"));
    EXPECT_EQ(formatCalendarAccessibilityDateLabel(en.context(), labelsAt(2026, 3, 5)),
              QStringLiteral("Thursday, March 5, 2026"));
    const CalendarLocale zh(QStringLiteral("zh_CN"));
    EXPECT_EQ(formatCalendarAccessibilityDateLabel(zh.context(), labelsAt(2026, 3, 5)), QStringLiteral("2026年3月5日星期四"));
}

TEST(CalendarDateLabels, ShortMonthNamesCoverEveryMonth)
{
    const CalendarLocale en(QStringLiteral("en_US"));
    QStringList months;
    // Month numbers run from 1 to 12. Joining the results lets one comparison check the names,
    // their order and their count.
    for (int month = 1; month <= 12; ++month)
        months.append(formatCalendarMonthLabel(en.context(), month));
    EXPECT_EQ(months.join(QLatin1Char(' ')), QStringLiteral("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec"));
}

// The first weekday uses Qt's numbering, 1 for Monday to 7 for Sunday. The header has two forms: 7
// gives the Sunday-first list and every value from 1 to 6 gives the Monday-first one. A value of 3
// therefore still starts the row with "Mon", not "Wed".
TEST(CalendarWeekdayLabels, SundayFirstListAndRotationByFirstWeekday)
{
    const CalendarLocale en(QStringLiteral("en_US"));
    const QStringList sundayFirst = {QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"),
                                     QStringLiteral("Wed"), QStringLiteral("Thu"), QStringLiteral("Fri"),
                                     QStringLiteral("Sat")};
    EXPECT_EQ(calendarWeekdayShortLabelsSundayFirst(en.context()), sundayFirst);
    EXPECT_EQ(calendarWeekdayHeaderLabels(en.context(), 7), sundayFirst);
    QStringList mondayFirst = sundayFirst;
    // Moves "Sun" from the front to the back, which turns the Sunday-first list into Mon to Sun.
    mondayFirst.append(mondayFirst.takeFirst());
    for (int firstWeekday = 1; firstWeekday <= 6; ++firstWeekday)
        EXPECT_EQ(calendarWeekdayHeaderLabels(en.context(), firstWeekday), mondayFirst) << firstWeekday;
}

// For Arabic the short names must equal the catalogue entries, listed here from Sunday to
// Saturday. The other locales are compared with literal text, and Vietnamese also shows the
// rewriting of numbered days.
TEST(CalendarWeekdayLabels, ArabicNamesComeFromTheCatalogueOthersFromTheFormatter)
{
    const CalendarLocale ar(QStringLiteral("ar_AE"));
    // Refers to the texts inside ar's context, so it is valid while ar is in scope.
    const S &s = ar.context().texts;
    EXPECT_EQ(calendarWeekdayShortLabelsSundayFirst(ar.context()),
              QStringList({s.calendarWeekdaySunShort(), s.calendarWeekdayMonShort(), s.calendarWeekdayTueShort(),
                           s.calendarWeekdayWedShort(), s.calendarWeekdayThuShort(), s.calendarWeekdayFriShort(),
                           s.calendarWeekdaySatShort()}));
    // 19 July 2026 is a Sunday, so the single-day function must agree with the first entry of the
    // Sunday-first list.
    EXPECT_EQ(formatCalendarWeekdayShort(ar.context(), labelsAt(2026, 7, 19)), QStringLiteral("الأحد"));

    const struct
    {
        const char *locale;
        QString sunday, thursday;
    } cases[] = {
        {"zh_CN", QStringLiteral("周日"), QStringLiteral("周四")},
        {"ja_JP", QStringLiteral("日"), QStringLiteral("木")},
        {"ko_KR", QStringLiteral("일"), QStringLiteral("목")},
        {"es_MX", QStringLiteral("dom"), QStringLiteral("jue")},
        {"id_ID", QStringLiteral("Min"), QStringLiteral("Kam")},
        {"th_TH", QStringLiteral("อา."), QStringLiteral("พฤ.")},
        // The formatter's "Th 5" reads "Thứ 5"; Sunday's "CN" stays.
        {"vi_VN", QStringLiteral("CN"), QStringLiteral("Thứ 5")},
    };
    for (const auto &c : cases) {
        const CalendarLocale locale(QString::fromLatin1(c.locale));
        EXPECT_EQ(formatCalendarWeekdayShort(locale.context(), labelsAt(2026, 7, 19)), c.sunday) << c.locale;
        // 23 July 2026, four days after the Sunday above, is a Thursday.
        EXPECT_EQ(formatCalendarWeekdayShort(locale.context(), labelsAt(2026, 7, 23)), c.thursday) << c.locale;
    }
}

// A label is rewritten when, apart from outer spaces, it is exactly "Th" and a number, and the tag
// is Vietnamese. " Th 7 " becomes "Thứ 7" without its spaces, but a label that does not match
// comes back untouched: " CN " keeps its spaces, and "Th 2x" is not cut down to its numbered part.
TEST(CalendarWeekdayLabels, VietnameseNormalisationOnlyRewritesNumberedDays)
{
    const struct
    {
        QString label, tag, expected;
    } cases[] = {
        {QStringLiteral("Th 2"), QStringLiteral("vi_VN"), QStringLiteral("Thứ 2")},
        {QStringLiteral(" Th 7 "), QStringLiteral("vi_VN"), QStringLiteral("Thứ 7")},
        {QStringLiteral("CN"), QStringLiteral("vi_VN"), QStringLiteral("CN")},
        {QStringLiteral(" CN "), QStringLiteral("vi_VN"), QStringLiteral(" CN ")},
        {QStringLiteral("Th 2x"), QStringLiteral("vi_VN"), QStringLiteral("Th 2x")},
        {QStringLiteral("Th 2"), QStringLiteral("en_US"), QStringLiteral("Th 2")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(normalizeCalendarWeekdayShort(c.label, c.tag), c.expected) << c.label.toStdString();
}

// The month-day label is followed by the catalogue's word for today or by the short weekday. The
// comparison is by calendar date: 15:00 on 5 March still counts as today against a reference of
// midnight on that date.
TEST(CalendarComposerDateOption, TodayShowsTheCatalogueWordOtherDaysTheWeekday)
{
    const CalendarLocale en(QStringLiteral("en_US"));
    const QDateTime today = labelsAt(2026, 3, 5);
    EXPECT_EQ(formatCalendarComposerDateOption(en.context(), labelsAt(2026, 3, 5, 15), today), QStringLiteral("March 5 · Today"));
    EXPECT_EQ(formatCalendarComposerDateOption(en.context(), labelsAt(2026, 3, 6), today), QStringLiteral("March 6 · Fri"));
    // Same day and month a year later is not today.
    EXPECT_EQ(formatCalendarComposerDateOption(en.context(), labelsAt(2027, 3, 5), today), QStringLiteral("March 5 · Fri"));
    const CalendarLocale zh(QStringLiteral("zh_CN"));
    EXPECT_EQ(formatCalendarComposerDateOption(zh.context(), labelsAt(2026, 3, 5), today), QStringLiteral("3月5日 · 今天"));
}

// The first day of a lunar month is labelled with the month's name and other days with the day's
// name. Counting from 17 February 2026 as day 1, 3 March is day 15 and reads "十五". The leap month
// has its own name, so 25 June and 25 July 2025 give "六月" and "闰六月".
TEST(CalendarLunarLabel, DayNamesAndMonthNamesOnTheFirstDay)
{
    const struct
    {
        QDate date;
        QString label;
    } cases[] = {
        {QDate(2026, 2, 17), QStringLiteral("正月")}, // Spring Festival 2026
        {QDate(2026, 3, 3), QStringLiteral("十五")},
        {QDate(2026, 2, 18), QStringLiteral("初二")},
        {QDate(2026, 2, 16), QStringLiteral("廿九")}, // the last day of a short twelfth month
        {QDate(2026, 1, 19), QStringLiteral("腊月")},
        {QDate(2025, 11, 20), QStringLiteral("十月")},
        {QDate(2025, 12, 20), QStringLiteral("冬月")},
        {QDate(2025, 7, 25), QStringLiteral("闰六月")}, // 2025 has a leap sixth month
        {QDate(2025, 6, 25), QStringLiteral("六月")},
        {QDate(2025, 8, 22), QStringLiteral("廿九")},
        {QDate(2024, 2, 10), QStringLiteral("正月")},
    };
    // Rows on either side of a month's start catch an error of one day: 16 February 2026 must
    // still read as day 29, and the next date as the new month.
    for (const auto &c : cases)
        EXPECT_EQ(lunarLabel(c.date), c.label) << c.date.toString(Qt::ISODate).toStdString();
    // Any time of the day gives the day's label.
    EXPECT_EQ(lunarLabel(labelsAt(2026, 3, 3, 23, 59)), QStringLiteral("十五"));
    EXPECT_EQ(lunarLabel(labelsAt(2026, 3, 3, 0, 0)), QStringLiteral("十五"));
}

TEST(CalendarPickerDateKey, YearPlainMonthAndDayPadded)
{
    EXPECT_EQ(pickerDateKey(QDate(2026, 3, 5)), QStringLiteral("2026-03-05"));
    EXPECT_EQ(pickerDateKey(QDate(2026, 12, 31)), QStringLiteral("2026-12-31"));
    // The year is written without padding, unlike the four-digit ISO form. Keys for years below
    // 1000 therefore do not sort by date when compared as text.
    EXPECT_EQ(pickerDateKey(QDate(999, 1, 2)), QStringLiteral("999-01-02"));
    EXPECT_EQ(pickerDateKey(labelsAt(2026, 3, 5, 23, 59)), QStringLiteral("2026-03-05"));
}

// The language decides, with either separator and with or without a region. This is wider than the
// set of formatting tags: "zh-TW" shows lunar dates although calendarIntlLocaleTag maps "zh_TW" to
// "en_US".
TEST(CalendarLunarLocale, OnlyChineseInterfaceTagsShowLunarDates)
{
    const struct
    {
        const char *tag;
        bool lunar;
    } cases[] = {
        {"zh-CN", true}, {"zh_CN", true}, {"zh-HK", true}, {"zh_HK", true}, {"zh-TW", true}, {"zh", true},
        {"en-US", false}, {"ja-JP", false}, {"ko-KR", false}, {"th-TH", false}, {"vi-VN", false},
        {"fil-PH", false}, {"id-ID", false}, {"es-MX", false}, {"ar-AE", false}, {"de-DE", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(calendarLocaleTagSupportsLunarDisplay(QString::fromLatin1(c.tag)), c.lunar) << c.tag;
    // The QLocale overload follows the same rule, so Chinese with Taiwan as its territory is
    // accepted.
    EXPECT_TRUE(calendarLocaleSupportsLunarDisplay(QLocale(QLocale::Chinese, QLocale::Taiwan)));
    EXPECT_FALSE(calendarLocaleSupportsLunarDisplay(QLocale(QLocale::Japanese, QLocale::Japan)));
}

TEST(CalendarDateFormattingInit, ElevenInterfaceTagsAndAOneWayFlag)
{
    // QStringList equality takes order into account, so moving a tag within the list fails here as
    // much as dropping one.
    EXPECT_EQ(CalendarDateFormattingInit::intlLocaleTags(),
              QStringList({QStringLiteral("en_US"), QStringLiteral("ja_JP"), QStringLiteral("ko_KR"),
                           QStringLiteral("zh_CN"), QStringLiteral("zh_HK"), QStringLiteral("th_TH"),
                           QStringLiteral("vi_VN"), QStringLiteral("fil_PH"), QStringLiteral("id_ID"),
                           QStringLiteral("es_MX"), QStringLiteral("ar_AE")}));
    // The flag is reached through static calls and outlives a single test, so no false value is
    // assumed before the first call. The second call shows that repeating the initialisation
    // leaves the flag set.
    CalendarDateFormattingInit::ensureInitialized();
    EXPECT_TRUE(CalendarDateFormattingInit::isInitialized());
    CalendarDateFormattingInit::ensureInitialized();
    EXPECT_TRUE(CalendarDateFormattingInit::isInitialized());
}

} // namespace
} // namespace vexo
