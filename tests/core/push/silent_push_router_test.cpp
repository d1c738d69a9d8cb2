/*
 * Routes parsed push events through a SilentPushRouter and checks where they land: in the consumer
 * hooks, in the calendar's signal providers, or nowhere. The hooks append a name to one shared
 * list, so a test compares both which hooks ran and in what order. What the calendar hears depends
 * on the page held by shellNavIdProvider, which the tests set before routing. Arrival (route) and
 * opening (openLanding) are tested apart, since a push that merely arrives must not move the user,
 * while an opened one follows its landing target.
 */
#include "common/json_wire.h"
#include "providers/app_providers.h"
#include "providers/calendar_providers.h"
#include "providers/provider_container.h"
#include "providers/shell_providers.h"
#include "services/push/silent_push_bus.h"
#include "services/push/silent_push_router.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// Every hook records its name; the table says which ones a push reaches.
class SilentPushRouterTest : public ::testing::Test
{
protected:
    // The hooks capture the fixture, so a router built from them must not outlive it. Opening
    // settings and showing the upgrade are recorded too, which lets a test prove that neither
    // happened.
    SilentPushConsumers recordingConsumers()
    {
        SilentPushConsumers c;
        c.reloadMeetingBadge = [this] { calls << "badge"; };
        c.messageCenterUpdate = [this](const SilentPushEvent &) { calls << "messages"; };
        c.calendarSilentResync = [this](const QString &provider) { calls << "resync:" + provider; };
        c.invalidateRemoteSettingsCaches = [this] { calls << "settings"; };
        // This hook answers a question instead of recording: the router asks it before handing on
        // a file upsert.
        c.cloudStoragePanelActive = [this] { return cloudPanelShown; };
        c.cloudFileUpsert = [this](const QJsonObject &) { calls << "cloudUpsert"; };
        c.cloudFileDeleted = [this](const QJsonObject &) { calls << "cloudDeleted"; };
        c.cloudCapacity = [this](const QJsonObject &) { calls << "cloudCapacity"; };
        c.subscriptionStatus = [this](const SilentPushEvent &) { calls << "subscription"; };
        c.pointsBalance = [this](const SilentPushEvent &) { calls << "points"; };
        c.openSettings = [this](AccountMenuKey key) { calls << "open:" + accountMenuKeyName(key); };
        c.showUpgrade = [this] { calls << "upgrade"; };
        return c;
    }
    // The JSON must make a valid event, because the optional is dereferenced without a check.
    static SilentPushEvent event(const char *json)
    {
        return *SilentPushEvent::fromJson(json::parseWire(QByteArray(json)).value_or(QCborValue()).toMap());
    }

    ProviderContainer providers;
    // Compared as a whole list, so an extra, repeated or reordered call fails a test as well as a
    // lacking one.
    QStringList calls;
    bool cloudPanelShown = false;
};

} // namespace

TEST_F(SilentPushRouterTest, EachKindReachesItsConsumer)
{
    struct Case
    {
        const char *json;
        QStringList expected;
        bool calendarShown = false;
        bool cloudPanelShown = false;
    };
    // An empty list means that no hook may run. A message of type meeting reaches two hooks,
    // messages first and then the badge. The provider "Outlook" arrives at the resync hook in
    // lower case. The same file_upsert appears twice: it is dropped while the cloud panel is
    // hidden and delivered while it is shown, whereas file_deleted and capacity get through with
    // the panel hidden.
    const Case cases[] = {
        {R"({"kind":"meeting","action":"status","params":{"meetingId":"1"}})", {"badge"}},
        {R"({"kind":"message","item":{"messageId":"a","type":"system","title":"t","createdAt":"2026-01-01T00:00:00"}})",
         {"messages"}},
        {R"({"kind":"message","item":{"messageId":"b","type":"meeting","title":"t","createdAt":"2026-01-01T00:00:00"}})",
         {"messages", "badge"}},
        {R"({"kind":"focus","action":"sync","params":{"provider":"Outlook"}})", {"resync:outlook"}},
        {R"({"kind":"sync","params":{"provider":"google"}})", {"resync:google"}},
        {R"({"kind":"userConfigUpdate"})", {"settings"}},
        {R"({"kind":"cloud","action":"file_upsert"})", {}},
        {R"({"kind":"cloud","action":"file_upsert"})", {"cloudUpsert"}, false, true},
        {R"({"kind":"cloud","action":"file_deleted","params":{"groupId":"g","resourceId":"r"}})", {"cloudDeleted"}},
        {R"({"kind":"cloud","action":"capacity","params":{"usedBytes":1,"totalBytes":2}})", {"cloudCapacity"}},
        {R"({"kind":"subscription"})", {"subscription"}},
        {R"({"kind":"points","params":{"total":3}})", {"points"}},
        {R"({"kind":"conversation","action":"updated","params":{"reason":"ai_done","conversationId":"c"}})", {}},
        {R"({"kind":"somethingNew"})", {}},
    };
    // One router serves all the rows, so the call list, the panel flag and the page are set again
    // before each push; otherwise one row would leak into the next.
    SilentPushRouter router(providers, recordingConsumers());
    for (const Case &c : cases) {
        calls.clear();
        cloudPanelShown = c.cloudPanelShown;
        providers.read(shellNavIdProvider)->setState(c.calendarShown ? "calendar" : "home");
        router.route(event(c.json));
        EXPECT_EQ(calls, c.expected) << c.json;
    }
}

