#include "network/http_json.h"
#include "providers/list_data_invalidation.h"
#include "providers/provider_container.h"
#include "services/connector/connector_apps_notifier.h"
#include "tests/net/network/http_test_support.h"

#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vexo::test {
namespace {

class ConnectorAppsNotifierTest : public HttpManagerFixture
{
protected:
    void SetUp() override
    {
        HttpManagerFixture::SetUp();
        // Signed in before the notifier exists, so its first request already carries a valid
        // session.
        signIn(QStringLiteral("30021"));
        apps = std::make_unique<ConnectorAppsNotifier>(http());
    }

    // An unknown code records a test failure before falling back to disconnected, so a test that
    // expects disconnected cannot pass because the app is missing.
    [[nodiscard]] ConnectorConnectionStatus statusOf(const QString &code) const
    {
        const std::optional<ConnectorApp> app = apps->app(code);
        EXPECT_TRUE(app) << code.toStdString();
        return app ? app->connectionStatus() : ConnectorConnectionStatus::disconnected;
    }

    // Links the app on the server as a finished browser sign-in does.
    void linkOnServer(const QString &app, const QString &provider, const QString &status)
    {
        HttpJson::PostArgs create;
        create.data = QJsonValue(QJsonObject{{"return_uri", "revidarozu://connector/oauth-complete"}, {"app", app}});
        // A failed ASSERT leaves only this helper, not the calling test, which goes on and fails
        // at its own later checks.
        ASSERT_TRUE(HttpJson::wireEnvelope(run(HttpJson::post(
                                               http(), QStringLiteral("/connector/v1/oauth/%1/app-sessions").arg(provider),
                                               std::move(create))))
                        .isOk());
        // The completion carries only a status and names no app, so the session must have been
        // opened by the request above.
        HttpJson::PostArgs complete;
        complete.data = QJsonValue(QJsonObject{{"status", status}});
        ASSERT_TRUE(HttpJson::wireEnvelope(
                        run(HttpJson::post(http(), QStringLiteral("/__control/connector/complete"), std::move(complete))))
                        .isOk());
    }

