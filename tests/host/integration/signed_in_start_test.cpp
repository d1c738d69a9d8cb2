#include "tests/host/integration/signed_in_host.h"

#include "platform/os/desktop_proxy_settings.h"
#include "platform/os/registry_hive.h"
#include "tools/gateway/gateway_request.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

using vexo::test::HostOnDisplay;

// The real app started with the session an earlier run left behind.
class SignedInStart : public vexo::test::SignedInHost
{
protected:
    // Where the first request to a path stands in the stand-in's log; -1 when none came.
    int firstRequestTo(const QString &method, const QString &path)
    {
        const auto &log = gateway().requestLog();
        for (int i = 0; i < log.size(); ++i)
            if (log[i].methodName() == method && log[i].path() == path)
                return i;
        return -1;
    }
    int countRequests(const QString &method, const QString &path)
    {
        const auto &log = gateway().requestLog();
        return int(std::count_if(log.begin(), log.end(),
                                 [&](const auto &request) { return request.methodName() == method && request.path() == path; }));
    }
    static int countOf(const QByteArray &output, const QByteArray &text) { return int(output.count(text)); }
};

// Each module is built when it is first visited: the selected one with the shell, the others when
// their entry is clicked, each of them once.
TEST_F(SignedInStart, TheShellOpensOnTheChatAndEveryOtherModuleIsBuiltOnItsFirstVisit)
{
    HostOnDisplay app(display.name(), home.path(), gatewayEnvironment());
    ASSERT_TRUE(app.waitForOutput("[Shell] module \"home\"")) << "not signed in: " << app.output().toStdString();
    ASSERT_TRUE(app.waitForOutput("[SilentPush] stream open")) << app.output().toStdString();
    EXPECT_EQ(countOf(app.output(), "[Shell] module "), 1) << "the first module was built more than once: "
                                                           << app.output().toStdString();

    // The stored session was checked, and the first-run question (asked beside the check)
    // answered, before the shell asked anything of its own.
    const int verified = firstRequestTo(QStringLiteral("GET"), QStringLiteral("/quarnasst-account/tokens"));
    const int onboarding =
        firstRequestTo(QStringLiteral("GET"), QStringLiteral("/quarnasst-management/api/user/onboarding/context"));
    const QString recent = QStringLiteral("/quarnasst-management/api/v0/conversations/list");
    ASSERT_TRUE(HostOnDisplay::waitFor([&] { return firstRequestTo(QStringLiteral("POST"), recent) >= 0; }, 20000));
    const int conversations = firstRequestTo(QStringLiteral("POST"), recent);
    ASSERT_GE(verified, 0);
    ASSERT_GE(onboarding, 0);
    EXPECT_LT(verified, conversations);
    EXPECT_LT(onboarding, conversations);

    // The sidebar's entries, top to bottom, at the window's size.
    const struct
    {
        const char *navId;
        int y;
    } entries[] = {{"meeting", 128}, {"calendar", 169}, {"connectors", 253}, {"home", 86}};
    for (const auto &entry : entries) {
        const QByteArray line = QByteArray("[Shell] module \"") + entry.navId + '"';
        const int before = countOf(app.output(), line);
        clickMain(65, entry.y);
        ASSERT_TRUE(HostOnDisplay::waitFor([&] { return countOf(app.output(), line) > before; }, 20000))
            << entry.navId << " did not open: " << app.output().toStdString();
    }
    EXPECT_FALSE(app.output().contains("[AppBootstrap] start-up step failed")) << app.output().toStdString();
}

// A session the server no longer accepts ends on the sign-in page, without the shell in between.
TEST_F(SignedInStart, ASavedSessionTheGatewayRefusesOpensTheSignInPage)
{
    auto &accounts = gateway().areaState<vexo::gateway::AccountState>();
    ASSERT_GE(accounts.revokeTokens(accounts.userForMobile(QStringLiteral("13800000057")).userId, 5), 1);
    HostOnDisplay app(display.name(), home.path(), gatewayEnvironment());
    ASSERT_TRUE(app.waitForOutput("[AuthState] signed out: the session expired")) << app.output().toStdString();
    ASSERT_TRUE(app.waitForOutput("[Host] main window shown")) << app.output().toStdString();
    settle(1500);
    EXPECT_FALSE(app.output().contains("[Shell] module")) << app.output().toStdString();
    // At most the one asked beside the check; none once the check refused the session.
    EXPECT_LE(countRequests(QStringLiteral("GET"), QStringLiteral("/quarnasst-management/api/user/onboarding/context")), 1);
    EXPECT_TRUE(app.running());
}

