// The compiled Hong Kong Chinese catalogue: found by its name, answering every key from its own
// file, filling its patterns as written, and kept in Traditional script and free of hidden marks.

#include "generated/l10n.h"
#include "i18n/app_localization_delegate.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "tests/core/catalogue/catalogue_file.h"
#include "tests/core/catalogue/compiled_catalogue_check.h"

#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <vector>

using namespace vexo;

namespace {

// Reads the JSON file on the first call and keeps it for the rest of the run, so the returned
// reference stays valid and later calls do not touch the disk.
const test::CatalogueFile &hongKongFile()
{
    static const test::CatalogueFile file
        = test::readCatalogueFile(test::kI18nDir + QStringLiteral("/messages_zh_HK.json"));
    return file;
}

// Passes language and region but no script, so "HK" alone has to lead to the Traditional texts.
S loadHongKong(MessageFacility &facility)
{
    return AppLocalizationDelegate().load(
        facility, InterfaceLocale::fromSubtags(QStringLiteral("zh"), QStringLiteral("HK")));
}

// Whether the character survives a round trip through the Hong Kong legacy character set, which
// holds the Traditional forms (and the Cantonese ones) but not the Simplified.
bool isInHongKongCharacterSet(char32_t c)
{
    // Building from one UTF-32 value keeps a character beyond U+FFFF whole, as the needed
    // surrogate pair.
    const QString text = QString::fromUcs4(&c, 1);
    // The converters are made anew for each character because they keep state and an error flag; a
    // shared pair would let one failed character spoil the answer for the next.
    QStringEncoder encode("Big5-HKSCS");
    QStringDecoder decode("Big5-HKSCS");
    // The call returns a proxy, and the conversion runs when it is turned into a QByteArray. With
    // auto here, hasError() could be asked before anything was encoded; the same holds for the
    // QString below.
    const QByteArray bytes = encode(text);
    const QString back = decode(bytes);
    // The comparison backs up the error flags: a character replaced by a substitute could decode
    // without error, but would not equal the original.
    return !encode.hasError() && !decode.hasError() && back == text;
}

} // namespace

TEST(HongKongCatalogue, IsFoundByItsNameAndAnswersEveryKeyFromItsFile)
{
    test::expectCompiledFromItsFile(QStringLiteral("zh_HK"));

    MessageFacility facility;
    const S s = loadHongKong(facility);
    EXPECT_EQ(facility.currentLocaleName(), "zh_HK");
    EXPECT_EQ(s.message(MessageKey::appTitle), "Vexo 桌面端");
    EXPECT_EQ(s.message(MessageKey::settingsMenuCloud), "雲端空間");
    EXPECT_EQ(s.message(MessageKey::navSettingsTooltip), "設定");
    EXPECT_EQ(s.message(MessageKey::authSignIn), "登入");
    // These two texts hold date format letters and no numbered placeholders, so y, M and d must
    // come through untouched.
    EXPECT_EQ(s.message(MessageKey::chatMessageFullDatePattern), "y年M月d日");
    EXPECT_EQ(s.message(MessageKey::chatMessageMonthDayPattern), "M月d日");
    // Language names stay as each language writes itself.
    EXPECT_EQ(s.message(MessageKey::settingsLanguageSimplifiedChinese), "简体中文");
    EXPECT_EQ(s.message(MessageKey::settingsLanguageTraditionalChineseHk), "繁體中文（香港）");
}

