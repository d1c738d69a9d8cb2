/*
 * Drives a calendar sync holder through sign-in, selection, sync and unbinding against a test
 * gateway, then checks the published state, the stored preferences and the gateway's request log.
 * The fixture supplies the holder's session, preferences, clock and browser launcher, so a test
 * decides when time moves and whether the browser opens. Whatever the first load must see, such as
 * a seeded account, stored preferences or another user, is set up before make(), which by default
 * waits until the holder is ready. Sign-in tests keep the connect task suspended, settle the
 * outcome on the server, and then wake the poll by the clock or by a callback address.
 */
#include "tests/net/calendar/calendar_test_support.h"

#include "common/preference_store.h"
#include "mock/manual_clock.h"
#include "services/calendar/calendar_sync_notifier.h"
#include "services/calendar/calendar_sync_prefs.h"
#include "services/calendar/calendar_sync_repository.h"
#include "services/calendar/desktop_google_calendar_auth_service.h"
#include "services/calendar/desktop_outlook_calendar_oauth_service.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace vexo;
using vexo::test::waitUntil;

namespace {

const QString kOutlook = QStringLiteral("outlook");

// The sync holder of user 20001 against the stand-in, on a clock the test moves, with a browser
// that only records the addresses it was asked to open.
class CalendarSyncNotifierTest : public vexo::test::CalendarFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes up first. GoogleTest builds a new fixture object for every test,
        // so the preferences file lies in a fresh temporary directory and carries nothing over
        // from another test. A fatal failure here keeps the test body from running.
        CalendarFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
    }
    // Builds a holder on the fixture's shared preferences and clock. The callbacks capture the
    // fixture and the clock is passed by pointer, so the holder has to be destroyed before the
    // fixture; the tests keep it in a local variable for that. The session is asked for through a
    // callback, which is how a signOut() after make() still reaches a living holder.
    std::unique_ptr<CalendarSyncNotifier> make(bool settle = true)
    {
        CalendarSyncNotifier::Deps deps;
        deps.repository = std::make_shared<CalendarSyncRepository>(http(), [this] { return session(); });
        deps.session = [this] { return session(); };
        deps.prefs = prefs;
        // The address is recorded before the answer is given, so a launch that is refused still
        // shows up in opened. browserOpens is read at the time of the call, not when the holder is
        // built.
        deps.launcher = [this](const QUrl &url) {
            opened.append(url);
            return browserOpens;
        };
        deps.schemeTemplate = QStringLiteral("vexo://calendar?provider=${provider.value}&requestId=${requestId}");
        deps.clock = &clock;
        auto notifier = std::make_unique<CalendarSyncNotifier>(std::move(deps));
        if (settle) {
            // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be
            // used in a function that returns one. A timeout is recorded as a failure and the
            // holder is still returned.
            EXPECT_TRUE(waitUntil([&] { return notifier->state().ready; }));
        }
        return notifier;
    }
    // Puts an Outlook account for the current user on the gateway through its control route, with
    // no sign-in. Call it before make() so that the first load finds the account. With no
    // calendars given the field is left out of the body and the gateway offers its own list, which
    // the unbind test expects to hold three.
    void seedOutlook(const QJsonArray &calendars = {})
    {
        HttpManager client([this] { return config(); }, {});
        QJsonObject body{{"userId", userId}, {"provider", "outlook"}, {"email", "ada@example.com"}};
        if (!calendars.isEmpty())
            body.insert("calendars", calendars);
        ASSERT_TRUE(run(client.post(QStringLiteral("/__control/calendar-sync/account"), {.data = QJsonValue(body)})).ok());
    }
    // Plays the browser's part: fetches the address, lets waitUntil drive the event loop until the
    // reply is finished, and returns the HTTP status. Without an HTTP response the attribute is
    // empty and the result is 0, so comparing with 200 also catches a failed connection.
    int visit(const QUrl &address)
    {
        // Declared before the reply so that it is destroyed after it. The reply is a child of the
        // manager, and deleting the child first takes it off the parent's list, which avoids a
        // second delete.
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(address)));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
    // The address the sign-in opened, with the browser's outcome.
    QUrl consent(const QString &query) const
    {
        // Needs at least one recorded launch, since constLast() may not be called on an empty
        // list. The outcome is appended to the query already there: with a query of x=1 and an
        // argument of outcome=failed the result is x=1&outcome=failed, so the parameters that
        // identify the sign-in are kept.
        QUrl url = opened.constLast();
        url.setQuery(url.query() + QLatin1Char('&') + query);
        return url;
    }
    // The sign-in checked once and now waits for its next check.
    bool pollWaits(const CalendarSyncNotifier &notifier)
    {
        // An active timer is part of the condition because the test moves the clock next. If it
        // moved before the wait was armed, the timer would start from the later time and the
        // following check would not come due.
        return waitUntil([&] {
            return notifier.outlookAuthorisation() && resultChecks() >= 1 && clock.activeTimerCount() > 0;
        });
    }
    // Counts the sign-in result requests in the gateway's log since it was last cleared. The cast
    // is needed because gateway() is not const, while pollWaits and the tests just want to read
    // the log.
    qsizetype resultChecks() const
    {
        qsizetype count = 0;
        for (const gateway::GatewayRequest &request : const_cast<CalendarSyncNotifierTest *>(this)->gateway().requestLog())
            count += request.path().contains(QLatin1String("/oauth/result/")) ? 1 : 0;
        return count;
    }

    // Members are destroyed in reverse order, so the directory is removed after the fixture has
    // let go of the preference store that writes into it.
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs;
    ManualClock clock;
    QList<QUrl> opened;
    // What the launcher answers. A test that wants a refused launch sets it to false before it
    // calls connect.
    bool browserOpens = true;
};

} // namespace

