/*
 * Drives the HTTP client against a gateway server living in the same process. A test sets the
 * fixture's inputs (user, language, time-out, hooks), may queue a fault on a route, runs a request
 * coroutine to its end, then compares the result with what the gateway logged as received. Faults
 * have to be queued before the request they should hit, and checks on the log come after the
 * request has ended. The later tests turn from headers, URLs and errors to the lifetime of replies
 * and guards, where the order in which requests start and end is itself what is tested.
 */
#include "network/http_json.h"
#include "tests/net/network/http_test_support.h"
#include "tests/support/queued_call_counter.h"
#include "tools/gateway/gateway_envelope.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>

using namespace vexo;
using vexo::gateway::GatewayFault;
using vexo::gateway::GatewayRequest;
using vexo::test::waitUntil;

namespace {

// Gives the header as text, so that a failed comparison prints readably. Comparing QStrings does
// not tell a null string from an empty one, which is why checks for an absent header use
// hasHeader() instead.
QString seenHeader(const GatewayRequest &request, const char *name)
{
    return QString::fromUtf8(request.value(name));
}

// Adds a route that sends back what it was asked, so a test can check the request from the answer.
// The userMobile value is echoed apart from the whole query: once decoded, an '&' inside a value
// looks the same as one between two values.
void addEcho(gateway::GatewayServer &server, const QString &path,
             gateway::GatewayServer::Method method = gateway::GatewayServer::Method::Get)
{
    // The handler captures nothing, so the route does not depend on the arguments of this call
    // once it has returned.
    server.addRoute(method, path, [](const GatewayRequest &request, QHttpServerResponder &&responder) {
        gateway::writeOk(responder, QJsonObject{{"query", request.url().query(QUrl::FullyDecoded)},
                                                {"mobile", request.queryValue(QStringLiteral("userMobile"))},
                                                {"body", QString::fromUtf8(request.body())}});
    });
}

} // namespace

// Base of the tests below: the echo routes are there from the start, but nobody is signed in until
// a test calls signIn() or sets the user fields itself.
class HttpManagerTest : public vexo::test::HttpManagerFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, since the routes below are added to the gateway it
        // supplies.
        HttpManagerFixture::SetUp();
        addEcho(gateway(), QStringLiteral("/quarnasst-account/tokens"));
        addEcho(gateway(), QStringLiteral("/quarnasst-meeting/v0/list"));
        // This path answers both GET and POST, so a test can switch methods without changing the
        // path. The gateway's requestsTo() counts both methods together for it.
        addEcho(gateway(), QStringLiteral("/quarnasst-meeting/v0/list"), gateway::GatewayServer::Method::Post);
        addEcho(gateway(), QStringLiteral("/outside/file"));
    }

    // Sets the credentials first and refreshes afterwards: the header cache is to be built from
    // the new values, not the old ones.
    void signIn()
    {
        userId = QStringLiteral("10001");
        userToken = QStringLiteral("secret-token");
        http().refreshHeaderCache();
    }
};

// Nobody is signed in here and the request still goes out: the account path needs no user session,
// while the meeting path is refused without one.
TEST_F(HttpManagerTest, BeforeAnyRefreshOnlyLanguageIsSent)
{
    const HttpResult result = run(http().get(QStringLiteral("/quarnasst-account/tokens")));
    // The streamed message is evaluated only when the assertion fails, so error is not
    // dereferenced on success. The same holds for the other assertions that print it.
    ASSERT_TRUE(result.ok()) << result.error->message.toStdString();
    const auto seen = gateway().requestsTo(QStringLiteral("/quarnasst-account/tokens"));
    // Must be an ASSERT: with an empty list the indexing below would reach past its end.
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seenHeader(seen[0], "accept-language"), QStringLiteral("zh-CN"));
    EXPECT_FALSE(seen[0].hasHeader("x-platform-type"));
    EXPECT_FALSE(seen[0].hasHeader("X-Environment-Region"));
}

TEST_F(HttpManagerTest, RegionFlagAddsRegionBeforeRefresh)
{
    // With no refresh before it, the request can owe the region header to this flag alone; the
    // test above sends the same path without the flag and expects no such header.
    run(http().get(QStringLiteral("/quarnasst-account/tokens"), {.requireEnvironmentRegion = true}));
    const auto seen = gateway().requestsTo(QStringLiteral("/quarnasst-account/tokens"));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seenHeader(seen[0], "X-Environment-Region"), QStringLiteral("domestic"));
}

TEST_F(HttpManagerTest, SignedInRequestCarriesAllCommonHeadersAndCallerHeadersAfterThem)
{
    signIn();
    HttpOptions options;
    // Two of these names clash with common headers, one in another letter case, and two do not.
    // The clashing ones must lose: the gateway should see "secret-token" and "zh-CN", not "forged"
    // and "fr", while Content-Type and X-Trace arrive as given.
    options.headers = {{QStringLiteral("X-USER-TOKEN"), QStringLiteral("forged")},
                       {QStringLiteral("Accept-Language"), QStringLiteral("fr")},
                       {QStringLiteral("Content-Type"), QStringLiteral("application/json")},
                       {QStringLiteral("X-Trace"), QStringLiteral("abc")}};
    const HttpResult result = run(http().get(QStringLiteral("/quarnasst-meeting/v0/list"), {.options = options}));
    ASSERT_TRUE(result.ok());
    const auto seen = gateway().requestsTo(QStringLiteral("/quarnasst-meeting/v0/list"));
    ASSERT_EQ(seen.size(), 1);
    const struct
    {
        const char *name;
        const char *value;
    } expected[] = {
        {"x-platform-type", "5"},        {"x-client-type", "windows"},      {"x-client-ver", "1.2.3"},
        {"accept-language", "zh-CN"},    {"x-user-id", "10001"},            {"x-user-token", "secret-token"},
        {"x-user-timezone", "Asia/Shanghai"}, {"X-Environment-Region", "domestic"},
        {"Content-Type", "application/json"}, {"X-Trace", "abc"},
    };
    // The name is streamed so that a failure tells which row of the table is wrong.
    for (const auto &header : expected)
        EXPECT_EQ(seenHeader(seen[0], header.name), QString::fromUtf8(header.value)) << header.name;
}

