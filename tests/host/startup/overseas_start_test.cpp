#include "platform/engine/engine_view.h"
#include "platform/engine/view_controller.h"
#include "platform/engine/window_broker.h"
#include "tests/support/gateway_fixture.h"
#include "tools/gateway/account_state.h"

#include <QLayout>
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

// The sign-in page the start-up builds takes the window's developer-tools switch: its environment
// choice stays hidden on a locked start and shows on the sign-in page after the about page's taps
// unlocked the tools and the user signed out.
TEST_F(OverseasStartTest, TheSignInPageOffersTheEnvironmentsOnceTheWindowsDeveloperToolsAreUnlocked)
{
    gateway().setSeeded(true); // the user has been through the first-run steps
    ASSERT_TRUE(controller->hasEngine());
    ASSERT_TRUE(controller->runApp());
    controller->view()->resize(1280, 880);
    controller->view()->show();
    // A closed menu or page may linger hidden until it is deleted: only what is shown counts.
    const auto shown = [this](const char *name) -> QWidget * {
        QWidget *root = controller->view() ? controller->view()->root() : nullptr;
        if (!root)
            return nullptr;
        for (QWidget *widget : root->findChildren<QWidget *>(QLatin1String(name))) {
            if (widget->isVisible())
                return widget;
        }
        return nullptr;
    };
    const auto clickOn = [&](const char *name) {
        QWidget *widget = nullptr;
        if (!waitUntil([&] { return (widget = shown(name)) != nullptr; }, 10000))
            return false;
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        return true;
    };
    ASSERT_TRUE(waitUntil([&] { return shown("overseasSignInPanel") != nullptr; }, 20000));
    ASSERT_NE(find("authEnvironmentPicker"), nullptr);
    EXPECT_FALSE(find("authEnvironmentPicker")->isVisible()) << "every start is locked";

    QWidget *field = find("authEmailField");
    ASSERT_NE(field, nullptr);
    auto *line = field->findChild<QLineEdit *>();
    ASSERT_NE(line, nullptr);
    line->setFocus();
    QTest::keyClicks(line, QStringLiteral("tools@example.com"));
    ASSERT_TRUE(clickOn("authSendLinkButton"));
    ASSERT_TRUE(waitUntil([&] { return !statusToken().isEmpty(); }, 10000));
    ASSERT_TRUE(gateway().areaState<gateway::AccountState>().confirmWebLogin(statusToken()));

    ASSERT_TRUE(waitUntil([&] { return find("overseasSignInPanel") == nullptr; }, 15000));
    // The sidebar's account entry sits right under its notifications entry.
    const auto accountEntry = [&]() -> QWidget * {
        QWidget *notifications = find("shellNotificationsEntry");
        QLayout *column = notifications && notifications->parentWidget() ? notifications->parentWidget()->layout() : nullptr;
        QLayoutItem *next = column ? column->itemAt(column->indexOf(notifications) + 1) : nullptr;
        QWidget *entry = next ? next->widget() : nullptr;
        return entry && entry->isVisible() ? entry : nullptr;
    };
    const auto openAccountMenu = [&] {
        QWidget *account = nullptr;
        if (!waitUntil([&] { return (account = accountEntry()) != nullptr; }, 10000))
            return false;
        QTest::mouseClick(account, Qt::LeftButton, {}, account->rect().center());
        return waitUntil([&] { return shown("shellAccountMenuSettings") != nullptr; });
    };
    // Settings → About → seven taps on the version line, then sign out.
    ASSERT_TRUE(openAccountMenu()) << "the signed-in shell";
    ASSERT_TRUE(clickOn("shellAccountMenuSettings"));
    ASSERT_TRUE(clickOn("settingsNavItem_about"));
    ASSERT_TRUE(waitUntil([&] { return shown("settingsAboutVersion") != nullptr; }));
    for (int tap = 0; tap < 7; ++tap)
        QTest::mouseClick(shown("settingsAboutVersion"), Qt::LeftButton);
    ASSERT_TRUE(clickOn("settingsBackToHome"));
    ASSERT_TRUE(openAccountMenu());
    ASSERT_TRUE(clickOn("shellAccountMenuSignOut"));
    ASSERT_TRUE(clickOn("confirmation-confirm"));

    ASSERT_TRUE(waitUntil([&] { return shown("overseasSignInPanel") != nullptr; }, 15000));
    EXPECT_TRUE(waitUntil([&] { return shown("authEnvironmentPicker") != nullptr; }))
        << "the new sign-in page follows the window's unlocked tools";
}

} // namespace
} // namespace vexo::test