// Sign-in through the browser, the calendar selection, then unbinding, against the stand-in.
TEST_F(CalendarSyncNotifierTest, AnOutlookSignInEndsInTheSelectionAndTheSavedSelectionConnects)
{
    auto notifier = make();
    EXPECT_EQ(notifier->state().outlookStatus, CalendarProviderAuthStatus::idle);

    // A QCoro task starts running when it is called, so the sign-in is already under way here.
    // Running it to its end at this point would hang, because it waits on a clock that moves when
    // the test moves it.
    QCoro::Task<void> connecting = notifier->connect(CalendarSyncProvider::outlook);
    ASSERT_TRUE(pollWaits(*notifier));
    EXPECT_EQ(resultChecks(), 1) << "the first check does not wait";
    EXPECT_EQ(notifier->state().outlookStatus, CalendarProviderAuthStatus::authorizing);
    // This settles the outcome on the server alone. The holder learns of it at its next result
    // check, which is why the clock is moved afterwards.
    EXPECT_EQ(visit(consent(QStringLiteral("email=ada@example.com"))), 200);
    // Exactly one interval makes the waiting check due; it finds the settled outcome and the task
    // can finish.
    clock.advanceBy(DesktopOutlookCalendarOAuthService::kPollIntervalMs);
    run(std::move(connecting));

    const CalendarSyncState &signedIn = notifier->state();
    EXPECT_EQ(signedIn.outlookStatus, CalendarProviderAuthStatus::authorized);
    EXPECT_EQ(signedIn.lastMessage, CalendarSyncNotifier::kOutlookSelect);
    EXPECT_EQ(signedIn.outlookEmail, QStringLiteral("ada@example.com"));
    ASSERT_EQ(signedIn.outlookCalendars.size(), 3);
    EXPECT_FALSE(signedIn.outlookEnabled) << "not before the selection is saved";

    // Taken as a copy, so the offered list stays as it was while completing the selection changes
    // the state.
    const QList<ExternalCalendarInfo> offered = signedIn.outlookCalendars;
    // An empty Outlook selection is turned down with a message. Google differs: there an empty
    // choice is saved, as the Google selection test shows.
    EXPECT_EQ(run(notifier->completeOutlookSelection({}, offered)).resMessage, CalendarSyncNotifier::kSelectAtLeastOne);
    const CalendarSyncActionResult saved = run(notifier->completeOutlookSelection({offered[0].calendarId}, offered));
    ASSERT_TRUE(saved.success);
    EXPECT_TRUE(notifier->state().outlookEnabled);
    EXPECT_TRUE(notifier->state().outlookCalendars[0].selected);
    EXPECT_FALSE(notifier->state().outlookCalendars[1].selected);
    EXPECT_TRUE(CalendarSyncPrefs::outlookEnabled(*prefs, userId)) << "kept for this user";

    // Unbinding has to clear both places that remember the connection, the published state and
    // this user's stored preference. If the preference stayed, a later holder could start out with
    // Outlook enabled.
    run(notifier->disconnect(CalendarSyncProvider::outlook));
    EXPECT_EQ(notifier->state().outlookStatus, CalendarProviderAuthStatus::idle);
    EXPECT_EQ(notifier->state().lastMessage, CalendarSyncNotifier::kUnbindSuccess);
    EXPECT_FALSE(notifier->state().outlookConnected());
    EXPECT_FALSE(CalendarSyncPrefs::outlookEnabled(*prefs, userId));
}

