/*
 * Compares the lunar calendar code with a reference list of months read from a fixture file, then
 * checks labels and the edges of the built-in table. The main test expands each reference month
 * into its days and asks both the table lookup and the general lookup for every one of them. The
 * table lookup returns an empty optional outside its span, where the general lookup must still
 * give a date.
 */
#include "utils/chinese_lunar_calendar.h"
#include "utils/format_calendar_localized.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include <vector>

namespace vexo {
namespace {

// The month's length is not stored. It follows from the first day of the next entry, so entries
// must stay in date order without gaps.
struct ReferenceMonth
{
    QDate firstDay;
    int year = 0;
    int month = 0;
    bool leap = false;
};

// The published months, one a line ("first-day year month leap"), the last line the day after
// the last month ends; written once by scripts/gen-lunar-reference.py from python3-lunardate.
struct ReferenceTable
{
    std::vector<ReferenceMonth> months;
    QDate end;
};

// Lines are told apart by their number of fields: one is the closing date, four are a month, and
// others are skipped. A file that cannot be opened gives an empty table with an invalid end, which
// the assertions in the caller turn into a failure.
ReferenceTable loadReference()
{
    ReferenceTable table;
    QFile file(QStringLiteral(VEXO_SOURCE_DIR "/tests/core/calendar/fixtures/lunar_months.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return table;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList fields = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() == 1) {
            table.end = QDate::fromString(fields.at(0), Qt::ISODate);
            continue;
        }
        if (fields.size() != 4)
            continue;
        // Only an exact "1" marks a leap month. A malformed number becomes 0 and a malformed date
        // an invalid QDate, so damage shows up later as a mismatch or a wrong month length.
        table.months.push_back({QDate::fromString(fields.at(0), Qt::ISODate), fields.at(1).toInt(), fields.at(2).toInt(),
                                fields.at(3) == QLatin1String("1")});
    }
    return table;
}

QString isoDay(const QDate &date) { return date.toString(Qt::ISODate); }

TEST(ChineseLunarCalendar, EveryDayOfTheTableMatchesThePublishedCalendar)
{
    const ReferenceTable table = loadReference();
    // Fatal on purpose: front() below must not be called on an empty vector. At about 29.5 days a
    // month, 2400 months cover some 194 years.
    ASSERT_GT(table.months.size(), 2400U);
    ASSERT_TRUE(table.end.isValid());
    ASSERT_EQ(table.months.front().firstDay, QDate(1900, 1, 31));
    EXPECT_EQ(chineseLunarTableFirstDay(), table.months.front().firstDay);
    EXPECT_EQ(chineseLunarTableLastDay(), table.end.addDays(-1));

    // Counts the days compared, whether they match or not. The total must reach 73058, the days
    // from 31 January 1900 up to but not including 9 February 2100.
    qint64 checked = 0;
    int mismatches = 0;
    for (std::size_t i = 0; i < table.months.size(); ++i) {
        const ReferenceMonth &month = table.months[i];
        // The last month has no successor, so the closing date takes its place.
        const QDate next = i + 1 < table.months.size() ? table.months[i + 1].firstDay : table.end;
        const qint64 length = month.firstDay.daysTo(next);
        // Lunar months have 29 or 30 days. A missing line would join two months into one of about
        // 59 days, and stops the test here.
        ASSERT_TRUE(length == 29 || length == 30) << isoDay(month.firstDay).toStdString();
        for (qint64 d = 0; d < length; ++d) {
            const QDate day = month.firstDay.addDays(d);
            const ChineseLunarDate expected{month.year, month.month, static_cast<int>(d) + 1, month.leap};
            const auto fromTable = chineseLunarDateFromTable(day);
            ++checked;
            // The optional is tested before it is dereferenced. Inside the table both lookups must
            // give the same date.
            if (!fromTable || *fromTable != expected || chineseLunarDate(day) != expected) {
                // Every mismatch is counted, but only the first 20 are printed, so a shifted table
                // does not flood the log.
                if (++mismatches <= 20)
                    ADD_FAILURE() << isoDay(day).toStdString() << ": expected " << expected.year << "/"
                                  << (expected.leapMonth ? "leap " : "") << expected.month << "/" << expected.day;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    // Every day from the first to the last, none skipped by a short or damaged reference.
    EXPECT_EQ(checked, QDate(1900, 1, 31).daysTo(QDate(2100, 2, 9)));
}

// The first day of a month is labelled with the month's name, other days with the day's. The leap
// sixth month of 1987 starts on 26 July and has 29 days, so 23 August is its 29th and 24 August
// opens the seventh month.
TEST(ChineseLunarCalendar, LabelsOnDaysTheAstronomicalCalendarGetsWrong)
{
    const struct
    {
        QDate date;
        QString label;
    } cases[] = {
        {QDate(2027, 2, 6), QStringLiteral("正月")}, // Spring Festival 2027
        {QDate(2027, 2, 7), QStringLiteral("初二")},
        {QDate(2027, 2, 5), QStringLiteral("廿九")},
        {QDate(2030, 2, 3), QStringLiteral("正月")}, // Spring Festival 2030
        {QDate(2030, 2, 2), QStringLiteral("三十")},
        {QDate(1987, 7, 26), QStringLiteral("闰六月")}, // 1987's leap sixth month
        {QDate(1987, 8, 23), QStringLiteral("廿九")},
        {QDate(1987, 8, 24), QStringLiteral("七月")},
        {QDate(1987, 6, 26), QStringLiteral("六月")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lunarLabel(c.date), c.label) << isoDay(c.date).toStdString();
}

TEST(ChineseLunarCalendar, OutsideTheTableTheAstronomicalCalendarAnswers)
{
    // One day before the table, one day after it and an invalid date all give no value; the last
    // valid day is checked alongside to pin the edge.
    EXPECT_FALSE(chineseLunarDateFromTable(QDate(1900, 1, 30)));
    EXPECT_FALSE(chineseLunarDateFromTable(QDate(2100, 2, 9)));
    EXPECT_FALSE(chineseLunarDateFromTable(QDate()));
    EXPECT_TRUE(chineseLunarDateFromTable(QDate(2100, 2, 8)));

    // Lunar 1899 ends on 30 January 1900; lunar 2100 begins on 9 February 2100.
    EXPECT_EQ(chineseLunarDate(QDate(1900, 1, 30)).year, 1899);
    EXPECT_EQ(chineseLunarDate(QDate(1900, 1, 30)).month, 12);
    // This day follows directly on the table's last one, so the lunar year must move on to 2100
    // without a gap or a repeated day.
    const ChineseLunarDate after = chineseLunarDate(QDate(2100, 2, 9));
    EXPECT_EQ(after, (ChineseLunarDate{2100, 1, 1, false}));
    EXPECT_EQ(lunarLabel(QDate(2100, 2, 9)), QStringLiteral("正月"));
}

} // namespace
} // namespace vexo
