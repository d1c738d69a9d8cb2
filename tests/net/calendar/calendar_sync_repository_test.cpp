/*
 * Drives the calendar sync calls against an in-process gateway and checks both ends of them: the
 * value that comes back and the request the gateway logged. The outlook flow depends on its order:
 * an authorisation is started, its address is visited, its result is read by request id, and then
 * calendars can be listed, selected, synced and unbound. Where the browser step is not the
 * subject, a bound account is planted through a control call. The session is read through a
 * callback at the time of each call, so signing out or switching user changes how the same
 * repository object behaves.
 */
#include "tests/net/calendar/calendar_test_support.h"

#include "common/preference_store.h"
#include "services/calendar/calendar_sync_repository.h"
#include "tools/gateway/account_state.h"

#include <QCborArray>
#include <QCborMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

using namespace vexo;
using vexo::test::waitUntil;

namespace {

// The repository made here gets no preference store, so its device id falls back to "desktop-"
// plus the user id, for example desktop-20001.
class CalendarSyncRepositoryTest : public vexo::test::CalendarFixture
{
protected:
    void SetUp() override
    {
        // The base set-up goes first: it prepares the client that http() hands out and signs in
        // user 20001.
        CalendarFixture::SetUp();
        repository = std::make_unique<CalendarSyncRepository>(http(), [this] { return session(); });
    }
    // Gives the full path, which is what the request log and the injected faults are matched on.
    QString path(const QString &tail) const { return CalendarSyncRepository::kBasePath + tail; }
    // What the user's browser does with an authorisation address: a plain GET.
    int visit(const QString &address)
    {
        // A plain manager instead of http(), so nothing that the application's client adds to its
        // requests goes along. It is declared before the reply so that the reply is destroyed
        // first.
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(address))));
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. If the wait runs out, the missing status attribute reads as 0, so the caller's
        // comparison with 200 fails as well.
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
    // Binds an outlook account to the current user through a control route, without start, visit
    // and result. It reads userId when called, so it has to run while someone is signed in.
    void seedOutlook(const QString &email = QStringLiteral("ada@example.com"))
    {
        HttpManager client([this] { return config(); }, {});
        const HttpResult result = run(client.post(
            QStringLiteral("/__control/calendar-sync/account"),
            {.data = QJsonValue(QJsonObject{{"userId", userId}, {"provider", "outlook"}, {"email", email}})}));
        ASSERT_TRUE(result.ok());
    }

    std::unique_ptr<CalendarSyncRepository> repository;
};

} // namespace

