// The compiled Mexican Spanish catalogue: found by its name, reached from a Spanish locale of any
// region, answering every key from its own file, and writing its dates day first.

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

S loadSpanishFrom(MessageFacility &facility, const QString &region)
{
    // The resolving step has to come before the load. A raw tag such as es_ES would keep its own
    // name, match no catalogue and show the built-in defaults. The region is passed on even when
    // it is a null QString, so the resolver sees a present but empty subtag rather than an absent
    // one.
    const InterfaceLocale resolved
        = resolveDesktopSupportedLocale(InterfaceLocale::fromSubtags(QStringLiteral("es"), region));
    return AppLocalizationDelegate().load(facility, resolved);
}

} // namespace

TEST(MexicanSpanishCatalogue, IsFoundByItsNameAndAnswersEveryKeyFromItsFile)
{
    // The helper wants the name in its exact case and also requires that "es_mx" finds nothing. It
    // compares the number of keys in the file with kMessageKeyCount first, so a key added to the
    // enum but not to the JSON file stops it before any text is compared.
    test::expectCompiledFromItsFile(QStringLiteral("es_MX"));
}

TEST(MexicanSpanishCatalogue, EverySpanishRegionEndsAtTheMexicanTexts)
{
    for (const QString &region : { QStringLiteral("MX"), QStringLiteral("ES"), QStringLiteral("AR"), QString() }) {
        // A new facility for each region keeps the locale loaded in one pass from satisfying the
        // checks of the next.
        MessageFacility facility;
        const S s = loadSpanishFrom(facility, region);
        EXPECT_EQ(facility.currentLocaleName(), "es_MX") << region.toStdString();
        // The name alone would not prove much, because a facility records the loaded locale even
        // when no catalogue exists for it. The text shows that the catalogue really answered.
        EXPECT_EQ(s.commonCancel(), QStringLiteral("Cancelar")) << region.toStdString();
    }
}

TEST(MexicanSpanishCatalogue, DatesComeDayFirstAndArgumentsGoWhereSpanishWantsThem)
{
    MessageFacility facility;
    const S s = loadSpanishFrom(facility, QStringLiteral("MX"));
    // Stops here when the wrong locale is current, since every text below would then fail for that
    // one reason.
    ASSERT_EQ(facility.currentLocaleName(), "es_MX");

    // The getter takes year, month, day and the pattern reverses them: 2024, 3, 7 becomes
    // 7/3/2024, with no zeros added.
    EXPECT_EQ(s.messageCenterYearMonthDay(2024, 3, 7), "7/3/2024");
    EXPECT_EQ(s.shellMonthDay(12, 5), "5/12");
    // These arguments are already text, so their leading zeros survive: "03" and "07" change
    // places and give 07/03.
    EXPECT_EQ(
        s.meetingMonthDayTime(QStringLiteral("03"), QStringLiteral("07"), QStringLiteral("14:30")), "07/03 14:30");
    // The caller passes only the 3; the limit of 10 is not an argument.
    EXPECT_EQ(s.calendarDoneWithCount(3), "Listo (3/10)");
    EXPECT_EQ(s.calendarDurationHours(1.5), "1.5 h");
    // The company is the first argument and the role the second, while the sentence names the role
    // first.
    EXPECT_EQ(s.meetingIdentityJudgedTitleWithCompany(QStringLiteral("Acme"), QStringLiteral("líder de producto")),
        QStringLiteral("La IA te identifica como líder de producto en Acme"));
    // The ordinal is read from the same catalogue, so this checks that it fits the sentence it is
    // put into.
    EXPECT_EQ(s.calendarRepeatMonthlyNthWeekday(s.calendarOrdinal2(), QStringLiteral("martes")),
        QStringLiteral("Mensual el 2.º martes"));

    const test::MessageCase cases[] = {
        // Catalogue-only keys are reached by key, with the same argument order.
        { MessageKey::calendarYearMonth, { QStringLiteral("2024"), QStringLiteral("5") }, QStringLiteral("5/2024") },
        { MessageKey::calendarDateYmd, { QStringLiteral("2026"), QStringLiteral("7"), QStringLiteral("31") },
            QStringLiteral("31/7/2026") },
        { MessageKey::billingRestoreFoundWithDate, { QStringLiteral("Pro"), QStringLiteral("7"), QStringLiteral("31") },
            QStringLiteral("Se encontró Pro (comprado 7/31). Puedes restaurarlo.") },
        { MessageKey::calendarShareTitle, { QStringLiteral("Junta semanal") },
            QStringLiteral("Compartir \"Junta semanal\"") },
        // Joiners keep their spaces.
        { MessageKey::authConsentComma, {}, QStringLiteral(", ") },
        { MessageKey::meetingTranslationDetectedPrefix, {}, QStringLiteral("Detectado: ") },
    };
    // Mismatches here do not end the test, so one run reports each failing key by name.
    test::expectMessages(s, cases);
}

TEST(MexicanSpanishCatalogue, ArgumentsEnterUnchanged)
{
    MessageFacility facility;
    const S s = loadSpanishFrom(facility, QStringLiteral("MX"));
    ASSERT_EQ(facility.currentLocaleName(), "es_MX");

    EXPECT_EQ(s.meetingReplaceSpeakerAll(QStringLiteral("Hablante 2")), "Hablante 2");
    // Placeholder-like text inside an argument is not filled a second time.
    EXPECT_EQ(s.commonOperationFailed(QStringLiteral("{1} {0}")), QStringLiteral("Algo salió mal: {1} {0}"));
    // A null argument is filled in as empty text, and the space after the colon stays.
    EXPECT_EQ(s.chatUploadFailedDetail(QString()), QStringLiteral("Error al subir: "));
    EXPECT_EQ(s.chatUploadFailedNamed(QStringLiteral("acta.pdf")),
        QStringLiteral("No se pudo subir \u201cacta.pdf\u201d. Inténtalo de nuevo."));
    EXPECT_EQ(s.settingsNotificationUsageSubtitle(),
        QStringLiteral(
            "Te enviamos notificaciones cuando Vexo termina de responder, cuando un evento está por comenzar "
            "o cuando tu base de conocimiento tiene sugerencias nuevas."));
    // Comparing the split list also fixes the number of line breaks: a second one would add an
    // element and fail.
    EXPECT_EQ(s.authMagicWaitingMessage(QStringLiteral("a@b.co")).split(QLatin1Char('\n')),
        QStringList({ QStringLiteral("Enviamos un enlace de inicio de sesión a a@b.co."),
            QStringLiteral("Abre el enlace en este dispositivo para continuar.") }));
}

TEST(MexicanSpanishCatalogue, DeletionPhraseIsQuotedByTheInstructionAroundIt)
{
    MessageFacility facility;
    const S s = loadSpanishFrom(facility, QStringLiteral("MX"));
    // The three pieces are joined with nothing between them, so the spaces and quotation marks
    // must come from the pieces themselves. Comparing the whole sentence catches one that is lost
    // or doubled at either joint.
    const QString instruction = s.settingsSecurityDeleteInstructionPrefix() + s.settingsSecurityDeletePhrase()
        + s.settingsSecurityDeleteInstructionSuffix();
    EXPECT_EQ(instruction,
        QStringLiteral(
            "Confirma la cuenta que quieres eliminar y escribe «Eliminar mi cuenta» en el campo de abajo y envía"));
}
