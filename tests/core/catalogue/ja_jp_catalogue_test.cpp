// The compiled Japanese catalogue: found by its name, answering every key from its own file, and
// keeping the spaces, names and argument order that its texts are written with.

#include "generated/l10n.h"
#include "i18n/app_localization_delegate.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "tests/core/catalogue/compiled_catalogue_check.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vexo;

TEST(JapaneseCatalogue, IsFoundByItsNameAndAnswersEveryKeyFromItsFile)
{
    test::expectCompiledFromItsFile(QStringLiteral("ja_JP"));
}

TEST(JapaneseCatalogue, TextsKeepTheirSpacesNamesAndArgumentOrder)
{
    MessageFacility facility;
    const S s = AppLocalizationDelegate().load(
        facility, InterfaceLocale::fromSubtags(QStringLiteral("ja"), QStringLiteral("JP")));
    ASSERT_EQ(facility.currentLocaleName(), "ja_JP");
    const test::MessageCase cases[] = {
        { MessageKey::appTitle, {}, QStringLiteral("Vexo デスクトップ") },
        // Joiners keep their spaces; labels shown beside a value have no colon of their own.
        { MessageKey::authConsentJoinerWith, {}, QStringLiteral(" と ") },
        { MessageKey::calendarDetailAttendeesLabel, {}, QStringLiteral("参加者") },
        // Language names stay as each language writes itself.
        { MessageKey::settingsLanguageKorean, {}, QStringLiteral("한국어") },
        { MessageKey::settingsLanguageJapanese, {}, QStringLiteral("日本語") },
        { MessageKey::settingsSecurityDeletePhrase, {}, QStringLiteral("アカウントを削除する") },
        { MessageKey::shellMonthDay, { QStringLiteral("7"), QStringLiteral("31") }, QStringLiteral("7月31日") },
        { MessageKey::calendarDateYmd, { QStringLiteral("2026"), QStringLiteral("7"), QStringLiteral("31") },
            QStringLiteral("2026年7月31日") },
        { MessageKey::calendarRepeatMonthlyNthWeekday, { QStringLiteral("2"), QStringLiteral("火曜日") },
            QStringLiteral("毎月第2火曜日") },
        { MessageKey::commonOperationFailed, { QStringLiteral("タイムアウト") },
            QStringLiteral("操作に失敗しました: タイムアウト") },
        { MessageKey::m16PlanChangeConfirmTitle, { QStringLiteral("  Pro ") }, QStringLiteral("  Pro ") },
    };
    test::expectMessages(s, cases);

    EXPECT_EQ(s.authMagicWaitingMessage(QStringLiteral("a@b.co")).split(QLatin1Char('\n')),
        QStringList({ QStringLiteral("a@b.co にサインインリンクを送信しました。"),
            QStringLiteral("このデバイスでメール内のリンクを開いてください。") }));
}