// How a sign-in the server settled badly, or that the user left, ends.
TEST_F(CalendarSyncNotifierTest, ASignInThatFailsExpiresOrIsCancelledOffersARecovery)
{
    struct Case
    {
        const char *name;
        QString outcome; // empty: cancelled before the browser answered
        CalendarProviderAuthStatus status;
        CalendarSyncRecoveryKind recovery;
    };
    // The cases share one holder, so the later ones also show that a new sign-in can start after
    // an earlier one has ended badly.
    const Case cases[] = {
        {"expired", QStringLiteral("outcome=expired"), CalendarProviderAuthStatus::expired, CalendarSyncRecoveryKind::expired},
        {"failed", QStringLiteral("outcome=failed"), CalendarProviderAuthStatus::failed, CalendarSyncRecoveryKind::authFailed},
        {"cancelled", QString(), CalendarProviderAuthStatus::failed, CalendarSyncRecoveryKind::authFailed},
    };
    auto notifier = make();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        QCoro::Task<void> connecting = notifier->connect(CalendarSyncProvider::outlook);
        ASSERT_TRUE(pollWaits(*notifier));
        if (c.outcome.isEmpty()) {
            // Cancelling shows in two steps. The status is idle at once, while the connect task is
            // still suspended; when that task ends, the status becomes failed and the recovery
            // authFailed, as the table expects.
            notifier->cancelPendingAuthorization();
            EXPECT_EQ(notifier->state().outlookStatus, CalendarProviderAuthStatus::idle) << "at once";
        } else {
            EXPECT_EQ(visit(consent(c.outcome)), 200);
        }
        clock.advanceBy(DesktopOutlookCalendarOAuthService::kPollIntervalMs);
        run(std::move(connecting));
        EXPECT_EQ(notifier->state().outlookStatus, c.status);
        EXPECT_EQ(notifier->state().recoveryKind, c.recovery);
        EXPECT_EQ(notifier->state().recoveryProvider, CalendarSyncProvider::outlook);
        // The failure is told through the recovery kind and provider, so no message is set beside
        // it.
        EXPECT_FALSE(notifier->state().lastMessage);
    }
}

// The app's own sign-in is gone: nothing about Outlook has expired, so no re-authorisation is
// offered; the lost session is what the screen is told.
TEST_F(CalendarSyncNotifierTest, ALostAppSessionIsNotTakenForAnExpiredOutlookAuthorisation)
{
    auto notifier = make();
    // Signing out after make() leaves a holder that loaded under a valid session and now finds
    // none when it connects. The missing browser launch shows that it stops before any
    // authorisation address is opened.
    signOut();
    run(notifier->connect(CalendarSyncProvider::outlook));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(notifier->state().outlookStatus, CalendarProviderAuthStatus::idle);
    EXPECT_EQ(notifier->state().recoveryKind, CalendarSyncRecoveryKind::none);
    EXPECT_EQ(notifier->state().lastMessage, CalendarSyncRepository::kSessionExpired);
}

// The server still holds the account after a refused unbind: it stays shown, and the user is told.
TEST_F(CalendarSyncNotifierTest, AFailedUnbindKeepsTheConnectionShownAndSaysSo)
{
    seedOutlook();
    auto notifier = make();
    ASSERT_TRUE(notifier->state().outlookConnected());
    struct Case
    {
        int status;
        QString code;
        QString message;
        QString shown;
    };
    // The two refusals differ in what the server says. The first brings a code and a message, and
    // that message is shown as it is; the second is a plain 500 with no text, so the repository's
    // general network error is shown in its place.
    const Case cases[] = {{0, QStringLiteral("BUSY"), QStringLiteral("账户解绑失败"), QStringLiteral("账户解绑失败")},
                          {500, QString(), QString(), CalendarSyncRepository::kNetworkError}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        // The fault is used up by the unbind that follows. The account therefore stays on the
        // server, and the next case starts from the same connection with its three calendars.
        failNext(CalendarSyncRepository::kBasePath + QStringLiteral("/calendar/outlook/manage"), c.status, c.code, c.message);
        run(notifier->disconnect(CalendarSyncProvider::outlook));
        EXPECT_TRUE(notifier->state().outlookConnected());
        EXPECT_EQ(notifier->state().outlookStatus, CalendarProviderAuthStatus::authorized);
        EXPECT_EQ(notifier->state().outlookCalendars.size(), 3);
        EXPECT_FALSE(notifier->state().outlookDisconnecting);
        EXPECT_EQ(notifier->state().lastMessage, c.shown);
        // Cleared so that the next case has to produce its own message and cannot pass on one left
        // over from this case.
        notifier->clearMessage();
    }
}

// Only the request id is read from a callback address, and one that names another sign-in
// wakes nothing; the outcome always comes from the server.
TEST_F(CalendarSyncNotifierTest, OnlyTheCallbackOfThisSignInWakesItAndOnlyItsIdIsRead)
{
    auto notifier = make();
    QCoro::Task<void> connecting = notifier->connect(CalendarSyncProvider::outlook);
    ASSERT_TRUE(pollWaits(*notifier));
    const QString requestId = notifier->outlookAuthorisation()->requestId();
    ASSERT_FALSE(requestId.isEmpty());
    // The outcome is settled before any callback arrives, so from here on the one thing that holds
    // the sign-in back is its wait for the next check.
    EXPECT_EQ(visit(consent(QStringLiteral("email=ada@example.com"))), 200);

    // The first address has the right form but another request id, and the second has a different
    // host and no id. Neither may cut the wait short.
    notifier->handleCallbackUrl(QUrl(QStringLiteral("vexo://calendar?provider=outlook&requestId=cal-oauth-999")));
    notifier->handleCallbackUrl(QUrl(QStringLiteral("vexo://google-login?provider=outlook")));
    // The manual clock stands still, so a second check could come from nothing but a callback. The
    // wait is meant to run out, which is why false is the passing result.
    EXPECT_FALSE(waitUntil([&] { return resultChecks() > 1; }, 300)) << "no check before the interval";

    // The matching id wakes the poll without any move of the clock, taking the checks from one to
    // two. The status and the email in this address differ from the server's on purpose: if either
    // were used, the email expected below would be wrong.
    notifier->handleCallbackUrl(QUrl(QStringLiteral("vexo://calendar?provider=outlook&status=success&email=mallory@example.com&requestId=")
                                     + requestId));
    run(std::move(connecting));
    EXPECT_EQ(resultChecks(), 2);
    EXPECT_EQ(notifier->state().outlookEmail, QStringLiteral("ada@example.com")) << "the server's, never the address's";
    EXPECT_EQ(notifier->state().lastMessage, CalendarSyncNotifier::kOutlookSelect);
}

