/*
 * Covers the wording of a schedule's time range, and how a card's status and item count decide its
 * group and its layout. The current time and the zone are passed in, so the results do not depend
 * on the clock or the zone of the machine.
 */
#include "services/chat/render/schedule_card_rules.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

// Shanghai is eight hours ahead of London in December. So 00:05 on the 16th here is 16:05 on the
// 15th there, which turns tomorrow into today in the last check of the time range test.
const QTimeZone kScheduleShanghai(QByteArrayLiteral("Asia/Shanghai"));

QDateTime scheduleShanghai(int y, int m, int d, int h, int min)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), kScheduleShanghai);
}

// The day is written again at the end only if it differs from the start's day. A day beyond the
// three words gets its date and weekday, and without a start the text is empty even if an end is
// given.
TEST(ScheduleCardRules, TimeRangeWords)
{
    const ChatScheduleDayWords words{QStringLiteral("今天"), QStringLiteral("明天"), QStringLiteral("昨天")};
    // Half an hour before midnight: 00:05 is only 35 minutes away and must still read as tomorrow,
    // so days are compared by date and not by elapsed time.
    const QDateTime now = scheduleShanghai(2026, 12, 15, 23, 30);
    const QLocale zh(QLocale::Chinese, QLocale::China);
    const struct
    {
        std::optional<QDateTime> start, end;
        const char *text;
    } cases[] = {
        {std::nullopt, scheduleShanghai(2026, 12, 15, 10, 0), ""},
        {scheduleShanghai(2026, 12, 15, 9, 0), std::nullopt, "今天 09:00"},
        {scheduleShanghai(2026, 12, 15, 9, 0), scheduleShanghai(2026, 12, 15, 10, 30), "今天 09:00 - 10:30"},
        {scheduleShanghai(2026, 12, 16, 0, 5), scheduleShanghai(2026, 12, 16, 1, 0), "明天 00:05 - 01:00"},
        {scheduleShanghai(2026, 12, 14, 8, 0), scheduleShanghai(2026, 12, 15, 8, 0), "昨天 08:00 - 今天 08:00"},
        {scheduleShanghai(2026, 12, 16, 23, 0), scheduleShanghai(2026, 12, 17, 1, 0), "明天 23:00 - 12月17日周四 01:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatScheduleTimeRange(words, c.start, c.end, now, zh, kScheduleShanghai), QString::fromUtf8(c.text))
            << c.text;
    // The same instants counted in another zone fall on other days.
    EXPECT_EQ(formatScheduleTimeRange(words, scheduleShanghai(2026, 12, 16, 0, 5), std::nullopt, now, zh,
                                      QTimeZone(QByteArrayLiteral("Europe/London"))),
              QStringLiteral("今天 16:05"));
}

TEST(ScheduleCardRules, GroupsAndModes)
{
    using Status = ChatScheduleCardStatus;
    const struct
    {
        Status status;
        ChatScheduleCardGroup group;
    } cases[] = {
        {Status::notCreated, ChatScheduleCardGroup::create}, {Status::created, ChatScheduleCardGroup::create},
        {Status::completed, ChatScheduleCardGroup::create},  {Status::pendingUpdate, ChatScheduleCardGroup::modify},
        {Status::updated, ChatScheduleCardGroup::modify},    {Status::pendingDelete, ChatScheduleCardGroup::remove},
        {Status::query, ChatScheduleCardGroup::query},
    };
    for (const auto &c : cases)
        EXPECT_EQ(chatScheduleCardGroup(c.status), c.group);

    ChatScheduleCardData data;
    data.items = {ChatScheduleCardItem{}, ChatScheduleCardItem{}};
    // The status is still the default here, and two items make the card multi-row. A query with
    // the same two items does not, and neither does a single item that is yet to be created.
    EXPECT_TRUE(chatScheduleCardIsMultiRow(data));
    data.status = Status::query;
    EXPECT_FALSE(chatScheduleCardIsMultiRow(data));
    data.status = Status::notCreated;
    data.items.removeLast();
    EXPECT_FALSE(chatScheduleCardIsMultiRow(data));
}

} // namespace
} // namespace vexo
