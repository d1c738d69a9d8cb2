#include "generated/l10n.h"
#include "i18n/message_facility.h"
#include "services/chat/conversation_activity_label.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

TEST(ConversationActivityLabel, StepsFromJustNowToTheMonthAndDayInTheWindowsZone)
{
    MessageFacility facility;
    const S s = S::of(facility);
    const QTimeZone shanghai("Asia/Shanghai");
    ASSERT_TRUE(shanghai.isValid());
    // 00:30 on 5 March in Shanghai is still 4 March in UTC: days are the window's, not UTC's.
    const QDateTime now(QDate(2026, 3, 5), QTime(0, 30), shanghai);
    struct Case
    {
        qint64 secondsBefore;
        QString expected;
    };
    const Case cases[] = {
        {-30, s.shellJustNow()},       // a clock a little ahead
        {59, s.shellJustNow()},
        {60, s.shellMinutesAgo(1)},
        {3599, s.shellMinutesAgo(59)},
        {3600, s.shellYesterday()}, // 23:30 the day before, an hour ago
        {20 * 60, s.shellMinutesAgo(20)},
        {23 * 3600, s.shellYesterday()},
        {25 * 3600, s.shellMonthDay(3, 3)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(conversationActivityLabel(s, now.addSecs(-c.secondsBefore), now, shanghai), c.expected)
            << c.secondsBefore;

    const QDateTime noon(QDate(2026, 3, 5), QTime(12, 0), shanghai);
    EXPECT_EQ(conversationActivityLabel(s, noon.addSecs(-3 * 3600), noon, shanghai), s.shellToday());
}

} // namespace
} // namespace vexo
