/*
 * Checks how log times are written, recognised and added to lines. A stamp is local time to the
 * second plus a signed offset, and a variant without colons serves file names. The same stamp
 * shape decides whether a line already has a time, so a change to the format must keep the
 * formatter, the pattern and the line stamping in step.
 */
#include "services/core/format_desktop_log_time.h"

#include <gtest/gtest.h>

using vexo::FormatDesktopLogTime;

TEST(FormatDesktopLogTime, StampsCarryTheZoneOffsetWithItsSign)
{
    // The 999 ms are cut, not rounded: each expected time still ends in second 07. Because it is
    // 01:05 UTC, zones west of it such as New York (-5 h, 20:05) also cross into the previous day.
    const QDateTime instant(QDate(2026, 12, 14), QTime(1, 5, 7, 999), Qt::UTC);
    // The -45 minute zone has zero whole hours, so its minus sign cannot be taken from the hour
    // part: 01:05 becomes 00:20 with -00:45.
    const struct
    {
        QTimeZone zone;
        const char *expected;
    } cases[] = {
        {QTimeZone("Asia/Shanghai"), "2026-12-14T09:05:07+08:00"},
        {QTimeZone("America/New_York"), "2026-12-13T20:05:07-05:00"},
        {QTimeZone("America/St_Johns"), "2026-12-13T21:35:07-03:30"},
        {QTimeZone("Asia/Kolkata"), "2026-12-14T06:35:07+05:30"},
        {QTimeZone::utc(), "2026-12-14T01:05:07+00:00"},
        {QTimeZone(-45 * 60), "2026-12-14T00:20:07-00:45"},
    };
    for (const auto &c : cases) {
        // A named zone is invalid when the system's time zone data lacks it; stopping here keeps
        // that apart from a formatting failure.
        ASSERT_TRUE(c.zone.isValid()) << c.expected;
        const QString stamp = FormatDesktopLogTime::formatIso8601InZone(instant, c.zone);
        EXPECT_EQ(stamp, QString::fromLatin1(c.expected));
        EXPECT_TRUE(FormatDesktopLogTime::beginsWithStamp(stamp));
    }
    EXPECT_EQ(FormatDesktopLogTime::fileNameStampOf(QStringLiteral("2026-12-13T20:05:07-05:00")),
              QStringLiteral("2026-12-13T20-05-07-05-00"));
}

TEST(FormatDesktopLogTime, YearsArePaddedToFourDigits)
{
    const QDateTime early(QDate(999, 1, 2), QTime(3, 4, 5), Qt::UTC);
    EXPECT_EQ(FormatDesktopLogTime::formatIso8601InZone(early, QTimeZone::utc()), "0999-01-02T03:04:05+00:00");
}

TEST(FormatDesktopLogTime, LocalStampMatchesTheLinePattern)
{
    // This uses the current time and the machine's zone, so only the shape can be checked, not a
    // fixed value.
    const QString prefix = FormatDesktopLogTime::linePrefix();
    EXPECT_TRUE(FormatDesktopLogTime::lineStampPattern().match(prefix).hasMatch()) << prefix.toStdString();
    EXPECT_FALSE(FormatDesktopLogTime::fileNameStamp().contains(QLatin1Char(':')));
}

TEST(FormatDesktopLogTime, StampLogLineAddsAStampOnlyWhereNoneIs)
{
    const QString stamp = QStringLiteral("2026-12-14T09:05:07+08:00");
    // A stamp counts only at the start of the line and when followed by whitespace or the end. An
    // existing one is kept even if it differs from the given stamp, and an empty line stays empty.
    const struct
    {
        const char *line;
        const char *expected;
    } cases[] = {
        {"", ""},
        {"hello", "2026-12-14T09:05:07+08:00 hello"},
        {"2026-01-01T00:00:00-03:00 already", "2026-01-01T00:00:00-03:00 already"},
        {"2026-01-01T00:00:00+03:00", "2026-01-01T00:00:00+03:00"},
        {"2026-01-01T00:00:00+03:00\tx", "2026-01-01T00:00:00+03:00\tx"},
        // A stamp run straight into other text is not a stamp.
        {"2026-01-01T00:00:00+03:00x", "2026-12-14T09:05:07+08:00 2026-01-01T00:00:00+03:00x"},
        {"2026-01-01 00:00:00 spaced", "2026-12-14T09:05:07+08:00 2026-01-01 00:00:00 spaced"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatDesktopLogTime::stampLogLine(QString::fromUtf8(c.line), stamp), QString::fromUtf8(c.expected));
}
