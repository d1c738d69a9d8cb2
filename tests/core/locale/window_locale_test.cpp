/*
 * Runs a main window and a meeting window in one process and checks that a language change made in
 * one reaches the other. The change travels as a message through the window manager or, when none
 * is sent, by way of the preference file that the meeting window polls. The tests then compare the
 * controller's locale, the loaded texts, the stored preference and the request headers.
 * WindowLocale::install has to come before a window's locale is examined.
 */
#include "app/app_context.h"
#include "common/preference_store.h"
#include "generated/l10n.h"
#include "services/core/accept_language.h"
#include "services/core/window_core_services.h"
#include "services/core/window_locale.h"
#include "services/settings/settings_service.h"
#include "tests/support/gateway_fixture.h"
#include "tests/support/in_memory_windows.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// A main window and a meeting-record window, each with its own context and its own handle on the
// one preference file, talking through the window manager.
class WindowLocaleTest : public ::testing::Test
{
protected:
    // Main passes id 0, other windows the id that windows.add returned, which also selects their
    // launch arguments.
    std::unique_ptr<AppContext> context(qint64 id, std::shared_ptr<PreferenceStore> prefs)
    {
        // The options carry only a raw pointer to the manager, so managers keeps the owner. A
        // later push_back may move the unique_ptr but not the manager it points to.
        managers.push_back(windows.manager(id));
        AppContext::Options options;
        options.prefs = std::move(prefs);
        options.gatewaySettings = GatewaySettings{};
        options.windowId = id;
        options.windowArguments = windows.manager(id)->windowArguments(id);
        options.windows = managers.back().get();
        return std::make_unique<AppContext>(std::move(options));
    }

    QTemporaryDir dir;
    test::InMemoryWindows windows;
    std::vector<std::unique_ptr<engine::WindowManager>> managers;
    std::shared_ptr<PreferenceStore> mainPrefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    std::shared_ptr<PreferenceStore> meetingPrefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    const qint64 meetingId = windows.add(QStringLiteral("{\"businessId\":\"meeting_record\",\"meetingId\":\"m1\"}"));
    const qint64 otherId = windows.add(QStringLiteral("{\"businessId\":\"other\"}"));
    // Built through context() during member initialisation, so windows, managers and the ids must
    // be declared above. Being last, the contexts are also destroyed first, while their managers
    // still exist.
    std::unique_ptr<AppContext> main = context(0, mainPrefs);
    std::unique_ptr<AppContext> meeting = context(meetingId, meetingPrefs);
};

} // namespace

TEST_F(WindowLocaleTest, TheMainWindowsMessageSwitchesTheMeetingWindowAtOnce)
{
    // The long interval keeps the poll from being what switches the window; the message has to do
    // it.
    WindowLocale &locale = WindowLocale::install(*meeting, 60 * 1000);
    EXPECT_EQ(&WindowLocale::install(*meeting), &locale) << "once per context";
    EXPECT_TRUE(meeting->messages().hasCurrentLocale()) << "the first refresh loads the texts";

    ASSERT_TRUE(mainPrefs->setString(DesktopLocaleController::kPreferenceKey, QStringLiteral("en-US")));
    bool done = false;
    WindowLocale::notifyOpenMeetingWindows(*main, [&] { done = true; });
    ASSERT_TRUE(test::waitUntil([&] { return done; }));

    // The window otherId is open as well, but its businessId is not meeting_record.
    EXPECT_EQ(windows.delivered.size(), 1) << "only the meeting window is told";
    EXPECT_EQ(windows.delivered.value(0).first, meetingId);
    EXPECT_EQ(locale.controller().locale().name(), QStringLiteral("en_US"));
    EXPECT_EQ(meeting->messages().currentLocaleName(), QStringLiteral("en_US"));
    EXPECT_EQ(meetingPrefs->getString(DesktopLocaleController::kPreferenceKey), QStringLiteral("en-US"));
    EXPECT_EQ(WindowCoreServices::ensure(*meeting).language().current(), QStringLiteral("en-US"));
    EXPECT_TRUE(meeting->http().syncHeaders().contains({QStringLiteral("accept-language"), QStringLiteral("en-US")}))
        << "the common headers follow";

    // Following the system again: the empty text removes the meeting window's copy.
    ASSERT_TRUE(mainPrefs->remove(DesktopLocaleController::kPreferenceKey));
    // Cleared again, or the wait below would end at once on the first message's result.
    done = false;
    WindowLocale::notifyOpenMeetingWindows(*main, [&] { done = true; });
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_FALSE(meetingPrefs->contains(DesktopLocaleController::kPreferenceKey));
}

