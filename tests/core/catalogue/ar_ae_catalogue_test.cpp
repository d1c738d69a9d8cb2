// The compiled Arabic catalogue: found by its name, answering every key from its own file, with
// its directional marks exactly where they belong and every argument in its logical place.

#include "generated/l10n.h"
#include "i18n/app_localization_delegate.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "tests/core/catalogue/compiled_catalogue_check.h"
#include "utils/display_format.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <vector>

using namespace vexo;

namespace {

// Both marks are invisible in an editor, so the expected strings below are put together from
// QChar(kLri), which opens a left-to-right isolate, and QChar(kPdi), which closes it.
constexpr char16_t kLri = 0x2066;
constexpr char16_t kPdi = 0x2069;

// Loads language ar with region AE into the caller's facility and hands back the object that
// answers the texts. The return value does not show which locale was reached, so tests ask
// facility.currentLocaleName() when their later comparisons depend on it.
S loadArabic(MessageFacility &facility)
{
    return AppLocalizationDelegate().load(facility, InterfaceLocale::fromSubtags(QStringLiteral("ar"), QStringLiteral("AE")));
}

// One row of a table test: the key, what fills its placeholders, and the whole text that must come
// out.
struct ArabicPatternCase
{
    MessageKey key;
    // Ordered by placeholder number, not by place in the sentence: element 0 fills {0} and element
    // 1 fills {1}. With the pattern part "{1} من {0}", the arguments Acme and PM read "PM من
    // Acme".
    std::vector<QString> arguments;
    // Compared as a whole, so one extra space or invisible mark fails the row.
    QString expected;
};

// Looks at single UTF-16 units, which is enough because the marks tested here all fit in one unit.
// An empty text gives false.
bool holdsDirectionalMark(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Takes in the three lone marks (LRM, RLM, ALM), the embeddings and overrides with their
        // terminator (202A to 202E), and the isolates with theirs (2066 to 2069). Halves of a
        // surrogate pair start at D800, outside these ranges, so an emoji cannot count as a mark.
        if (u == 0x200e || u == 0x200f || u == 0x061c || (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069))
            return true;
    }
    return false;
}

} // namespace

TEST(ArabicCatalogue, IsFoundByItsNameAndAnswersEveryKeyFromItsFile)
{
    // Needs only the locale name; the facility is made afterwards, for the second half, which
    // reaches the same catalogue through the delegate.
    test::expectCompiledFromItsFile(QStringLiteral("ar_AE"));

    MessageFacility facility;
    const S s = loadArabic(facility);
    EXPECT_EQ(facility.currentLocaleName(), "ar_AE");
    // The title and the compass letter are Latin text even in Arabic, so they cannot tell by
    // themselves which language answered. The delete phrase between them can.
    EXPECT_EQ(s.message(MessageKey::appTitle), "Vexo Desktop");
    EXPECT_EQ(s.message(MessageKey::settingsSecurityDeletePhrase), QStringLiteral("حذف حسابي"));
    EXPECT_EQ(s.message(MessageKey::chatWeatherCompassNorth), "N");
}

TEST(ArabicCatalogue, IsolatesWrapLatinRunsWithMarksOutsideThem)
{
    MessageFacility facility;
    const S s = loadArabic(facility);
    // Stops the test here on a wrong locale, since every comparison below would then fail for the
    // same reason.
    ASSERT_EQ(facility.currentLocaleName(), "ar_AE");
    // The space belongs to the Arabic side and stands before the opening mark; the isolate holds
    // the four Latin letters and nothing else.
    EXPECT_EQ(s.message(MessageKey::appUpdateActionLabel), QStringLiteral("ترقية ") + QChar(kLri) + QStringLiteral("Vexo") + QChar(kPdi));
    // The question mark stays outside the isolate.
    EXPECT_TRUE(s.message(MessageKey::calendarDisconnectOutlookTitle).endsWith(QString(QChar(kPdi)) + QStringLiteral("؟")));
    EXPECT_EQ(s.message(MessageKey::settingsMenuAbout), QStringLiteral("حول ") + QChar(kLri) + QStringLiteral("Vexo") + QChar(kPdi));
    // Names in Arabic letters take no marks.
    EXPECT_TRUE(s.message(MessageKey::appUpdateExit).contains(QStringLiteral("فيكسو")));
    EXPECT_FALSE(holdsDirectionalMark(s.message(MessageKey::appUpdateExit)));
    // This text is Latin from end to end ("Outlook / Exchange"), with no Arabic around it to be
    // kept apart from, so it carries no isolates. The disconnect title above wraps the same two
    // names because they stand inside an Arabic sentence.
    EXPECT_FALSE(holdsDirectionalMark(s.message(MessageKey::calendarOutlookExchange)));
}

