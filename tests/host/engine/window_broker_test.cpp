/*
 * Exercises the broker that opens secondary windows beside a main one, and the messengers that
 * carry calls between their engines. The fixture registers the main window under id 0; tests then
 * create windows through the main engine's window manager, which names its target by id, and reach
 * the new engines through the controllers handed to the created callback. Closing and messaging
 * finish in the event loop, so results are awaited. A separate case destroys a broker while its
 * windows are still open.
 */
#include "platform/engine/engine_window.h"
#include "platform/engine/method_channel.h"
#include "platform/engine/view_controller.h"
#include "platform/engine/window_broker.h"
#include "platform/engine/window_messenger.h"

#include "tests/support/gateway_fixture.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

using namespace vexo::engine;
using vexo::test::waitUntil;

namespace {

// A main window (id 0) and the broker that opens secondary windows beside it.
class Windows : public ::testing::Test
{
protected:
    // Declared first because the broker below is built from it. The engines get their data folder
    // from the directory of the built binaries.
    EngineProject project = [] {
        EngineProject p;
        p.dataFolder = QStringLiteral(VEXO_BIN_DIR "/data");
        return p;
    }();
    // Declared before the main window, so the window is destroyed first, while the broker it was
    // added to still exists.
    WindowBroker broker{project};
    EngineWindow main;
    // Plain pointers that own nothing; an entry is good only as long as its window is open.
    std::vector<ViewController *> created;

    void SetUp() override
    {
        // The id 0 is used three times, for the manager, for the controller and for adding the
        // window, and all three must agree.
        auto controller = std::make_unique<ViewController>(project, broker.managerFor(0), 0);
        // A fatal failure in SetUp keeps the test body from running, where mainEngine would
        // dereference a missing engine.
        ASSERT_TRUE(controller->hasEngine());
        main.setController(std::move(controller));
        broker.addWindow(0, &main);
        broker.setWindowCreatedCallback([this](ViewController &c) { created.push_back(&c); });
    }

    EngineInstance &mainEngine() { return *main.controller()->engine(); }
};

} // namespace

TEST_F(Windows, CreatedWindowIsHiddenListedAndCarriesItsArguments)
{
    WindowManager &windows = mainEngine().windows();
    // Not a meeting window: one with nobody signed in closes itself while the test drives it.
    const QString arguments = QStringLiteral("{\"businessId\":\"not_a_window_kind\"}");
    const qint64 id = windows.createWindow(arguments);
    ASSERT_GT(id, 0);
    ASSERT_EQ(created.size(), 1u);
    // The new engine and its window manager must both know the id that the creator was given.
    EXPECT_EQ(created[0]->engine()->windowId(), id);
    EXPECT_EQ(created[0]->engine()->windows().currentWindowId(), id);
    EXPECT_EQ(windows.windowIds(), (QList<qint64>{0, id}));
    EXPECT_EQ(windows.windowArguments(id), arguments);
    // A new window stays hidden until it is shown, which lets it get its title and bounds first.
    EXPECT_FALSE(windows.isVisible(id));

    EXPECT_TRUE(windows.setTitle(id, QStringLiteral("Recording")));
    EXPECT_TRUE(windows.setMinimumSize(id, QSize(960, 720)));
    // The size of 1000 by 760 is above the minimum of 960 by 720 set just before, so it is
    // expected to be taken unchanged.
    EXPECT_TRUE(windows.setBounds(id, QRect(20, 30, 1000, 760)));
    EXPECT_TRUE(windows.show(id));
    EXPECT_TRUE(windows.isVisible(id));
    EXPECT_EQ(broker.window(id)->windowTitle(), QStringLiteral("Recording"));
    EXPECT_EQ(broker.window(id)->size(), QSize(1000, 760));

    EXPECT_TRUE(windows.close(id));
    // The id may stay listed for a while after the close has been accepted, so its removal is
    // awaited before the closed id is tried.
    ASSERT_TRUE(waitUntil([&] { return !windows.windowIds().contains(id); }));
    EXPECT_FALSE(windows.show(id)) << "a closed id does nothing";
    EXPECT_TRUE(windows.bounds(id).isNull());
}

TEST_F(Windows, PreventCloseReportsToTheListenerInstead)
{
    WindowManager &windows = mainEngine().windows();
    int requests = 0;
    windows.setPreventClose(0, true);
    windows.setCloseListener(0, [&] { ++requests; });
    main.show();
    main.close();
    ASSERT_TRUE(waitUntil([&] { return requests == 1; }));
    EXPECT_TRUE(main.isVisible());
    // With the prevention lifted the close takes effect at once, and the listener, although still
    // set, is not asked again: the count stays at 1.
    windows.setPreventClose(0, false);
    main.close();
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(requests, 1);
}