TEST_F(HttpManagerTest, LanguageChangeAppliesBeforeCacheRebuild)
{
    signIn();
    // Changed after signIn() built the cache and with no refresh since, so a header taken from the
    // cache would still say zh-CN.
    language = QStringLiteral("en-US");
    run(http().get(QStringLiteral("/quarnasst-meeting/v0/list")));
    const auto seen = gateway().requestsTo(QStringLiteral("/quarnasst-meeting/v0/list"));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seenHeader(seen[0], "accept-language"), QStringLiteral("en-US"));
}

// Requests one after another, each after a change of user, language, flags or the caller's headers:
// each carries the headers of its own moment, never those an earlier request was sent with.
TEST_F(HttpManagerTest, EachRequestCarriesTheHeadersOfItsMoment)
{
    const QString path = QStringLiteral("/quarnasst-meeting/v0/list");
    // Turns literal pairs into the client's header type, keeping their order and the letter case
    // of the names.
    const auto headers = [](std::initializer_list<std::pair<const char *, const char *>> list) {
        HttpHeaders out;
        for (const auto &[name, value] : list)
            out.append({QString::fromUtf8(name), QString::fromUtf8(value)});
        return out;
    };
    // One list of the caller's own, passed again and again as a poll would, across changes of the
    // common headers: its merge with them must follow each change.
    const HttpHeaders trace = headers({{"X-Trace", "abc"}});
    // The steps build on each other, so their order matters: the language set in the third step is
    // still expected in the fourth and the sixth, and user 10002 stays from the fourth step on.
    const struct
    {
        const char *name;
        // Run just before the step's request. The lambdas capture by reference and change the
        // fixture's own fields.
        std::function<void()> change;
        HttpHeaders callerHeaders;
        bool region;
        bool post;
        QList<std::pair<const char *, const char *>> expected; // null: not sent
    } steps[] = {
        {"signed in", [&] { signIn(); }, trace, false, false,
         {{"x-user-id", "10001"}, {"accept-language", "zh-CN"}, {"X-Trace", "abc"}}},
        {"the same again", [] {}, trace, false, false,
         {{"x-user-id", "10001"}, {"accept-language", "zh-CN"}, {"X-Trace", "abc"}}},
        {"another language", [&] { language = QStringLiteral("en-US"); }, trace, false, false,
         {{"x-user-id", "10001"}, {"accept-language", "en-US"}, {"X-Trace", "abc"}}},
        {"another user",
         [&] {
             // The id and the token change together and the refresh follows both, so the cache
             // never holds the new id beside the old token.
             userId = QStringLiteral("10002");
             userToken = QStringLiteral("second-token");
             http().refreshHeaderCache();
         },
         trace, false, false,
         {{"x-user-id", "10002"}, {"x-user-token", "second-token"}, {"accept-language", "en-US"}, {"X-Trace", "abc"}}},
        {"a new value of the caller's header", [] {}, headers({{"X-Trace", "def"}}), true, false,
         {{"x-user-id", "10002"}, {"X-Trace", "def"}, {"X-Environment-Region", "domestic"}}},
        {"no header of the caller's own", [] {}, {}, false, false,
         {{"x-user-id", "10002"}, {"accept-language", "en-US"}, {"X-Trace", nullptr}}},
        {"a JSON body", [] {}, {}, false, true, {{"Content-Type", "application/json"}, {"X-Trace", nullptr}}},
        {"a JSON body of the caller's type", [] {}, headers({{"content-type", "text/plain"}}), false, true,
         {{"Content-Type", "text/plain"}, {"x-user-id", "10002"}}},
    };
    // Requests sent to the path so far. The gateway's log grows over the whole test, so each step
    // expects exactly one entry more than the last.
    qsizetype sent = 0;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        HttpOptions options;
        // Copied into fresh options for each step, so nothing a previous step put there can reach
        // this request.
        options.headers = step.callerHeaders;
        // The two POST steps differ only in the caller's headers: with none, the JSON body is
        // expected to go out as application/json; with a lower-case content-type of text/plain,
        // the caller's value is expected in its place.
        const HttpResult result =
            step.post ? run(http().post(path, {.data = QJsonObject{{"a", 1}}, .options = options,
                                              .requireEnvironmentRegion = step.region}))
                      : run(http().get(path, {.options = options, .requireEnvironmentRegion = step.region}));
        ASSERT_TRUE(result.ok());
        const auto seen = gateway().requestsTo(path);
        // Raised before comparing: the first step expects 1, the eighth 8. Once this holds,
        // seen.last() is the request of this very step.
        ASSERT_EQ(seen.size(), ++sent);
        for (const auto &[name, value] : step.expected) {
            // A null value asks for the header's absence. That is how the sixth step shows that
            // X-Trace from the fifth is not carried over.
            if (value)
                EXPECT_EQ(seenHeader(seen.last(), name), QString::fromUtf8(value)) << name;
            else
                EXPECT_FALSE(seen.last().hasHeader(name)) << name;
        }
    }
}