// An address is accepted when it is https with a host, whatever the case of its scheme, or plain
// http to the local machine by name, IPv4 or IPv6 loopback. The host has to match as a whole, so a
// longer name that merely begins with the loopback digits is refused. Other schemes, an https
// address without a host and an empty string are refused too.
TEST_F(CalendarSyncNotifierTest, OnlyHttpsAuthorisationAddressesLeaveTheApp)
{
    struct Case
    {
        const char *address;
        bool opens;
    };
    const Case cases[] = {{"https://login.microsoftonline.com/common/oauth2/authorize?x=1", true},
                          {"HTTPS://login.example.com/", true},
                          {"http://login.example.com/", false},
                          {"http://127.0.0.1:18750/__control/calendar-sync/consent", true},
                          {"http://localhost:8080/", true},
                          {"http://[::1]:8080/", true},
                          {"http://127.0.0.1.example.com/", false},
                          {"file:///etc/passwd", false},
                          {"javascript:alert(1)", false},
                          {"vexo://calendar", false},
                          {"https://", false},
                          {"", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(DesktopOutlookCalendarOAuthService::isAuthorisationAddress(QUrl(QString::fromLatin1(c.address))), c.opens);
    }
}

// With the launch refused there is nothing to wait for, so connect ends without the clock being
// moved. The address is still recorded once, because the launcher notes it before it answers, and
// no result check reaches the server.
TEST_F(CalendarSyncNotifierTest, ABrowserThatDoesNotOpenEndsTheSignInWithoutPolling)
{
    browserOpens = false;
    auto notifier = make();
    run(notifier->connect(CalendarSyncProvider::outlook));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(resultChecks(), 0);
    EXPECT_EQ(notifier->state().outlookStatus, CalendarProviderAuthStatus::failed);
    EXPECT_EQ(notifier->state().recoveryKind, CalendarSyncRecoveryKind::authFailed);
}

TEST_F(CalendarSyncNotifierTest, GoogleIsRefusedAndTheSystemCalendarDoesNothing)
{
    auto notifier = make();
    // System goes first because its expectation is that no message is set; after the Google
    // attempt there would already be one.
    run(notifier->connect(CalendarSyncProvider::system));
    EXPECT_FALSE(notifier->state().lastMessage);
    run(notifier->connect(CalendarSyncProvider::google));
    EXPECT_EQ(notifier->state().lastMessage, CalendarSyncNotifier::kGoogleUnsupported);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(notifier->state().googleStatus, CalendarProviderAuthStatus::idle);
    EXPECT_EQ(supportedCalendarSyncProviders(), QList<CalendarSyncProvider>{CalendarSyncProvider::outlook});
}

// The Google side starts no sign-in here: a connect reaches no Google route and opens nothing, and
// the service is stopped by a Google disconnect and by a cancel like the Outlook one.
TEST_F(CalendarSyncNotifierTest, TheGoogleServiceStartsNothingAndStopsOnDisconnectOrCancel)
{
    // Counts requests whose path names Google and also any under an oauth route, so a sign-in
    // through the shared route would be noticed as well. Adding the bool adds 1 for a match, and a
    // path that matches both parts still counts once.
    const auto googleCalls = [this] {
        qsizetype count = 0;
        for (const gateway::GatewayRequest &request : gateway().requestLog())
            count += request.path().contains(QLatin1String("google")) || request.path().contains(QLatin1String("/oauth/"));
        return count;
    };
    {
        auto notifier = make();
        DesktopGoogleCalendarAuthService *google = notifier->googleAuthService();
        ASSERT_NE(google, nullptr);
        QSignalSpy wakeUps(google, &DesktopGoogleCalendarAuthService::wakeUp);
        // Cleared after make(), so the count covers what connect sends and not what the first load
        // sent.
        gateway().clearRequestLog();
        run(notifier->connect(CalendarSyncProvider::google));
        EXPECT_EQ(notifier->state().lastMessage, CalendarSyncNotifier::kGoogleUnsupported);
        EXPECT_EQ(notifier->state().googleStatus, CalendarProviderAuthStatus::idle);
        EXPECT_EQ(googleCalls(), 0);
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_FALSE(google->isCancelled());
        EXPECT_FALSE(google->isWaiting()) << "no poll runs for Google";

        // Coming back to the app is not a Google nudge: no Google sign-in is in flight to check.
        notifier->onAppLifecycleChanged(Qt::ApplicationActive);
        EXPECT_FALSE(google->checksNow());
        // Asked directly, the service only marks its next check; with no wait there is nothing to wake.
        google->onAppLifecycleChanged(Qt::ApplicationInactive);
        // Leaving the foreground does not mark a check; becoming active does, as the next two
        // steps show.
        EXPECT_FALSE(google->checksNow());
        google->onAppLifecycleChanged(Qt::ApplicationActive);
        EXPECT_TRUE(google->checksNow());
        EXPECT_EQ(wakeUps.count(), 0);

        notifier->cancelPendingAuthorization();
        EXPECT_TRUE(google->isCancelled());
        EXPECT_EQ(notifier->state().lastMessage, CalendarSyncNotifier::kGoogleUnsupported)
            << "nothing was authorising, so the state stays";
    }
    {
        // A second holder is needed because the service of the first one is already cancelled, and
        // a disconnect could then prove nothing. The precondition is asserted before the
        // disconnect.
        auto notifier = make();
        ASSERT_FALSE(notifier->googleAuthService()->isCancelled());
        gateway().clearRequestLog();
        run(notifier->disconnect(CalendarSyncProvider::google));
        EXPECT_TRUE(notifier->googleAuthService()->isCancelled());
        EXPECT_EQ(gateway().requestsTo(CalendarSyncRepository::kBasePath + QStringLiteral("/calendar/google/manage")).size(), 1)
            << "the unbind still goes to the server";
    }
}

// Both calls start before either is run to its end, so the second finds the first still in
// progress and joins it. The first did not ask for a sync and the second did, so the single pass
// must make one status request and one sync request.
TEST_F(CalendarSyncNotifierTest, TwoReconcilesInARowAreOneServerPass)
{
    seedOutlook();
    auto notifier = make();
    gateway().clearRequestLog();
    QCoro::Task<void> first = notifier->reconcile();
    QCoro::Task<void> second = notifier->reconcile(true);
    run(std::move(second));
    run(std::move(first));
    EXPECT_EQ(gateway().requestsTo(CalendarSyncRepository::kBasePath + QStringLiteral("/calendar/outlook/manage")).size(), 1);
    EXPECT_EQ(gateway().requestsTo(CalendarSyncRepository::kBasePath + QStringLiteral("/calendar/outlook/sync/") + userId).size(), 1)
        << "the second asked the running pass to sync";
}

// The old shared preferences go to the first user the holder reconciles for, and are gone after.
TEST_F(CalendarSyncNotifierTest, TheFirstReconcileMovesTheOldSharedPreferencesToThisUserOnly)
{
    // Written under the keys without a user id, and before make(), because the holder moves them
    // during its first reconcile.
    prefs->setBool(CalendarSyncPrefs::kSystemEnabled, true);
    prefs->setString(CalendarSyncPrefs::kSystemCalendars, QStringLiteral("[{\"id\":\"c1\"}]"));
    auto notifier = make();
    EXPECT_TRUE(notifier->state().systemEnabled);
    EXPECT_TRUE(CalendarSyncPrefs::systemEnabled(*prefs, userId));
    EXPECT_FALSE(prefs->contains(CalendarSyncPrefs::kSystemEnabled));
    EXPECT_FALSE(prefs->contains(CalendarSyncPrefs::kSystemCalendars));

    // The first holder goes before the user changes, so it cannot act on the new session. The
    // second one shares the same preference store and finds the shared keys already gone, which
    // leaves it with system sync off.
    notifier.reset();
    signIn(QStringLiteral("20002"));
    auto other = make();
    EXPECT_FALSE(other->state().systemEnabled) << "a later user starts from the defaults";
}

// A refused sync must leave a status and a recovery that a later successful sync takes back. The
// same test then checks which push notices lead to a sync.
TEST_F(CalendarSyncNotifierTest, ASyncThatFailsMarksOutlookAndOffersARetry)
{
    seedOutlook();
    auto notifier = make();
    // Queued after make() so that the first load cannot use the fault up. It applies to one
    // request, so the second sync below gets through.
    failNext(CalendarSyncRepository::kBasePath + QStringLiteral("/calendar/outlook/sync/") + userId, 0,
             QStringLiteral("SYNC_FAILED"), QStringLiteral("同步失败"));
    const CalendarSyncActionResult failed = run(notifier->syncOutlookCalendarNow());
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.resMessage, QStringLiteral("同步失败"));
    EXPECT_EQ(notifier->state().outlookStatus, CalendarProviderAuthStatus::syncFailed);
    EXPECT_EQ(notifier->state().recoveryKind, CalendarSyncRecoveryKind::syncFailed);
    EXPECT_FALSE(notifier->state().outlookSyncingSelection);
    notifier->acknowledgeRecoveryToast();

    // The retry succeeds and resets both marks of the failure: the status returns to authorized
    // and the recovery to none.
    EXPECT_TRUE(run(notifier->syncOutlookCalendarNow()).success);
    EXPECT_EQ(notifier->state().outlookStatus, CalendarProviderAuthStatus::authorized);
    EXPECT_EQ(notifier->state().recoveryKind, CalendarSyncRecoveryKind::none);

    const QString syncPath = CalendarSyncRepository::kBasePath + QStringLiteral("/calendar/outlook/sync/") + userId;
    const qsizetype syncs = gateway().requestsTo(syncPath).size();
    // A provider that is not handled here causes no request. The next call shows that the name is
    // matched without regard to case or surrounding spaces, since " OutLook " leads to exactly one
    // more sync.
    run(notifier->silentResyncFromPush(QStringLiteral("icloud")));
    EXPECT_EQ(gateway().requestsTo(syncPath).size(), syncs);
    run(notifier->silentResyncFromPush(QStringLiteral(" OutLook ")));
    EXPECT_EQ(gateway().requestsTo(syncPath).size(), syncs + 1);
}

