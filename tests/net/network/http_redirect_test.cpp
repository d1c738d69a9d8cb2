/*
 * Sends requests from an HTTP client to a local gateway that answers with redirects, and checks
 * where they end and what they still carry. Two servers run side by side: the fixture's gateway()
 * issues the redirects, and `other`, listening on its own address, plays the foreign origin. A
 * test that needs a redirect adds its route first, then makes the call through http(), and last
 * checks the result and the servers' request logs. A log keeps growing until it is cleared, so
 * tests that make several calls clear it before they count.
 */
#include "network/http_byte_stream.h"
#include "network/http_client.h"
#include "tests/net/network/http_test_support.h"
#include "tools/gateway/gateway_envelope.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace vexo;
using vexo::gateway::GatewayRequest;
using vexo::gateway::GatewayServer;

namespace {

constexpr auto kMeetingList = "/quarnasst-meeting/v0/list";
constexpr auto kLanding = "/landing";

// Echoes the method and body that arrived, so the answer alone tells how a request was rewritten
// on its way. The download test reads this echo back from the saved file.
void answerOk(const GatewayRequest &request, QHttpServerResponder &&responder)
{
    gateway::writeOk(responder, QJsonObject{{"method", request.methodName()}, {"body", QString::fromUtf8(request.body())}});
}

// A route that answers every call with a redirect to `location`.
void addRedirect(GatewayServer &server, GatewayServer::Method method, const QString &path, QByteArray location,
                 QHttpServerResponder::StatusCode status)
{
    // Location and status are captured by value because the handler runs when a request comes in,
    // after this function's arguments are gone.
    server.addRoute(method, path, [location, status](const GatewayRequest &, QHttpServerResponder &&responder) {
        responder.write(QByteArray(), {{"Location", location}, {"Content-Type", "text/plain"}}, status);
    });
}

} // namespace

// The gateway sends the client elsewhere: a second local server (another origin) records what arrives.
class HttpRedirectTest : public vexo::test::HttpManagerFixture
{
protected:
    void SetUp() override
    {
        // The base class installs the header hooks that http() hands to the manager when it first
        // builds it, so this must come before the first http() call.
        HttpManagerFixture::SetUp();
        ASSERT_TRUE(other.listenLocal());
        for (const auto method : {GatewayServer::Method::Get, GatewayServer::Method::Post})
            other.addRoute(method, QString::fromLatin1(kLanding), answerOk);
        for (const auto method : {GatewayServer::Method::Get, GatewayServer::Method::Post})
            gateway().addRoute(method, QString::fromLatin1(kMeetingList), answerOk);
        // The header hooks read these two members. They get their values before
        // refreshHeaderCache(), so that the manager has a session the tests can look for.
        userId = QStringLiteral("10001");
        userToken = QStringLiteral("secret-token");
        http().refreshHeaderCache();
    }

    // An absolute URL with scheme, host and port, so that a Location made from it leaves the
    // gateway's origin.
    [[nodiscard]] QByteArray elsewhere() const { return other.baseUrl().toEncoded() + kLanding; }

    // The only request the other origin saw.
    GatewayRequest landed()
    {
        const auto seen = other.requestsTo(QString::fromLatin1(kLanding));
        EXPECT_EQ(seen.size(), 1);
        // The count check above does not stop the test, so value(0) is used: it gives a default
        // request for an empty list, where an index would be out of range.
        return seen.value(0);
    }

    static void expectNoCredentials(const GatewayRequest &request)
    {
        for (const char *name : {"x-user-id", "x-user-token", "authorization", "cookie"})
            EXPECT_FALSE(request.hasHeader(name)) << name;
    }

    GatewayServer other;
};