TEST_F(SilentPushRouterTest, CalendarSignalsOnlyWhileTheCalendarIsShown)
{
    SilentPushRouter router(providers, recordingConsumers());
    // The two signals carry different things: focus holds the pushed event with a sequence number,
    // refresh is a plain counter.
    const auto focus = providers.read(calendarFocusSilentPushSignalProvider);
    const auto refresh = providers.read(calendarModuleRefreshSignalProvider);
    router.route(event(R"({"kind":"focus","action":"upsert","params":{"scheduleId":"s"}})"));
    router.route(event(R"({"kind":"focus","action":"sync","params":{"provider":"outlook"}})"));
    // Pushes that come while another page is shown are not kept for later: after the switch to the
    // calendar the first upsert gets sequence 1, not 2.
    EXPECT_FALSE(focus->state().has_value());
    EXPECT_EQ(refresh->state(), 0u);
    providers.read(shellNavIdProvider)->setState(QStringLiteral("calendar"));
    router.route(event(R"({"kind":"focus","action":"upsert","params":{"scheduleId":"s"}})"));
    ASSERT_TRUE(focus->state().has_value());
    EXPECT_EQ(focus->state()->sequence, 1u);
    EXPECT_EQ(focus->state()->event.action, QStringLiteral("upsert"));
    router.route(event(R"({"kind":"focus","action":"deleted","params":{"scheduleId":"t"}})"));
    // An unknown focus action changes neither signal. The sync after it raises the refresh counter
    // alone, so the focus signal still holds the deleted event with sequence 2.
    router.route(event(R"({"kind":"focus","action":"other"})"));
    router.route(event(R"({"kind":"focus","action":"sync","params":{"provider":"outlook"}})"));
    // The calendar gets the pushed event itself, numbered, not only word that something came.
    ASSERT_TRUE(focus->state().has_value());
    EXPECT_EQ(focus->state()->sequence, 2u);
    EXPECT_EQ(focus->state()->event.action, QStringLiteral("deleted"));
    EXPECT_EQ(focus->state()->event.params.value("scheduleId").toString(), QStringLiteral("t"));
    EXPECT_EQ(refresh->state(), 1u);
}

