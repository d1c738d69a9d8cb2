/*
 * Checks the time texts, week groups and upload percentages of the recording list against set
 * instants, passing the current time in so that no date result depends on the day the tests run.
 * Small helpers turn wall-clock strings into zoned times, wrap those into meeting rows that keep
 * just epoch milliseconds, and flatten grouped rows into strings that compare in one step. The
 * formatter takes its locale and zone when it is built and the grouping takes the zone as an
 * argument, so a single instant can be run through two zones to show which day each one gives it.
 */
#include "services/meeting/recording_list_time.h"

#include <QTimeZone>
#include "services/meeting/recording_time_groups.h"
#include "services/meeting/recording_upload_tasks.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// In the December dates below Shanghai is UTC+8 and New York UTC-5, so Shanghai is 13 hours ahead.
const QTimeZone kShanghai("Asia/Shanghai");
const QTimeZone kNewYork("America/New_York");

// Reads by position: characters 0 to 9 are the date and 11 to 15 the hour and minute, so seconds
// in the text would be ignored. The digits are wall-clock time in the given zone, not UTC.
QDateTime at(const char *iso, const QTimeZone &zone = kShanghai)
{
    const QString text = QString::fromLatin1(iso);
    return QDateTime(QDate::fromString(text.left(10), Qt::ISODate),
                     QTime::fromString(text.mid(11, 5), QStringLiteral("HH:mm")), zone);
}

MeetingListItem meetingAt(const QString &id, const QDateTime &created)
{
    MeetingListItem item;
    item.meetingId = id;
    // Milliseconds since the epoch carry no zone, so whoever groups these rows has to supply one
    // again.
    item.startTime = created.toMSecsSinceEpoch();
    return item;
}

// Writes each group as "key=id,id", which makes one list comparison cover the groups, their order
// and the order of rows inside them.
QStringList groupKeys(const QList<RecordingTimeGroup> &groups)
{
    QStringList keys;
    for (const RecordingTimeGroup &group : groups) {
        QStringList ids;
        for (const MeetingListItem &item : group.items)
            ids << item.meetingId;
        keys << group.key + QLatin1Char('=') + ids.join(QLatin1Char(','));
    }
    return keys;
}

} // namespace

