// A request still running when the window that made it goes: its hooks reach into that window, so
// none of them may run afterwards, whatever the server answers and wherever the request was.

#include "tests/net/network/http_test_support.h"
#include "tests/support/quit_application.h"
#include "tools/gateway/gateway_envelope.h"

#include <QNetworkAccessManager>
#include <QPointer>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace vexo;
using vexo::gateway::GatewayFault;
using vexo::gateway::GatewayRequest;

namespace {

const QString kOutlivingPath = QStringLiteral("/quarnasst-account/tokens");

struct OutlivingAnswer
{
    const char *name;
    GatewayFault fault;
    bool answered; // the server sent an answer (rather than dropping the connection)
};

QCoro::Task<void> slowProxyRefresh()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(300));
}

} // namespace

class HttpRequestOutlivingOwner : public vexo::test::HttpManagerFixture
{
protected:
    void SetUp() override
    {
        HttpManagerFixture::SetUp();
        gateway().addRoute(gateway::GatewayServer::Method::Get, kOutlivingPath,
                           [](const GatewayRequest &, QHttpServerResponder &&responder) {
                               gateway::writeOk(responder, QJsonObject{{"ok", true}});
                           });
        // Every hook that can run after the answer counts, so a call on a gone window shows.
        hooks.reportHttpSuccessEvidence = [this] { ++hookCalls; };
        hooks.reportTransportFailure = [this] { ++hookCalls; };
        hooks.handleMissingUserSession = [this](const QString &) { ++hookCalls; };
    }

    int hookCalls = 0;
};

class HttpRequestOutlivingOwnerAnswers : public HttpRequestOutlivingOwner,
                                         public ::testing::WithParamInterface<OutlivingAnswer>
{
};

// The window switched its environment (the manager built a new client) while the request ran on the
// earlier client; then the window went, and only then did the server answer.
TEST_P(HttpRequestOutlivingOwnerAnswers, ARequestOnARebuiltClientCallsNoHookOnceItsManagerIsGone)
{
    GatewayFault fault = GetParam().fault;
    fault.path = kOutlivingPath;
    fault.delayMs = 800;
    // Qt sends a GET again once when its connection closes unanswered; the retry meets the fault too.
    fault.count = 3;
    gateway().addFault(fault);
    QCoro::Task<HttpResult> request = http().get(kOutlivingPath);
    ASSERT_TRUE(vexo::test::waitUntil([&] { return !gateway().requestLog().isEmpty(); }));
    http().init();
    dropHttp();

    ASSERT_TRUE(vexo::test::waitUntil([&] { return request.isReady(); }));
    const HttpResult result = QCoro::waitFor(std::move(request));
    EXPECT_EQ(hookCalls, 0);
    // The request itself still ends with what the server did.
    EXPECT_EQ(result.ok(), GetParam().answered && GetParam().fault.status == 0) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(ServerAnswers, HttpRequestOutlivingOwnerAnswers,
                         ::testing::Values(OutlivingAnswer{"success", GatewayFault{}, true},
                                           OutlivingAnswer{"error status", GatewayFault{.status = 500}, true},
                                           OutlivingAnswer{"dropped", GatewayFault{.drop = true}, false}),
                         [](const auto &info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// The window goes while the request still waits in its first step (the proxy refresh), before
// anything went out: the request ends cancelled there, sends nothing and calls no later hook.
TEST_F(HttpRequestOutlivingOwner, AManagerGoneWhileTheRequestWaitsInItsStepsEndsItUnsent)
{
    hooks.refreshSystemProxy = [] { return slowProxyRefresh(); };
    QCoro::Task<HttpResult> request = http().get(kOutlivingPath);
    dropHttp();

    ASSERT_TRUE(vexo::test::waitUntil([&] { return request.isReady(); }));
    const HttpResult result = QCoro::waitFor(std::move(request));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->kind, HttpErrorKind::cancelled);
    EXPECT_EQ(hookCalls, 0);
    EXPECT_TRUE(gateway().requestLog().isEmpty());
}

// A hook that ends its own window while it runs (a sign-out on the answer): the chain it belongs to is
// detached during the call, yet the hook, with what it holds, lasts until its call returns, and the
// request still ends with the answer.
TEST_F(HttpRequestOutlivingOwner, AHookThatEndsItsWindowFinishesItsCallAndTheRequestEnds)
{
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> heldByHook = held;
    bool heldThroughTheCall = false;
    hooks.reportHttpSuccessEvidence = [this, held, heldByHook, &heldThroughTheCall] {
        ++hookCalls;
        dropHttp();
        heldThroughTheCall = !heldByHook.expired();
    };
    QCoro::Task<HttpResult> request = http().get(kOutlivingPath);
    // Only the window's own copies of the hook may hold what it captured.
    hooks.reportHttpSuccessEvidence = {};
    held.reset();

    ASSERT_TRUE(vexo::test::waitUntil([&] { return request.isReady(); }));
    const HttpResult result = QCoro::waitFor(std::move(request));
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(hookCalls, 1);
    EXPECT_TRUE(heldThroughTheCall) << "the hook was destroyed inside its own call";
    EXPECT_TRUE(heldByHook.expired()) << "the detached chain outlived the request";
}

// Quitting: no event loop carries a request to its end afterwards, and a request left waiting keeps its
// client, with the network thread of its access manager, alive past the application object.
class HttpRequestAtQuit : public HttpRequestOutlivingOwner, public ::testing::WithParamInterface<bool>
{
};

// The window is still there when the application quits (the app's own exit), or went before (a test
// process's end).
TEST_P(HttpRequestAtQuit, ARequestUnderWayEndsCancelledAndItsClientGoesWithItsWindow)
{
    const bool windowGoneFirst = GetParam();
    gateway().addFault(GatewayFault{.path = kOutlivingPath, .delayMs = 20000});
    QCoro::Task<HttpResult> request = http().get(kOutlivingPath);
    ASSERT_TRUE(vexo::test::waitUntil([&] { return !gateway().requestLog().isEmpty(); }));
    const QPointer<QNetworkAccessManager> network = http().networkManager();
    if (windowGoneFirst)
        dropHttp();

    vexo::test::quitApplication();
    ASSERT_TRUE(request.isReady());
    const HttpResult result = QCoro::waitFor(std::move(request));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->kind, HttpErrorKind::cancelled);
    EXPECT_EQ(hookCalls, 0);
    if (!windowGoneFirst) {
        // A request made while the window closes after the quit goes nowhere.
        const qsizetype seen = gateway().requestLog().size();
        QCoro::Task<HttpResult> late = http().get(kOutlivingPath);
        ASSERT_TRUE(vexo::test::waitUntil([&] { return late.isReady(); }));
        EXPECT_EQ(QCoro::waitFor(std::move(late)).error->kind, HttpErrorKind::cancelled);
        EXPECT_EQ(gateway().requestLog().size(), seen);
        dropHttp();
    }
    EXPECT_TRUE(network.isNull()) << "the client outlived its window";
}

INSTANTIATE_TEST_SUITE_P(Windows, HttpRequestAtQuit, ::testing::Bool(), [](const auto &info) {
    return std::string(info.param ? "WindowGoneFirst" : "WindowStillOpen");
});
