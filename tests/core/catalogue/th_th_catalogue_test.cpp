// The compiled Thai catalogue: found by its name, answering every key from its own file, putting
// the day first in dates, keeping every argument in its place and the getters' own arguments.

#include "generated/l10n.h"
#include "i18n/app_localization_delegate.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "tests/core/catalogue/compiled_catalogue_check.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vexo;

namespace {

// Loads through the delegate into the caller's facility. The tests keep that facility in a local
// beside the returned S and read currentLocaleName() from it to learn which catalogue the load
// settled on.
S loadThai(MessageFacility &facility)
{
    return AppLocalizationDelegate().load(facility, InterfaceLocale::fromSubtags(QStringLiteral("th"), QStringLiteral("TH")));
}

// One row: the arguments stand in placeholder order, the first filling {0}, and the expected text
// shows where the Thai pattern puts them.
struct ThaiPatternCase
{
    MessageKey key;
    std::vector<QString> arguments;
    QString expected;
};

} // namespace

TEST(ThaiCatalogue, IsFoundByItsNameAndAnswersEveryKeyFromItsFile)
{
    // The shared check needs just the locale's name. The rest of the test goes through the
    // delegate and a facility, so a few texts are also read the way a loaded S answers them.
    test::expectCompiledFromItsFile(QStringLiteral("th_TH"));

    MessageFacility facility;
    const S s = loadThai(facility);
    // The locale is built from the separate subtags "th" and "TH", while the catalogue's name
    // joins them with an underscore.
    EXPECT_EQ(facility.currentLocaleName(), "th_TH");
    EXPECT_EQ(s.message(MessageKey::appTitle), "Vexo Desktop");
    // Language names are written in their own script, so the Arabic one stays Arabic inside the
    // Thai catalogue.
    EXPECT_EQ(s.message(MessageKey::settingsLanguageArabic), QStringLiteral("العربية"));
    EXPECT_EQ(s.message(MessageKey::settingsLanguageThai), QStringLiteral("ไทย"));
    EXPECT_EQ(s.message(MessageKey::settingsSecurityDeletePhrase), QStringLiteral("ลบบัญชีของฉัน"));
}

TEST(ThaiCatalogue, DatesPutTheDayFirstAndArgumentsKeepTheirPlaces)
{
    MessageFacility facility;
    const S s = loadThai(facility);
    // Stops here if another catalogue was loaded; otherwise the rows below would fail one after
    // another and hide the single cause.
    ASSERT_EQ(facility.currentLocaleName(), "th_TH");
    // Arguments keep the same order whatever the locale, and the pattern does the reordering:
    // "2024", "3", "9" go in as year, month, day and come out as 9/3/2024. They are passed as
    // text, so "03" and "09" keep their zeros in "09/03 14:05". Two empty arguments leave just the
    // pattern's own " · ".
    const ThaiPatternCase cases[] = {
        { MessageKey::messageCenterYearMonthDay, { QStringLiteral("2024"), QStringLiteral("3"), QStringLiteral("9") },
            QStringLiteral("9/3/2024") },
        { MessageKey::calendarDateYmd, { QStringLiteral("2024"), QStringLiteral("3"), QStringLiteral("9") },
            QStringLiteral("9/3/2024") },
        { MessageKey::messageCenterMonthDay, { QStringLiteral("12"), QStringLiteral("25") }, QStringLiteral("25/12") },
        { MessageKey::shellMonthDay, { QStringLiteral("12"), QStringLiteral("25") }, QStringLiteral("25/12") },
        { MessageKey::calendarMonthDay, { QStringLiteral("12"), QStringLiteral("25") }, QStringLiteral("25/12") },
        { MessageKey::calendarYearMonth, { QStringLiteral("2025"), QStringLiteral("1") }, QStringLiteral("1/2025") },
        { MessageKey::meetingMonthDayTime, { QStringLiteral("03"), QStringLiteral("09"), QStringLiteral("14:05") },
            QStringLiteral("09/03 14:05") },
        // The lunar date keeps the month first.
        { MessageKey::calendarLunarMonthDay, { QStringLiteral("8"), QStringLiteral("15") },
            QStringLiteral("จันทรคติ 8/15") },
        // The role comes before the company, against the default's order.
        { MessageKey::meetingIdentityJudgedTitleWithCompany, { QStringLiteral("A"), QStringLiteral("B") },
            QStringLiteral("AI วิเคราะห์ว่าคุณเป็นBที่A") },
        { MessageKey::calendarRepeatMonthlyNthWeekday, { QStringLiteral("2"), QStringLiteral("วันอังคาร") },
            QStringLiteral("ทุกเดือนในวันอังคารสัปดาห์ที่ 2") },
        { MessageKey::calendarDoneWithCount, { QStringLiteral("3") }, QStringLiteral("เสร็จสิ้น (3/10)") },
        { MessageKey::authCodeSentTo, { QStringLiteral("13800138000") },
            QStringLiteral("ส่งรหัสไปที่ +86 13800138000 แล้ว") },
        { MessageKey::shellBatteryStatusLine, { QStringLiteral("กำลังชาร์จ"), QStringLiteral("80%") },
            QStringLiteral("กำลังชาร์จ · แบตเตอรี่ 80%") },
        { MessageKey::subscriptionPricePlaceholder, { QStringLiteral("¥"), QStringLiteral("เดือน") },
            QStringLiteral("¥— / เดือน") },
        { MessageKey::billingOrderPlanCycle, { QString(), QString() }, QStringLiteral(" · ") },
        { MessageKey::archiveDurationHours, { QStringLiteral("2") }, QStringLiteral("2 ชม.") },
        { MessageKey::calendarDurationHours, { QStringLiteral("2") }, QStringLiteral("2 ชม.") },
        { MessageKey::archiveDurationMinutes, { QStringLiteral("-1") }, QStringLiteral("-1 นาที") },
        // An argument is inserted as it is, placeholders and line breaks included.
        { MessageKey::commonOperationFailed, { QStringLiteral("{0}\nx") }, QStringLiteral("เกิดข้อผิดพลาด: {0}\nx") },
    };
    // Several rows expect the same text, such as the three that give "25/12", so the key's name is
    // what tells a failure apart.
    for (const ThaiPatternCase &c : cases)
        EXPECT_EQ(s.message(c.key, c.arguments), c.expected) << messageKeyName(c.key);

    // Comparing the split list checks the number of lines as well as the wording: a missing break
    // gives one element and an extra break gives three, and both fail.
    EXPECT_EQ(s.authMagicWaitingMessage(QStringLiteral("a@b.co")).split(QLatin1Char('\n')),
        QStringList({ QStringLiteral("ส่งลิงก์เข้าสู่ระบบไปที่ a@b.co แล้ว"),
            QStringLiteral("เปิดลิงก์บนอุปกรณ์นี้เพื่อดำเนินการต่อ") }));
}

