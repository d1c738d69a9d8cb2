#include "platform/engine/engine_view.h"
#include "platform/engine/view_controller.h"
#include "platform/engine/window_broker.h"
#include "tests/support/gateway_fixture.h"
#include "tools/gateway/account_state.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace vexo::test {
namespace {

// The app library as the host loads it, started with the run's market variable against the
// stand-in: nothing of the app is reached but its widgets, as a user reaches them.
class OverseasStartTest : public GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        qputenv("VEXO_APP_MARKET", "overseas");
        qputenv("VEXO_GATEWAY_URL", baseUrl().toString().toUtf8());
        project.dataFolder = QStringLiteral(VEXO_BIN_DIR "/data");
        broker = std::make_unique<engine::WindowBroker>(project);
        controller = std::make_unique<engine::ViewController>(project, broker->managerFor(0));
    }
    void TearDown() override
    {
        controller.reset();
        broker.reset();
        qunsetenv("VEXO_APP_MARKET");
        qunsetenv("VEXO_GATEWAY_URL");
        GatewayFixture::TearDown();
    }
    QWidget *find(const char *name) const
    {
        QWidget *root = controller->view() ? controller->view()->root() : nullptr;
        return root ? root->findChild<QWidget *>(QLatin1String(name)) : nullptr;
    }
    QString statusToken()
    {
        const QList<gateway::GatewayRequest> asked =
            gateway().requestsTo(QStringLiteral("/quarnasst-account/auth/magic/status"));
        return asked.isEmpty() ? QString() : asked.last().queryValue(QStringLiteral("loginToken"));
    }

    engine::EngineProject project;
    std::unique_ptr<engine::WindowBroker> broker;
    std::unique_ptr<engine::ViewController> controller;
};

TEST_F(OverseasStartTest, TheMarketVariableGivesTheEmailSignInAndAnOpenedLinkSignsIn)
{
    ASSERT_TRUE(controller->hasEngine());
    ASSERT_TRUE(controller->runApp());
    controller->view()->resize(1280, 800);
    controller->view()->show();
    ASSERT_TRUE(waitUntil([&] { return find("overseasSignInPanel") && find("overseasSignInPanel")->isVisible(); }, 20000));
    EXPECT_FALSE(find("authPhoneField") && find("authPhoneField")->isVisible())
        << "the phone step belongs to this build's own market";

    QWidget *field = find("authEmailField");
    ASSERT_NE(field, nullptr);
    auto *line = field->findChild<QLineEdit *>();
    ASSERT_NE(line, nullptr);
    line->setFocus();
    QTest::keyClicks(line, QStringLiteral("start@example.com"));
    QWidget *send = find("authSendLinkButton");
    ASSERT_NE(send, nullptr);
    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return find("authMagicTitle") && find("authMagicTitle")->isVisible(); }));
    ASSERT_EQ(gateway().requestsTo(QStringLiteral("/quarnasst-account/auth/email/send-magic-link")).size(), 1);

    // The user opens the link; the next status check brings the session and the signed-in home.
    ASSERT_TRUE(waitUntil([&] { return !statusToken().isEmpty(); }, 10000));
    ASSERT_TRUE(gateway().areaState<gateway::AccountState>().confirmWebLogin(statusToken()));
    ASSERT_TRUE(waitUntil([&] { return find("overseasSignInPanel") == nullptr; }, 15000));
}

} // namespace
} // namespace vexo::test