namespace {

// One calendar entry in the form the gateway's control route takes. The id doubles as the name,
// and the account matches the one seedOutlook() creates.
QJsonObject outlookCalendar(const QString &id, bool selected, const QString &syncStatus)
{
    return QJsonObject{{"provider", "outlook"},   {"accountId", "ada@example.com"}, {"accountEmail", "ada@example.com"},
                       {"calendarId", id},        {"calendarName", id},             {"selected", selected},
                       {"syncStatus", syncStatus}};
}

} // namespace

// The calendar's pull to refresh: the answer, the state it leaves, and that the sync follows the
// page's reload, never runs before it.
TEST_F(CalendarSyncNotifierTest, PullToRefreshAsksTheServerThenReloadsThenSyncs)
{
    const QString managePath = CalendarSyncRepository::kBasePath + QStringLiteral("/calendar/outlook/manage");
    struct Case
    {
        const char *name;
        bool connected;
        QJsonArray calendars;
        // failStatus makes the request to the manage route fail and failSync the one to the sync
        // route, so each step of the refresh can be broken separately.
        bool failStatus;
        bool failSync;
        // What the refresh resolves to. True also covers having nothing to sync, as for a user who
        // is not connected.
        bool answer;
        CalendarProviderAuthStatus status;
        // Sync requests that reached the gateway, refused ones included: a refused sync counts 1,
        // while a failed status call stops the refresh before syncing and counts 0.
        qsizetype syncs;
    };
    // The answer does not follow from the sync request alone. In the fifth case the request is
    // accepted, yet a selected calendar marked FAILED makes the answer false; in the last case the
    // FAILED calendar is not selected and is ignored.
    const QList<Case> cases{
        {"not connected", false, {}, false, false, true, CalendarProviderAuthStatus::idle, 0},
        {"status call fails", true, {}, true, false, false, CalendarProviderAuthStatus::syncFailed, 0},
        {"connected, clean", true, {outlookCalendar("a", true, "SUCCESS")}, false, false, true,
         CalendarProviderAuthStatus::authorized, 1},
        {"sync refused", true, {outlookCalendar("a", true, "SUCCESS")}, false, true, false,
         CalendarProviderAuthStatus::syncFailed, 1},
        {"a selected calendar failed", true, {outlookCalendar("a", true, "FAILED")}, false, false, false,
         CalendarProviderAuthStatus::syncFailed, 1},
        {"only an unselected one failed", true,
         {outlookCalendar("a", true, "SUCCESS"), outlookCalendar("b", false, "FAILED")}, false, false, true,
         CalendarProviderAuthStatus::authorized, 1},
    };
    // The number is raised before use, so the six cases run as users 20101 to 20106. Accounts
    // seeded for one case then cannot show up in the next.
    int user = 20100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops a fault that an earlier case queued but did not use, so it cannot hit this one.
        gateway().clearFaults();
        signIn(QString::number(++user)); // each case on an account of its own
        // Built after signIn() because the path ends in the id of the current user.
        const QString syncPath = CalendarSyncRepository::kBasePath + QStringLiteral("/calendar/outlook/sync/") + userId;
        if (c.connected)
            seedOutlook(c.calendars);
        auto notifier = make();
        // Taken after make(), so requests from the first load are left out of the counts below.
        const qsizetype syncsBefore = gateway().requestsTo(syncPath).size();
        // Both faults are queued after make(); any earlier, and the load inside it could use them
        // up before the refresh runs.
        if (c.failStatus)
            failNext(managePath, 500);
        if (c.failSync)
            failNext(syncPath, 0, QStringLiteral("SYNC_FAILED"), QStringLiteral("同步失败"));
        int reloads = 0;
        // Starts at -1 so that a reload that was never called cannot be mistaken for one that ran
        // with no sync before it.
        qsizetype syncsAtReload = -1;
        // The callback stands for the page's reload and notes how many syncs had been sent when it
        // ran. It uses local variables by reference, which holds because run() returns once the
        // whole refresh has ended.
        const bool answer = run(notifier->syncForPullRefresh([&]() -> QCoro::Task<void> {
            ++reloads;
            syncsAtReload = gateway().requestsTo(syncPath).size() - syncsBefore;
            co_return;
        }));
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(reloads, 1);
        EXPECT_EQ(syncsAtReload, 0) << "the sync waits for the reload";
        EXPECT_EQ(gateway().requestsTo(syncPath).size() - syncsBefore, c.syncs);
        const CalendarSyncState &state = notifier->state();
        EXPECT_EQ(state.outlookStatus, c.status);
        EXPECT_EQ(state.recoveryKind, c.answer ? CalendarSyncRecoveryKind::none : CalendarSyncRecoveryKind::syncFailed);
        if (!c.answer) {
            EXPECT_EQ(state.recoveryProvider, CalendarSyncProvider::outlook);
        }
        // An account on the server is not enough for it to be shown: after a failed status call
        // neither the enabled flag nor the email is expected, the same as for a user without an
        // account.
        if (c.connected && !c.failStatus) {
            EXPECT_TRUE(state.outlookEnabled);
            EXPECT_EQ(state.outlookCalendars.size(), c.calendars.size());
            EXPECT_EQ(state.outlookEmail, QStringLiteral("ada@example.com"));
        } else {
            EXPECT_FALSE(state.outlookEnabled);
            EXPECT_FALSE(state.outlookEmail.has_value());
        }
    }
}