TEST_F(HttpManagerTest, MissingUserSessionSendsNothing)
{
    // An id of nothing but spaces must count as no user, even with a token beside it.
    userId = QStringLiteral("   ");
    userToken = QStringLiteral("token");
    http().refreshHeaderCache();
    const HttpResult result = run(http().get(QStringLiteral("/quarnasst-meeting/v0/list")));
    ASSERT_TRUE(result.error);
    // The refusal is reported as a cancelled request; the message is what tells it from a cancel
    // asked for by the caller.
    EXPECT_EQ(result.error->kind, HttpErrorKind::cancelled);
    EXPECT_EQ(result.error->message, QStringLiteral("Missing user session"));
    // Looks at the whole log, not one path, so a request sent anywhere would show.
    EXPECT_TRUE(gateway().requestLog().isEmpty());
}

TEST_F(HttpManagerTest, MissingSessionRecoversFromStoredCredentials)
{
    // Credentials stored after the last refresh are picked up before refusing.
    userId = QStringLiteral("10001");
    // No refreshHeaderCache() follows here, on purpose: the request itself has to find the new
    // credentials.
    userToken = QStringLiteral("secret-token");
    const HttpResult result = run(http().get(QStringLiteral("/quarnasst-meeting/v0/list")));
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(gateway().requestsTo(QStringLiteral("/quarnasst-meeting/v0/list")).size(), 1);
}

TEST_F(HttpManagerTest, MissingSessionStartsTheGuardWithThePath)
{
    QStringList guarded;
    // The hook notes the path it is given. Comparing the whole list below checks the path and also
    // that the hook ran exactly once.
    hooks.handleMissingUserSession = [&](const QString &path) { guarded << path; };
    const HttpResult result = run(http().post(QStringLiteral("/quarnasst-meeting/v0/list")));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(guarded, QStringList{QStringLiteral("/quarnasst-meeting/v0/list")});
}

TEST_F(HttpManagerTest, CredentialsNeverGoToAnotherOrigin)
{
    signIn();
    // A second server on the same machine: its port differs, which is enough to make it another
    // origin.
    gateway::GatewayServer other;
    ASSERT_TRUE(other.listenLocal(0));
    addEcho(other, QStringLiteral("/outside/file"));
    // A full URL rather than a path, so the request leaves the configured base URL.
    const QString url = other.baseUrl().toString() + QStringLiteral("/outside/file");
    const HttpResult result = run(http().get(url));
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(other.requestLog().size(), 1);
    EXPECT_FALSE(other.requestLog()[0].hasHeader("x-user-id"));
    EXPECT_FALSE(other.requestLog()[0].hasHeader("x-user-token"));
    // The limit is on the credentials: headers that describe the client still go to the other
    // origin.
    EXPECT_EQ(seenHeader(other.requestLog()[0], "x-platform-type"), QStringLiteral("5"));
}

TEST_F(HttpManagerTest, QueryValuesKeepPlusSigns)
{
    // The value holds a plus, a space and an ampersand. Left unescaped, the plus could be read as
    // a space and the '&' would end the value after "+86 138".
    const HttpResult result = run(http().get(QStringLiteral("/quarnasst-account/tokens"),
                                             {.query = {{QStringLiteral("userMobile"), QStringLiteral("+86 138&0")}}}));
    ASSERT_TRUE(result.ok());
    const QJsonObject content = HttpJson::content(HttpJson::asMap(result))->toObject();
    EXPECT_EQ(content.value("mobile").toString(), QStringLiteral("+86 138&0"));
}

// Requests one after another to the same and to other paths, with and without a query: each goes to
// its own path with its own query.
TEST_F(HttpManagerTest, EachRequestGoesToItsOwnPathAndQuery)
{
    signIn();
    const QString tokens = QStringLiteral("/quarnasst-account/tokens");
    const QString list = QStringLiteral("/quarnasst-meeting/v0/list");
    // Requests with and without a query alternate on the same path. The fourth expects an empty
    // query right after "page=2", so a query left over from the request before would show.
    const struct
    {
        QString path;
        HttpQuery query;
        const char *expectedQuery;
    } requests[] = {
        {tokens, {}, ""},
        {list, {}, ""},
        {list, {{QStringLiteral("page"), QStringLiteral("2")}}, "page=2"},
        {list, {}, ""},
        {tokens, {{QStringLiteral("userMobile"), QStringLiteral("1")}}, "userMobile=1"},
        {tokens, {}, ""},
    };
    // Requests sent so far, by path. A path not seen yet starts at 0, so the expected counts run 1
    // for tokens, then 1, 2, 3 for list, then 2, 3 for tokens.
    QMap<QString, int> sent;
    for (const auto &request : requests) {
        SCOPED_TRACE(request.path.toStdString() + " " + request.expectedQuery);
        const HttpResult result = run(http().get(request.path, {.query = request.query}));
        ASSERT_TRUE(result.ok());
        const QJsonObject content = HttpJson::content(HttpJson::asMap(result))->toObject();
        EXPECT_EQ(content.value("query").toString(), QString::fromUtf8(request.expectedQuery));
        EXPECT_EQ(gateway().requestsTo(request.path).size(), ++sent[request.path]);
    }
}

TEST_F(HttpManagerTest, MapBodiesGoOutAsJson)
{
    signIn();
    // Goes through the HttpJson helper instead of calling the client's post() directly.
    const HttpResult result = run(HttpJson::post(http(), QStringLiteral("/quarnasst-meeting/v0/list"),
                                                 {.data = QJsonObject{{"a", 1}}}));
    ASSERT_TRUE(result.ok());
    const auto seen = gateway().requestsTo(QStringLiteral("/quarnasst-meeting/v0/list"));
    ASSERT_EQ(seen.size(), 1);
    // The extra parentheses are needed: the preprocessor does not heed braces, and the comma
    // inside them would split the macro's argument.
    EXPECT_EQ(seen[0].bodyObject(), (QJsonObject{{"a", 1}}));
    EXPECT_EQ(seenHeader(seen[0], "content-type"), QStringLiteral("application/json"));
}

