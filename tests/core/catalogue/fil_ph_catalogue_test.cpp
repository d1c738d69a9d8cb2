// The compiled Filipino catalogue: found by its name, reached from every Filipino tag, answering
// every key from its own file, and writing its dates month first.

#include "generated/l10n.h"
#include "i18n/app_localization_delegate.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "services/core/desktop_locale_controller.h"
#include "tests/core/catalogue/compiled_catalogue_check.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vexo;

namespace {

S loadFilipinoFrom(MessageFacility &facility, const QString &language, const QString &region)
{
    // Turns Filipino with another region, or with none, into fil_PH, the name its catalogue is
    // found by. Loading plain "fil" without this step would find no catalogue and show the
    // defaults.
    const InterfaceLocale resolved = resolveDesktopSupportedLocale(InterfaceLocale::fromSubtags(language, region));
    return AppLocalizationDelegate().load(facility, resolved);
}

} // namespace

TEST(FilipinoCatalogue, IsFoundByItsNameAndAnswersEveryKeyFromItsFile)
{
    // The name must match in case as well, and the JSON file must hold exactly as many keys as the
    // enum before the texts are compared one by one.
    test::expectCompiledFromItsFile(QStringLiteral("fil_PH"));
}

TEST(FilipinoCatalogue, FilipinoOfAnyRegionEndsAtItsTexts)
{
    // QString() stands for a tag without a region. It reaches the resolver as an empty subtag and
    // must still end at fil_PH.
    for (const QString &region : { QStringLiteral("PH"), QStringLiteral("US"), QString() }) {
        // Declared inside the loop so that each region starts with no locale loaded.
        MessageFacility facility;
        const S s = loadFilipinoFrom(facility, QStringLiteral("fil"), region);
        EXPECT_EQ(facility.currentLocaleName(), "fil_PH") << region.toStdString();
        EXPECT_EQ(s.commonCancel(), QStringLiteral("Kanselahin")) << region.toStdString();
    }
}

TEST(FilipinoCatalogue, DatesComeMonthFirstAndArgumentsGoWhereFilipinoWantsThem)
{
    MessageFacility facility;
    const S s = loadFilipinoFrom(facility, QStringLiteral("fil"), QStringLiteral("PH"));
    // The expectations below mean nothing under another locale, so the test ends here if the load
    // went elsewhere.
    ASSERT_EQ(facility.currentLocaleName(), "fil_PH");

    // Only the year moves: 2024, 3, 7 becomes 3/7/2024. A day and month that differ make a swap
    // visible.
    EXPECT_EQ(s.messageCenterYearMonthDay(2024, 3, 7), "3/7/2024");
    // Month 12 and day 5 keep the order in which they are passed.
    EXPECT_EQ(s.shellMonthDay(12, 5), "12/5");
    EXPECT_EQ(s.calendarDoneWithCount(3), "Tapos na (3/10)");
    // The fraction is written with a point and without trailing zeros.
    EXPECT_EQ(s.calendarDurationHours(1.5), "1.5 oras");
    // The arguments are company, then role; the Filipino sentence uses them the other way round.
    EXPECT_EQ(s.meetingIdentityJudgedTitleWithCompany(QStringLiteral("Acme"), QStringLiteral("product lead")),
        QStringLiteral("Nakikita ka ng AI bilang product lead sa Acme"));
    // The ordinal fills the place after "ika-".
    EXPECT_EQ(s.calendarRepeatMonthlyNthWeekday(s.calendarOrdinal2(), s.calendarWeekdayTue()),
        QStringLiteral("Buwanan sa ika-2 Martes"));

    // Arguments are given as year, month, day whatever the locale, and the pattern alone decides
    // their order: 2026, 7, 31 gives 7/31/2026 here. The last two cases take no arguments and
    // guard the trailing space, which text placed after them relies on.
    const test::MessageCase cases[] = {
        { MessageKey::calendarYearMonth, { QStringLiteral("2024"), QStringLiteral("5") }, QStringLiteral("5/2024") },
        { MessageKey::calendarDateYmd, { QStringLiteral("2026"), QStringLiteral("7"), QStringLiteral("31") },
            QStringLiteral("7/31/2026") },
        { MessageKey::calendarShareTitle, { QStringLiteral("Lingguhang pulong") },
            QStringLiteral("I-share ang \"Lingguhang pulong\"") },
        { MessageKey::authConsentComma, {}, QStringLiteral(", ") },
        { MessageKey::meetingTranslationDetectedPrefix, {}, QStringLiteral("Detected: ") },
    };
    test::expectMessages(s, cases);
}

TEST(FilipinoCatalogue, ArgumentsEnterUnchanged)
{
    MessageFacility facility;
    const S s = loadFilipinoFrom(facility, QStringLiteral("fil"), QStringLiteral("PH"));
    ASSERT_EQ(facility.currentLocaleName(), "fil_PH");

    EXPECT_EQ(s.meetingReplaceSpeakerAll(QStringLiteral("Speaker 2")), "Speaker 2");
    // Filling is a single pass over the pattern. The argument contains {0} itself, so scanning the
    // result again would insert the argument into its own text.
    EXPECT_EQ(s.commonOperationFailed(QStringLiteral("{1} {0}")), QStringLiteral("May nangyaring mali: {1} {0}"));
    // The argument is a null QString: the label stays whole, with its trailing space, and nothing
    // follows it.
    EXPECT_EQ(s.chatUploadFailedDetail(QString()), QStringLiteral("Hindi na-upload: "));
    EXPECT_EQ(s.settingsNotificationUsageSubtitle(),
        QStringLiteral("Padadalhan ka ng notification kapag tapos nang sumagot ang Vexo, kapag malapit nang magsimula "
                       "ang iskedyul, at kapag may bagong suhestiyon sa knowledge base."));
    // Exactly two elements are expected, so the message must contain one line break and no blank
    // line.
    EXPECT_EQ(s.authMagicWaitingMessage(QStringLiteral("a@b.co")).split(QLatin1Char('\n')),
        QStringList({ QStringLiteral("Nagpadala kami ng link ng pag-login sa a@b.co."),
            QStringLiteral("Buksan ang link sa device na ito para magpatuloy.") }));
}

TEST(FilipinoCatalogue, DeletionPhraseIsQuotedByTheInstructionAroundIt)
{
    MessageFacility facility;
    const S s = loadFilipinoFrom(facility, QStringLiteral("fil"), QStringLiteral("PH"));
    // Built only from the catalogue's own pieces, with no separator added here. A translator who
    // changes one piece must keep the spaces and quotes at its edges fitting the other two.
    const QString instruction = s.settingsSecurityDeleteInstructionPrefix() + s.settingsSecurityDeletePhrase()
        + s.settingsSecurityDeleteInstructionSuffix();
    EXPECT_EQ(instruction,
        QStringLiteral("Kumpirmahin ang account na gusto mong burahin, tapos i-type sa ibaba ang "
                       "\u201cBurahin ang account ko\u201d at i-submit"));
}