    std::unique_ptr<ConnectorAppsNotifier> apps;
};

TEST_F(ConnectorAppsNotifierTest, LoadsTheListInTheServersOrderWithEachStatus)
{
    // Stores the status at the moment of each signal, which shows that loading was announced
    // before the data and nothing came after it.
    QList<ConnectorAppsNotifier::State::Status> seen;
    QObject::connect(apps.get(), &ConnectorAppsNotifier::changed, [&] { seen.append(apps->state().status); });
    run(apps->build());

    EXPECT_EQ(seen, (QList{ConnectorAppsNotifier::State::Status::loading, ConnectorAppsNotifier::State::Status::data}));
    ASSERT_TRUE(apps->apps());
    QStringList codes;
    for (const ConnectorApp &app : *apps->apps())
        codes.append(app.code);
    EXPECT_EQ(codes, (QStringList{"gmail", "google_calendar", "notion", "slack", "github", "jira"}));
    EXPECT_EQ(statusOf("gmail"), ConnectorConnectionStatus::connected);
    EXPECT_EQ(statusOf("notion"), ConnectorConnectionStatus::actionRequired);
    // Slack's status comes inside its connection object.
    EXPECT_EQ(statusOf("slack"), ConnectorConnectionStatus::partial);
    EXPECT_EQ(statusOf("github"), ConnectorConnectionStatus::disconnected);
    EXPECT_EQ(apps->app("notion")->displayName, "Notion");
}

TEST_F(ConnectorAppsNotifierTest, ARejectedSessionFailsTheLoadAndAQuietRefreshKeepsWhatIsShown)
{
    userToken = QStringLiteral("revoked-token");
    // The client sends cached headers, so the changed token takes effect with this refresh.
    http().refreshHeaderCache();
    run(apps->build());
    EXPECT_EQ(apps->state().status, ConnectorAppsNotifier::State::Status::error);
    EXPECT_FALSE(apps->apps());

    signIn(QStringLiteral("30021"));
    // A quiet refresh also recovers from a failed first load: the list is there afterwards without
    // another build().
    run(apps->refreshQuietly());
    ASSERT_TRUE(apps->apps());

    userToken = QStringLiteral("revoked-token");
    http().refreshHeaderCache();
    // Created after the successful refresh, so it counts only what the rejected one announces,
    // which must be nothing.
    QSignalSpy changes(apps.get(), &ConnectorAppsNotifier::changed);
    run(apps->refreshQuietly());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(apps->apps()->size(), 6);
}

TEST_F(ConnectorAppsNotifierTest, SignInsPatchTheListAtOnceAndTheRefreshBringsTheServersWord)
{
    run(apps->build());
    apps->applyAuthorized(QStringLiteral("notion"), QStringLiteral("acct-5"));
    // Nothing runs between the patch and this check: the patch applies before applyAuthorized()
    // returns, without a request.
    EXPECT_EQ(statusOf("notion"), ConnectorConnectionStatus::connected);
    EXPECT_EQ(apps->app("notion")->accountId, QStringLiteral("acct-5"));
    apps->applyPartial(QStringLiteral("github"), std::nullopt);
    EXPECT_EQ(statusOf("github"), ConnectorConnectionStatus::partial);
    EXPECT_FALSE(apps->app("github")->accountId);

    // An unknown code changes nothing and tells nobody.
    QSignalSpy changes(apps.get(), &ConnectorAppsNotifier::changed);
    apps->applyAuthorized(QStringLiteral("nope"), std::nullopt);
    EXPECT_EQ(changes.count(), 0);

    // Jira is linked on the server as well as patched locally, so the refresh confirms it. Notion
    // was patched only locally and falls back below.
    linkOnServer(QStringLiteral("jira"), QStringLiteral("atlassian"), QStringLiteral("success"));
    apps->applyAuthorized(QStringLiteral("jira"), QStringLiteral("acct-j"));
    run(apps->refreshQuietly());
    EXPECT_EQ(statusOf("jira"), ConnectorConnectionStatus::connected);
    EXPECT_EQ(apps->app("jira")->accountId, QStringLiteral("acct-j"));
    // The server never linked notion: its word wins over the local patch, account and all.
    EXPECT_EQ(statusOf("notion"), ConnectorConnectionStatus::actionRequired);
    EXPECT_FALSE(apps->app("notion")->accountId);
}

TEST_F(ConnectorAppsNotifierTest, APatchOutranksAReloadThatStartedBeforeIt)
{
    run(apps->build());
    // A QCoro task starts running when it is called, so this reload is under way before the patch.
    // The server still has github as disconnected, and that older answer must not overwrite the
    // patch when the task is finished.
    QCoro::Task<> stale = apps->refreshQuietly();
    apps->applyAuthorized(QStringLiteral("github"), QStringLiteral("acct-1"));
    run(std::move(stale));
    EXPECT_EQ(statusOf("github"), ConnectorConnectionStatus::connected);
}

// The disconnect call against the stand-in: only the signed-in user's linked apps are unlinked.
TEST_F(ConnectorAppsNotifierTest, DisconnectUnlinksOnlyALinkedAppOfTheSignedInUser)
{
    run(apps->build());
    struct Case
    {
        const char *name;
        const char *code;
        bool unlinks;
    };
    // Gmail comes last on purpose: the code with path segments must not reach the linked gmail. If
    // it did, its own call would return true, and the later gmail case would find nothing left to
    // unlink.
    for (const Case c : {Case{"not linked", "jira", false}, Case{"unknown app", "mail/../gmail", false},
                         Case{"linked", "gmail", true}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(apps->disconnectApp(QString::fromLatin1(c.code))), c.unlinks);
        // Lets any refresh that follows the call end, so the next case starts from a settled list.
        ASSERT_TRUE(waitUntil([&] { return !apps->isRefreshing(); }));
    }
    EXPECT_EQ(statusOf(QStringLiteral("gmail")), ConnectorConnectionStatus::disconnected);
    EXPECT_EQ(statusOf(QStringLiteral("jira")), ConnectorConnectionStatus::disconnected);

    // Linked again, then asked with a session the stand-in did not issue: it stays linked.
    linkOnServer(QStringLiteral("gmail"), QStringLiteral("google"), QStringLiteral("success"));
    userToken = QStringLiteral("revoked-token");
    http().refreshHeaderCache();
    EXPECT_FALSE(run(apps->disconnectApp(QStringLiteral("gmail"))));
    signIn(QStringLiteral("30021"));
    // A full load under a valid session, so the status checked next is the server's and not one
    // left over locally.
    run(apps->build());
    EXPECT_EQ(statusOf(QStringLiteral("gmail")), ConnectorConnectionStatus::connected);
}

TEST(ConnectorProviders, TheFocusedAppBelongsToOneUser)
{
    ProviderContainer container;
    container.setSessionIdentity(QStringLiteral("u1|prod"));
    container.read(connectorFocusAppCodeProvider)->setState(QStringLiteral("gmail"));

    // The same environment with another user is a different identity, so the code set for u1 must
    // not be visible to u2.
    container.setSessionIdentity(QStringLiteral("u2|prod"));
    EXPECT_EQ(container.read(connectorFocusAppCodeProvider)->state(), std::nullopt);
}

TEST_F(ConnectorAppsNotifierTest, InvalidatingTheListsDropsTheAppsAndForgetsTheFocusedApp)
{
    ProviderContainer container;
    int built = 0;
    // Counts how often the container builds the notifier: once for the first read and once for the
    // read after the invalidation.
    container.overrideFactory(connectorAppsProvider, [&](ProviderContainer &) {
        ++built;
        return std::make_shared<ConnectorAppsNotifier>(http());
    });
    // Holding the old notifier keeps its address in use, so the comparison below cannot match a
    // new object placed at the same address.
    const std::shared_ptr<ConnectorAppsNotifier> first = container.read(connectorAppsProvider);
    const std::shared_ptr<StateHolder<std::optional<QString>>> focus = container.read(connectorFocusAppCodeProvider);
    focus->setState(QStringLiteral("gmail"));

    invalidateListDataProviders(container);

    // Read through the holder obtained earlier: anyone still holding it sees the focused app
    // cleared, not just later readers of the container.
    EXPECT_EQ(focus->state(), std::nullopt);
    EXPECT_FALSE(container.exists(connectorAppsProvider));
    EXPECT_NE(container.read(connectorAppsProvider), first);
    EXPECT_EQ(built, 2);
}

} // namespace
} // namespace vexo::test