TEST_F(Windows, ControllerAndNamedChannelsCarryCallsBetweenWindows)
{
    const qint64 id = mainEngine().windows().createWindow(QStringLiteral("sub"));
    ASSERT_GT(id, 0);
    EngineInstance &sub = *created[0]->engine();

    // The sub-window serves its controller channel; the main window calls it.
    WindowMessenger subOwn(sub, 0);
    MethodChannel served(subOwn, QString::fromLatin1(kWindowControllerChannel));
    served.setMethodCallHandler([](const MethodCall &call, MethodResultPtr result) {
        result->success(StandardValue(call.method + QStringLiteral(" handled")));
    });
    // Aimed from the main engine at the sub-window's id; together with the shared channel name
    // this leads the call to the handler set above.
    WindowMessenger toSub(mainEngine(), id);
    MethodChannel caller(toSub, QString::fromLatin1(kWindowControllerChannel));
    QString answer;
    caller.invokeMethod(QStringLiteral("meeting_request_stop"), {},
                        {[&](const StandardValue &v) { answer = *v.asString(); }, {}, {}});
    ASSERT_TRUE(waitUntil([&] { return !answer.isEmpty(); }));
    EXPECT_EQ(answer, QStringLiteral("meeting_request_stop handled"));

    // One-way named channel from the sub-window to the others.
    WindowMessenger mainListens(mainEngine());
    MethodChannel meetingWindow(mainListens, QStringLiteral("vexo/meeting_window"));
    QString heard;
    meetingWindow.setMethodCallHandler([&](const MethodCall &call, MethodResultPtr result) {
        heard = call.method;
        result->success();
    });
    // Made without a target id, so the call is not tied to one window; the main window hears it
    // through a messenger made the same way.
    WindowMessenger fromSub(sub);
    // The channel is a temporary that is gone when the statement ends, and the call must arrive
    // all the same.
    MethodChannel(fromSub, QStringLiteral("vexo/meeting_window")).invokeMethod(QStringLiteral("meeting_saved"));
    ASSERT_TRUE(waitUntil([&] { return !heard.isEmpty(); }));
    EXPECT_EQ(heard, QStringLiteral("meeting_saved"));

    // Nobody listening, or a closed target: not implemented.
    bool notImplemented = false;
    // Uses 99 as an id that no window holds, so the call has nowhere to go and must still be
    // answered.
    WindowMessenger toClosed(mainEngine(), 99);
    MethodChannel(toClosed, QStringLiteral("x")).invokeMethod(QStringLiteral("y"), {}, {{}, {}, [&] { notImplemented = true; }});
    EXPECT_TRUE(waitUntil([&] { return notImplemented; }));
}

TEST_F(Windows, PrimaryScreenIsReported)
{
    WindowManager &windows = mainEngine().windows();
    EXPECT_FALSE(windows.primaryScreenGeometry().isEmpty());
    // The work area may equal the whole screen or be smaller, but it must not reach beyond it.
    EXPECT_TRUE(windows.primaryScreenGeometry().contains(windows.primaryWorkArea()));
}

TEST(WindowBrokerTeardown, ABrokerGoingAwayWithWindowsOpenDeletesEachOnce)
{
    EngineProject project;
    project.dataFolder = QStringLiteral(VEXO_BIN_DIR "/data");
    // Held by pointer so that the test can destroy it at a chosen moment, with three windows open
    // and no main window added.
    auto broker = std::make_unique<WindowBroker>(project);
    // A QPointer turns null when its object is deleted, so the windows can be checked afterwards
    // without touching freed memory.
    std::vector<QPointer<EngineWindow>> open;
    int destroyed = 0;
    for (int i = 0; i < 3; ++i) {
        const qint64 id = broker->createWindow(QStringLiteral("sub"));
        ASSERT_GT(id, 0);
        open.emplace_back(broker->window(id));
        QObject::connect(open.back().data(), &QObject::destroyed, [&destroyed] { ++destroyed; });
    }
    // One window is shown and two stay hidden, so the teardown meets both states.
    open.front()->show();
    // Each window's destroyed handler erases it from the broker while the broker tears down.
    broker.reset();
    EXPECT_EQ(destroyed, 3);
    for (const QPointer<EngineWindow> &window : open)
        EXPECT_TRUE(window.isNull());
}