// While the server still holds its answer to the session check, the first-run question is already
// asked; accepted or refused, the window ends where the check sends it, and a refused session
// shows nothing that the question's answer would have chosen.
TEST_F(SignedInStart, TheFirstRunQuestionIsAskedWhileTheSessionCheckIsOut)
{
    const struct
    {
        const char *name;
        bool refused;
    } cases[] = {{"accepted", false}, {"refused", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        gateway().clearRequestLog();
        storeSignedInSession();
        const QString userId = gateway().areaState<vexo::gateway::AccountState>().userForMobile(QStringLiteral("13800000057")).userId;
        if (c.refused) {
            // The user has not been through the first run: a kept answer would open its flow.
            setOnboardingDone(userId, false);
            ASSERT_GE(gateway().areaState<vexo::gateway::AccountState>().revokeTokens(userId, 5), 1);
        }
        const QString tokens = QStringLiteral("/quarnasst-account/tokens");
        const QString context = QStringLiteral("/quarnasst-management/api/user/onboarding/context");
        gateway().addFault(vexo::gateway::GatewayFault{.method = QStringLiteral("GET"), .path = tokens, .delayMs = 6000});
        HostOnDisplay app(display.name(), home.path(), gatewayEnvironment());
        ASSERT_TRUE(HostOnDisplay::waitFor([&] { return firstRequestTo(QStringLiteral("GET"), tokens) >= 0; }, 30000))
            << app.output().toStdString();
        ASSERT_TRUE(HostOnDisplay::waitFor([&] { return firstRequestTo(QStringLiteral("GET"), context) >= 0; }, 4000))
            << "the first-run question waited for the check: " << app.output().toStdString();
        EXPECT_FALSE(app.output().contains("[MEETING][BACKFILL] signed in")) << "the check was answered already";
        if (!c.refused) {
            ASSERT_TRUE(app.waitForOutput("[Shell] module \"home\"")) << app.output().toStdString();
            EXPECT_EQ(countRequests(QStringLiteral("GET"), context), 1) << "the early answer was not used";
            continue;
        }
        ASSERT_TRUE(app.waitForOutput("[AuthState] signed out: the session expired")) << app.output().toStdString();
        settle(1500);
        EXPECT_FALSE(app.output().contains("[Shell] module")) << app.output().toStdString();
        EXPECT_FALSE(app.output().contains("[SignedInHome]")) << app.output().toStdString();
        EXPECT_FALSE(app.output().contains("[Onboarding]")) << app.output().toStdString();
        EXPECT_EQ(countRequests(QStringLiteral("GET"), context), 1);
        EXPECT_TRUE(app.running());
    }
}

// The desktop's proxy is read as the window is made and still carries the app's first requests:
// they reach the proxy named in the user's settings, never the gateway directly.
TEST_F(SignedInStart, TheFirstRequestsGoThroughTheDesktopsProxy)
{
    QTcpServer proxy;
    ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost));
    QByteArray received;
    QObject::connect(&proxy, &QTcpServer::newConnection, &proxy, [&] {
        while (QTcpSocket *client = proxy.nextPendingConnection())
            QObject::connect(client, &QTcpSocket::readyRead, client, [&, client] { received += client->readAll(); });
    });
    vexo::os::RegistryHive hive(home.filePath(QStringLiteral("XDG_CONFIG_HOME/vexo/registry/HKEY_CURRENT_USER.json")));
    const QString settings = QString::fromLatin1(vexo::os::kInternetSettingsKey);
    ASSERT_TRUE(hive.setDword(settings, QStringLiteral("ProxyEnable"), 1));
    ASSERT_TRUE(hive.setString(settings, QStringLiteral("ProxyServer"), QStringLiteral("127.0.0.1:%1").arg(proxy.serverPort())));

    const QByteArray verify = "GET " + baseUrl().resolved(QUrl(QStringLiteral("/quarnasst-account/tokens"))).toEncoded();
    HostOnDisplay app(display.name(), home.path(), gatewayEnvironment());
    ASSERT_TRUE(HostOnDisplay::waitFor([&] { return received.contains(verify); }, 30000))
        << "the session check did not reach the proxy: " << received.toStdString() << app.output().toStdString();
    EXPECT_TRUE(app.output().contains("[SystemProxy] refreshed: proxy")) << app.output().toStdString();
    EXPECT_EQ(firstRequestTo(QStringLiteral("GET"), QStringLiteral("/quarnasst-account/tokens")), -1)
        << "the session check went to the gateway directly";
}

} // namespace