// Some getters supply values that the call does not show, so a Thai pattern has to have a place
// for them. otpA11yProgress(3) is given just the 3, yet the text must also say 6, and
// chatMaxFiles() must say 10 without being given a number.
TEST(ThaiCatalogue, GettersPassTheirOwnArgumentsIntoThaiTexts)
{
    MessageFacility facility;
    const S s = loadThai(facility);
    ASSERT_EQ(facility.currentLocaleName(), "th_TH");
    EXPECT_EQ(s.settingsNotificationUsageSubtitle(),
        QStringLiteral("เมื่อ Vexo ตอบเสร็จ ตารางงานใกล้เริ่ม หรือคลังความรู้มีคำแนะนำใหม่ ระบบจะแจ้งให้คุณทราบ"));
    EXPECT_EQ(s.chatMaxFiles(), QStringLiteral("สูงสุด 10 ไฟล์"));
    EXPECT_EQ(s.otpA11yProgress(3), QStringLiteral("รหัสยืนยัน กรอกแล้ว 3 จาก 6 หลัก"));
    // The number goes in without digit grouping, as "1200" and not "1,200".
    EXPECT_EQ(s.archiveDurationMinutes(1200), QStringLiteral("1200 นาที"));
    // Counts take the same words whatever the number.
    EXPECT_EQ(s.calendarSelectedCount(1), QStringLiteral("เลือกแล้ว 1 รายการ"));
    EXPECT_EQ(s.calendarSelectedCount(5), QStringLiteral("เลือกแล้ว 5 รายการ"));
}

// Keys whose Thai texts are one and the same function must not drift apart.
TEST(ThaiCatalogue, TextsOfOneSharedFunctionStayEqual)
{
    // Takes the catalogue straight from the lookup, with no facility, because the patterns are
    // compared before any argument is filled in. The pointer is checked first, as the loops below
    // use it without a further test.
    const MessageLookup *thai = intl::findExact(QStringLiteral("th_TH"));
    ASSERT_NE(thai, nullptr);
    // Keys in one group must have the same raw pattern, even where their arguments mean different
    // things. calendarMonthDay turns 12 and 25 into "25/12" and calendarYearMonth turns 2025 and 1
    // into "1/2025": both swap their two arguments around a slash. Changing the text of one key
    // means changing its whole group, or taking the key out of the group here.
    const std::vector<std::vector<MessageKey>> groups = {
        { MessageKey::archiveDurationHours, MessageKey::calendarDurationHours },
        { MessageKey::archiveDurationHoursMinutes, MessageKey::calendarDurationHoursMinutes },
        { MessageKey::archiveDurationMinutes, MessageKey::calendarDurationMinutes },
        { MessageKey::billingOrderPlanCycle, MessageKey::meetingProcessingMetaLine },
        { MessageKey::billingOrderPointsWithAmount, MessageKey::m16CreditsPayName },
        { MessageKey::calendarDateYmd, MessageKey::messageCenterYearMonthDay },
        { MessageKey::calendarMonthDay, MessageKey::calendarYearMonth, MessageKey::messageCenterMonthDay,
            MessageKey::shellMonthDay },
        { MessageKey::calendarSelectedCount, MessageKey::meetingSelectedCount },
        { MessageKey::chatGreetingWithName, MessageKey::chatMessageDateWithTime },
        { MessageKey::commonClosePopover, MessageKey::commonCloseTitle, MessageKey::commonCollapseTitle },
        { MessageKey::m16CashierTrialTodayDate, MessageKey::shellTodayTime },
        { MessageKey::m16SubscriptionSuccessRenewal, MessageKey::subscriptionNextRenewal },
        { MessageKey::m16TrialDays, MessageKey::m16TrialStarted },
    };
    for (const auto &group : groups) {
        // The first key of the group is the yardstick. If its text alone changes, the failures are
        // reported against the other keys, which is why the message names both.
        const QString first = thai->pattern(group.front()).toString();
        for (const MessageKey key : group)
            EXPECT_EQ(thai->pattern(key).toString(), first) << messageKeyName(key) << " against " << messageKeyName(group.front());
    }
}