// Reads the stored patterns straight from the lookup, so neither a facility nor arguments are
// needed, and placeholders are still in the text.
TEST(ArabicCatalogue, TheListedTextsNameTheProductInArabicLetters)
{
    const MessageLookup *arabic = intl::findExact(QStringLiteral("ar_AE"));
    // Must come before the loop: an EXPECT would carry on and dereference the null pointer.
    ASSERT_NE(arabic, nullptr);
    // The list is kept by hand. A further text that spells the name in Arabic letters is checked
    // here once its key is added.
    const MessageKey keys[] = { MessageKey::appUpdateExit, MessageKey::authPhoneSubtitle,
        MessageKey::calendarOutlookExpiredMessage, MessageKey::m16NoOffersOverseas, MessageKey::m16NoPlansOverseas,
        MessageKey::meetingShareDefaultSubject, MessageKey::onboardingCalendarDescription,
        MessageKey::onboardingCalendarPrivacy, MessageKey::onboardingCalendarPurposeTitle,
        MessageKey::onboardingExtractionDescription, MessageKey::onboardingMemoryTitle,
        MessageKey::onboardingProfileDescription, MessageKey::onboardingProfileVoiceShortcut,
        MessageKey::onboardingVoiceCompleteDescription, MessageKey::onboardingVoiceConsentIntro,
        MessageKey::settingsSoundTimbrePreviewText };
    for (const MessageKey key : keys) {
        const QString text = arabic->pattern(key).toString();
        // The first check alone would pass a text that spells the name both ways; the next one
        // rules that out. The key name is streamed because all keys fail at the same line.
        EXPECT_TRUE(text.contains(QStringLiteral("فيكسو"))) << messageKeyName(key);
        EXPECT_FALSE(text.contains(QStringLiteral("Vexo"))) << messageKeyName(key);
        EXPECT_FALSE(holdsDirectionalMark(text)) << messageKeyName(key);
    }
}

