#include "host/desktop_push_channel.h"
#include "platform/engine/engine_messenger.h"
#include "services/push/push_device_token_service.h"
#include "services/push/push_session_binding.h"
#include "services/push/windows_wns_push_strategy.h"
#include "tests/net/network/http_test_support.h"
#include "tools/gateway/push_state.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace vexo::test {
namespace {

// A push source that hands out the channel URIs of a list, one per request, at once.
class ListedPushSource : public host::PushChannelSource
{
public:
    void requestChannel(std::function<void(QString)> onCreated, std::function<void(QString)> onFailed) override
    {
        ++requests;
        const QString uri = uris.isEmpty() ? QString() : uris.takeFirst();
        // Answered later, as a real source does from its own connection.
        QTimer::singleShot(0, [uri, onCreated = std::move(onCreated), onFailed = std::move(onFailed)] {
            if (uri.isEmpty())
                onFailed(QStringLiteral("no channel"));
            else
                onCreated(uri);
        });
    }
    QStringList uris;
    int requests = 0;
};

// The binding on the host's push channel and the stand-in's device-token mapping.
class PushSessionBindingTest : public HttpManagerFixture
{
protected:
    void SetUp() override
    {
        HttpManagerFixture::SetUp();
        channel = std::make_unique<host::DesktopPushChannel>(messenger.nativeSide(), source);
        service = std::make_unique<PushDeviceTokenService>(http());
        binding = std::make_unique<PushSessionBinding>(strategy, *service);
    }
    void TearDown() override
    {
        binding.reset();
        channel.reset();
        HttpManagerFixture::TearDown();
    }
    QHash<QString, QString> boundTokens(const QString &user)
    {
        return gateway().areaState<gateway::PushState>().deviceTokens.value(user);
    }
    qsizetype calls() { return gateway().requestsTo(PushDeviceTokenService::kPath).size(); }
    void settle(QCoro::Task<> task)
    {
        bool done = false;
        QCoro::connect(std::move(task), &strategy, [&done] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    engine::EngineMessenger messenger;
    std::shared_ptr<ListedPushSource> source = std::make_shared<ListedPushSource>();
    std::unique_ptr<host::DesktopPushChannel> channel;
    WindowsWnsPushStrategy strategy{&messenger.appSide()};
    std::unique_ptr<PushDeviceTokenService> service;
    std::unique_ptr<PushSessionBinding> binding;
};

TEST_F(PushSessionBindingTest, ASignInBindsTheChannelOnceAndSignOutUnbindsIt)
{
    source->uris = {QStringLiteral("https://push.test/ch/1")};
    signIn(QStringLiteral("71001"));
    settle(binding->tryBind(userId));
    EXPECT_EQ(boundTokens(userId).value(QStringLiteral("https://push.test/ch/1")), PushDeviceTokenService::kPlatform);
    EXPECT_EQ(calls(), 1);

    // A restored session of the same user sends the same pair no second time.
    settle(binding->tryBind(userId));
    EXPECT_EQ(calls(), 1);
    EXPECT_EQ(source->requests, 1);

    settle(binding->unbind());
    EXPECT_TRUE(boundTokens(userId).isEmpty());
    ASSERT_EQ(calls(), 2);
    EXPECT_EQ(gateway().requestsTo(PushDeviceTokenService::kPath).back().bodyObject(),
              (QJsonObject{{"userId", userId}, {"deviceToken", "https://push.test/ch/1"}}));

    // Signed out, nothing is left to unbind.
    settle(binding->unbind());
    EXPECT_EQ(calls(), 2);
}

TEST_F(PushSessionBindingTest, AnAccountSwitchMovesTheChannelToTheNewUser)
{
    source->uris = {QStringLiteral("https://push.test/ch/2")};
    signIn(QStringLiteral("71002"));
    const QString first = userId;
    settle(binding->tryBind(first));
    ASSERT_EQ(boundTokens(first).size(), 1);

    // The old user's mapping goes while that user's token still signs the request.
    settle(binding->unbind());
    signIn(QStringLiteral("71003"));
    settle(binding->tryBind(userId));
    EXPECT_TRUE(boundTokens(first).isEmpty());
    EXPECT_EQ(boundTokens(userId).value(QStringLiteral("https://push.test/ch/2")), PushDeviceTokenService::kPlatform);
    EXPECT_EQ(binding->boundUserId(), userId);
}

TEST_F(PushSessionBindingTest, NoChannelOrABlankUserBindsNothingAndARefusalIsSentAgain)
{
    signIn(QStringLiteral("71004"));
    settle(binding->tryBind(QStringLiteral("  ")));
    EXPECT_EQ(source->requests, 0);
    settle(binding->tryBind(userId));
    EXPECT_EQ(calls(), 0);

    // A claimed user the token does not carry is refused, and the next try sends again.
    source->uris = {QStringLiteral("https://push.test/ch/4")};
    settle(binding->tryBind(QStringLiteral("99999")));
    EXPECT_EQ(calls(), 1);
    EXPECT_TRUE(binding->sentToken().isEmpty());
    settle(binding->tryBind(userId));
    EXPECT_EQ(calls(), 2);
    EXPECT_EQ(boundTokens(userId).size(), 1);
}

TEST_F(PushSessionBindingTest, ASignOutWhileTheBindIsOnItsWayLeavesNoMappingBehind)
{
    source->uris = {QStringLiteral("https://push.test/ch/5")};
    signIn(QStringLiteral("71005"));
    // The server takes its time over the bind: the sign-out comes while it is on its way.
    gateway::GatewayFault slow;
    slow.method = QStringLiteral("POST");
    slow.path = PushDeviceTokenService::kPath;
    slow.delayMs = 800;
    gateway().addFault(slow);
    bool bound = false;
    QCoro::connect(binding->tryBind(userId), &strategy, [&bound] { bound = true; });
    ASSERT_TRUE(waitUntil([&] { return calls() == 1; }));
    settle(binding->unbind());
    ASSERT_TRUE(waitUntil([&] { return bound; }));
    // Whatever the order on the wire, the delete is the last word: nothing stays mapped.
    ASSERT_FALSE(waitUntil([&] { return !boundTokens(userId).isEmpty(); }, 1200));
    const auto requests = gateway().requestsTo(PushDeviceTokenService::kPath);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests.back().methodName(), QStringLiteral("DELETE"));
    EXPECT_EQ(requests.back().bodyObject().value(QStringLiteral("deviceToken")).toString(),
              QStringLiteral("https://push.test/ch/5"));
    EXPECT_TRUE(binding->sentToken().isEmpty());
}

} // namespace
} // namespace vexo::test