TEST(HongKongCatalogue, PatternsPlaceTheirArgumentsAsWritten)
{
    MessageFacility facility;
    const S s = loadHongKong(facility);
    struct Case
    {
        MessageKey key;
        std::vector<QString> arguments;
        QString expected;
    };
    // The rows call message() directly, so values that a getter would add have to be listed here,
    // such as "Vexo" in the notification subtitle and the 6 of otpA11yProgress. The 10 in
    // "完成（3/10）" belongs to the text itself, as that row passes just "3". Near twins differ on
    // purpose in spacing: "Pro · 年付" for the billing order, "Pro·年付" for the cashier.
    const Case cases[] = {
        // Durations: closed up in the archive, spaced in the calendar.
        { MessageKey::archiveDurationHours, { QStringLiteral("2") }, QStringLiteral("2小時") },
        { MessageKey::archiveDurationHoursMinutes, { QStringLiteral("1"), QStringLiteral("30") },
            QStringLiteral("1小時30分鐘") },
        { MessageKey::calendarDurationHoursMinutes, { QStringLiteral("1"), QStringLiteral("30") },
            QStringLiteral("1 小時 30 分鐘") },
        { MessageKey::calendarDoneWithCount, { QStringLiteral("3") }, QStringLiteral("完成（3/10）") },
        { MessageKey::otpA11yProgress, { QStringLiteral("3"), QStringLiteral("6") },
            QStringLiteral("驗證碼，已輸入 3 位，共 6 位") },
        // The em dash stands for the missing price.
        { MessageKey::subscriptionPricePlaceholder, { QStringLiteral("¥"), QStringLiteral("月") },
            QStringLiteral("¥— / 月") },
        { MessageKey::billingOrderPlanCycle, { QStringLiteral("Pro"), QStringLiteral("年付") },
            QStringLiteral("Pro · 年付") },
        { MessageKey::m16CashierPlanCycleName, { QStringLiteral("Pro"), QStringLiteral("年付") },
            QStringLiteral("Pro·年付") },
        { MessageKey::meetingIdentityJudgedTitleWithCompany, { QStringLiteral("Acme"), QStringLiteral("產品負責人") },
            QStringLiteral("AI 判斷你是Acme的產品負責人") },
        { MessageKey::commonOperationFailed, { QStringLiteral("逾時") }, QStringLiteral("操作失敗：逾時") },
        { MessageKey::calendarShareTitle, { QStringLiteral("週會") }, QStringLiteral("分享「週會」") },
        { MessageKey::settingsNotificationUsageSubtitle, { QStringLiteral("Vexo") },
            QStringLiteral("當Vexo完成回覆、日程即將開始、知識庫有動態建議時，為你發送通知。") },
        { MessageKey::calendarDateYmd, { QStringLiteral("2026"), QStringLiteral("7"), QStringLiteral("31") },
            QStringLiteral("2026年7月31日") },
        { MessageKey::chatFileExceedsSizeLimit, { QStringLiteral("a.pdf"), QStringLiteral("50") },
            QStringLiteral("a.pdf 超過 50MB") },
    };
    for (const Case &c : cases)
        EXPECT_EQ(s.message(c.key, c.arguments), c.expected) << messageKeyName(c.key);

    // The list comparison demands exactly two lines, with the address in the first.
    EXPECT_EQ(s.authMagicWaitingMessage(QStringLiteral("a@b.co")).split(QLatin1Char('\n')),
        QStringList({ QStringLiteral("登入連結已發送至 a@b.co。"), QStringLiteral("點擊郵件中的按鈕即可完成登入。") }));
}

