/*
 * Checks that translation targets are read from loosely written codes, that legacy names are
 * matched strictly, and that a choice survives in a preference store kept in a temporary folder.
 * Loading looks at the current key first, then at the legacy key, and with neither present derives
 * a default from the language passed in.
 */
#include "common/preference_store.h"
#include "services/meeting/meeting_translation_target.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using T = MeetingTranslationTarget;

TEST(MeetingTranslationTarget, ParsesEverySpellingOfTheTenTargets)
{
    // Case, hyphen or underscore, and outer blanks don't matter. The region is ignored for en-gb,
    // which gives enUS, but Traditional Chinese codes are refused rather than mapped to zhCN.
    const struct
    {
        const char *text;
        std::optional<T> expected;
    } cases[] = {
        {"zh_CN", T::zhCN}, {"  zh-CN  ", T::zhCN}, {"zh-hans", T::zhCN}, {"cn", T::zhCN},
        {"zh-TW", std::nullopt}, {"zh-hant", std::nullopt}, {"ZH-HANT-HK", std::nullopt}, {"ZH-HK", std::nullopt},
        {"jp", T::jaJP}, {"kr", T::koKR}, {"KR", T::koKR}, {"en-gb", T::enUS}, {"fil_PH", T::filPH},
        {"ES-mx", T::esMX}, {"ar", T::arAE}, {"id", T::idID},
        {"pt-BR", std::nullopt}, {"fr", std::nullopt}, {"", std::nullopt}, {"   ", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tryParseMeetingTranslationTarget(QString::fromUtf8(c.text)), c.expected) << c.text;
    EXPECT_EQ(tryParseMeetingTranslationTarget(std::nullopt), std::nullopt);
}

TEST(MeetingTranslationTarget, LegacyNamesAreExactAndCodesRoundTrip)
{
    // Unlike the parser above, this lookup neither folds case nor trims.
    EXPECT_EQ(meetingTranslationTargetFromLegacyName(QStringLiteral("ZH")), std::nullopt);
    EXPECT_EQ(meetingTranslationTargetFromLegacyName(QStringLiteral(" zh")), std::nullopt);
    EXPECT_EQ(meetingTranslationTargetFromLegacyName(QStringLiteral("fil")), T::filPH);
    ASSERT_EQ(meetingTranslationTargets().size(), 10);
    for (const T target : meetingTranslationTargets())
        EXPECT_EQ(tryParseMeetingTranslationTarget(apiCode(target)), target) << apiCode(target).toStdString();
}

class MeetingTranslationPrefsTest : public ::testing::Test
{
protected:
    // The folder comes first because the store's path is built from it, and it is destroyed last,
    // after its users.
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> store = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    MeetingTranslationLanguagePrefs prefs{store};
};

TEST_F(MeetingTranslationPrefsTest, WithoutAStoredTargetTheLocaleDecides)
{
    // The default is a language other than the user's own: Chinese gets enUS, and English gets
    // zhCN.
    EXPECT_EQ(prefs.load(QStringLiteral("zh")), T::enUS);
    EXPECT_EQ(prefs.load(QStringLiteral("ZH")), T::enUS);
    EXPECT_EQ(prefs.load(QStringLiteral("en")), T::zhCN);
}

TEST_F(MeetingTranslationPrefsTest, AnUnreadableCurrentKeyDoesNotFallBackToTheLegacyKey)
{
    store->setString(MeetingTranslationLanguagePrefs::kKey, QStringLiteral("zh-HK"));
    store->setString(MeetingTranslationLanguagePrefs::kLegacyKey, QStringLiteral("ja"));
    // zh-HK does not parse, so the default for "en" applies. A result of jaJP would mean the
    // legacy key had been consulted.
    EXPECT_EQ(prefs.load(QStringLiteral("en")), T::zhCN);
}

TEST_F(MeetingTranslationPrefsTest, TheLegacyKeyAloneIsReadAndKept)
{
    store->setString(MeetingTranslationLanguagePrefs::kLegacyKey, QStringLiteral("ko"));
    EXPECT_EQ(prefs.load(QStringLiteral("zh")), T::koKR);
    EXPECT_EQ(store->getString(MeetingTranslationLanguagePrefs::kLegacyKey), QStringLiteral("ko"));
    // Loading does not migrate: the legacy value stays and the current key is not written.
    EXPECT_FALSE(store->contains(MeetingTranslationLanguagePrefs::kKey));
}

TEST_F(MeetingTranslationPrefsTest, SaveStoresTheCodeThatLoadReturns)
{
    prefs.save(T::esMX);
    EXPECT_EQ(store->getString(MeetingTranslationLanguagePrefs::kKey), QStringLiteral("es-MX"));
    // The defaults here would be enUS and zhCN, so esMX can only come from the store.
    EXPECT_EQ(prefs.load(QStringLiteral("zh")), T::esMX);
    EXPECT_EQ(prefs.load(QStringLiteral("en")), T::esMX);
}

} // namespace
} // namespace vexo