TEST_F(HttpRedirectTest, EveryKindOfRequestLeavesTheSessionBehindWhenTheOriginChanges)
{
    using M = GatewayServer::Method;
    using S = QHttpServerResponder::StatusCode;
    addRedirect(gateway(), M::Get, QStringLiteral("/quarnasst-meeting/v0/jump"), elsewhere(), S::Found);
    // The same path holds one route per method. 307 here and 308 for the stream oblige a client to
    // repeat a POST as a POST, which the expected methods in the table rely on.
    addRedirect(gateway(), M::Post, QStringLiteral("/quarnasst-meeting/v0/jump"), elsewhere(), S::TemporaryRedirect);
    addRedirect(gateway(), M::Get, HttpManager::kStreamSubscribePath, elsewhere(), S::Found);
    addRedirect(gateway(), M::Post, QStringLiteral("/quarnasst-meeting/v0/stream"), elsewhere(), S::PermanentRedirect);
    HttpOptions withAuth;
    withAuth.headers = {{QStringLiteral("Authorization"), QStringLiteral("Bearer abc")},
                        {QStringLiteral("X-Trace"), QStringLiteral("t1")}};

    const struct
    {
        const char *name;
        // Held as a callable so that the request starts inside the loop, after the log is cleared.
        std::function<bool()> call;
        const char *method;
    } cases[] = {
        {"get",
         [&] { return run(http().get(QStringLiteral("/quarnasst-meeting/v0/jump"), {.options = withAuth})).ok(); }, "GET"},
        {"post",
         [&] {
             return run(http().post(QStringLiteral("/quarnasst-meeting/v0/jump"),
                                    {.data = QJsonObject{{"a", 1}}, .options = withAuth}))
                 .ok();
         },
         "POST"},
        {"getStream", [&] { return run(http().getStream()).ok(); }, "GET"},
        {"postStream",
         [&] {
             return run(http().postStream(QStringLiteral("/quarnasst-meeting/v0/stream"), {}, QJsonObject{{"q", "x"}},
                                          withAuth.headers))
                 .ok();
         },
         "POST"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        other.clearRequestLog();
        EXPECT_TRUE(c.call());
        const GatewayRequest request = landed();
        expectNoCredentials(request);
        EXPECT_EQ(request.methodName(), QLatin1String(c.method));
        // What is not a credential still goes along.
        EXPECT_EQ(request.value("x-platform-type"), QByteArray("5"));
    }
    // The lambda runs at once. It first clears the landing left by the last case, so that landed()
    // again finds a single request, the one whose body is compared.
    const GatewayRequest postedBody = [&] {
        other.clearRequestLog();
        run(http().post(QStringLiteral("/quarnasst-meeting/v0/jump"), {.data = QJsonObject{{"a", 1}}}));
        return landed();
    }();
    EXPECT_EQ(postedBody.body(), QByteArray("{\"a\":1}")) << "a 307 keeps the method and the body";
}

TEST_F(HttpRedirectTest, ASameOriginRedirectKeepsTheSession)
{
    // kMeetingList is a bare path, so the client resolves it against the URL it asked and stays on
    // the gateway.
    addRedirect(gateway(), GatewayServer::Method::Get, QStringLiteral("/quarnasst-meeting/v0/moved"), kMeetingList,
                QHttpServerResponder::StatusCode::MovedPermanently);
    const HttpResult result = run(http().get(QStringLiteral("/quarnasst-meeting/v0/moved")));
    ASSERT_TRUE(result.ok()) << result.error->describe().toStdString();
    const auto seen = gateway().requestsTo(QString::fromLatin1(kMeetingList));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].value("x-user-id"), QByteArray("10001"));
    EXPECT_EQ(seen[0].value("x-user-token"), QByteArray("secret-token"));
}

TEST_F(HttpRedirectTest, APostAnswered303ArrivesAsAGetWithoutBody)
{
    addRedirect(gateway(), GatewayServer::Method::Post, QStringLiteral("/quarnasst-meeting/v0/seeOther"), elsewhere(),
                QHttpServerResponder::StatusCode::SeeOther);
    ASSERT_TRUE(run(http().post(QStringLiteral("/quarnasst-meeting/v0/seeOther"), {.data = QJsonObject{{"a", 1}}})).ok());
    const GatewayRequest request = landed();
    EXPECT_EQ(request.methodName(), QLatin1String("GET"));
    EXPECT_TRUE(request.body().isEmpty());
    EXPECT_FALSE(request.hasHeader("content-type"));
}

TEST_F(HttpRedirectTest, ADownloadFollowsTheRedirectIntoItsFile)
{
    addRedirect(gateway(), GatewayServer::Method::Get, QStringLiteral("/files/a.bin"), elsewhere(),
                QHttpServerResponder::StatusCode::Found);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.bin"));
    const HttpResult result = run(http().download(baseUrl().toString() + QStringLiteral("/files/a.bin"), file));
    ASSERT_TRUE(result.ok()) << result.error->describe().toStdString();
    expectNoCredentials(landed());
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The file must hold the landing's answer, whose envelope puts the echo under resContent; the
    // redirect itself had an empty body.
    const QJsonObject body = QJsonDocument::fromJson(written.readAll()).object();
    EXPECT_EQ(body.value("resContent").toObject().value("method"), "GET");
}

