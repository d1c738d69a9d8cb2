// The compiled Korean catalogue: found by its name, answering every key from its own file, keeping
// the spaces, particles and argument order its texts are written with, and taking over live.

#include "generated/l10n.h"
#include "i18n/app_localization_delegate.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "tests/core/catalogue/compiled_catalogue_check.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vexo;

namespace {

S loadKorean(MessageFacility &facility)
{
    return AppLocalizationDelegate().load(facility, InterfaceLocale::fromSubtags(QStringLiteral("ko"), QStringLiteral("KR")));
}

} // namespace

TEST(KoreanCatalogue, IsFoundByItsNameAndAnswersEveryKeyFromItsFile)
{
    test::expectCompiledFromItsFile(QStringLiteral("ko_KR"));
}

TEST(KoreanCatalogue, TextsKeepTheirSpacesNamesAndArgumentOrder)
{
    MessageFacility facility;
    const S s = loadKorean(facility);
    ASSERT_EQ(facility.currentLocaleName(), "ko_KR");
    struct Case
    {
        MessageKey key;
        std::vector<QString> arguments;
        QString expected;
    };
    const Case cases[] = {
        { MessageKey::appTitle, {}, QStringLiteral("Vexo Desktop") },
        // Joiners and labels joined to a value keep their spaces exactly.
        { MessageKey::authConsentJoinerWith, {}, QStringLiteral(" 및 ") },
        { MessageKey::authConsentAnd, {}, QStringLiteral("및") },
        { MessageKey::authConsentComma, {}, QStringLiteral(", ") },
        { MessageKey::authLegalContinuePrefix, {}, QStringLiteral("계속하면 다음에 동의하는 것으로 간주됩니다:") },
        { MessageKey::authLegalContinuePrefixSpaced, {}, QStringLiteral("계속하면 다음에 동의하는 것으로 간주됩니다: ") },
        { MessageKey::calendarDetailAttendeesLabel, {}, QStringLiteral("참석자: ") },
        { MessageKey::meetingViewpointStanceSeparator, {}, QStringLiteral(": ") },
        // Language names stay as each language writes itself.
        { MessageKey::settingsLanguageJapanese, {}, QStringLiteral("日本語") },
        { MessageKey::settingsLanguageKorean, {}, QStringLiteral("한국어") },
        { MessageKey::settingsSecurityDeletePhrase, {}, QStringLiteral("내 계정 삭제") },
        // Particles after a value are written in both forms.
        { MessageKey::authContinueWithProvider, { QStringLiteral("Google") }, QStringLiteral("Google(으)로 계속") },
        { MessageKey::chatFileExceedsSizeLimit, { QStringLiteral("a.pdf"), QStringLiteral("20") },
            QStringLiteral("a.pdf이(가) 20MB를 초과합니다") },
        // Two patterns put a later argument first.
        { MessageKey::calendarYearMonth, { QStringLiteral("2025"), QStringLiteral("3") }, QStringLiteral("3/2025") },
        { MessageKey::otpA11yProgress, { QStringLiteral("3"), QStringLiteral("6") },
            QStringLiteral("인증 코드, 6자리 중 3자리 입력됨") },
        { MessageKey::archiveDurationHoursMinutes, { QStringLiteral("2"), QStringLiteral("5") },
            QStringLiteral("2시간 5분") },
        { MessageKey::calendarRemindAhead, { QStringLiteral("10"), QStringLiteral("분") }, QStringLiteral("10분 전") },
        { MessageKey::billingOrderCloudAddon, { QStringLiteral("50") }, QStringLiteral("클라우드 저장소 +50 GB") },
        { MessageKey::meetingReplaceSpeakerAll, { QStringLiteral("화자 1") },
            QStringLiteral("전사본의 \"화자 1\" 모두 바꾸기") },
        { MessageKey::settingsSecurityDeleteConfirmLabel, { QStringLiteral("내 계정 삭제") },
            QStringLiteral("확인하려면 \u201c내 계정 삭제\u201d를 입력하세요") },
        // The argument alone, spaces and all.
        { MessageKey::m16PlanChangeConfirmTitle, { QStringLiteral("  Pro ") }, QStringLiteral("  Pro ") },
    };
    for (const Case &c : cases)
        EXPECT_EQ(s.message(c.key, c.arguments), c.expected) << messageKeyName(c.key);

    // Getters pass their own values and numbers as their plain text forms.
    EXPECT_EQ(s.archiveDurationHours(3), QStringLiteral("3시간"));
    EXPECT_EQ(s.calendarDurationHours(1.5), QStringLiteral("1.5시간"));
    EXPECT_EQ(s.chatMaxFiles(), QStringLiteral("파일 최대 10개"));
    EXPECT_EQ(s.otpA11yProgress(4), QStringLiteral("인증 코드, 6자리 중 4자리 입력됨"));
    EXPECT_EQ(s.authMagicWaitingMessage(QStringLiteral("a@b.co")).split(QLatin1Char('\n')),
        QStringList({ QStringLiteral("a@b.co(으)로 로그인 링크를 보냈습니다."),
            QStringLiteral("이 기기에서 링크를 열어 계속해 주세요.") }));
}

// The deletion phrase sits inside the corner brackets that the two instruction pieces open and close.
TEST(KoreanCatalogue, DeletionInstructionQuotesThePhraseItAsksFor)
{
    MessageFacility facility;
    const S s = loadKorean(facility);
    const QString line = s.settingsSecurityDeleteInstructionPrefix() + s.settingsSecurityDeletePhrase()
        + s.settingsSecurityDeleteInstructionSuffix();
    EXPECT_TRUE(line.contains(QStringLiteral("\u300c내 계정 삭제\u300d"))) << line.toStdString();
}

TEST(KoreanCatalogue, SwitchingToKoreanTakesOverTextsAlreadyHandedOut)
{
    MessageFacility facility;
    const S early = AppLocalizationDelegate().load(
        facility, InterfaceLocale::fromSubtags(QStringLiteral("zh"), QStringLiteral("CN")));
    EXPECT_EQ(early.commonCancel(), QStringLiteral("取消"));
    loadKorean(facility);
    EXPECT_EQ(facility.currentLocaleName(), "ko_KR");
    EXPECT_EQ(early.commonCancel(), QStringLiteral("취소"));
    EXPECT_EQ(early.shellSignOut(), QStringLiteral("로그아웃"));
    AppLocalizationDelegate().load(facility, InterfaceLocale::fromSubtags(QStringLiteral("ja"), QStringLiteral("JP")));
    EXPECT_EQ(early.commonCancel(), QStringLiteral("キャンセル"));
}
