/*
 * Matches requested locales to supported ones, then follows how a controller turns the stored
 * language preference into the locale in use. The controller tests load from a preference file in
 * a temporary folder, refresh, and read back the store, the current locale and the names given to
 * the apply hook. Loading comes first because it already applies a locale once.
 */
#include "common/preference_store.h"
#include "services/core/desktop_locale_controller.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// Without a country argument the country stays nullopt, so zh alone and zh with HK are different
// requests.
InterfaceLocale loc(const char *language, std::optional<QString> country = std::nullopt)
{
    return InterfaceLocale::fromSubtags(QString::fromLatin1(language), std::move(country));
}

} // namespace

TEST(SupportedLocale, ResolutionTable)
{
    const struct
    {
        const char *name;
        std::optional<InterfaceLocale> requested;
        QString expected;
    } cases[] = {
        {"none", std::nullopt, "zh_CN"},
        {"Chinese alone", loc("zh"), "zh_CN"},
        {"English alone", loc("en"), "en_US"},
        {"Korean alone", loc("ko"), "ko_KR"},
        {"German (Germany)", loc("de", "DE"), "en"},
        {"Portuguese (Brazil)", loc("pt", "BR"), "en"},
        {"deprecated in_ID", InterfaceLocale{"in", std::nullopt, QStringLiteral("ID")}, "id_ID"},
        {"Chinese (Hong Kong)", loc("zh", "HK"), "zh_HK"},
        {"Chinese (Taiwan) by language", loc("zh", "TW"), "zh_CN"},
        {"Filipino", loc("fil", "PH"), "fil_PH"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(resolveDesktopSupportedLocale(c.requested).name(), c.expected) << c.name;
}

namespace {

class LocaleControllerTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Built from dir, so it must stay declared below it: members are initialised in declaration
    // order.
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    QList<QString> applied;

    DesktopLocaleController::Hooks hooks()
    {
        return {[](const QString &pref) {
                    if (pref.isEmpty())
                        return InterfaceLocale::fromSubtags(QStringLiteral("zh"), QStringLiteral("CN")); // the "system"
                    // "ja-JP" becomes "ja_JP" and then the parts ja and JP. For a bare language
                    // value(1) gives an empty string, where parts[1] would be out of range.
                    const QStringList parts = QString(pref).replace('-', '_').split('_');
                    return resolveDesktopSupportedLocale(InterfaceLocale::fromSubtags(parts[0], parts.value(1)));
                },
                [this](const InterfaceLocale &l) { applied.append(l.name()); }};
    }
};

} // namespace

TEST_F(LocaleControllerTest, BridgeValuePersistsAndAppliesOnce)
{
    auto controller = DesktopLocaleController::load(prefs, hooks());
    EXPECT_EQ(applied, QList<QString>{"zh_CN"}) << "the first refresh always applies";

    // The spaces around the tag must be gone from both the stored value and the resolved locale.
    controller->refreshFromPrefs(QStringLiteral(" en-US "));
    EXPECT_EQ(prefs->getString(DesktopLocaleController::kPreferenceKey), QStringLiteral("en-US"));
    EXPECT_EQ(controller->locale().name(), QStringLiteral("en_US"));
    controller->refreshFromPrefs(); // the next tick finds nothing new
    EXPECT_EQ(applied, (QList<QString>{"zh_CN", "en_US"}));

    // Following the system: the empty text removes the preference.
    controller->refreshFromPrefs(QString());
    EXPECT_FALSE(prefs->contains(DesktopLocaleController::kPreferenceKey));
    EXPECT_EQ(controller->locale().name(), QStringLiteral("zh_CN"));
    // The third entry is the return to zh_CN; the refresh that found nothing new added none.
    EXPECT_EQ(applied.size(), 3);
}

TEST_F(LocaleControllerTest, PollPicksUpAStoredChangeFromAnotherWindow)
{
    auto controller = DesktopLocaleController::load(prefs, hooks());
    // The change goes through a second store on the same path, not through prefs, so the refresh
    // has to find it in what the two share.
    PreferenceStore other(prefs->filePath());
    ASSERT_TRUE(other.setString(DesktopLocaleController::kPreferenceKey, QStringLiteral("ja-JP")));
    controller->refreshFromPrefs();
    EXPECT_EQ(controller->locale().name(), QStringLiteral("ja_JP"));
}