TEST_F(HttpManagerTest, ReceiveTimeoutFiresOnDelayedRoute)
{
    timeoutMs = 300;
    // The answer is held back for 2000 ms against a time-out of 300 ms, so the time-out comes well
    // before it.
    gateway().addFault(GatewayFault{.path = QStringLiteral("/quarnasst-account/tokens"), .delayMs = 2000});
    const HttpResult result = run(http().get(QStringLiteral("/quarnasst-account/tokens")));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind, HttpErrorKind::receiveTimeout);
    // Nothing had arrived by then, so the error must come without a response.
    EXPECT_FALSE(result.error->response);
}

// The manager's hooks reach into the window that built it. A request still running when the window
// goes (its coroutine keeps the client alive) ends without calling any of them.
TEST_F(HttpManagerTest, ARequestOutlivingItsManagerCallsNoneOfItsHooks)
{
    // Under load a connection made as the gateway stops is now and then left unanswered rather than
    // refused, and only the request's own time-out ends it: a short one keeps that within the wait below.
    timeoutMs = 3000;
    int failuresReported = 0;
    // Counts calls in a local variable. The wait below ends only once the request has, so the
    // count is final when it is read.
    hooks.reportTransportFailure = [&failuresReported] { ++failuresReported; };
    gateway().addFault(GatewayFault{.path = QStringLiteral("/quarnasst-account/tokens"), .delayMs = 1500});
    // QCoro tasks start running when called, so the request is already on its way, and held back
    // by the fault, when the client is dropped on the next line.
    QCoro::Task<HttpResult> request = http().get(QStringLiteral("/quarnasst-account/tokens"));
    // The client goes first and the gateway second: the other way round, the failure could still
    // find a living manager and its hooks.
    dropHttp();
    stopGateway(); // the transfer now fails, after its manager is gone
    ASSERT_TRUE(waitUntil([&] { return request.isReady(); }));
    EXPECT_EQ(failuresReported, 0);
}

// A client's requests share one timer: each must still end at its own deadline, whatever the others
// waiting beside it (or before it) asked for.
struct DeadlineCase
{
    const char *name;
    bool firstStillRunning; // the first request is under way while the second waits
    // At 0 no fault is queued and the route answers at once.
    int firstDelayMs;
    int firstTimeoutMs;
    // What the case expects, not something it sets: the delays and time-outs above and below
    // decide it.
    bool firstTimesOut;
    int secondDelayMs;
    int secondTimeoutMs;
    bool secondTimesOut;
};

TEST_F(HttpManagerTest, EachRequestEndsAtItsOwnDeadlineBesideTheOthers)
{
    // In the first two cases the second request must end near 300 ms, not at its answer (2500) nor
    // at the neighbour's 20000. In the third it is the other way round: the first ends at 300 and
    // must not take the second with it, whose answer comes at 600.
    const DeadlineCase cases[] = {
        {"a shorter deadline after a finished request", false, 0, 20000, false, 2500, 300, true},
        {"a shorter deadline beside a longer one", true, 2500, 20000, false, 2500, 300, true},
        {"a longer deadline beside a shorter one", true, 2500, 300, true, 600, 20000, false},
    };
    // The second path belongs to the meeting routes and would be refused without a user.
    signIn();
    const QString firstPath = QStringLiteral("/quarnasst-account/tokens");
    const QString secondPath = QStringLiteral("/quarnasst-meeting/v0/list");
    const auto options = [](int receiveTimeoutMs) {
        HttpOptions options;
        options.receiveTimeoutMs = receiveTimeoutMs;
        return options;
    };
    for (const DeadlineCase &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.firstDelayMs > 0)
            gateway().addFault(GatewayFault{.path = firstPath, .delayMs = c.firstDelayMs});
        gateway().addFault(GatewayFault{.path = secondPath, .delayMs = c.secondDelayMs});
        // Under way as soon as it is called, before anything awaits it, so in two of the cases it
        // waits beside the second request.
        QCoro::Task<HttpResult> first = http().get(firstPath, {.options = options(c.firstTimeoutMs)});
        std::optional<HttpResult> firstResult;
        // In the first case the request is run to its end here, so that the second starts after
        // it, with its long deadline already set once.
        if (!c.firstStillRunning)
            firstResult = run(std::move(first));
        // Started after the first request of the first case is over, so the time measured belongs
        // to the second request alone.
        QElapsedTimer clock;
        clock.start();
        const HttpResult second = run(http().get(secondPath, {.options = options(c.secondTimeoutMs)}));
        const qint64 secondMs = clock.elapsed();
        // Collected after the clock has been read: waiting for the first request must not count
        // towards the second one's time.
        if (c.firstStillRunning)
            firstResult = run(std::move(first));

        EXPECT_EQ(second.ok(), !c.secondTimesOut) << secondMs << " ms";
        if (c.secondTimesOut) {
            ASSERT_TRUE(second.error);
            EXPECT_EQ(second.error->kind, HttpErrorKind::receiveTimeout);
            // Its own deadline, not the answer coming at last nor the other request's deadline.
            EXPECT_LT(secondMs, c.secondDelayMs);
        }
        ASSERT_TRUE(firstResult);
        EXPECT_EQ(firstResult->ok(), !c.firstTimesOut);
        if (c.firstTimesOut) {
            ASSERT_TRUE(firstResult->error);
            EXPECT_EQ(firstResult->error->kind, HttpErrorKind::receiveTimeout);
        }
    }
}

