/*
 * Checks how a language preference or the system locale becomes the language tag in use and,
 * separately, the interface locale, and how the time zone name is chosen. A stored preference is
 * normalised and wins; without one, the system locale decides. The interface locale is then
 * narrowed to the supported languages, so it can differ from the tag. The language tests work on a
 * fixture with its own preference file and a replaceable system locale.
 */
#include "common/preference_store.h"
#include "services/core/accept_language.h"
#include "services/core/timezone_service.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vexo;

// GoogleTest builds a new fixture for each test, so a preference stored by one test, or a system
// locale it sets, does not reach the next.
class AcceptLanguageTest : public ::testing::Test
{
protected:
    // The callback reads the system member when it is called, not when it is created. It captures
    // this, so the returned object must not outlive the fixture.
    AcceptLanguage language() { return AcceptLanguage(prefs, [this] { return system; }); }

    // Must stay declared before prefs, whose initialiser asks it for a path; members are also
    // destroyed in reverse order, so the directory outlasts the fixture's own hold on the store.
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    // German has a tag but no interface of its own here, which lets the tests tell the two results
    // apart.
    QLocale system{QLocale::German, QLocale::Germany};
};

TEST_F(AcceptLanguageTest, NormalisationTable)
{
    const auto lang = language();
    // For Chinese the region decides before the script: "zh-hant-hk" gives zh-HK, while "zh-Hant"
    // alone gives zh-TW. "zh-Hant-HKX" also gives zh-HK, so the region is not compared as a whole
    // subtag. Some languages collapse to one region, as "es-ES" does to es-MX, and others such as
    // "sr_Latn_RS" just get hyphens. A blank input takes the fixture's system tag, de-DE.
    const std::pair<const char *, const char *> cases[] = {
        {"zh_Hant_TW", "zh-TW"}, {"zh", "zh-CN"},       {"zh-Hans-SG", "zh-CN"}, {"zh-hant-hk", "zh-HK"},
        {"zh-Hant-HKX", "zh-HK"}, {"zh-Hant", "zh-TW"}, {"zh-Hant-MO", "zh-TW"}, {"EN_gb", "en-US"},
        {"ar", "ar-AE"},         {"ja-JP", "ja-JP"},    {"ko", "ko-KR"},         {"th", "th-TH"},
        {"vi", "vi-VN"},         {"tl", "fil-PH"},      {"fil", "fil-PH"},       {"id", "id-ID"},
        {"ES", "es-MX"},         {"es-ES", "es-MX"},    {"  de_DE ", "de-DE"},   {"sr_Latn_RS", "sr-Latn-RS"},
        {"  ", "de-DE"},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(lang.normalize(QString::fromUtf8(input)), QString::fromUtf8(expected)) << input;
}

TEST_F(AcceptLanguageTest, SystemLocaleRule)
{
    struct Case
    {
        QLocale locale;
        const char *tag;
    };
    const Case cases[] = {
        {QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::HongKong), "zh-HK"},
        {QLocale(QLocale::Chinese, QLocale::Macao), "zh-HK"},
        {QLocale(QLocale::Chinese, QLocale::Taiwan), "zh-TW"},
        {QLocale(QLocale::Chinese, QLocale::Singapore), "zh-CN"},
        {QLocale(QLocale::Chinese, QLocale::China), "zh-CN"},
        {QLocale(QLocale::German, QLocale::Germany), "de-DE"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "en-US"},
        {QLocale(QLocale::Hebrew, QLocale::Israel), "he-IL"},
        // No LANG at all: the system reports "C", which is no language tag.
        {QLocale::c(), "zh-CN"},
        {QLocale(QStringLiteral("POSIX")), "zh-CN"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AcceptLanguage::tagFromLocale(c.locale), QString::fromUtf8(c.tag)) << c.locale.name().toStdString();
    // Repeats the "C" case through an instance, to show that current() follows the same rule as
    // the static function when nothing is stored.
    system = QLocale::c();
    EXPECT_EQ(language().current(), "zh-CN");
    // "iw" and "in" are the retired ISO codes for Hebrew and Indonesian; they are replaced by the
    // present ones.
    EXPECT_EQ(AcceptLanguage::currentLanguageCode("iw"), "he");
    EXPECT_EQ(AcceptLanguage::currentLanguageCode("in"), "id");
}

TEST_F(AcceptLanguageTest, GermanSystemSendsItsTagButShowsEnglish)
{
    auto lang = language();
    lang.refreshFromPrefs();
    EXPECT_EQ(lang.current(), "de-DE");
    EXPECT_EQ(lang.resolveUiLocale(), QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(lang.effectiveSystemUiTag(), "en-US");
}

TEST_F(AcceptLanguageTest, StoredPreferenceIsReadNormalisedAndPersistRemovesBlank)
{
    // Written raw, before refreshFromPrefs, to show that normalising also happens on reading. The
    // tag and selected id become zh-TW, yet the interface resolves to zh-HK, so the three values
    // should not be used interchangeably.
    prefs->setString(AcceptLanguage::kPrefKey, "zh_Hant_TW");
    auto lang = language();
    lang.refreshFromPrefs();
    EXPECT_EQ(lang.current(), "zh-TW");
    EXPECT_EQ(lang.resolveUiLocale().territory(), QLocale::HongKong);
    EXPECT_EQ(AcceptLanguage::uiTagFromUiLocale(lang.resolveUiLocale()), "zh-HK");
    EXPECT_EQ(lang.selectedLanguageId(), "zh-TW");

    // persist normalises before it stores, and current() follows at once without another
    // refreshFromPrefs.
    lang.persist(QStringLiteral("ES"));
    EXPECT_EQ(prefs->getString(AcceptLanguage::kPrefKey), QString("es-MX"));
    EXPECT_EQ(lang.current(), "es-MX");

    // A blank choice removes the key instead of storing the normalised system tag. Storing de-DE
    // would fix the language and stop it from following the system later.
    lang.persist(QStringLiteral("   "));
    EXPECT_FALSE(prefs->getString(AcceptLanguage::kPrefKey).has_value());
    EXPECT_FALSE(lang.hasUserPreference());
    EXPECT_EQ(lang.selectedLanguageId(), "system");
    EXPECT_EQ(lang.current(), "de-DE");

    // Stores a real language first, so that the nullopt call has a preference to remove.
    lang.persist(QStringLiteral("tl"));
    lang.persist(std::nullopt);
    EXPECT_EQ(lang.selectedLanguageId(), "system");
}

TEST_F(AcceptLanguageTest, UiLocaleResolution)
{
    const auto lang = language();
    // toUiLocale keeps French or Serbian as asked, while resolveUiLocale replaces them with US
    // English because they are not among the supported interface languages.
    EXPECT_EQ(lang.toUiLocale(QStringLiteral("fr")).language(), QLocale::French);
    EXPECT_EQ(lang.resolveUiLocale(QStringLiteral("fr")), QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(lang.toUiLocale(QStringLiteral("sr-Latn-RS")).language(), QLocale::Serbian);
    EXPECT_EQ(lang.resolveUiLocale(QStringLiteral("sr-Latn-RS")), QLocale(QLocale::English, QLocale::UnitedStates));

    const std::pair<const char *, const char *> uiTags[] = {
        {"ko", "ko-KR"}, {"zh-TW", "zh-HK"}, {"zh-HK", "zh-HK"}, {"zh", "zh-CN"},   {"ja", "ja-JP"},
        {"th", "th-TH"}, {"vi", "vi-VN"},    {"tl", "fil-PH"},   {"id", "id-ID"},   {"es", "es-MX"},
        {"ar", "ar-AE"}, {"en", "en-US"},    {"de-DE", "en-US"},
        // Indonesian under its retired code, and both languages with their country.
        {"in", "id-ID"}, {"in-ID", "id-ID"}, {"id-ID", "id-ID"}, {"vi-VN", "vi-VN"},
    };
    for (const auto &[tag, ui] : uiTags)
        EXPECT_EQ(AcceptLanguage::uiTagFromUiLocale(lang.resolveUiLocale(QString::fromUtf8(tag))), QString::fromUtf8(ui))
            << tag;
}

TEST_F(AcceptLanguageTest, TraditionalChineseSystemsShowTheHongKongInterface)
{
    struct Case
    {
        QLocale locale;
        const char *uiTag;
    };
    const Case cases[] = {
        {QLocale(QLocale::Chinese, QLocale::HongKong), "zh-HK"},
        {QLocale(QLocale::Chinese, QLocale::Taiwan), "zh-HK"},
        {QLocale(QLocale::Chinese, QLocale::Macao), "zh-HK"},
        {QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::AnyTerritory), "zh-HK"},
        {QLocale(QLocale::Chinese, QLocale::China), "zh-CN"},
        {QLocale(QLocale::Chinese, QLocale::Singapore), "zh-CN"},
    };
    for (const auto &c : cases) {
        // Set before refreshFromPrefs so that the new object resolves against this case's locale;
        // no preference is stored that could override it.
        system = c.locale;
        auto lang = language();
        lang.refreshFromPrefs();
        EXPECT_EQ(AcceptLanguage::uiTagFromUiLocale(lang.resolveUiLocale()), QString::fromUtf8(c.uiTag))
            << c.locale.name().toStdString();
    }
}

TEST(TimezoneService, CachesTheTrimmedIdElseThePlatformName)
{
    TimezoneService good([] { return std::optional<QString>(QStringLiteral(" Asia/Tokyo ")); });
    good.init();
    EXPECT_EQ(good.current(), "Asia/Tokyo");

    // Asked from the platform at run time, so the expectations hold in whatever time zone the test
    // machine uses.
    const QString fallback = TimezoneService::platformZoneName();
    TimezoneService blank([] { return std::optional<QString>(QStringLiteral("   ")); });
    blank.init();
    EXPECT_EQ(blank.current(), fallback);

    // init has to absorb the exception: if it escaped, the test would fail before current() was
    // reached.
    TimezoneService failing([]() -> std::optional<QString> { throw std::runtime_error("no plug-in"); });
    failing.init();
    EXPECT_EQ(failing.current(), fallback);

    // init is left out on purpose: current() must give the platform name even before anything has
    // been cached.
    TimezoneService uninitialised;
    EXPECT_EQ(uninitialised.current(), fallback);
}
