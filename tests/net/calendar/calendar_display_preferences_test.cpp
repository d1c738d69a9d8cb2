/*
 * Tests follow the display preferences between their defaults, the server's values and the user's
 * edits. A holder starts with the defaults and begins its one load when it is constructed. An edit
 * changes the local state before its request is answered and stays even if the save fails. The
 * gateway keeps the server's values and a request log, which tests use to check what was sent. The
 * last test combines the holder with a locale to see when lunar labels are shown.
 */
#include "tests/net/calendar/calendar_test_support.h"

#include "providers/app_providers.h"
#include "providers/calendar_providers.h"
#include "providers/provider_container.h"

#include <QCoreApplication>

using namespace vexo;
using vexo::test::waitUntil;

namespace {

class CalendarDisplayPreferencesTest : public vexo::test::CalendarFixture
{
protected:
    // Changes the gateway's values through its control route, so it does not show up in
    // preferenceRequests().
    void setStoredPreference(int firstDayOfWeek, bool lunar)
    {
        control(QStringLiteral("preference"),
                {{"userId", userId}, {"firstDayOfWeek", firstDayOfWeek}, {"showLunarCalendar", lunar}});
    }
    // Loads and saves use the same path, so both are listed here in the order they arrived. Tests
    // that count or index the list must allow for the initial load.
    QList<gateway::GatewayRequest> preferenceRequests()
    {
        return gateway().requestsTo(CalendarService::kPreferencePath + "20001");
    }
};

} // namespace

TEST_F(CalendarDisplayPreferencesTest, StartsFromDefaultsThenLoadsTheServerValuesOnce)
{
    setStoredPreference(1, true);
    CalendarDisplayPreferencesNotifier notifier(service);
    EXPECT_EQ(notifier.state(), CalendarDisplayPreferences{}) << "the defaults until the load answers";
    // Nothing has called hydrate() yet, so the value can only come from the load the constructor
    // started.
    ASSERT_TRUE(waitUntil([&] { return notifier.state().firstDayOfWeek == 1; }));
    EXPECT_TRUE(notifier.state().showLunarCalendar);
    EXPECT_EQ(notifier.state().firstWeekday(), 1);
    run(notifier.hydrate());
    EXPECT_EQ(preferenceRequests().size(), 1) << "hydrated once per holder";
}

TEST_F(CalendarDisplayPreferencesTest, SignedOutKeepsTheDefaultsAndSendsNothing)
{
    // Signing out has to come before the holder is constructed, since construction is what starts
    // a load.
    signOut();
    CalendarDisplayPreferencesNotifier notifier(service);
    // The condition never holds, so this just runs the event loop for 200 ms to give an unwanted
    // request time to appear.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(notifier.state(), CalendarDisplayPreferences{});
    // The defaults put Sunday first. firstWeekday() gives it as 7, in Qt's count, while edits and
    // requests write Sunday as 0.
    EXPECT_EQ(notifier.state().firstWeekday(), 7);
    EXPECT_TRUE(requestsUnder("/quarnasst-focus").isEmpty());
}

