/*
 * Checks how numbered placeholders such as {0} are filled, first through insertMessageArguments()
 * alone and then through the getters of a default-constructed S. Between the two, the MessageArg
 * cases fix the text that a number, a QVariant or a string literal turns into. No locale is loaded
 * here, and the getters are expected to answer in Simplified Chinese.
 */
#include "generated/l10n.h"
#include "i18n/message_format.h"

#include <QVariant>

#include <gtest/gtest.h>

using namespace vexo;

TEST(MessageArguments, InsertionIsOnePass)
{
    struct Case
    {
        const char16_t *pattern;
        std::vector<QString> arguments;
        const char16_t *expected;
    };
    const Case cases[] = {
        { u"{0} · {1}", { QStringLiteral("{1}"), QStringLiteral("x") }, u"{1} · x" }, // never re-scanned
        { u"{1}-{0}", { QStringLiteral("a"), QStringLiteral("b") }, u"b-a" },
        { u"{0}{0}", { QStringLiteral("a") }, u"aa" },
        { u"{2} left", { QStringLiteral("a") }, u"{2} left" }, // no such argument: stays literal
        { u"{x} {} {0", { QStringLiteral("a") }, u"{x} {} {0" },
        { u"输入：{0}", { QString() }, u"输入：" }, // empty argument keeps the literal
        { u"{0}", { QStringLiteral("%1 %2") }, u"%1 %2" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(insertMessageArguments(QStringView(c.pattern), c.arguments), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.pattern).toStdString();
    }
}

TEST(MessageArguments, TextForms)
{
    // Integers come out without a thousands separator, so 1200 stays "1200".
    EXPECT_EQ(MessageArg(1200).text(), "1200");
    EXPECT_EQ(MessageArg(qint64(-7)).text(), "-7");
    EXPECT_EQ(MessageArg(2.5).text(), "2.5");
    EXPECT_EQ(MessageArg(0.1).text(), "0.1");
    // A whole double drops its fraction while 2.5 keeps it, so no fixed number of decimals is
    // applied.
    EXPECT_EQ(MessageArg(3.0).text(), "3");
    EXPECT_EQ(MessageArg(QVariant(42)).text(), "42");
    EXPECT_EQ(MessageArg(QVariant(1.25)).text(), "1.25");
    EXPECT_EQ(MessageArg("Vexo").text(), "Vexo");
}

TEST(MessageArguments, GettersInsertPositionally)
{
    const S s;
    EXPECT_EQ(s.authResendCountdown(42), "重新发送 42s");
    EXPECT_EQ(s.archiveDurationHoursMinutes(1, 5), "1小时5分钟");
    EXPECT_EQ(s.subscriptionPricePlaceholder(QStringLiteral("¥"), QStringLiteral("月")), "¥— / 月");
    EXPECT_EQ(s.calendarDoneWithCount(3), "完成（3/10）");
    EXPECT_EQ(s.authMagicWaitingMessage(QStringLiteral("a@b.cn")).count(QLatin1Char('\n')), 1);
    EXPECT_EQ(s.meetingDeletedCount(1200), "已删除 1200 条录音");
    // The one-pass rule seen through a getter: the text "{1}" fills the first place and must
    // survive, not turn into the second argument.
    EXPECT_EQ(s.billingOrderPlanCycle(QStringLiteral("{1}"), QStringLiteral("月付")), "{1} · 月付");
}

TEST(MessageArguments, ConstantArgumentsAreDefaults)
{
    const S s;
    // Leaving the argument out must give the same text as passing 10.
    EXPECT_EQ(s.chatMaxFiles(), s.chatMaxFiles(10));
    EXPECT_EQ(s.chatMaxImages(), "图片最多 10 张");
    EXPECT_EQ(s.otpA11yProgress(3), "验证码，已输入 3 位，共 6 位");
    EXPECT_EQ(
        s.settingsNotificationUsageSubtitle(), "当Vexo完成回复、日程即将开始、知识库有动态建议时，为你发送通知。");
}
