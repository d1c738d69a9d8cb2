/*
 * Checks how the close guard, the window and the facade share one prevent-close setting. While the
 * guard is alive, a close request becomes a callback and the window stays visible. The setting
 * outlasts the guard, so the window only goes once the facade turns the setting off and then
 * closes it.
 */
#include "platform/engine/engine_window.h"
#include "platform/engine/window_broker.h"
#include "services/core/vexo_desktop_window_controller.h"
#include "services/core/vexo_desktop_window_facade.h"
#include "widgets/vexo_desktop_window_close_guard.h"

#include "tests/support/gateway_fixture.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace vexo;

TEST(WindowCloseGuard, TurnsTheCloseButtonIntoTheCallback)
{
    engine::WindowBroker broker(engine::EngineProject{});
    engine::EngineWindow window;
    broker.addWindow(0, &window);
    auto windows = broker.managerFor(0);

    // Declared outside the guard's block because the callback holds it by reference and runs later
    // from the event loop, not inside close().
    int requests = 0;
    {
        VexoDesktopWindowCloseGuard guard(*windows, new QLabel(QStringLiteral("content")), [&] { ++requests; });
        EXPECT_TRUE(window.preventsClose());
        window.show();
        window.close();
        EXPECT_TRUE(vexo::test::waitUntil([&] { return requests == 1; })) << "the listener runs queued";
        EXPECT_TRUE(window.isVisible()) << "the guard keeps the window open";
    }
    // The setting stays after the guard; the decision to close turns it off.
    EXPECT_TRUE(window.preventsClose());
    VexoDesktopWindowFacade facade(*windows);
    facade.setPreventClose(false);
    EXPECT_TRUE(facade.closeCurrentWindow());
    EXPECT_FALSE(window.isVisible());

    // The controller lists the one window and reads its (empty) arguments.
    const auto all = VexoDesktopWindowController::getAll(*windows);
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.first().windowId(), 0);
}