TEST(RecordingListDuration, FormatsMinutesBelowAHundredAndHoursFromThere)
{
    // Parts of a second are cut off, not rounded: 5'999'999 ms is 99 minutes 59.999 seconds and
    // stays at "99:59". One millisecond more is 100 minutes, which switches to the hour form
    // "01:40:00".
    const struct
    {
        qint64 ms;
        const char *text;
    } cases[] = {{0, "00:00"}, {-5, "00:00"}, {999, "00:00"}, {65'000, "01:05"},
                 {5'999'999, "99:59"}, {6'000'000, "01:40:00"}, {36'061'000, "10:01:01"}};
    for (const auto &c : cases)
        EXPECT_EQ(formatRecordingListDurationMs(c.ms), QString::fromLatin1(c.text)) << c.ms;
}

// Thursday 2026-12-17, 10:00 in Shanghai.
TEST(RecordingListDateTime, RelativeTextsInChinese)
{
    const QDateTime now = at("2026-12-17T10:00");
    const RecordingListDateFormatter zh(QStringLiteral("zh_CN"), kShanghai);
    const S s;
    // The near-day words win over the weekday phrases: the 15th is Tuesday of this week but reads
    // as two days ago. The 13th is only four days back, yet it is a Sunday and so belongs to last
    // week. The year appears only when it differs from the year of now.
    const struct
    {
        const char *created;
        const char *text;
    } cases[] = {
        {"2026-12-17T23:30", "今天 23:30"},   // later today is today
        {"2026-12-18T08:00", "08:00"},        // a later day: the time alone
        {"2026-12-16T00:00", "昨天 00:00"},
        {"2026-12-15T09:05", "前天 09:05"},
        {"2026-12-14T09:05", "本周一 09:05"}, // Monday of this week
        {"2026-12-13T21:00", "上周日 21:00"},
        {"2026-12-07T08:00", "上周一 08:00"},
        {"2026-03-07T09:05", "3月7日 09:05"},
        {"2023-12-31T23:59", "2023年12月31日 23:59"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(zh.format(s, at(c.created), now), QString::fromUtf8(c.text)) << c.created;
    EXPECT_EQ(zh.format(s, std::nullopt, now), QString());
}

TEST(RecordingListDateTime, WeekdayPhrasesAndSkeletonsFollowTheLocale)
{
    const QDateTime now = at("2026-12-17T10:00");
    const QDateTime monday = at("2026-12-14T09:05");
    const QDateTime lastTuesday = at("2026-12-08T09:05");
    const QDateTime march = at("2026-03-07T09:05");
    const QDateTime oldYear = at("2023-12-31T23:59");
    // The same s goes into each call below, so the different wordings come from the locale name
    // given to the formatter.
    const S s;
    EXPECT_EQ(RecordingListDateFormatter(QStringLiteral("en_US"), kShanghai).format(s, monday, now),
              QStringLiteral("This Monday 09:05"));
    EXPECT_EQ(RecordingListDateFormatter(QStringLiteral("en_US"), kShanghai).format(s, lastTuesday, now),
              QStringLiteral("Last Tuesday 09:05"));
    EXPECT_EQ(RecordingListDateFormatter(QStringLiteral("es_ES"), kShanghai).format(s, lastTuesday, now),
              QStringLiteral("El martes pasado 09:05"));
    EXPECT_EQ(RecordingListDateFormatter(QStringLiteral("ja_JP"), kShanghai).format(s, monday, now),
              QStringLiteral("今週の月曜日 09:05"));
    EXPECT_EQ(RecordingListDateFormatter(QStringLiteral("en_US"), kShanghai).format(s, march, now),
              QStringLiteral("3/7 09:05"));
    EXPECT_EQ(RecordingListDateFormatter(QStringLiteral("en_US"), kShanghai).format(s, oldYear, now),
              QStringLiteral("12/31/2023 23:59"));
}

TEST(RecordingListDateTime, ThaiDatesAreGregorianAndArabicDigitsLatin)
{
    const QDateTime oldYear = at("2023-12-31T23:59");
    const RecordingListDateFormatter thai(QStringLiteral("th_TH"), kShanghai);
    // A skeleton names the wanted fields and leaves their order and separators to the locale, so
    // the checks look for parts of the text instead of the whole. 2023 in the Buddhist era is 2023
    // + 543 = 2566.
    const QString thaiDate = thai.skeletonDate(oldYear, QStringLiteral("yMd"));
    EXPECT_TRUE(thaiDate.contains(QStringLiteral("2023"))) << thaiDate.toStdString();
    EXPECT_FALSE(thaiDate.contains(QStringLiteral("2566"))) << "Buddhist era year";
    const RecordingListDateFormatter arabic(QStringLiteral("ar_SA"), kShanghai);
    const QString arabicDate = arabic.skeletonDate(oldYear, QStringLiteral("yMd"));
    EXPECT_TRUE(arabicDate.contains(QStringLiteral("2023"))) << arabicDate.toStdString();
    EXPECT_TRUE(arabicDate.contains(QStringLiteral("31"))) << "Gregorian day in Latin digits";
}

TEST(RecordingListDateTime, TheWindowsZoneDecidesTheDay)
{
    // 2026-12-16 23:30 in New York is 12:30 on the 17th in Shanghai.
    const QDateTime created = at("2026-12-16T23:30", kNewYork);
    const QDateTime now = at("2026-12-17T14:00", kShanghai);
    const S s;
    EXPECT_EQ(RecordingListDateFormatter(QStringLiteral("zh_CN"), kShanghai).format(s, created, now),
              QStringLiteral("今天 12:30"));
    // In New York it is 01:00 on the 17th: the meeting was last night.
    EXPECT_EQ(RecordingListDateFormatter(QStringLiteral("zh_CN"), kNewYork).format(s, created, now),
              QStringLiteral("昨天 23:30"));
    EXPECT_EQ(recordingListElapsedDays(created, now, kShanghai), 0);
    // Days are counted by calendar date, not in spans of 24 hours: these two times are two minutes
    // apart but fall on different dates. A creation date after now gives a negative count.
    EXPECT_EQ(recordingListElapsedDays(at("2026-12-17T00:01"), at("2026-12-16T23:59"), kShanghai), -1);
}

// Fixed patterns in the formatter's locale and zone: the record window's notice times and its start time.
TEST(RecordingListDateTime, FixedPatternsUseTheLocaleAndTheZone)
{
    // At 23:04:05 UTC it is 07:04:05 on the 18th in Shanghai and 18:04:05 on the 17th in New York,
    // so the expected date can change along with the hour.
    const QDateTime instant(QDate(2026, 12, 17), QTime(23, 4, 5), QTimeZone::utc());
    const struct
    {
        const char *locale;
        const char *zone;
        const char *pattern;
        QString expected;
    } cases[] = {
        {"en_US", "Asia/Shanghai", "HH:mm:ss", QStringLiteral("07:04:05")},
        {"en_US", "America/New_York", "HH:mm:ss", QStringLiteral("18:04:05")},
        {"en_US", "Asia/Shanghai", "MMM d, HH:mm", QStringLiteral("Dec 18, 07:04")},
        {"zh_CN", "Asia/Shanghai", "M月d日 HH:mm", QStringLiteral("12月18日 07:04")},
        {"ja_JP", "UTC", "M月d日 HH:mm", QStringLiteral("12月17日 23:04")},
        {"ar_AE", "UTC", "HH:mm:ss", QStringLiteral("23:04:05")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.zone + " " + c.pattern);
        const vexo::RecordingListDateFormatter dates(QString::fromLatin1(c.locale), QTimeZone(c.zone));
        // The patterns hold Chinese characters, so they must be read as UTF-8; Latin-1 would turn
        // each of their bytes into a separate character.
        EXPECT_EQ(dates.patternDate(instant, QString::fromUtf8(c.pattern)), c.expected);
    }
}

TEST(RecordingTimeGroups, WeeksRunMondayToSundayAcrossMonthEnds)
{
    const S s;
    // Tuesday 2026-12-01 09:00: this week began on Monday 30 November.
    const QDateTime now = at("2026-12-01T09:00");
    // Rows keep their given order within a group. "later" is tomorrow and in the same week, but a
    // day after today goes to the last group, as does a row without a start time. "nov" is in
    // neither week and not in December.
    const QList<MeetingListItem> items{
        meetingAt(QStringLiteral("later"), at("2026-12-02T08:00")),
        meetingAt(QStringLiteral("mon"), at("2026-11-30T00:00")),
        meetingAt(QStringLiteral("sun"), at("2026-11-29T23:59")),
        meetingAt(QStringLiteral("prevMon"), at("2026-11-23T00:00")),
        meetingAt(QStringLiteral("nov"), at("2026-11-10T12:00")),
        MeetingListItem{.meetingId = QStringLiteral("undated")},
    };
    EXPECT_EQ(groupKeys(groupRecordingMeetings(items, now, kShanghai)),
              (QStringList{"thisWeek=mon", "lastWeek=sun,prevMon", "earlier=later,nov,undated"}));
    // On the 20th, earlier days of the month outside both weeks are "this month".
    const QDateTime later = at("2026-11-20T09:00");
    // The 20th is a Friday, so this week starts on the 16th and last week on the 9th; the 2nd lies
    // before both.
    EXPECT_EQ(groupKeys(groupRecordingMeetings({meetingAt("a", at("2026-11-02T10:00"))}, later, kShanghai)),
              QStringList{"thisMonth=a"});
    EXPECT_TRUE(groupRecordingMeetings({}, now, kShanghai).isEmpty());
}

TEST(RecordingTimeGroups, MidnightInTheWindowsZoneMovesAMeetingAcrossWeeks)
{
    // Sunday 23:30 in New York is Monday 12:30 in Shanghai.
    const QDateTime created = at("2026-12-13T23:30", kNewYork);
    // This is Wednesday noon in Shanghai and Tuesday 23:00 in New York. Both zones are in the week
    // that began on Monday the 14th, so only the meeting's own day moves.
    const QDateTime now = at("2026-12-16T12:00", kShanghai);
    EXPECT_EQ(groupKeys(groupRecordingMeetings({meetingAt("m", created)}, now, kShanghai)), QStringList{"thisWeek=m"});
    EXPECT_EQ(groupKeys(groupRecordingMeetings({meetingAt("m", created)}, now, kNewYork)), QStringList{"lastWeek=m"});
}

TEST(RecordingUploadPercent, RoundsAndClampsTheProgress)
{
    // Halves round up: 0.005 is 0.5 percent and gives 1, while 0.004 gives 0. NaN needs its own
    // case because comparisons with it are false, so a plain clamp would let it through to the
    // integer conversion.
    const struct
    {
        double progress;
        int percent;
    } cases[] = {{0, 0}, {-0.3, 0}, {0.004, 0}, {0.005, 1}, {0.426, 43}, {1.004, 100}, {7, 100}, {std::nan(""), 0}};
    for (const auto &c : cases)
        EXPECT_EQ(recordingUploadPercent(c.progress), c.percent) << c.progress;
}