// After a save: nothing to sync without an enabled Outlook; otherwise one sync and its verdict.
TEST_F(CalendarSyncNotifierTest, AfterASaveOnlyAnEnabledOutlookIsSynced)
{
    const QString syncPath = CalendarSyncRepository::kBasePath + QStringLiteral("/calendar/outlook/sync/") + userId;
    {
        auto notifier = make();
        int changes = 0;
        // Connected after make(), so the changes published by the first load are not counted.
        QObject::connect(notifier.get(), &StateHolderBase::changed, [&] { ++changes; });
        // No value means there was nothing to sync, which a caller can tell apart from false, a
        // sync that was tried and failed.
        EXPECT_EQ(run(notifier->syncConnectedCalendarsAfterSave()), std::nullopt);
        EXPECT_EQ(changes, 0) << "nothing is published";
        EXPECT_TRUE(gateway().requestsTo(syncPath).isEmpty());
        EXPECT_EQ(run(notifier->pushSystemCalendarIfEnabled()), std::nullopt);
    }
    // Seeded once the first holder is gone; the new one loads the account with its selected
    // calendar and so starts with Outlook enabled.
    seedOutlook({outlookCalendar("a", true, "SUCCESS")});
    auto notifier = make();
    ASSERT_TRUE(notifier->state().outlookEnabled);
    const qsizetype before = gateway().requestsTo(syncPath).size();
    EXPECT_EQ(run(notifier->syncConnectedCalendarsAfterSave()), std::optional<bool>(true));
    EXPECT_EQ(gateway().requestsTo(syncPath).size(), before + 1);
    EXPECT_EQ(notifier->state().outlookStatus, CalendarProviderAuthStatus::authorized);

    failNext(syncPath, 0, QStringLiteral("SYNC_FAILED"), QStringLiteral("同步失败"));
    EXPECT_EQ(run(notifier->syncConnectedCalendarsAfterSave()), std::optional<bool>(false));
    EXPECT_EQ(notifier->state().outlookStatus, CalendarProviderAuthStatus::syncFailed);
    EXPECT_EQ(notifier->state().recoveryKind, CalendarSyncRecoveryKind::syncFailed);
    EXPECT_EQ(notifier->state().recoveryProvider, CalendarSyncProvider::outlook);
}