// The language panel's service: the choice is stored, the main window's headers follow, and every
// open meeting window has been told ("locale_changed") and has switched by the time the call answers.
TEST_F(WindowLocaleTest, ALanguageChoiceReachesTheOpenMeetingWindowBeforeItAnswers)
{
    WindowLocale &locale = WindowLocale::install(*meeting, 60 * 1000);
    ASSERT_EQ(locale.controller().locale().name(), QStringLiteral("zh_CN"));
    SettingsService settings(main->http(), main.get());

    bool answered = false;
    bool switchedWhenAnswered = false;
    // Runs the whole choice as a coroutine and samples the meeting window in the same step in
    // which the call answers, before the event loop gets another turn.
    auto choose = [&](const QString &id) -> QCoro::Task<> {
        const bool ok = co_await settings.updatePreferredLanguage(id);
        answered = ok;
        switchedWhenAnswered = locale.controller().locale().name() == meeting->messages().currentLocaleName();
    };
    const QCoro::Task<> english = choose(QStringLiteral("en-US"));
    ASSERT_TRUE(test::waitUntil([&] { return answered; }));
    EXPECT_EQ(mainPrefs->getString(DesktopLocaleController::kPreferenceKey), QStringLiteral("en-US"));
    EXPECT_TRUE(main->http().syncHeaders().contains({QStringLiteral("accept-language"), QStringLiteral("en-US")}));
    ASSERT_EQ(windows.delivered.size(), 1) << "only the meeting window is told";
    EXPECT_EQ(windows.delivered.value(0).first, meetingId);
    EXPECT_TRUE(switchedWhenAnswered);
    EXPECT_EQ(locale.controller().locale().name(), QStringLiteral("en_US"));
    EXPECT_EQ(meeting->messages().currentLocaleName(), QStringLiteral("en_US"));

    // Back to the system's language: the meeting window drops its copy of the choice.
    answered = false;
    // The system's language is chosen by an id of its own, yet what it leaves in both stores is no
    // entry at all.
    const QCoro::Task<> system = choose(AcceptLanguage::kSystemId);
    ASSERT_TRUE(test::waitUntil([&] { return answered; }));
    EXPECT_FALSE(mainPrefs->contains(DesktopLocaleController::kPreferenceKey));
    EXPECT_FALSE(meetingPrefs->contains(DesktopLocaleController::kPreferenceKey));
    EXPECT_EQ(windows.delivered.size(), 2);
}

TEST_F(WindowLocaleTest, ThePollFollowsAStoredChangeThatCameWithoutAMessage)
{
    // The short interval lets the poll run while the test waits; no notify call is made here.
    WindowLocale &locale = WindowLocale::install(*meeting, 20);
    ASSERT_TRUE(mainPrefs->setString(DesktopLocaleController::kPreferenceKey, QStringLiteral("ja-JP")));
    ASSERT_TRUE(test::waitUntil([&] { return locale.controller().locale().name() == QLatin1String("ja_JP"); }));
    EXPECT_EQ(meeting->messages().currentLocaleName(), QStringLiteral("ja_JP"));
}

TEST_F(WindowLocaleTest, NoMeetingWindowMeansNothingIsSent)
{
    // Besides main only the window with businessId other remains, so there is nobody to tell, and
    // the callback must run before notifyOpenMeetingWindows returns.
    windows.remove(meetingId);
    bool done = false;
    WindowLocale::notifyOpenMeetingWindows(*main, [&] { done = true; });
    EXPECT_TRUE(done);
    // Gives a queued send the chance to show up before the list is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(windows.delivered.isEmpty());
}

// Given zh and TW, resolveDesktopSupportedLocale answers zh_CN, but a stored zh-TW must end at
// zh_HK here. The rows vary script, region, letter case and separator.
TEST_F(WindowLocaleTest, TraditionalChineseLanguagesShowTheHongKongTexts)
{
    const std::pair<const char *, const char *> cases[] = {
        { "zh-HK", "zh_HK" },
        { "zh-hk", "zh_HK" },
        { "zh-TW", "zh_HK" },
        { "zh-Hant", "zh_HK" },
        { "zh_Hant_TW", "zh_HK" },
        { "zh-Hant-MO", "zh_HK" },
        { "zh-Hant-HK", "zh_HK" },
        { "zh-CN", "zh_CN" },
        { "zh-Hans", "zh_CN" },
    };
    for (const auto &[tag, catalogue] : cases) {
        SCOPED_TRACE(tag);
        // Each tag gets its own store and window, so no row starts from the language of the one
        // before.
        auto prefs = std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("prefs-%1.json").arg(tag)));
        ASSERT_TRUE(prefs->setString(DesktopLocaleController::kPreferenceKey, QString::fromLatin1(tag)));
        const std::unique_ptr<AppContext> window = context(windows.add(QStringLiteral("{\"businessId\":\"other\"}")), prefs);
        WindowLocale::install(*window, 60 * 1000);
        EXPECT_EQ(window->messages().currentLocaleName(), QString::fromLatin1(catalogue));
        const bool hongKong = QLatin1String(catalogue) == QLatin1String("zh_HK");
        // Checks a text itself and not only the catalogue's name: sign-in reads 登入 in zh_HK and 登录
        // in zh_CN.
        EXPECT_EQ(window->messages().current().message(MessageKey::authSignIn), hongKong ? QStringLiteral("登入") : QStringLiteral("登录"));
    }
}