// Reads the JSON source files and not the compiled catalogues, so a stray mark is reported by
// locale and key.
TEST(HongKongAndJapaneseCatalogues, OnlyTheWaitingMessageBreaksALineAndNoTextHidesAMark)
{
    for (const QString &locale : { QStringLiteral("zh_HK"), QStringLiteral("ja_JP") }) {
        const test::CatalogueFile file
            = test::readCatalogueFile(test::kI18nDir + QStringLiteral("/messages_") + locale + QStringLiteral(".json"));
        for (const auto &[key, text] : file.texts) {
            // The checks below do not name the text they look at; this trace adds locale and key
            // to their failures.
            SCOPED_TRACE((locale + QLatin1Char(' ') + key).toStdString());
            // Comparing two truth values checks both directions: the waiting message must contain
            // a line break, and any other text must not.
            EXPECT_EQ(text.contains(QLatin1Char('\n')), key == QLatin1String("authMagicWaitingMessage"));
            EXPECT_FALSE(text.contains(QLatin1Char('\t')));
            for (const QChar c : text) {
                const char16_t u = c.unicode();
                // Covers the no-break space, zero-width characters and direction marks, the
                // bidirectional embeddings, overrides and isolates, the byte order mark and the
                // ideographic space. The ordinary blank U+0020 is allowed. All of these fit in one
                // UTF-16 unit, so testing unit by unit misses none of them.
                const bool hidden = u == 0x00a0 || (u >= 0x200b && u <= 0x200f) || (u >= 0x202a && u <= 0x202e)
                    || (u >= 0x2066 && u <= 0x2069) || u == 0xfeff || u == 0x3000;
                // The cast to int makes the stream print the code in hex, such as 200b, and not as
                // a character that cannot be seen.
                EXPECT_FALSE(hidden) << "U+" << std::hex << int(u);
            }
        }
    }
}

TEST(HongKongCatalogue, WritesTraditionalCharactersOutsideTheTextsThatKeepTheDefault)
{
    // Qt's support for this character set depends on the platform and the way Qt was built.
    // Without it the round trip tells nothing about the texts, so the test stops here.
    ASSERT_TRUE(QStringEncoder("Big5-HKSCS").isValid()) << "the Hong Kong character set is not available";
    // Tries the check on known characters first. If 这 were accepted, the loop below could pass
    // without proving anything; if 這 or the Cantonese 嘅 were refused, it would blame correct
    // texts.
    ASSERT_FALSE(isInHongKongCharacterSet(U'这')) << "a Simplified character must fail the check";
    ASSERT_TRUE(isInHongKongCharacterSet(U'這'));
    ASSERT_TRUE(isInHongKongCharacterSet(U'嘅'));

    // The texts the design leaves in their Simplified default, and three quoted texts that keep a
    // Simplified character of it.
    const QSet<QString> kept = { QStringLiteral("calendarAgendaCreateEvent"), QStringLiteral("calendarConflictBadge"),
        QStringLiteral("calendarDisconnecting"), QStringLiteral("calendarDryRunPreview"),
        QStringLiteral("calendarEventDeclined"), QStringLiteral("calendarFlightNumber"),
        QStringLiteral("calendarNextMonth"), QStringLiteral("calendarOutputTo"), QStringLiteral("calendarPreviousMonth"),
        QStringLiteral("calendarRepeatMonthlyNthWeekday"), QStringLiteral("calendarRepeatMonthlyOnDay"),
        QStringLiteral("calendarSeatNumber"), QStringLiteral("calendarTicketGate"),
        QStringLiteral("calendarTodoMonthDay"), QStringLiteral("calendarTodoPrefix"),
        QStringLiteral("calendarTypeRegular"), QStringLiteral("calendarUnitMonth"), QStringLiteral("m16Total"),
        QStringLiteral("meetingPointsProTitle"), QStringLiteral("onboardingVoiceConsentLink"),
        QStringLiteral("settingsLanguageSimplifiedChinese"), QStringLiteral("settingsMemoryDimBackground"),
        QStringLiteral("settingsThemeDawn"), QStringLiteral("translationLangChinese"),
        QStringLiteral("translationMute") };
    for (const auto &[key, text] : hongKongFile().texts) {
        // A listed key is skipped as a whole, so its other characters are not checked either.
        if (kept.contains(key))
            continue;
        for (const char32_t c : text.toUcs4()) {
            // Limits the check to Chinese characters from U+3400 to U+9FFF. Latin letters, digits
            // and marks such as 「 (U+300C) lie below the range and are passed over, as is anything
            // above it.
            if (c >= 0x3400 && c <= 0x9fff) {
                EXPECT_TRUE(isInHongKongCharacterSet(c))
                    << key.toStdString() << ": " << QString::fromUcs4(&c, 1).toStdString() << " in " << text.toStdString();
            }
        }
    }
}
