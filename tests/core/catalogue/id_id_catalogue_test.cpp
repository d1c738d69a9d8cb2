// The compiled Indonesian catalogue: found by its name (the retired language code too), answering
// every key from its own file, and putting each argument where Indonesian word order wants it.

#include "generated/l10n.h"
#include "i18n/app_localization_delegate.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "tests/core/catalogue/compiled_catalogue_check.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vexo;

namespace {

S loadIndonesianAs(MessageFacility &facility, const char *language, std::optional<QString> country)
{
    return AppLocalizationDelegate().load(facility, InterfaceLocale::fromSubtags(QString::fromLatin1(language), country));
}

} // namespace

TEST(IndonesianCatalogue, IsFoundByItsNameAndAnswersEveryKeyFromItsFile)
{
    test::expectCompiledFromItsFile(QStringLiteral("id_ID"));

    // The retired code "in" still reaches the Indonesian texts.
    MessageFacility retired;
    const S s = loadIndonesianAs(retired, "in", QStringLiteral("ID"));
    EXPECT_EQ(retired.currentLocaleName(), "id_ID");
    EXPECT_EQ(s.message(MessageKey::appUpdateExit), "Keluar dari Vexo");
    EXPECT_EQ(s.calendarViewWeek(), "Minggu");

    // Without a country no catalogue is found: the defaults show rather than a guess.
    MessageFacility bare;
    const S defaults = loadIndonesianAs(bare, "id", std::nullopt);
    EXPECT_EQ(bare.currentCatalogue(), nullptr);
    EXPECT_EQ(defaults.calendarViewWeek(), "周");
}

TEST(IndonesianCatalogue, PatternsPutEachArgumentInItsPlace)
{
    MessageFacility facility;
    const S s = loadIndonesianAs(facility, "id", QStringLiteral("ID"));
    ASSERT_EQ(facility.currentLocaleName(), "id_ID");
    struct Case
    {
        MessageKey key;
        std::vector<QString> arguments;
        QString expected;
    };
    const Case cases[] = {
        // Day first, no leading zeros; the getters hand over year, month, day.
        { MessageKey::calendarDateYmd, { QStringLiteral("2025"), QStringLiteral("3"), QStringLiteral("7") },
            QStringLiteral("7/3/2025") },
        { MessageKey::calendarMonthDay, { QStringLiteral("3"), QStringLiteral("7") }, QStringLiteral("7/3") },
        { MessageKey::calendarYearMonth, { QStringLiteral("2025"), QStringLiteral("3") }, QStringLiteral("3/2025") },
        { MessageKey::meetingMonthDayTime, { QStringLiteral("03"), QStringLiteral("07"), QStringLiteral("09:30") },
            QStringLiteral("07/03 09:30") },
        // The weekday comes before the ordinal, the role before the company.
        { MessageKey::calendarRepeatMonthlyNthWeekday, { QStringLiteral("2"), QStringLiteral("Selasa") },
            QStringLiteral("Bulanan pada Selasa ke-2") },
        { MessageKey::meetingIdentityJudgedTitleWithCompany, { QStringLiteral("Acme"), QStringLiteral("PM") },
            QStringLiteral("AI melihat Anda sebagai PM di Acme") },
        // Limits and units joined as written.
        { MessageKey::chatFileExceedsSizeLimit, { QStringLiteral("a.wav"), QStringLiteral("500") },
            QStringLiteral("a.wav melebihi 500MB") },
        { MessageKey::calendarDoneWithCount, { QStringLiteral("3") }, QStringLiteral("Selesai (3/10)") },
        { MessageKey::authCodeSentTo, { QStringLiteral("138 0000 0000") },
            QStringLiteral("Kami mengirim kode ke +86 138 0000 0000") },
        // Straight quotes around a shared title; an argument's own marks pass through unchanged.
        { MessageKey::calendarShareTitle, { QStringLiteral("Rapat \"Q3\"\n(draf)") },
            QStringLiteral("Bagikan \"Rapat \"Q3\"\n(draf)\"") },
        { MessageKey::shellMeetingBadgeSemantic, { QStringLiteral("99+") }, QStringLiteral("99+ notulen baru") },
    };
    for (const Case &c : cases)
        EXPECT_EQ(s.message(c.key, c.arguments), c.expected) << messageKeyName(c.key);

    EXPECT_EQ(s.calendarDurationHours(1.5), "1.5 jam");
    EXPECT_EQ(s.settingsNotificationUsageSubtitle(),
        "Kami mengirim notifikasi saat Vexo selesai membalas, jadwal akan dimulai, atau basis pengetahuan punya "
        "saran baru.");
    EXPECT_EQ(s.authMagicWaitingMessage(QStringLiteral("a@b.co")).split(QLatin1Char('\n')),
        QStringList({ QStringLiteral("Kami mengirim tautan masuk ke a@b.co."),
            QStringLiteral("Buka tautan di perangkat ini untuk melanjutkan.") }));
}