// Authorisation by the browser, then the account's calendars, a selection, a sync and unbinding,
// each call checked against what the stand-in was sent and now holds.
TEST_F(CalendarSyncRepositoryTest, AnOutlookAccountIsAuthorisedSelectedSyncedAndUnbound)
{
    const CalendarOAuthStartResult started = run(repository->createExternalCalendarAuthUrl(QStringLiteral(" Outlook "), QString()));
    ASSERT_TRUE(started.result.success) << started.result.resMessage.value_or(QString()).toStdString();
    ASSERT_TRUE(started.start);
    const auto posted = gateway().requestsTo(path(QStringLiteral("/calendar/outlook/oauth/auth-url")));
    ASSERT_EQ(posted.size(), 1) << "the provider word is trimmed and lower-cased";
    EXPECT_EQ(posted[0].bodyObject(), QJsonObject{}) << "an empty template sends an empty object";

    // Before the visit the request id is already known, so the optional holds a value whose status
    // is pending. That differs from an unknown id, which gives no value at all.
    const std::optional<CalendarOAuthResult> pending
        = run(repository->fetchExternalCalendarOAuthResult(QStringLiteral("outlook"), started.start->requestId));
    ASSERT_TRUE(pending);
    EXPECT_FALSE(pending->isSuccess());
    EXPECT_EQ(pending->status, QStringLiteral("pending"));

    // The address already carries a query, hence the ampersand. The email added here is the one
    // the finished result reports back.
    EXPECT_EQ(visit(started.start->authUrl + QStringLiteral("&email=ada@example.com")), 200);
    const std::optional<CalendarOAuthResult> done
        = run(repository->fetchExternalCalendarOAuthResult(QStringLiteral("outlook"), started.start->requestId));
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->isSuccess());
    EXPECT_EQ(done->email, QStringLiteral("ada@example.com"));

    // Success tells only that the call went through; whether an account is bound is in resContent.
    // After unbinding, the same call is still a success but its content is false.
    const CalendarSyncActionResult connected = run(repository->manageExternalCalendar(CalendarSyncRepository::kManageStatus));
    EXPECT_TRUE(connected.success);
    EXPECT_EQ(connected.resContent, QCborValue(true));

    const std::optional<QList<ExternalCalendarInfo>> calendars = run(repository->listExternalCalendars(QStringLiteral("outlook")));
    ASSERT_TRUE(calendars);
    ASSERT_EQ(calendars->size(), 3);
    // The ids are taken from the answer, so the selection below names calendars the gateway really
    // offers.
    const QString first = calendars->at(0).calendarId;
    const QString second = calendars->at(1).calendarId;

    const CalendarSelectionSaveResult saved
        = run(repository->saveExternalCalendarSelection({first, second}, QStringLiteral("outlook")));
    ASSERT_TRUE(saved.result.success);
    ASSERT_TRUE(saved.calendars);
    // The saved list is checked by position: it keeps the order of the listing, so the first two
    // entries are the chosen ones and the third stays unselected.
    EXPECT_TRUE(saved.calendars->at(0).selected);
    EXPECT_TRUE(saved.calendars->at(1).selected);
    EXPECT_FALSE(saved.calendars->at(2).selected);
    const auto selection = gateway().requestsTo(path(QStringLiteral("/calendar/outlook/calendars/selection/") + userId));
    ASSERT_EQ(selection.size(), 1);
    // The extra parentheses are needed because EXPECT_EQ is a macro and the commas inside the
    // braces would otherwise split its arguments.
    EXPECT_EQ(selection[0].bodyObject(), (QJsonObject{{"userId", userId}, {"calendarIds", QJsonArray{first, second}}}));

    const CalendarSyncActionResult synced = run(repository->syncExternalCalendar());
    EXPECT_TRUE(synced.success);
    EXPECT_EQ(synced.resContent, QCborValue(2)) << "the number of synced rules";

    const std::optional<CalendarConnectionsSnapshot> connections = run(repository->fetchCalendarConnections());
    ASSERT_TRUE(connections);
    ASSERT_TRUE(connections->byProvider(QStringLiteral("outlook")));
    EXPECT_TRUE(connections->byProvider(QStringLiteral("outlook"))->connected);
    // The two calendars saved above are what this count reflects, so it also shows that the
    // selection outlived the sync.
    EXPECT_EQ(connections->byProvider(QStringLiteral("outlook"))->selectedCalendarCount, 2);
    const auto asked = gateway().requestsTo(path(QStringLiteral("/calendar/connections/") + userId));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].queryValue(QStringLiteral("deviceId")), QStringLiteral("desktop-") + userId);

    EXPECT_TRUE(run(repository->manageExternalCalendar(CalendarSyncRepository::kManageUnbind)).success);
    const CalendarSyncActionResult after = run(repository->manageExternalCalendar(CalendarSyncRepository::kManageStatus));
    EXPECT_TRUE(after.success);
    EXPECT_EQ(after.resContent, QCborValue(false)) << "unbound";
    // Listing without a bound account gives no value, not an empty list, so callers can tell the
    // two apart.
    EXPECT_FALSE(run(repository->listExternalCalendars(QStringLiteral("outlook")))) << "nothing to list any more";
}