// Google's calls, for an account the server already holds (this build offers no Google sign-in).
TEST_F(CalendarSyncNotifierTest, GoogleSelectionSyncAndUnbindAgainstTheStandIn)
{
    // The account is placed through the control route because connect refuses Google, which leaves
    // no other way to reach the calls after sign-in.
    HttpManager client([this] { return config(); }, {});
    ASSERT_TRUE(run(client.post(QStringLiteral("/__control/calendar-sync/account"),
                                {.data = QJsonValue(QJsonObject{{"userId", userId}, {"provider", "google"},
                                                                {"email", "gus@example.com"}})}))
                    .ok());
    const QString googleSync = CalendarSyncRepository::kBasePath + QStringLiteral("/google-calendar/sync/") + userId;
    auto notifier = make();
    // The result is optional, so a failed fetch is distinct from an empty list. The fetched
    // calendars also go into the state, together with the account's email.
    const std::optional<QList<ExternalCalendarInfo>> offered = run(notifier->refreshExternalCalendars(CalendarSyncProvider::google));
    ASSERT_TRUE(offered);
    ASSERT_FALSE(offered->isEmpty());
    EXPECT_EQ(notifier->state().googleCalendars.size(), offered->size());
    EXPECT_EQ(notifier->state().googleEmail, QStringLiteral("gus@example.com"));

    // An empty choice is saved and needs no sync.
    const qsizetype syncs = gateway().requestsTo(googleSync).size();
    EXPECT_TRUE(run(notifier->completeExternalCalendarSelection(CalendarSyncProvider::google, {}, *offered)).success);
    EXPECT_EQ(gateway().requestsTo(googleSync).size(), syncs);
    EXPECT_TRUE(notifier->state().googleEnabled);
    EXPECT_EQ(notifier->state().googleStatus, CalendarProviderAuthStatus::authorized);

    // Unlike the empty choice above, a choice with a calendar in it is followed by one sync
    // request.
    const CalendarSyncActionResult chosen
        = run(notifier->completeGoogleSelection({offered->first().calendarId}, *offered));
    EXPECT_TRUE(chosen.success);
    EXPECT_EQ(gateway().requestsTo(googleSync).size(), syncs + 1);

    // One fault for two syncs: the first is refused and marks Google as syncFailed, the second
    // gets through and clears the status and the recovery. The syncing flag must be down after the
    // refusal too, or the screen would stay busy.
    failNext(googleSync, 0, QStringLiteral("SYNC_FAILED"), QStringLiteral("同步失败"));
    EXPECT_FALSE(run(notifier->syncGoogleCalendarNow()).success);
    EXPECT_EQ(notifier->state().googleStatus, CalendarProviderAuthStatus::syncFailed);
    EXPECT_EQ(notifier->state().recoveryProvider, CalendarSyncProvider::google);
    EXPECT_FALSE(notifier->state().googleSyncingSelection);
    EXPECT_TRUE(run(notifier->syncGoogleCalendarNow()).success);
    EXPECT_EQ(notifier->state().googleStatus, CalendarProviderAuthStatus::authorized);
    EXPECT_EQ(notifier->state().recoveryKind, CalendarSyncRecoveryKind::none);

    // A refused unbind keeps the account shown and says so; an accepted one clears it.
    const QString manage = CalendarSyncRepository::kBasePath + QStringLiteral("/calendar/google/manage");
    // The fault covers just the first of the two unbinds. That one must change nothing except the
    // message; the second reaches the server and clears the calendars, the email, the status and
    // the stored flag.
    failNext(manage, 0, QStringLiteral("FAILED"), QStringLiteral("解绑失败"));
    run(notifier->disconnect(CalendarSyncProvider::google));
    EXPECT_TRUE(notifier->state().googleEnabled);
    EXPECT_FALSE(notifier->state().googleDisconnecting);
    EXPECT_EQ(notifier->state().lastMessage, QStringLiteral("解绑失败"));
    run(notifier->disconnect(CalendarSyncProvider::google));
    EXPECT_FALSE(notifier->state().googleEnabled);
    EXPECT_EQ(notifier->state().googleStatus, CalendarProviderAuthStatus::idle);
    EXPECT_TRUE(notifier->state().googleCalendars.isEmpty());
    EXPECT_FALSE(notifier->state().googleEmail.has_value());
    EXPECT_EQ(notifier->state().lastMessage, CalendarSyncNotifier::kUnbindSuccess);
    EXPECT_FALSE(CalendarSyncPrefs::googleEnabled(*prefs, userId));
}