// The receive time-out counts from the last bytes that came: a body arriving in pieces, each sooner
// than the time-out though the whole takes longer, is read to its end.
TEST_F(HttpManagerTest, ABodyArrivingInPiecesKeepsItsReceiveTimeOutFromFiring)
{
    // The whole body takes about 3600 ms, more than twice this time-out, so counting from the
    // start of the request would end it early.
    timeoutMs = 1500;
    QElapsedTimer clock;
    clock.start();
    const HttpResult result = run(http().get(QStringLiteral("/media/slow/piece.png"),
                                             {.query = {{QStringLiteral("delayMs"), QStringLiteral("3600")}},
                                              .skipCommonHeaders = true}));
    ASSERT_TRUE(result.ok()) << result.error->message.toStdString() << " after " << clock.elapsed() << " ms";
    // Makes sure the test proves something: had the body come sooner than the time-out, success
    // would say nothing about pieces.
    EXPECT_GT(clock.elapsed(), timeoutMs);
    ASSERT_TRUE(result.response);
    // The start of every PNG file. The escape ends after 89 because P is not a hex digit.
    EXPECT_TRUE(result.response->rawBody.startsWith("\x89PNG"));
}

TEST_F(HttpManagerTest, DelayShorterThanTimeoutStillAnswers)
{
    timeoutMs = 2000;
    // The delay is a twentieth of the time-out, so a delay as such must not count as a failure.
    gateway().addFault(GatewayFault{.path = QStringLiteral("/quarnasst-account/tokens"), .delayMs = 100});
    EXPECT_TRUE(run(http().get(QStringLiteral("/quarnasst-account/tokens"))).ok());
}

// One injected fault and what the client should make of it. The fault's path stays unset in the
// table; the test fills it in.
struct TransportCase
{
    const char *name;
    GatewayFault fault;
    HttpErrorKind kind;
    // The HTTP status of the response carried by the error, or 0 where no response is expected, as
    // for a dropped connection.
    int status;
    bool serviceUnavailable;
};

// Qt retries an idempotent request once when the connection drops, so drops are injected twice.
void PrintTo(const TransportCase &c, std::ostream *os)
{
    *os << c.name;
}

class HttpTransportErrors : public HttpManagerTest, public ::testing::WithParamInterface<TransportCase>
{
};

TEST_P(HttpTransportErrors, MapToTheClientKinds)
{
    // Copied because the parameter is constant and the path still has to be set.
    GatewayFault fault = GetParam().fault;
    fault.path = QStringLiteral("/quarnasst-account/tokens");
    gateway().addFault(fault);
    const HttpResult result = run(http().get(QStringLiteral("/quarnasst-account/tokens")));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind, GetParam().kind) << result.error->message.toStdString();
    // An error without a response is read as status 0, which lets the dropped connection share
    // this check with the status cases.
    EXPECT_EQ(result.error->response ? result.error->response->statusCode : 0, GetParam().status);
    // Of the cases below only 503 is to count as the service being unavailable; 500 and 502 are
    // not.
    EXPECT_EQ(HttpJson::isHttpServiceUnavailable(result.error), GetParam().serviceUnavailable);
    EXPECT_FALSE(result.error->message.contains(QLatin1Char('?')));
}

// The lambda makes each case's name the end of its test's name. GoogleTest accepts letters, digits
// and underscores there, so names in the table must keep to them.
INSTANTIATE_TEST_SUITE_P(
    Faults, HttpTransportErrors,
    ::testing::Values(TransportCase{"status500", {.status = 500}, HttpErrorKind::badResponse, 500, false},
                      TransportCase{"status503", {.status = 503}, HttpErrorKind::badResponse, 503, true},
                      TransportCase{"status502", {.status = 502}, HttpErrorKind::badResponse, 502, false},
                      TransportCase{"status401", {.status = 401}, HttpErrorKind::badResponse, 401, false},
                      TransportCase{"dropped", {.count = 2, .drop = true}, HttpErrorKind::connectionError, 0, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(HttpManagerTest, BadResponseKeepsTheEnvelope)
{
    // The fault sets the envelope's fields as well as the status, so the test can tell that the
    // body of a failed answer was kept.
    gateway().addFault(GatewayFault{.path = QStringLiteral("/quarnasst-account/tokens"), .status = 503,
                                    .resCode = QStringLiteral("BUSY"), .resMessage = QStringLiteral("later")});
    const HttpResult result = run(http().get(QStringLiteral("/quarnasst-account/tokens")));
    ASSERT_TRUE(result.error && result.error->response);
    EXPECT_EQ(HttpJson::asMap(result.error->response).value("resCode").toString(), QStringLiteral("BUSY"));
    EXPECT_EQ(evidence, 1); // an error with a response still proves the gateway answers
}

TEST_F(HttpManagerTest, RefusedConnectionIsConnectionError)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // The port is read while the server still listens, since it is gone after close(). Listening
    // first and closing then gives a port where a connection is refused.
    const QString url = QStringLiteral("http://127.0.0.1:%1/x").arg(closed.serverPort());
    closed.close();
    const HttpResult result = run(http().get(url));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind, HttpErrorKind::connectionError);
    // Nothing answered, so nothing may be reported as proof that the gateway can be reached.
    EXPECT_EQ(evidence, 0);
}

TEST_F(HttpManagerTest, CancelTokenCancelsARunningRequest)
{
    gateway().addFault(GatewayFault{.path = QStringLiteral("/quarnasst-account/tokens"), .delayMs = 2000});
    auto token = CancelToken::create();
    // Fires 100 ms into an answer held back for 2000 ms, so the cancel meets a request that is
    // running. The lambda holds its own share of the token, which therefore still exists when the
    // timer fires.
    QTimer::singleShot(100, token.get(), [token] { token->cancel(); });
    const HttpResult result = run(http().get(QStringLiteral("/quarnasst-account/tokens"), {.cancelToken = token}));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind, HttpErrorKind::cancelled);
}

