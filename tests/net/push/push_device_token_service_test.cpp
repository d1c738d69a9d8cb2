#include "services/push/push_device_token_service.h"
#include "tests/net/network/http_test_support.h"
#include "tools/gateway/push_state.h"

#include <gtest/gtest.h>

namespace vexo::test {
namespace {

// The device-token mapping against the stand-in, signed in as one user.
class PushDeviceTokenServiceTest : public HttpManagerFixture
{
protected:
    void SetUp() override
    {
        HttpManagerFixture::SetUp();
        signIn(QStringLiteral("50071"));
        service = std::make_unique<PushDeviceTokenService>(http());
    }
    // A user without an entry yields an empty hash, so a binding never made and one removed again
    // look the same here.
    QHash<QString, QString> boundTokens() { return gateway().areaState<gateway::PushState>().deviceTokens.value(userId); }
    qsizetype calls() { return gateway().requestsTo(PushDeviceTokenService::kPath).size(); }

    std::unique_ptr<PushDeviceTokenService> service;
};

TEST_F(PushDeviceTokenServiceTest, BindsThenUnbindsThisComputersChannel)
{
    const QString uri = QStringLiteral("https://push.test/ch/7");
    EXPECT_TRUE(run(service->bind(userId, uri)));
    EXPECT_EQ(boundTokens().value(uri), PushDeviceTokenService::kPlatform);
    const QList<gateway::GatewayRequest> sent = gateway().requestsTo(PushDeviceTokenService::kPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.front().bodyObject(),
              (QJsonObject{{"userId", userId}, {"deviceToken", uri}, {"platform", PushDeviceTokenService::kPlatform}}));

    EXPECT_TRUE(run(service->unbind(userId, uri)));
    EXPECT_TRUE(boundTokens().isEmpty());
    // The gateway's log still holds the bind, so the unbind is the second entry. Its body carries
    // no platform.
    const QList<gateway::GatewayRequest> both = gateway().requestsTo(PushDeviceTokenService::kPath);
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both.back().bodyObject(), (QJsonObject{{"userId", userId}, {"deviceToken", uri}}));
}

TEST_F(PushDeviceTokenServiceTest, RefusalsAndBlankInputsBindNothing)
{
    struct Case
    {
        const char *name;
        QString user;
        QString token;
        bool reachesServer;
    };
    const QList<Case> cases{
        {"another user", QStringLiteral("50072"), QStringLiteral("https://push.test/ch/1"), true},
        {"blank token", userId, QStringLiteral("  "), false},
        {"blank user", QString(), QStringLiteral("https://push.test/ch/1"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = calls();
        EXPECT_FALSE(run(service->bind(c.user, c.token)));
        EXPECT_FALSE(run(service->unbind(c.user, c.token)));
        // Each case makes one bind and one unbind call: a refusal by the server adds 2 requests, a
        // blank input adds none.
        EXPECT_EQ(calls(), before + (c.reachesServer ? 2 : 0));
        EXPECT_TRUE(boundTokens().isEmpty());
        // For "another user" a wrong binding would sit under 50072, where boundTokens() does not
        // look.
        EXPECT_TRUE(gateway().areaState<gateway::PushState>().deviceTokens.value(c.user).isEmpty());
    }
    // A session the stand-in did not issue is refused too.
    userToken = QStringLiteral("revoked-token");
    http().refreshHeaderCache();
    EXPECT_FALSE(run(service->bind(userId, QStringLiteral("https://push.test/ch/1"))));
    EXPECT_TRUE(boundTokens().isEmpty());
}

} // namespace
} // namespace vexo::test