// Checks the order inside one sync push: the held agenda family has to be gone before the refresh
// signal fires, or a calendar that reloads on the signal would get the old answers back.
TEST_F(SilentPushRouterTest, ACalendarSyncPushDropsEveryHeldAgendaBeforeTheCalendarReloads)
{
    // Each fetch answers with its own number, so a held answer and a new one tell apart.
    auto replacement = std::make_shared<CalendarAgendaFetchOverride>();
    int fetches = 0;
    // The answer is a failure whose message is the running number, "1", "2" and so on, which is
    // enough to tell which fetch produced it. The coroutine reads its capture through the closure,
    // so the closure stored in the override has to live until the fetch ends.
    replacement->fetch = [&fetches](CalendarAgendaQuery) -> QCoro::Task<CalendarAgendaSnapshot> {
        co_return CalendarAgendaSnapshot::fromResult(CalendarAgendaResult::failure(QString::number(++fetches)));
    };
    providers.overrideWith(calendarAgendaFetchOverrideProvider, replacement);
    const CalendarAgendaQuery shown{CalendarRangeView::week, QDateTime(QDate(2026, 3, 2), QTime(0, 0)), 1};
    const CalendarAgendaQuery elsewhere{CalendarRangeView::month, QDateTime(QDate(2026, 1, 1), QTime(0, 0)), 1};
    // Reading goes through the family, which builds an entry when there is none. It therefore
    // cannot be used to ask whether an entry was dropped; the QPointers and exists() do that
    // without creating anything.
    const auto answer = [this](const CalendarAgendaQuery &query) -> std::optional<QString> {
        const auto &value = providers.read(calendarAgendaProvider)->read(query).state().value;
        return value ? value->errorMessage : std::nullopt;
    };
    // A QPointer turns null when its object is destroyed, so these two show the drop itself and
    // not just a changed state.
    QPointer<CalendarAgendaNotifier> heldShown(&providers.read(calendarAgendaProvider)->read(shown));
    QPointer<CalendarAgendaNotifier> heldElsewhere(&providers.read(calendarAgendaProvider)->read(elsewhere));
    // The counter goes up when a fetch starts, so the wait also asks for both answers to have been
    // stored.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetches == 2 && answer(shown) && answer(elsewhere); }));
    const QString heldAnswer = *answer(elsewhere);

    providers.read(shellNavIdProvider)->setState(QStringLiteral("calendar"));
    // Left empty until the signal fires. The later comparison with false thus fails both when the
    // family was still there and when no reload was signalled.
    std::optional<bool> familyHeldAtReload;
    // Runs inside the signal, at the moment a listening calendar would reload, which is the one
    // point where the order of drop and reload can be seen.
    QObject::connect(providers.read(calendarModuleRefreshSignalProvider).get(), &StateHolderBase::changed,
                     [&] { familyHeldAtReload = providers.exists(calendarAgendaProvider); });
    SilentPushRouter router(providers, recordingConsumers());
    // Other calendar pushes leave the held periods alone.
    router.route(event(R"({"kind":"focus","action":"upsert","params":{"scheduleId":"s"}})"));
    EXPECT_TRUE(heldShown && heldElsewhere);

    router.route(event(R"({"kind":"focus","action":"sync","params":{"provider":"outlook"}})"));
    EXPECT_EQ(calls, QStringList{"resync:outlook"});
    EXPECT_FALSE(heldShown) << "the old entry would go on answering";
    EXPECT_FALSE(heldElsewhere);
    EXPECT_EQ(familyHeldAtReload, false) << "the calendar reloads from the held family";
    // A period not on screen is asked for again when it is next read.
    CalendarAgendaNotifier &fresh = providers.read(calendarAgendaProvider)->read(elsewhere);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fresh.state().value.has_value(); }));
    // Two fetches filled the held periods and this read caused the third. The shown period is not
    // fetched again because nothing in this test reads it after the drop.
    EXPECT_EQ(fetches, 3);
    EXPECT_NE(fresh.state().value->errorMessage, heldAnswer);

    // Off the calendar the family is dropped all the same; only the reload waits for the page.
    providers.read(shellNavIdProvider)->setState(QStringLiteral("home"));
    router.route(event(R"({"kind":"sync","params":{"provider":"google"}})"));
    // The read of the fresh entry had brought the family back, so its absence here comes from this
    // second push. The fresh reference points into the dropped family and must not be used from
    // here on.
    EXPECT_FALSE(providers.exists(calendarAgendaProvider));
    // Still 1 from the earlier sync: off the calendar the counter stays where it was.
    EXPECT_EQ(providers.read(calendarModuleRefreshSignalProvider)->state(), 1u);
}

TEST_F(SilentPushRouterTest, ArrivalNeverFollowsTheLandingTarget)
{
    SilentPushRouter router(providers, recordingConsumers());
    // The holders are fetched before routing and looked at afterwards, so a write by any of the
    // four pushes would be seen.
    auto nav = providers.read(shellNavIdProvider);
    auto meeting = providers.read(pendingPushMeetingIdProvider);
    nav->setState(QStringLiteral("home"));

    router.route(event(R"({"kind":"message","landingPage":"meeting:m-9"})"));
    router.route(event(R"({"kind":"message","item":{"messageId":"c","type":"system","title":"t",)"
                       R"("landingPage":"settings:cloudStorage","createdAt":"2026-01-01T00:00:00"}})"));
    router.route(event(R"({"kind":"subscription","landingPage":"subscription:upgrade"})"));
    router.route(event(R"({"kind":"userConfigUpdate","landingPage":"settings:subscriptionUsage"})"));
    // Each kind still reached its consumer; nothing moved, opened or waits to open.
    EXPECT_EQ(calls, (QStringList{"messages", "badge", "messages", "subscription", "settings"}));
    EXPECT_EQ(nav->state(), QStringLiteral("home"));
    EXPECT_FALSE(meeting->state().has_value());
    EXPECT_FALSE(providers.read(pendingSettingsMenuKeyProvider)->state().has_value());
}