TEST_F(HttpRedirectTest, RedirectLoopsAndForeignSchemesEndAsFailures)
{
    using M = GatewayServer::Method;
    using S = QHttpServerResponder::StatusCode;
    addRedirect(gateway(), M::Get, QStringLiteral("/quarnasst-meeting/v0/loop"), "/quarnasst-meeting/v0/loop", S::Found);
    addRedirect(gateway(), M::Get, QStringLiteral("/quarnasst-meeting/v0/file"), "file:///etc/passwd", S::Found);
    // The order of the paths matters: the log is cleared at each turn, so after the loop it holds
    // the requests of the last path, the file one.
    for (const char *path : {"/quarnasst-meeting/v0/loop", "/quarnasst-meeting/v0/file"}) {
        SCOPED_TRACE(path);
        gateway().clearRequestLog();
        const HttpResult result = run(http().get(QString::fromLatin1(path)));
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->kind, HttpErrorKind::badResponse);
    }
    EXPECT_EQ(gateway().requestsTo(QStringLiteral("/quarnasst-meeting/v0/file")).size(), 1);
    gateway().clearRequestLog();
    run(http().get(QStringLiteral("/quarnasst-meeting/v0/loop")));
    // The first request plus one for each redirect followed: with a limit of 5 the server would
    // see 6.
    EXPECT_EQ(gateway().requestsTo(QStringLiteral("/quarnasst-meeting/v0/loop")).size(), HttpClient::kMaxRedirects + 1);
}

TEST_F(HttpRedirectTest, AnAbsoluteUrlOfAnotherOriginNeverCarriesCredentials)
{
    // No redirect is involved here: the first request already goes to the other origin, and even
    // headers the caller set by hand must be left off.
    HttpOptions options;
    options.headers = {{QStringLiteral("Authorization"), QStringLiteral("Bearer abc")},
                       {QStringLiteral("Cookie"), QStringLiteral("s=1")}};
    ASSERT_TRUE(run(http().get(QString::fromLatin1(elsewhere()), {.options = options})).ok());
    expectNoCredentials(landed());
}

// A redirect's own body is no answer of the request: the caller's size limit holds for the final one only.
TEST_F(HttpRedirectTest, ASizeLimitCountsTheFinalAnswerAndNotTheRedirectsOwnBody)
{
    const QByteArray filler(4096, 'x');
    gateway().addRoute(GatewayServer::Method::Get, QStringLiteral("/quarnasst-meeting/v0/movedWithBody"),
                       [filler](const GatewayRequest &, QHttpServerResponder &&responder) {
                           responder.write(filler, {{"Location", kMeetingList}, {"Content-Type", "text/plain"}},
                                           QHttpServerResponder::StatusCode::Found);
                       });
    // With a limit of 1024, counting the redirect's 4096 bytes would fail the call. With 8, the
    // final answer is itself too long, as the echoed JSON alone exceeds that.
    struct Case
    {
        qint64 limit;
        bool ok;
    };
    // The final answer is well under 1 KB; the redirect's body is 4 KB.
    for (const Case &c : {Case{1024, true}, Case{8, false}}) {
        SCOPED_TRACE(c.limit);
        gateway().clearRequestLog();
        HttpOptions options;
        options.maxBodyBytes = c.limit;
        const HttpResult result = run(http().get(QStringLiteral("/quarnasst-meeting/v0/movedWithBody"), {.options = options}));
        EXPECT_EQ(result.ok(), c.ok) << (result.error ? result.error->describe().toStdString() : std::string());
        // Checked in both cases: at the limit of 8 it shows that the failure came after the
        // redirect was followed, not on its body.
        EXPECT_EQ(gateway().requestsTo(QString::fromLatin1(kMeetingList)).size(), 1) << "the redirect is followed";
        if (!c.ok) {
            ASSERT_TRUE(result.error);
            EXPECT_EQ(result.error->kind, HttpErrorKind::badResponse);
        }
    }
}