// The visit answers 200 even when the authorisation fails or expires, so the outcome can be learnt
// only by reading the result for the request id.
TEST_F(CalendarSyncRepositoryTest, ARefusedOrUnfinishedAuthorisationIsNoSuccess)
{
    for (const char *outcome : {"failed", "expired"}) {
        SCOPED_TRACE(outcome);
        const CalendarOAuthStartResult started
            = run(repository->createExternalCalendarAuthUrl(QStringLiteral("outlook"), QStringLiteral(" vexo://calendar ")));
        ASSERT_TRUE(started.start);
        EXPECT_EQ(visit(started.start->authUrl + QStringLiteral("&outcome=") + QLatin1String(outcome)), 200);
        const std::optional<CalendarOAuthResult> result
            = run(repository->fetchExternalCalendarOAuthResult(QStringLiteral("outlook"), started.start->requestId));
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->isSuccess());
        // Comparing with the loop value checks both flags in both passes: "failed" needs isFailed
        // true and isExpired false, "expired" the reverse.
        EXPECT_EQ(result->isFailed(), QLatin1String(outcome) == QLatin1String("failed"));
        EXPECT_EQ(result->isExpired(), QLatin1String(outcome) == QLatin1String("expired"));
    }
    // The log holds one request from each pass, both with the same template, so looking at the
    // first is enough.
    const auto posted = gateway().requestsTo(path(QStringLiteral("/calendar/outlook/oauth/auth-url")));
    ASSERT_FALSE(posted.isEmpty());
    EXPECT_EQ(posted[0].bodyObject(), (QJsonObject{{"scheme", "vexo://calendar"}})) << "the template, trimmed";
    EXPECT_FALSE(run(repository->fetchExternalCalendarOAuthResult(QStringLiteral("outlook"), QStringLiteral("no-such-id"))));
}

// Each call's failure: a transport or status failure is the network code, the server's own
// text passes unchanged, and without a user nothing is sent.
TEST_F(CalendarSyncRepositoryTest, FailuresCarryTheirCodeOrTheServersText)
{
    // With an account bound, the outlook failures below come from the injected faults and not from
    // a missing binding.
    seedOutlook();
    // Brings calls with different return types down to one action result, next to the path its
    // fault is keyed to. The path has to match the request exactly, or the fault would not meet
    // its call.
    struct Call
    {
        const char *name;
        QString path;
        std::function<CalendarSyncActionResult()> run;
    };
    // The paths are built now, while userId is still 20001. The lambdas capture by reference and
    // run three times each: after the 500, after the refusal and after signing out.
    const Call calls[] = {
        {"auth url", path(QStringLiteral("/calendar/outlook/oauth/auth-url")),
         [&] { return run(repository->createExternalCalendarAuthUrl(QStringLiteral("outlook"), QString())).result; }},
        {"selection", path(QStringLiteral("/calendar/outlook/calendars/selection/")) + userId,
         [&] { return run(repository->saveExternalCalendarSelection({QStringLiteral("outlook-primary")}, QStringLiteral("outlook"))).result; }},
        {"outlook sync", path(QStringLiteral("/calendar/outlook/sync/")) + userId, [&] { return run(repository->syncExternalCalendar()); }},
        {"outlook manage", path(QStringLiteral("/calendar/outlook/manage")),
         [&] { return run(repository->manageExternalCalendar(CalendarSyncRepository::kManageUnbind)); }},
        {"google manage", path(QStringLiteral("/calendar/google/manage")),
         [&] { return run(repository->manageGoogleCalendar(CalendarSyncRepository::kManageStatus)); }},
        {"google sync", path(QStringLiteral("/google-calendar/sync/")) + userId, [&] { return run(repository->syncGoogleCalendar()); }},
        {"device calendar", path(QStringLiteral("/calendar-sync/")) + userId, [&] { return run(repository->selectSyncSystemCalendar()); }},
    };
    for (const Call &call : calls) {
        SCOPED_TRACE(call.name);
        // A fault armed here serves a single request, so the 500 is used up before the next one is
        // armed on the same path.
        failNext(call.path, 500);
        CalendarSyncActionResult result = call.run();
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.resMessage, CalendarSyncRepository::kNetworkError);

        // Status 0 with a code makes this a refusal by the server and not an HTTP failure, so
        // there is a text to pass on. Its outer spaces show whether it was altered on the way.
        failNext(call.path, 0, QStringLiteral("BUSY"), QStringLiteral(" 服务繁忙 "));
        result = call.run();
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.resMessage, QStringLiteral(" 服务繁忙 ")) << "as sent, not trimmed";
    }
    signOut();
    // Clearing the log drops the fourteen requests of the loop above, so one entry found later
    // would have to come from a call made without a user.
    gateway().clearRequestLog();
    for (const Call &call : calls) {
        SCOPED_TRACE(call.name);
        const CalendarSyncActionResult result = call.run();
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.resMessage, CalendarSyncRepository::kSessionExpired);
    }
    EXPECT_TRUE(gateway().requestLog().isEmpty()) << "nothing is sent without a user";
    EXPECT_FALSE(run(repository->fetchCalendarConnections()));
    EXPECT_FALSE(run(repository->listExternalCalendars(QStringLiteral("outlook"))));
    // With neither a stored id nor a user, the device id still has a value, ending in "unknown".
    EXPECT_EQ(repository->resolveDeviceId(), QStringLiteral("desktop-unknown"));
}

