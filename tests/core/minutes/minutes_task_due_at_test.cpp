/*
 * Checks how the text of a task's due date is treated: how it is shown in a locale, which day the
 * picker opens on, and what is stored once a day is picked. The three share one rule: text that
 * holds no real date is not an error. It is shown as typed, opens the picker on today, and gives
 * way entirely to the picked date.
 */
#include "services/minutes/meeting_minutes_task_due_at.h"

#include <gtest/gtest.h>

using namespace vexo;

namespace {

struct DueDisplayCase
{
    const char *text;
    const char *shown; // in en_US
};

class TaskDueDisplay : public ::testing::TestWithParam<DueDisplayCase>
{
};

} // namespace

TEST_P(TaskDueDisplay, ShowsDatesInTheLocaleAndOtherTextAsTyped)
{
    EXPECT_EQ(MeetingMinutesTaskDueAt::formatDetailDisplay(QString::fromUtf8(GetParam().text), QStringLiteral("en_US")),
        QString::fromUtf8(GetParam().shown))
        << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(MinutesTaskDueAt, TaskDueDisplay,
    ::testing::Values(DueDisplayCase { "2024-03-05T14:30", "Mar 5, 2024" }, DueDisplayCase { "2024-03-05", "Mar 5, 2024" },
        DueDisplayCase { " 2024-03-05T1430 ", "Mar 5, 2024" }, DueDisplayCase { "next Friday", "next Friday" },
        DueDisplayCase { "   ", "" }, DueDisplayCase { "2024-02-29", "Feb 29, 2024" },
        // A day that does not exist is no date: it is shown as typed, never rolled into March.
        DueDisplayCase { "2024-02-30", "2024-02-30" }, DueDisplayCase { "2023-13-01", "2023-13-01" },
        DueDisplayCase { "2024-00-10", "2024-00-10" }));

TEST(MinutesTaskDueAt, ChineseLocaleUsesItsOwnPattern)
{
    EXPECT_EQ(MeetingMinutesTaskDueAt::formatDetailDisplay(QStringLiteral("2024-03-05"), QStringLiteral("zh_CN")),
        QStringLiteral("2024年3月5日"));
}

TEST(MinutesTaskDueAt, PickerOpensOnTheDueDateOrToday)
{
    // Passed in rather than read from the clock, and far from the dates in the texts, so a
    // fallback to today cannot be mistaken for a parsed date.
    const QDate today(2026, 12, 15);
    EXPECT_EQ(MeetingMinutesTaskDueAt::parseInitial(QStringLiteral("2024-03-05T14:30"), today), QDate(2024, 3, 5));
    EXPECT_EQ(MeetingMinutesTaskDueAt::parseInitial(QStringLiteral("2024-02-30"), today), today);
    EXPECT_EQ(MeetingMinutesTaskDueAt::parseInitial(QStringLiteral("soon"), today), today);
}

TEST(MinutesTaskDueAt, APickedDateKeepsTheTimeOfTheOldValue)
{
    // Only a valid time is carried over: T14:30 stays behind the new day, while 25:99 is dropped
    // and the date alone is stored.
    const struct
    {
        const char *current;
        const char *stored;
    } cases[] = {
        { "2024-03-05T14:30", "2024-03-07T14:30" },
        { "2024-03-05", "2024-03-07" },
        { "", "2024-03-07" },
        { "tomorrow", "2024-03-07" },
        { "2024-03-05T25:99", "2024-03-07" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(MeetingMinutesTaskDueAt::withPickedDate(QString::fromUtf8(c.current), QDate(2024, 3, 7)), QString::fromUtf8(c.stored))
            << c.current;
}