TEST_F(CalendarDisplayPreferencesTest, EditsApplyAtOnceAndAreSentAsTheServerCountsThem)
{
    CalendarDisplayPreferencesNotifier notifier(service);
    run(notifier.hydrate());
    ASSERT_EQ(preferenceRequests().size(), 1);

    // A QCoro task starts running when it is called, so the local value is already set while the
    // task is held here and its request is still open.
    QCoro::Task<std::optional<QString>> monday = notifier.setFirstDayOfWeek(1);
    EXPECT_EQ(notifier.state().firstDayOfWeek, 1) << "before the server answers";
    // The result is an optional error text, so an empty one means that the save succeeded.
    EXPECT_FALSE(run(std::move(monday)));
    EXPECT_FALSE(run(notifier.setFirstDayOfWeek(0)));
    EXPECT_FALSE(run(notifier.setShowLunarCalendar(true)));

    const auto sent = preferenceRequests();
    // Index 0 is the load and 1 to 3 are the saves. Each save carries only the field that was
    // edited.
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(sent[1].bodyObject(), (QJsonObject{{"firstDayOfWeek", 1}}));
    EXPECT_EQ(sent[2].bodyObject(), (QJsonObject{{"firstDayOfWeek", 0}})) << "Sunday first goes out as 0";
    EXPECT_EQ(sent[3].bodyObject(), (QJsonObject{{"showLunarCalendar", true}}));
    EXPECT_EQ(notifier.state(), (CalendarDisplayPreferences{0, true}));

    // A failed save keeps the local value and says so.
    failNext(CalendarService::kPreferencePath + "20001", 500);
    EXPECT_EQ(run(notifier.setFirstDayOfWeek(1)), QStringLiteral("网络异常，请稍后重试"));
    EXPECT_EQ(notifier.state(), (CalendarDisplayPreferences{1, true}));
    failNext(CalendarService::kPreferencePath + "20001", 0, "BUSY", "服务繁忙");
    EXPECT_EQ(run(notifier.setShowLunarCalendar(false)), QStringLiteral("服务繁忙"));

    CalendarDisplayPreferencesNotifier reloaded(service);
    // Waits for the lunar flag because Sunday is first before the load as well, so the weekday
    // could not show that the answer had come. Both failed saves left the server at its last
    // accepted values, Sunday first and lunar on.
    ASSERT_TRUE(waitUntil([&] { return reloaded.state().showLunarCalendar; }));
    EXPECT_EQ(reloaded.state().firstDayOfWeek, 0) << "the next load brings the server's value back";
}

// The first load answers after the user already chose: the choice stands.
TEST_F(CalendarDisplayPreferencesTest, ALoadAnsweringAfterAnEditDoesNotUndoIt)
{
    gateway::GatewayFault slow;
    // Limits the delay to the load; without a method the save to the same path could be held back
    // too.
    slow.method = QStringLiteral("GET");
    slow.path = CalendarService::kPreferencePath + "20001";
    slow.delayMs = 300;
    gateway().addFault(slow);
    // The save fails, so the late answer carries the server's old Sunday-first value.
    gateway::GatewayFault refused;
    refused.method = QStringLiteral("PUT");
    refused.path = slow.path;
    refused.status = 500;
    gateway().addFault(refused);
    CalendarDisplayPreferencesNotifier notifier(service);
    // Gives the test a task to wait for. The constructor has already started the load, and the
    // final count of two requests, one GET and one PUT, shows that it is not sent again.
    QCoro::Task<void> loading = notifier.hydrate();
    EXPECT_TRUE(run(notifier.setFirstDayOfWeek(1)));
    // The late answer must have arrived before the check, or the test would pass before anything
    // could overwrite the choice.
    run(std::move(loading));
    EXPECT_EQ(notifier.state().firstDayOfWeek, 1);
    ASSERT_EQ(preferenceRequests().size(), 2);
}

TEST_F(CalendarDisplayPreferencesTest, TheEffectiveLunarFlagFollowsPreferenceAndLanguage)
{
    ProviderContainer providers;
    auto preferences = std::make_shared<CalendarDisplayPreferencesNotifier>(service);
    providers.overrideWith(calendarDisplayPreferencesProvider, preferences);
    auto locale = std::make_shared<StateHolder<QString>>(QStringLiteral("en-US"));
    providers.overrideWith(localeProvider, locale);
    // Finishing the load first keeps its answer from mixing with the edits below.
    run(preferences->hydrate());

    const auto effective = providers.read(calendarEffectiveShowLunarProvider);
    ASSERT_TRUE(effective);
    EXPECT_FALSE(effective->state());
    run(preferences->setShowLunarCalendar(true));
    EXPECT_FALSE(effective->state()) << "an English interface shows no lunar labels";
    // Only the locale changes here, and the effective holder is not read again from the container,
    // so it has to follow the locale by itself.
    locale->setState(QStringLiteral("zh-HK"));
    EXPECT_TRUE(effective->state());
    run(preferences->setShowLunarCalendar(false));
    EXPECT_FALSE(effective->state());
    // Turned on again so that only the language can explain the false result that follows.
    run(preferences->setShowLunarCalendar(true));
    locale->setState(QStringLiteral("ja-JP"));
    EXPECT_FALSE(effective->state());
}