// Parsing and following are two steps: parse turns text into a target or nothing, and openLanding
// reports whether it could act on that target.
TEST_F(SilentPushRouterTest, OpeningAPushFollowsOnlyKnownTargets)
{
    SilentPushRouter router(providers, recordingConsumers());
    auto nav = providers.read(shellNavIdProvider);
    auto meeting = providers.read(pendingPushMeetingIdProvider);

    ASSERT_TRUE(router.openLanding(*PushLandingTarget::parse(QStringLiteral("meeting:m-9"))));
    EXPECT_EQ(nav->state(), QStringLiteral("meeting"));
    // The page changes at once, while the id is left in a provider for the meeting page to pick
    // up.
    EXPECT_EQ(meeting->state(), QStringLiteral("m-9"));

    // Rejected in turn are a web address, an id with a slash, an unknown settings name, a file
    // address, an unknown subscription word and a prefix in the wrong case. Matching is exact, so
    // "Meeting:1" is refused although a lower-case "meeting:" target is accepted.
    for (const char *landing : {"https://evil.example/meeting:1", "meeting:a/b", "settings:nowhere", "file:///etc/passwd",
                                "subscription:downgrade", "Meeting:1"})
        EXPECT_FALSE(PushLandingTarget::parse(QString::fromUtf8(landing)).has_value()) << landing;

    calls.clear();
    EXPECT_TRUE(router.openLanding(*PushLandingTarget::parse(QStringLiteral("settings:cloudStorage"))));
    EXPECT_TRUE(router.openLanding(*PushLandingTarget::parse(QStringLiteral("subscription:upgrade"))));
    EXPECT_EQ(calls, (QStringList{"open:cloudStorage", "upgrade"}));
}

TEST_F(SilentPushRouterTest, WithoutASettingsPageTheOpenedDeepLinkWaitsInItsProvider)
{
    // With no hooks set, openSettings is empty. The key is then parked in its provider and the
    // call still counts as followed.
    SilentPushRouter router(providers, {});
    EXPECT_TRUE(router.openLanding(*PushLandingTarget::parse(QStringLiteral("settings:subscriptionUsage"))));
    EXPECT_EQ(providers.read(pendingSettingsMenuKeyProvider)->state(), AccountMenuKey::subscriptionUsage);
    // No upgrade dialog yet: the target is refused rather than half-followed.
    EXPECT_FALSE(router.openLanding(*PushLandingTarget::parse(QStringLiteral("subscription:upgrade"))));
}

TEST(ConversationSilentPush, AiReplyUpdatesOnly)
{
    const auto make = [](const char *action, const char *reason, const char *id) {
        SilentPushEvent e;
        e.kind = QStringLiteral("conversation");
        e.action = QString::fromLatin1(action);
        e.params = QJsonObject{{"reason", reason}, {"conversationId", id}};
        return e;
    };
    // Three things must hold together: the action is "updated", the reason is ai_done or
    // ai_failed, and the conversation id is not empty. The refused calls below change one of them
    // at a time.
    EXPECT_TRUE(isConversationSilentAiReplyUpdate(make("updated", "ai_done", "c1")));
    EXPECT_TRUE(isConversationSilentAiReplyUpdate(make("updated", "ai_failed", "c1")));
    EXPECT_FALSE(isConversationSilentAiReplyUpdate(make("updated", "renamed", "c1")));
    EXPECT_FALSE(isConversationSilentAiReplyUpdate(make("deleted", "ai_done", "c1")));
    EXPECT_FALSE(isConversationSilentAiReplyUpdate(make("updated", "ai_done", "")));
}

TEST(AccountMenuKeyNames, RoundTripExactNamesOnly)
{
    // The loop counts from 0 to about, so it covers the whole enum only while the values have no
    // gaps and about stays last. A key added after it would go unchecked.
    for (int i = 0; i <= int(AccountMenuKey::about); ++i) {
        const auto key = AccountMenuKey(i);
        EXPECT_EQ(accountMenuKeyFromName(accountMenuKeyName(key)), key);
    }
    // A leading part of a name, such as "cloud" for cloudStorage, does not match, and blanks are
    // not trimmed.
    EXPECT_FALSE(accountMenuKeyFromName(QStringLiteral("cloud")).has_value());
    EXPECT_FALSE(accountMenuKeyFromName(QStringLiteral(" about")).has_value());
}