// The stand-in answers as the real gateway: another user's id is refused, and an authorisation
// started by one user cannot be read by another.
TEST_F(CalendarSyncRepositoryTest, AnotherUsersAccountIsNotReachable)
{
    const CalendarOAuthStartResult started = run(repository->createExternalCalendarAuthUrl(QStringLiteral("outlook"), QString()));
    ASSERT_TRUE(started.start);
    // The request id stays the same and only the signed-in user changes, so the missing result
    // below is due to the user.
    signIn(QStringLiteral("20002"));
    EXPECT_FALSE(run(repository->fetchExternalCalendarOAuthResult(QStringLiteral("outlook"), started.start->requestId)));

    // Sent directly through HttpJson, because the repository fills in the id of the current
    // session and could not be made to name 20001 while 20002 is signed in.
    const HttpResult other = run(HttpJson::post(http(), path(QStringLiteral("/calendar/outlook/manage")),
                                               {.data = QJsonValue(QJsonObject{{"userId", "20001"}, {"type", 2}})}));
    EXPECT_EQ(HttpJson::asMap(other).value("resCode").toString(), QStringLiteral("FORBIDDEN"));
    // Here the other user's id is in the path and not in the body; both places are held against
    // the signed-in user.
    const HttpResult list = run(HttpJson::get(http(), path(QStringLiteral("/calendar/outlook/calendars/20001"))));
    EXPECT_EQ(HttpJson::asMap(list).value("resCode").toString(), QStringLiteral("FORBIDDEN"));
}

TEST_F(CalendarSyncRepositoryTest, TheOutlookManageAnswersTruth)
{
    struct Case
    {
        QCborValue content;
        bool truth;
    };
    // Booleans stand for themselves, 2 is true and 0 is false. Text is trimmed and compared
    // without regard to case, so "YES " is read as yes and " True" as true, while "no", null and a
    // map are false.
    const Case cases[] = {{true, true},          {false, false},          {2, true},
                          {0, false},            {QStringLiteral("YES "), true}, {QStringLiteral("1"), true},
                          {QStringLiteral(" True"), true}, {QStringLiteral("no"), false}, {QCborValue(QCborValue::Null), false},
                          {QCborMap{}, false}};
    for (const Case &c : cases) {
        // The rows have no names, so the content itself is printed to tell which one failed.
        SCOPED_TRACE(c.content.toDiagnosticNotation().toStdString());
        EXPECT_EQ(CalendarSyncRepository::manageTruth(c.content), c.truth);
    }
}

TEST_F(CalendarSyncRepositoryTest, TheStoredDeviceIdIsSentWhenThereIsOne)
{
    QTemporaryDir dir;
    auto prefs = std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
    prefs->setString(DesktopCalendarDeviceId::kPrefKey, QStringLiteral("device-7"));
    // A second repository that shares the session callback but also gets the store; the one in the
    // fixture has none.
    CalendarSyncRepository stored(http(), [this] { return session(); }, prefs);
    EXPECT_EQ(stored.resolveDeviceId(), QStringLiteral("device-7"));
    ASSERT_TRUE(run(stored.fetchCalendarConnections()));
    const auto asked = gateway().requestsTo(path(QStringLiteral("/calendar/connections/") + userId));
    ASSERT_EQ(asked.size(), 1);
    // The stored id wins over the fallback, which would have been desktop-20001 for this user.
    EXPECT_EQ(asked[0].queryValue(QStringLiteral("deviceId")), QStringLiteral("device-7"));
    EXPECT_TRUE(run(stored.selectSyncSystemCalendar()).success);
    const auto device = gateway().requestsTo(path(QStringLiteral("/calendar-sync/")) + userId);
    ASSERT_EQ(device.size(), 1);
    // The connections call carries the device id in its query, while this one carries it in the
    // body.
    EXPECT_EQ(device[0].bodyObject(), (QJsonObject{{"deviceId", "device-7"}, {"isSync", false}}));
}