TEST_F(HttpManagerTest, ResponsesReportReachability)
{
    run(http().get(QStringLiteral("/quarnasst-account/tokens")));
    EXPECT_EQ(evidence, 1);
}

TEST_F(HttpManagerTest, DownloadCarriesNoCommonHeadersAndWritesTheFile)
{
    // Under this mask a newly created file would commonly end up as 0644, so finding 0600 below
    // shows that the client narrows the rights itself.
    const mode_t previousMask = ::umask(022);
    // The mask belongs to the whole process. The guard puts it back even when an ASSERT leaves the
    // test early, so later tests are not affected.
    const auto restoreMask = qScopeGuard([previousMask] { ::umask(previousMask); });
    signIn();
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("file.json"));
    // The user is signed in and the URL is the gateway's own origin, so missing headers come from
    // its being a download and not from a foreign origin.
    const HttpResult result = run(http().download(baseUrl().toString() + QStringLiteral("/outside/file"), target));
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(gateway().requestsTo(QStringLiteral("/outside/file")).size(), 1);
    const GatewayRequest seen = gateway().requestsTo(QStringLiteral("/outside/file"))[0];
    EXPECT_FALSE(seen.hasHeader("x-platform-type"));
    EXPECT_FALSE(seen.hasHeader("x-user-token"));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\"resCode\""));
    // Downloads (chat images, file previews) are the owner's alone, even under a permissive umask.
    struct stat info{};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    // Masks off the file type bits, leaving just the permissions: read and write for the owner.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(HttpManagerTest, FailedDownloadLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("file.bin"));
    {
        // The inner scope closes the file, and so writes "old" to disk, before the download
        // starts.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    gateway().addFault(GatewayFault{.path = QStringLiteral("/outside/file"), .status = 404});
    const HttpResult result = run(http().download(baseUrl().toString() + QStringLiteral("/outside/file"), target));
    ASSERT_TRUE(result.error);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("old"));
    // Besides keeping its content, the target must stay alone: a part file left in the folder by
    // the failed download would be listed too.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("file.bin")});
}

TEST_F(HttpManagerTest, PostStreamDeliversTheBody)
{
    signIn();
    const HttpStreamResult result =
        run(http().postStream(QStringLiteral("/quarnasst-meeting/v0/list"), {}, QJsonObject{{"q", "x"}},
                              {{QStringLiteral("accept"), QStringLiteral("text/event-stream")}}));
    ASSERT_TRUE(result.ok()) << result.error->message.toStdString();
    QByteArray body;
    // next() gives an empty value at the end of the stream, which ends the loop. That alone does
    // not tell a full body from a broken one, so error() is checked afterwards.
    while (auto chunk = run(result.stream->next()))
        body += *chunk;
    // The body comes back as a string inside the JSON answer, so its quotes are escaped: {"q":"x"}
    // is seen as {\"q\":\"x\"}.
    EXPECT_TRUE(body.contains("{\\\"q\\\":\\\"x\\\"}")) << body.toStdString();
    EXPECT_FALSE(result.stream->error());
    EXPECT_EQ(result.stream->head().statusCode, 200);
}

// Each call a request queues onto its own bookkeeping (the transfer guard) while it waits is another
// wake-up of the window's thread that a bare request does not cost.
TEST_F(HttpManagerTest, WaitingForTheAnswerQueuesNoCallOfItsOwn)
{
    signIn();
    // Counts for as long as it exists, so it is created after signing in and before the first
    // request.
    test::QueuedCallCounter queued("vexo::TransferGuard");
    // Several rounds of both kinds, plain and streamed, so a call queued only when a request
    // follows another one would be counted too.
    for (int i = 0; i < 3; ++i) {
        const HttpResult plain = run(http().get(QStringLiteral("/quarnasst-meeting/v0/list")));
        ASSERT_TRUE(plain.ok()) << plain.error->message.toStdString();
        const HttpStreamResult streamed =
            run(http().postStream(QStringLiteral("/quarnasst-meeting/v0/list"), {}, QJsonObject{{"q", "x"}},
                                  {{QStringLiteral("accept"), QStringLiteral("text/event-stream")}}));
        ASSERT_TRUE(streamed.ok()) << streamed.error->message.toStdString();
        QByteArray body;
        while (auto chunk = run(streamed.stream->next()))
            body += *chunk;
        EXPECT_TRUE(body.contains("\\\"q\\\"")) << body.toStdString();
    }
    EXPECT_EQ(queued.calls, 0);
}

namespace {
// Counts the deletions the loop was asked to post for replies of the manager's requests.
class PostedReplyDeletions : public QObject
{
public:
    // Installed on the application object, the filter sees events on their way to the objects of
    // the main thread, whatever their receiver. It has to be removed again before this object
    // goes.
    PostedReplyDeletions() { QCoreApplication::instance()->installEventFilter(this); }
    ~PostedReplyDeletions() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        // The event arrives before the receiver is deleted, so the cast still finds a whole reply.
        if (event->type() == QEvent::DeferredDelete && qobject_cast<QNetworkReply *>(receiver))
            ++count;
        // Returning false lets the event go on: the filter counts but must not stop a deletion.
        return false;
    }
};

