#include "bootstrap/dev_tools_entry.h"

#include "app/app_context.h"
#include "common/preference_store.h"
#include "app/vexo_dev_tools_unlock.h"
#include "bootstrap/app_modules.h"
#include "bootstrap/vexo_desktop_app.h"
#include "pages/dev/feature_test_page.h"
#include "pages/dev/feature_test_tile.h"
#include "pages/dev/feature_test_user_info_page.h"
#include "providers/app_providers.h"
#include "services/core/desktop_log_session.h"
#include "tests/support/gateway_fixture.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_text.h"

#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using vexo::test::waitUntil;

// The real window root over a context with its log session, as the start-up leaves it.
class DevToolsEntryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context = std::make_unique<AppContext>(AppContext::Options{prefs, GatewaySettings{}, 1, {}});
        DesktopLogFileSinkOptions options;
        options.supportFolder = dir.filePath("support");
        options.documentsFolder = dir.filePath("documents");
        auto *logs = new DesktopLogSession(1, std::move(options), context.get());
        ASSERT_TRUE(QCoro::waitFor(logs->start()));
        window.resize(800, 600);
        app = new VexoDesktopApp(*context, modules, &window);
        app->resize(800, 600);
        window.show();
        auto auth = context->providers().read(authStateProvider);
        ASSERT_TRUE(waitUntil([&] { return auth->state().status == AuthStatus::signedOut; }));
    }

    static void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    std::unique_ptr<AppContext> context;
    AppModules modules;
    QWidget window;
    VexoDesktopApp *app = nullptr;
};

TEST_F(DevToolsEntryTest, TheHubIsReachableOnlyAfterTheUnlockAndBackReturns)
{
    QWidget *signIn = app->currentPage();
    VexoButton *badge = app->devToolsEntry().badge();
    EXPECT_FALSE(badge->isVisible());
    app->devToolsEntry().openFeatureTests();
    EXPECT_EQ(app->currentPage(), signIn);

    context->devTools().unlock();
    ASSERT_TRUE(badge->isVisible());
    click(badge);
    auto *hub = qobject_cast<FeatureTestPage *>(app->currentPage());
    ASSERT_NE(hub, nullptr);
    EXPECT_TRUE(badge->isVisible());

    click(hub->tile(QStringLiteral("userInfo")));
    auto *info = qobject_cast<FeatureTestUserInfoPage *>(app->currentPage());
    ASSERT_NE(info, nullptr);
    // The window's own zone and language, not blanks.
    for (const char *row : {"value:timezone", "value:accept-language"}) {
        auto *value = info->findChild<VexoText *>(QString::fromLatin1(row));
        ASSERT_NE(value, nullptr) << row;
        EXPECT_NE(value->text(), QStringLiteral("（空）")) << row;
    }
    EXPECT_EQ(info->findChild<VexoText *>(QStringLiteral("value:signedIn"))->text(), QStringLiteral("false"));
    emit info->backRequested();
    EXPECT_EQ(app->currentPage(), hub);
    emit hub->backRequested();
    EXPECT_EQ(app->currentPage(), signIn);
}

// A drag moves the badge without opening anything and never past the window's edges, even
// when the window shrinks after it.
TEST_F(DevToolsEntryTest, DraggingKeepsTheBadgeInsideAndIsNoTap)
{
    context->devTools().unlock();
    VexoButton *badge = app->devToolsEntry().badge();
    QWidget *signIn = app->currentPage();
    const auto send = [badge](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), badge->mapToGlobal(QPointF(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(badge, &event);
    };
    const QPoint grab = badge->rect().center();
    send(QEvent::MouseButtonPress, grab, Qt::LeftButton);
    send(QEvent::MouseMove, grab + QPoint(40, 30), Qt::LeftButton);
    send(QEvent::MouseMove, grab + QPoint(5000, 5000), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, grab + QPoint(5000, 5000), Qt::NoButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(app->currentPage(), signIn);
    EXPECT_EQ(badge->geometry().bottomRight(), app->rect().bottomRight());

    app->resize(400, 300);
    EXPECT_TRUE(app->rect().contains(badge->geometry()));
    EXPECT_EQ(badge->geometry().bottomRight(), app->rect().bottomRight());

    click(badge);
    EXPECT_NE(qobject_cast<FeatureTestPage *>(app->currentPage()), nullptr);
}

} // namespace
} // namespace vexo