// Turning the system calendar off asks the server, clears it and keeps the empty list, whatever
// the answer; a refusal is told.
TEST_F(CalendarSyncNotifierTest, DisconnectingTheSystemCalendarTurnsItsSyncOff)
{
    // Stored before make() because the holder takes its starting state from the preferences. The
    // first of the three flags is the one that turns the system calendar on, as the assertion
    // below confirms.
    CalendarSyncPrefs::write(*prefs, userId, true, false, false, QStringLiteral("[{\"id\":\"c1\"}]"));
    auto notifier = make();
    ASSERT_TRUE(notifier->state().systemEnabled);
    const QString path = CalendarSyncRepository::kBasePath + QStringLiteral("/calendar-sync/") + userId;
    run(notifier->disconnect(CalendarSyncProvider::system));
    EXPECT_EQ(gateway().requestsTo(path).size(), 1);
    EXPECT_FALSE(notifier->state().systemEnabled);
    EXPECT_FALSE(notifier->state().systemDisconnecting);
    EXPECT_FALSE(notifier->state().lastMessage.has_value());
    EXPECT_FALSE(CalendarSyncPrefs::systemEnabled(*prefs, userId));
    // The key is kept with an empty JSON array instead of being removed, so the calendar stored
    // earlier is gone while the entry itself remains.
    EXPECT_EQ(prefs->getString(CalendarSyncPrefs::systemCalendarsKey(userId)), QStringLiteral("[]"));

    // System sync is already off here, yet a second disconnect still asks the server, and its
    // refusal reaches the user as the message.
    failNext(path, 0, QStringLiteral("FAILED"), QStringLiteral("关闭失败"));
    run(notifier->disconnect(CalendarSyncProvider::system));
    EXPECT_EQ(notifier->state().lastMessage, QStringLiteral("关闭失败"));
}