// Replies are children of the network manager that made them, so those not yet deleted, finished
// or not, are counted here.
int liveReplies(HttpManager &http)
{
    return int(http.networkManager()->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly).size());
}
} // namespace

// A finished request's reply costs the loop no posted deletion (a turn of its own for every request):
// it goes when the next request starts, and the last one when the client's clock next runs.
TEST_F(HttpManagerTest, FinishedRepliesGoWithoutAPostedDeletionAndDoNotPileUp)
{
    signIn();
    // Short on purpose: the last reply waits for the client's clock, and a long time-out could
    // keep it past the 5 seconds allowed below.
    timeoutMs = 400;
    PostedReplyDeletions deletions;
    for (int i = 0; i < 5; ++i) {
        const HttpResult result = run(http().get(QStringLiteral("/quarnasst-meeting/v0/list")));
        ASSERT_TRUE(result.ok()) << result.error->message.toStdString();
        // One is allowed, the reply of the request that has just ended; two would mean the earlier
        // one was not cleared away.
        EXPECT_LE(liveReplies(http()), 1) << "after request " << i;
    }
    EXPECT_EQ(deletions.count, 0);
    // Nothing follows the last request: its reply still goes, with no request to start it off.
    EXPECT_TRUE(waitUntil([&] { return liveReplies(http()) == 0; }, 5000)) << liveReplies(http()) << " replies left";
}

// The previous request's reply is deleted only once the next request is on its way, so its deletion
// never delays that request; the request still runs to its answer, and nothing piles up.
TEST_F(HttpManagerTest, APreviousReplyGoesOnlyOnceTheNextRequestIsOnItsWay)
{
    signIn();
    const QString path = QStringLiteral("/quarnasst-meeting/v0/list");
    QPointer<QNetworkReply> previous;
    ASSERT_TRUE(run(http().get(path)).ok()); // the client and its network manager exist from here
    // Records the reply of each request as it finishes. The pointer is a QPointer, so it turns
    // null by itself once the reply is deleted.
    const QMetaObject::Connection seen = QObject::connect(
        http().networkManager(), &QNetworkAccessManager::finished, http().networkManager(),
        [&previous](QNetworkReply *reply) { previous = reply; });
    // The connection writes to a local variable by reference, so it must be cut before the test
    // returns, early exits included.
    const auto closeSeen = qScopeGuard([&] { QObject::disconnect(seen); });
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(run(http().get(path)).ok());
        ASSERT_FALSE(previous.isNull());
        // Replies alive (the one going excluded) at the moment the finished one is deleted.
        // Shared: the deletion may come after this step, should the reply outlive it.
        const auto othersAtDeletion = std::make_shared<int>(-1);
        QNetworkAccessManager *network = http().networkManager();
        // By the time destroyed() is emitted only the QObject part of the reply is left, so
        // findChildren() no longer takes it for a QNetworkReply and the count covers just the
        // others.
        QObject::connect(previous.data(), &QObject::destroyed, network, [othersAtDeletion, network] {
            *othersAtDeletion = int(network->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly).size());
        });
        const HttpResult next = run(http().get(path));
        ASSERT_TRUE(next.ok()) << next.error->message.toStdString();
        // The one other reply is that of the next request. 0 would mean the old reply went before
        // the new request was sent, -1 that it has not gone at all.
        EXPECT_EQ(*othersAtDeletion, 1) << "the next request's reply did not exist yet when the previous one went";
        EXPECT_LE(liveReplies(http()), 1);
    }
}

namespace {
// A cancel token that tells how many guards still listen to it.
class WatchedToken : public CancelToken
{
public:
    // receivers() is protected in QObject, which is why a subclass is needed to read the number of
    // connections to the signal.
    int listeners() const { return receivers(SIGNAL(cancelled())); }
};
} // namespace

// A finished request's guard goes with its reply, once the next request is on its way, so neither's
// teardown delays the caller; a cancel reaching it meanwhile has nothing left to end.
TEST_F(HttpManagerTest, AFinishedRequestsGuardGoesWithItsReplyAndACancelAfterTheEndEndsNothing)
{
    signIn();
    const QString path = QStringLiteral("/quarnasst-meeting/v0/list");
    const auto token = std::make_shared<WatchedToken>();
    const HttpResult first = run(http().get(path, {.cancelToken = token}));
    ASSERT_TRUE(first.ok()) << first.error->message.toStdString();
    // The one listener is the guard of the finished request, still there because no other request
    // has started since.
    EXPECT_EQ(token->listeners(), 1) << "the guard went before the next request";
    token->cancel(QStringLiteral("too late"));
    QCoreApplication::processEvents(); // where an abort would land
    // Carries no token of its own, so a count of 0 afterwards can only come from the first
    // request's guard having gone.
    const HttpResult second = run(http().get(path));
    ASSERT_TRUE(second.ok()) << second.error->message.toStdString();
    EXPECT_EQ(token->listeners(), 0);
    // Both requests reached the gateway once each: the late cancel neither stopped the second nor
    // caused a repeat.
    EXPECT_EQ(gateway().requestsTo(path).size(), 2);
    // A token cancelled before its request still ends that one.
    const HttpResult cancelled = run(http().get(path, {.cancelToken = token}));
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.error->kind, HttpErrorKind::cancelled);
}