TEST(ArabicCatalogue, ArgumentsStandInTheirLogicalPlacesWithoutMarks)
{
    MessageFacility facility;
    const S s = loadArabic(facility);
    ASSERT_EQ(facility.currentLocaleName(), "ar_AE");
    // Digits and signs that belong to the pattern are not passed in: "4" gives "(4/10)", and the
    // bare phone number comes out behind "+86". The order of a date also rests with the pattern:
    // 2025, 3, 7 gives "2025/3/7" for calendarDateYmd and "7/3/2025" for
    // messageCenterYearMonthDay.
    const ArabicPatternCase cases[] = {
        { MessageKey::archiveDurationHours, { QStringLiteral("3") }, QStringLiteral("3 ساعة") },
        { MessageKey::archiveDurationMinutes, { QStringLiteral("5") }, QStringLiteral("5 دقيقة") },
        { MessageKey::calendarDoneWithCount, { QStringLiteral("4") }, QStringLiteral("كامل (4/10)") },
        { MessageKey::billingOrderCloudAddon, { QStringLiteral("50") }, QStringLiteral("مساحة السحابة +50GB") },
        { MessageKey::authCodeSentTo, { QStringLiteral("13800138000") },
            QStringLiteral("أرسلنا رمزًا إلى +86 13800138000") },
        // The role comes before the company, against the default's order.
        { MessageKey::meetingIdentityJudgedTitleWithCompany, { QStringLiteral("Acme"), QStringLiteral("PM") },
            QStringLiteral("يحدد الذكاء الاصطناعي أنك PM من Acme") },
        { MessageKey::calendarDateYmd, { QStringLiteral("2025"), QStringLiteral("3"), QStringLiteral("7") },
            QStringLiteral("2025/3/7") },
        { MessageKey::messageCenterYearMonthDay, { QStringLiteral("2025"), QStringLiteral("3"), QStringLiteral("7") },
            QStringLiteral("7/3/2025") },
        { MessageKey::shellYesterdayTime, { QStringLiteral("21:05") }, QStringLiteral("أمس 21:05") },
        { MessageKey::shellMinutesAgo, { QStringLiteral("5") }, QStringLiteral("5 دقائق مضت") },
        { MessageKey::m16EntitlementCloud, { QStringLiteral("100") }, QStringLiteral("مساحة سحابية 100 غيغابايت") },
        { MessageKey::m16CreditsUsageMeta, { QStringLiteral("40") },
            QStringLiteral("40 \u066a من حصة خطة هذا الشهر مستخدمة") },
        { MessageKey::subscriptionPricePlaceholder, { QStringLiteral("¥"), QStringLiteral("ش") },
            QStringLiteral("¥— / ش") },
        // A text argument goes in unchanged: Latin letters, a line break, even "{0}", and no mark around it.
        { MessageKey::commonOperationFailed, { QStringLiteral("Timeout {0}\nx") },
            QStringLiteral("حدث خطأ: Timeout {0}\nx") },
    };
    for (const ArabicPatternCase &c : cases)
        EXPECT_EQ(s.message(c.key, c.arguments), c.expected) << messageKeyName(c.key);

    // Splitting at the line break checks both lines and their number at once: a lost or added
    // break changes the length of the list. This goes through the named getter, not through
    // message() with a key.
    EXPECT_EQ(s.authMagicWaitingMessage(QStringLiteral("a@b.co")).split(QLatin1Char('\n')),
        QStringList({ QStringLiteral("أرسلنا رابط تسجيل الدخول إلى a@b.co."),
            QStringLiteral("افتح الرابط الموجود على هذا الجهاز للمتابعة.") }));
    // The getter passes the product name, which stands in Latin letters without marks.
    const QString usage = s.settingsNotificationUsageSubtitle();
    // The spaces in the searched text matter: a letter or a mark directly beside the name would
    // break the match.
    EXPECT_TRUE(usage.contains(QStringLiteral(" Vexo "))) << usage.toStdString();
    EXPECT_FALSE(holdsDirectionalMark(usage));
    EXPECT_EQ(s.chatMaxFiles(), QStringLiteral("حتى 10 ملفات"));
}

// Keys whose Arabic texts are one and the same must not drift apart.
TEST(ArabicCatalogue, TextsOfOneSharedFunctionStayEqual)
{
    const MessageLookup *arabic = intl::findExact(QStringLiteral("ar_AE"));
    ASSERT_NE(arabic, nullptr);
    // The patterns are compared with their placeholders unfilled, so a pair must also agree on
    // argument order. Changing one text of a pair means changing the other.
    const std::pair<MessageKey, MessageKey> pairs[] = {
        { MessageKey::archiveDurationMinutes, MessageKey::calendarDurationMinutes },
        { MessageKey::calendarDueLabel, MessageKey::calendarRepeatCutoff },
        { MessageKey::calendarMonthDay, MessageKey::messageCenterMonthDay },
        { MessageKey::calendarYearMonth, MessageKey::shellMonthDay },
        { MessageKey::chatGreetingWithName, MessageKey::meetingProcessingMetaLine },
        { MessageKey::commonClosePopover, MessageKey::commonCollapseTitle },
    };
    for (const auto &[first, second] : pairs)
        EXPECT_EQ(arabic->pattern(second).toString(), arabic->pattern(first).toString())
            << messageKeyName(second) << " against " << messageKeyName(first);
}

