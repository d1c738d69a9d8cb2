/*
 * Checks the text for a schedule's start and end in two forms: the detail line, whose layout
 * follows the language, and the shorter range that uses words such as "Today". Every test loads a
 * catalogue into a MessageFacility and passes the resulting S to the formatter together with local
 * times and a language tag. The range formatter also receives the current time as an argument, so
 * its day words can be checked against fixed dates. The last test repeats those words in time
 * zones on days when the clocks change.
 */
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "utils/format_calendar_schedule_detail_time.h"
#include "utils/format_schedule_time.h"

#include "tests/support/scoped_time_zone.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

QDateTime timeTextAt(int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

// The facility stays with the caller, which declares it before the returned texts and so keeps it
// alive for as long as they are used.
S timeTextTextsOf(MessageFacility &facility, const char *language, const char *country)
{
    return S::load(facility, InterfaceLocale::fromSubtags(QString::fromLatin1(language), QString::fromLatin1(country)));
}

// An all-day end at midnight is exclusive: 5 March to 7 March 00:00 names the 5th and the 6th, and
// an end at 00:00 on the 6th leaves one day. The date grows with the range: the day number alone
// within a month, the month as well across a month end, and the year across a year end. In
// English, a range within one half of the day writes AM or PM once, while 11:00 to 13:00 needs
// both.
TEST(CalendarScheduleDetailTime, FormsByLanguage)
{
    const struct
    {
        const char *name;
        const char *language, *country, *tag;
        QDateTime start, end;
        bool allDay;
        QString expected;
    } cases[] = {
        {"zh same day", "zh", "CN", "zh-CN", timeTextAt(2026, 3, 5, 9), timeTextAt(2026, 3, 5, 10, 30), false,
         QStringLiteral("周四 · 5 日 · 09:00–10:30")},
        {"zh all day over two days names both", "zh", "CN", "zh-CN", timeTextAt(2026, 3, 5), timeTextAt(2026, 3, 7), true,
         QStringLiteral("周四 · 5 日 – 周五 · 6 日 · 全天")},
        {"en all day ending the next midnight is one day", "en", "US", "en-US", timeTextAt(2026, 3, 5), timeTextAt(2026, 3, 6),
         true, QStringLiteral("Thu · 5 · All day")},
        {"en all day across a month end names the months", "en", "US", "en-US", timeTextAt(2026, 3, 30), timeTextAt(2026, 4, 3),
         true, QStringLiteral("Mon, Mar 30 – Thu, Apr 2 · All day")},
        {"en all day a month long", "en", "US", "en-US", timeTextAt(2026, 3, 5), timeTextAt(2026, 4, 6), true,
         QStringLiteral("Thu, Mar 5 – Sun, Apr 5 · All day")},
        {"en timed across a year end", "en", "US", "en-US", timeTextAt(2026, 12, 31, 22), timeTextAt(2027, 1, 1, 1), false,
         QStringLiteral("Thu, Dec 31, 2026 · 10:00\u202FPM – Fri, Jan 1, 2027 · 1:00\u202FAM")},
        {"ja all day over three days", "ja", "JP", "ja-JP", timeTextAt(2026, 3, 5), timeTextAt(2026, 3, 8), true,
         QStringLiteral("木 · 5 日 〜 土 · 7 日 · 終日")},
        {"ja same day", "ja", "JP", "ja-JP", timeTextAt(2026, 3, 5, 9), timeTextAt(2026, 3, 5, 10, 30), false,
         QStringLiteral("木 · 5 日 · 09:00〜10:30")},
        {"ja two days", "ja", "JP", "ja-JP", timeTextAt(2026, 3, 5, 22), timeTextAt(2026, 3, 6, 1), false,
         QStringLiteral("木 · 5 日 · 22:00 〜 金 · 6 日 · 01:00")},
        {"ko same day", "ko", "KR", "ko-KR", timeTextAt(2026, 3, 5, 9), timeTextAt(2026, 3, 5, 10, 30), false,
         QStringLiteral("목 · 5일 · 09:00–10:30")},
        {"en morning, marker once", "en", "US", "en-US", timeTextAt(2026, 3, 5, 9), timeTextAt(2026, 3, 5, 10, 30), false,
         QStringLiteral("Thu · 5 · 9:00–10:30 AM")},
        {"en across noon, two markers", "en", "US", "en-US", timeTextAt(2026, 3, 5, 11), timeTextAt(2026, 3, 5, 13), false,
         QStringLiteral("Thu · 5 · 11:00\u202FAM–1:00\u202FPM")},
        {"en two days", "en", "US", "en-US", timeTextAt(2026, 3, 5, 22), timeTextAt(2026, 3, 6, 1), false,
         QStringLiteral("Thu · 5 · 10:00\u202FPM – Fri · 6 · 1:00\u202FAM")},
        {"en all day", "en", "US", "en-US", timeTextAt(2026, 3, 5), timeTextAt(2026, 3, 5, 23, 59), true,
         QStringLiteral("Thu · 5 · All day")},
        {"es same day, 24-hour clock", "es", "MX", "es-MX", timeTextAt(2026, 3, 5, 14), timeTextAt(2026, 3, 5, 15), false,
         QStringLiteral("jue · 5 · 14:00–15:00")},
    };
    for (const auto &c : cases) {
        // A fresh facility per row, so texts loaded for one language cannot carry over into the
        // next.
        MessageFacility facility;
        const S texts = timeTextTextsOf(facility, c.language, c.country);
        EXPECT_EQ(formatCalendarScheduleDetailTime(texts, c.start, c.end, c.allDay, QString::fromLatin1(c.tag)), c.expected)
            << c.name;
    }
}

// Without a start there is nothing to show, even if an end is given; without an end the start
// stands alone. The clock here has 24 hours in English too, unlike the detail line. The end
// repeats its day only when it falls on another date than the start.
TEST(ChatScheduleTimeRange, DayWordsClocksAndMissingEnds)
{
    MessageFacility facility;
    const S texts = timeTextTextsOf(facility, "en", "US");
    const QDateTime now = timeTextAt(2026, 3, 5, 16, 20);
    const QString tag = QStringLiteral("en-US");
    EXPECT_EQ(formatScheduleTimeRange(texts, std::nullopt, timeTextAt(2026, 3, 5, 10), tag, now), QString());
    EXPECT_EQ(formatScheduleTimeRange(texts, timeTextAt(2026, 3, 5, 9), std::nullopt, tag, now), QStringLiteral("Today 09:00"));
    EXPECT_EQ(formatScheduleTimeRange(texts, timeTextAt(2026, 3, 5, 9), timeTextAt(2026, 3, 5, 10, 30), tag, now),
              QStringLiteral("Today 09:00 - 10:30"));
    // The start is more than 30 hours after now and still "Tomorrow", while the end is two
    // calendar days ahead and gets a weekday and date.
    EXPECT_EQ(formatScheduleTimeRange(texts, timeTextAt(2026, 3, 6, 23), timeTextAt(2026, 3, 7, 1), tag, now),
              QStringLiteral("Tomorrow 23:00 - Sat, Mar 7 01:00"));
    // This is 40 hours and 20 minutes before now, yet one calendar day back, so it must read
    // "Yesterday".
    EXPECT_EQ(formatScheduleTimeRange(texts, timeTextAt(2026, 3, 4, 0), std::nullopt, tag, now), QStringLiteral("Yesterday 00:00"));
    EXPECT_EQ(formatScheduleTimeRange(texts, timeTextAt(2026, 3, 2, 8), std::nullopt, tag, now), QStringLiteral("Mon, Mar 2 08:00"));

    // A second facility leaves the English texts loaded above in place.
    MessageFacility zhFacility;
    const S zh = timeTextTextsOf(zhFacility, "zh", "CN");
    EXPECT_EQ(formatScheduleTimeRange(zh, timeTextAt(2026, 3, 6, 9), timeTextAt(2026, 3, 6, 10), QStringLiteral("zh-CN"), now),
              QStringLiteral("明天 09:00 - 10:00"));
}

// Seen from a 23- or 25-hour day, the next day is tomorrow and the day before yesterday: the words
// count calendar days, not elapsed time.
TEST(ChatScheduleTimeRange, DayWordsCountCalendarDaysOverClockChanges)
{
    MessageFacility facility;
    const S texts = timeTextTextsOf(facility, "en", "US");
    const QString tag = QStringLiteral("en-US");
    for (const auto &c : test::kClockChangeDays) {
        // Must be in force before the dates below are built, because local QDateTime values are
        // read against the current zone. It is a local of the loop body, so each row's zone ends
        // with its pass.
        const test::ScopedTimeZone zone(c.zone);
        const std::string name = std::string(c.zone) + " " + c.day.toString(Qt::ISODate).toStdString();
        const QDateTime changeDay(c.day, QTime(12, 0));
        const QDateTime nextDay(c.day.addDays(1), QTime(9, 0));
        // Midnight to midnight can be 23 hours here. Dividing that by 24 and dropping the rest
        // would give 0 days and wrongly read "Today".
        EXPECT_EQ(formatScheduleTimeRange(texts, nextDay, std::nullopt, tag, changeDay), QStringLiteral("Tomorrow 09:00")) << name;
        EXPECT_EQ(formatScheduleTimeRange(texts, changeDay, std::nullopt, tag, nextDay), QStringLiteral("Yesterday 12:00")) << name;
        EXPECT_EQ(formatScheduleTimeRange(texts, QDateTime(c.day, QTime(23, 30)), std::nullopt, tag, changeDay),
                  QStringLiteral("Today 23:30")) << name;
    }
}

} // namespace
} // namespace vexo