// A caller's next step runs inside the previous reply's finished signal; a request started there (and
// a nested loop waiting there) must not delete the reply that is still emitting.
TEST_F(HttpManagerTest, ARequestStartedFromThePreviousOnesEndLeavesThatReplyUntilItsSignalIsOver)
{
    struct Case
    {
        const char *name;
        bool waitInANestedLoop;
    };
    const Case cases[] = {{"the next request awaited", false}, {"the next request waited for in a nested loop", true}};
    signIn();
    const QString path = QStringLiteral("/quarnasst-meeting/v0/list");
    ASSERT_TRUE(run(http().get(path)).ok()); // the client and its network manager exist from here
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Turns null when the reply is deleted, which is how the steps below see whether it is
        // still there.
        QPointer<QNetworkReply> ending;
        const QMetaObject::Connection seen = QObject::connect(
            http().networkManager(), &QNetworkAccessManager::finished, http().networkManager(),
            [&ending](QNetworkReply *reply) {
                // Keeps the first reply to finish. Those of the following requests end under the
                // same connection and must not replace it.
                if (!ending)
                    ending = reply;
            });
        bool stillThereAtNextStart = false;
        bool stillThereAfterNext = false;
        bool nextOk = false;
        // A coroutine lambda reads its captures from the closure object, not from its own frame.
        // The closure is therefore a named local, which lives until run() has brought the
        // coroutine to its end.
        const auto chain = [&]() -> QCoro::Task<bool> {
            const HttpResult first = co_await http().get(path);
            if (!first.ok() || !ending)
                co_return false;
            // Still inside the first reply's finished signal here.
            QCoro::Task<HttpResult> next = http().get(path);
            stillThereAtNextStart = !ending.isNull();
            // waitFor() spins an event loop on top of the running signal, so the first reply is
            // still emitting underneath it. co_await suspends instead, and the signal can finish.
            if (c.waitInANestedLoop)
                nextOk = QCoro::waitFor(std::move(next)).ok();
            else
                nextOk = (co_await std::move(next)).ok();
            if (c.waitInANestedLoop) {
                // Another start after the nested loop, still inside the first reply's signal.
                QCoro::Task<HttpResult> third = http().get(path);
                // The nested loop has completed a whole request by now, yet the first reply may
                // still not be deleted, since its signal has not returned.
                stillThereAfterNext = !ending.isNull();
                nextOk = nextOk && QCoro::waitFor(std::move(third)).ok();
            } else {
                // Without a nested loop the signal is over by now and the reply is free to go, so
                // there is nothing to check; the flag is set to let both cases share the
                // expectation below.
                stillThereAfterNext = true;
            }
            co_return true;
        };
        ASSERT_TRUE(run(chain()));
        QObject::disconnect(seen);
        EXPECT_TRUE(stillThereAtNextStart);
        EXPECT_TRUE(stillThereAfterNext);
        EXPECT_TRUE(nextOk);
        // Once its signal is over the reply does go.
        ASSERT_TRUE(run(http().get(path)).ok());
        EXPECT_TRUE(ending.isNull());
    }
}

TEST_F(HttpManagerTest, StreamWithErrorStatusFailsWithTheResponse)
{
    signIn();
    gateway().addFault(GatewayFault{.path = QStringLiteral("/quarnasst-meeting/v0/list"), .status = 500});
    // An error status must fail the call itself, with the response in the error, so the caller
    // need not read a stream to learn of it.
    const HttpStreamResult result =
        run(http().postStream(QStringLiteral("/quarnasst-meeting/v0/list"), {}, QJsonObject{}, {}));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind, HttpErrorKind::badResponse);
    EXPECT_EQ(result.error->response->statusCode, 500);
}

TEST_F(HttpManagerTest, ReinitFollowsANewBaseUrl)
{
    gateway::GatewayServer other;
    ASSERT_TRUE(other.listenLocal(0));
    // Both servers have this route and would answer alike, so it is the two logs that tell where
    // the request went.
    addEcho(other, QStringLiteral("/quarnasst-account/tokens"));
    HttpConfig moved = config();
    moved.baseUrl = other.baseUrl().toString();
    // Gives the new address to the client already in use instead of building another one.
    http().init(moved);
    EXPECT_TRUE(run(http().get(QStringLiteral("/quarnasst-account/tokens"))).ok());
    EXPECT_EQ(other.requestLog().size(), 1);
    EXPECT_TRUE(gateway().requestLog().isEmpty());
}

namespace {
// Global because a Qt message handler is a plain function and cannot capture a local list. Each
// test that uses it has to clear it first.
QStringList g_logLines;
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_logLines << message;
}
} // namespace

TEST_F(HttpManagerTest, RefusalLogsHoldNoQueryOrToken)
{
    // A token without a user id is still no session, so the request below is refused and its
    // refusal logged.
    userToken = QStringLiteral("secret-token");
    http().refreshHeaderCache();
    g_logLines.clear();
    const auto previous = qInstallMessageHandler(captureLog);
    // The values to be kept out of the log come in two ways: the token inside the path's own
    // query, the number through the query option.
    const HttpResult result = run(http().get(QStringLiteral("/quarnasst-meeting/v0/list?userToken=secret-token"),
                                             {.query = {{QStringLiteral("userMobile"), QStringLiteral("13800000000")}}}));
    // Put back before the assertions, since a failing ASSERT returns at once and would leave the
    // capturing handler in place for later tests.
    qInstallMessageHandler(previous);
    ASSERT_TRUE(result.error);
    // Without this the loop below would pass on an empty log without having checked a line.
    ASSERT_FALSE(g_logLines.isEmpty());
    // The refusal must still be logged in a useful form: the path is named, cut off before its
    // query.
    EXPECT_TRUE(g_logLines.join('\n').contains("path=/quarnasst-meeting/v0/list method=GET"));
    for (const QString &line : g_logLines) {
        EXPECT_FALSE(line.contains("secret-token")) << line.toStdString();
        EXPECT_FALSE(line.contains("13800000000")) << line.toStdString();
        EXPECT_FALSE(line.contains('?')) << line.toStdString();
    }
}
