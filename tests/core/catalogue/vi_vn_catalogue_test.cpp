// The compiled Vietnamese catalogue: found by its name, answering every key from its own file,
// putting each argument where Vietnamese word order wants it, and found again after a switch away.

#include "generated/l10n.h"
#include "i18n/app_localization_delegate.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "tests/core/catalogue/compiled_catalogue_check.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vexo;

namespace {

S loadVietnameseTestLocale(MessageFacility &facility, const char *language, const char *country)
{
    return AppLocalizationDelegate().load(
        facility, InterfaceLocale::fromSubtags(QString::fromLatin1(language), QString::fromLatin1(country)));
}

} // namespace

TEST(VietnameseCatalogue, IsFoundByItsNameAndAnswersEveryKeyFromItsFile)
{
    test::expectCompiledFromItsFile(QStringLiteral("vi_VN"));

    // Switching away and back finds the same catalogue object again.
    MessageFacility facility;
    const S first = loadVietnameseTestLocale(facility, "vi", "VN");
    ASSERT_EQ(facility.currentLocaleName(), "vi_VN");
    const MessageLookup *catalogue = facility.currentCatalogue();
    ASSERT_NE(catalogue, nullptr);
    EXPECT_EQ(first.calendarViewWeek(), "Tuần");
    const S english = loadVietnameseTestLocale(facility, "en", "US");
    EXPECT_EQ(english.calendarViewWeek(), "Week");
    const S again = loadVietnameseTestLocale(facility, "vi", "VN");
    EXPECT_EQ(facility.currentCatalogue(), catalogue);
    EXPECT_EQ(again.message(MessageKey::appUpdateExit), "Thoát Vexo");
}

TEST(VietnameseCatalogue, PatternsPutEachArgumentInItsPlace)
{
    MessageFacility facility;
    const S s = loadVietnameseTestLocale(facility, "vi", "VN");
    ASSERT_EQ(facility.currentLocaleName(), "vi_VN");
    struct Case
    {
        MessageKey key;
        std::vector<QString> arguments;
        QString expected;
    };
    const Case cases[] = {
        // Day before month; the getters hand over year, month, day.
        { MessageKey::calendarDateYmd, { QStringLiteral("2025"), QStringLiteral("3"), QStringLiteral("7") },
            QStringLiteral("7/3/2025") },
        { MessageKey::calendarMonthDay, { QStringLiteral("3"), QStringLiteral("7") }, QStringLiteral("ngày 7 tháng 3") },
        { MessageKey::shellMonthDay, { QStringLiteral("12"), QStringLiteral("31") }, QStringLiteral("ngày 31 tháng 12") },
        { MessageKey::calendarTodoMonthDay, { QStringLiteral("3"), QStringLiteral("7"), QStringLiteral("09:30") },
            QStringLiteral("Việc cần làm · 7/3 09:30") },
        // The weekday before the ordinal, the role before the company.
        { MessageKey::calendarRepeatMonthlyNthWeekday, { QStringLiteral("hai"), QStringLiteral("Thứ Ba") },
            QStringLiteral("Hàng tháng vào Thứ Ba thứ hai") },
        { MessageKey::meetingIdentityJudgedTitleWithCompany, { QStringLiteral("Acme"), QStringLiteral("PM") },
            QStringLiteral("AI nhận diện bạn là PM tại Acme") },
        // Counts lead where Vietnamese puts the verb first.
        { MessageKey::meetingDeletedCount, { QStringLiteral("3") }, QStringLiteral("Đã xóa 3 bản ghi") },
        { MessageKey::otpA11yProgress, { QStringLiteral("4"), QStringLiteral("6") },
            QStringLiteral("Mã xác minh, đã nhập 4/6 chữ số") },
        { MessageKey::chatHomeGreeting, { QStringLiteral("Lan") }, QStringLiteral("Hi, Lan. Hôm nay có thể giúp gì?") },
        // Corner brackets around a file name, straight quotes around a shared title.
        { MessageKey::chatUploadFailedNamed, { QStringLiteral("a.pdf") },
            QStringLiteral("Không tải lên được \u300ca.pdf\u300d. Hãy thử lại.") },
        { MessageKey::calendarShareTitle, { QStringLiteral("Họp \"Q3\"") }, QStringLiteral("Chia sẻ \"Họp \"Q3\"\"") },
        { MessageKey::shellMeetingBadgeSemantic, { QStringLiteral("99+") }, QStringLiteral("99+ biên bản mới") },
    };
    for (const Case &c : cases)
        EXPECT_EQ(s.message(c.key, c.arguments), c.expected) << messageKeyName(c.key);

    EXPECT_EQ(s.calendarDurationHours(1.5), "1.5 giờ");
    EXPECT_EQ(s.settingsNotificationUsageSubtitle(),
        "Gửi thông báo cho bạn khi Vexo trả lời xong, khi lịch trình sắp bắt đầu và khi kho kiến thức có gợi ý mới.");
    EXPECT_EQ(s.authMagicWaitingMessage(QStringLiteral("a@b.co")).split(QLatin1Char('\n')),
        QStringList({ QStringLiteral("Chúng tôi đã gửi liên kết đăng nhập tới a@b.co."),
            QStringLiteral("Mở liên kết trên thiết bị này để tiếp tục.") }));
}