// A recording's length on the list and the detail page: Arabic spaces its words, so each number
// stands apart from its unit (written onto it, 8ساعة20دقيقة reads as one word).
TEST(ArabicCatalogue, ARecordingsLengthKeepsEachNumberApartFromItsUnit)
{
    MessageFacility facility;
    const S s = loadArabic(facility);
    // The rows take one unit alone and two neighbouring units together. A unit that comes to zero
    // is left out: 300,000 ms gives "5 دقيقة" with no seconds, while 307,000 ms adds "7 ثانية".
    const struct
    {
        qint64 ms;
        QString expected;
    } cases[] = {
        { 30'000, QStringLiteral("30 ثانية") },
        { 5 * 60'000, QStringLiteral("5 دقيقة") },
        { 5 * 60'000 + 7'000, QStringLiteral("5 دقيقة 7 ثانية") },
        { 3 * 3'600'000, QStringLiteral("3 ساعة") },
        { 8 * 3'600'000 + 20 * 60'000, QStringLiteral("8 ساعة 20 دقيقة") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatArchiveDuration(s, c.ms), c.expected) << c.ms;
}

// Arabic spaces its words: an argument written onto a word reads as part of it ("إغلاق{0}",
// "{0}ساعة"), and the words for "month" and "day" glued after the numbers are no Arabic date.
TEST(ArabicCatalogue, NoArgumentIsWrittenOntoAWord)
{
    const MessageLookup *arabic = intl::findExact(QStringLiteral("ar_AE"));
    ASSERT_NE(arabic, nullptr);
    // Matches an Arabic letter directly before a placeholder or directly after one; a space or a
    // slash between them is enough to avoid a match.
    static const QRegularExpression glued(QStringLiteral("[\\x{0621}-\\x{064A}]\\{\\d+\\}|\\{\\d+\\}[\\x{0621}-\\x{064A}]"));
    // Walks the numbers from 0 to kMessageKeyCount - 1 and casts each to a key, which relies on
    // the keys being numbered without gaps from 0. A new key is covered with no edit here.
    for (int k = 0; k < kMessageKeyCount; ++k) {
        const auto key = MessageKey(k);
        const QString text = arabic->pattern(key).toString();
        EXPECT_FALSE(glued.match(text).hasMatch()) << messageKeyName(key) << ": " << text.toStdString();
    }

    MessageFacility facility;
    const S s = loadArabic(facility);
    ASSERT_EQ(facility.currentLocaleName(), "ar_AE");
    // The scan above sees only patterns; these rows show the filled texts. Month is passed before
    // day and the pattern turns them round: 12 and 18 give "18/12", a pair that cannot be misread,
    // as there is no month 18.
    const ArabicPatternCase cases[] = {
        { MessageKey::calendarRemindHoursBefore, { QStringLiteral("2") }, QStringLiteral("2 ساعة قبل البدء") },
        // Day before month, as the Arabic locales write dates.
        { MessageKey::calendarMonthDay, { QStringLiteral("12"), QStringLiteral("18") }, QStringLiteral("18/12") },
        { MessageKey::messageCenterMonthDay, { QStringLiteral("3"), QStringLiteral("7") }, QStringLiteral("7/3") },
        { MessageKey::messageCenterYearMonthDay, { QStringLiteral("2025"), QStringLiteral("3"), QStringLiteral("7") },
            QStringLiteral("7/3/2025") },
        { MessageKey::calendarTodoMonthDay, { QStringLiteral("12"), QStringLiteral("18"), QStringLiteral("09:30") },
            QStringLiteral("مهمة · 18/12 09:30") },
        { MessageKey::chatFileExceedsSizeLimit, { QStringLiteral("a.pdf"), QStringLiteral("50") },
            QStringLiteral("a.pdf يتجاوز 50 ميغابايت") },
        { MessageKey::commonClosePopover, { QStringLiteral("القائمة") }, QStringLiteral("إغلاق القائمة") },
        { MessageKey::commonCollapseTitle, { QStringLiteral("القائمة") }, QStringLiteral("إغلاق القائمة") },
        { MessageKey::calendarPleaseEnter, { QStringLiteral("العنوان") }, QStringLiteral("أدخل العنوان") },
        { MessageKey::settingsMemoryEditTitle, { QStringLiteral("الذاكرة") }, QStringLiteral("تعديل الذاكرة") },
        { MessageKey::settingsModelPickGeneric, { QStringLiteral("النموذج") }, QStringLiteral("اختر النموذج") },
        { MessageKey::settingsPermissionDeniedTitle, { QStringLiteral("الميكروفون") },
            QStringLiteral("الميكروفون غير ممنوح") },
        { MessageKey::m16PlanChangeConfirmTitle, { QStringLiteral("Pro") }, QStringLiteral("تأكيد التغيير إلى Pro") },
    };
    for (const ArabicPatternCase &c : cases)
        EXPECT_EQ(s.message(c.key, c.arguments), c.expected) << messageKeyName(c.key);
    // The argument opens the sentence, so this prefix also shows that no mark stands before it and
    // that a space follows it.
    EXPECT_TRUE(s.cameraPermissionBody(QStringLiteral("Vexo")).startsWith(QStringLiteral("Vexo يتطلب الكاميرا")));
}
