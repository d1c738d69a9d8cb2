/*
 * Opens workspace dialogs on a themed window and checks their size, the ways they close and the
 * keyboard resync afterwards, along with the action group and the button keys of dialog panels. A
 * shared helper opens the dialog, hands the panel back through a pointer and records the result
 * when the route closes. Tests call settle() after opening or closing so that layout, callbacks
 * and deletions have happened before they look. A subclass repeats the setup with a shorter window
 * to reach the height limit.
 */
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_desktop_action_group.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_workspace_dialog.h"
#include "widgets/desktop_keyboard_focus.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace vexo;

namespace {

class WorkspaceDialogTest : public ::testing::Test
{
protected:
    // TEST_F needs a fixture that can be built without arguments, so another window size takes a
    // subclass that passes it here.
    explicit WorkspaceDialogTest(QSize size = {1200, 800})
    {
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        window.resize(size);
        window.show();
    }
    static void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    static void settle()
    {
        QApplication::processEvents();
        // processEvents() does not carry out deleteLater() requests made at this loop level, so
        // they are sent explicitly. The second pass handles events that the deletions themselves
        // post.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    // The builder captures by reference, so it has to run before this function returns. The result
    // callback runs later, on closing, and therefore copies its two pointers, which must stay
    // valid until then; either may be null.
    VexoDialogRoute *openWorkspace(VexoDesktopWorkspaceDialogPanel **panelOut, bool closeDisabled = false,
                                   std::optional<QVariant> *result = nullptr, bool *done = nullptr)
    {
        return showVexoWorkspaceDialog(
            &window,
            [&](VexoDialogRoute *route) {
                VexoDesktopWorkspaceDialogPanel::Options o;
                o.title = QStringLiteral("导入记忆");
                o.body = new QLabel(QStringLiteral("正文"));
                // The value given here is what the result callback receives when the close button
                // is used.
                o.onClose = route->closer(QVariant(QStringLiteral("closed")));
                o.closeDisabled = closeDisabled;
                *panelOut = new VexoDesktopWorkspaceDialogPanel(o);
                return *panelOut;
            },
            [result, done](std::optional<QVariant> r) {
                if (result)
                    *result = r;
                if (done)
                    *done = true;
            });
    }

    QWidget window;
};

TEST(WorkspacePanelHeight, SmallerOfTheWideCapAndWhatIsOffered)
{
    // A missing, infinite or NaN offer falls back to the cap of 560, and a real one gives the
    // smaller of the two. NaN deserves its own case because comparisons with it are false, so a
    // bare minimum would depend on the order of its arguments.
    struct Case { std::optional<double> offered; double expected; };
    const Case cases[] = {
        {800, 560}, {560, 560}, {420, 420}, {std::nullopt, 560}, {std::numeric_limits<double>::infinity(), 560},
        {std::numeric_limits<double>::quiet_NaN(), 560},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VexoDesktopWorkspaceDialogPanel::heightFor(c.offered), c.expected);
}

TEST_F(WorkspaceDialogTest, PanelIsTheWideTierInATallWindow)
{
    VexoDesktopWorkspaceDialogPanel *panel = nullptr;
    VexoDialogRoute *route = openWorkspace(&panel);
    ASSERT_NE(route, nullptr);
    settle();
    EXPECT_EQ(route->content(), panel);
    EXPECT_EQ(panel->size(), QSize(800, 560)) << "800 offers 680 (0.85), the panel stays 560";
    // Centres are whole pixels, so a small distance is allowed for rounding.
    EXPECT_LE((panel->geometry().center() - route->rect().center()).manhattanLength(), 2) << "centred";
    EXPECT_EQ(panel->titleText()->text(), QStringLiteral("导入记忆"));
    EXPECT_EQ(panel->closeButton()->accessibleName(), QStringLiteral("关闭对话框"));
    // Header, divider, then the body down to the panel's bottom.
    const QRect body(panel->body()->mapTo(panel, QPoint()), panel->body()->size());
    // QRect::bottom() is the last row inside the body, so a body that reaches the end of the
    // 560-pixel panel has 559.
    EXPECT_EQ(body.bottom(), panel->height() - 1);
    EXPECT_EQ(body.width(), 800);
    EXPECT_GT(body.top(), panel->closeButton()->mapTo(panel, QPoint()).y() + panel->closeButton()->height());
}

class ShortWindowTest : public WorkspaceDialogTest
{
protected:
    // At 500 high the window offers 425, which is below the cap of 560, while 1000 still leaves
    // room for the full width of 800.
    ShortWindowTest() : WorkspaceDialogTest({1000, 500}) {}
};

TEST_F(ShortWindowTest, PanelShrinksToTheOfferedHeight)
{
    VexoDesktopWorkspaceDialogPanel *panel = nullptr;
    openWorkspace(&panel);
    settle();
    // The product is rounded and not cut, since 0.85 has no exact binary form and a result just
    // under 425 would lose a pixel.
    EXPECT_EQ(panel->height(), int(std::lround(500 * 0.85)));
    EXPECT_EQ(panel->width(), 800);
}

TEST_F(WorkspaceDialogTest, CloseButtonClosesUnlessDisabledAndTheBarrierDismisses)
{
    {
        VexoDesktopWorkspaceDialogPanel *panel = nullptr;
        std::optional<QVariant> result;
        bool done = false;
        openWorkspace(&panel, false, &result, &done);
        settle();
        click(panel->closeButton());
        settle();
        // Stops the test here if the callback did not run, because the next line reads an optional
        // that would still be empty.
        ASSERT_TRUE(done);
        EXPECT_EQ(result->toString(), QStringLiteral("closed"));
    }
    {
        VexoDesktopWorkspaceDialogPanel *panel = nullptr;
        bool done = false;
        VexoDialogRoute *route = openWorkspace(&panel, true, nullptr, &done);
        settle();
        EXPECT_TRUE(panel->closeButton()->isDisabled());
        click(panel->closeButton());
        settle();
        EXPECT_FALSE(done) << "a disabled close button does not close";
        // The panel is centred, 800 by 560 in a window of 1200 by 800, so it starts near x 200 and
        // y 120. The point (4, 4) is on the barrier.
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(4, 4));
        settle();
        EXPECT_TRUE(done) << "the barrier still dismisses a workspace dialog";
    }
    settle();
    // Closed routes must be deleted and not just hidden, which is visible only after settle() has
    // run the deferred deletions.
    EXPECT_TRUE(window.findChildren<VexoDialogRoute *>().isEmpty());
}

TEST_F(WorkspaceDialogTest, EveryDialogResyncsTheKeyboardAfterClosing)
{
    // The window is never activated, so no focus change re-reads the keyboard on its own.
    DesktopKeyboardFocus keyboard(&window);
    keyboard.install();
    ASSERT_EQ(DesktopKeyboardFocus::of(&window), &keyboard);
    QSignalSpy syncs(&keyboard, &DesktopKeyboardFocus::keyboardStateSynced);
    // The three ways to open a dialog have to share the same behaviour on closing, so they go
    // through one loop and one check.
    enum class Kind { generic, confirmation, workspace };
    for (Kind kind : {Kind::generic, Kind::confirmation, Kind::workspace}) {
        VexoDialogRoute *route = nullptr;
        VexoDesktopWorkspaceDialogPanel *panel = nullptr;
        switch (kind) {
        case Kind::generic:
            route = showVexoDialog(&window, [](VexoDialogRoute *) { return new QLabel(QStringLiteral("x")); });
            break;
        case Kind::confirmation:
            route = showVexoConfirmationDialog(&window, "t", "m", "ok", {}, [](std::optional<bool>) {});
            break;
        case Kind::workspace:
            route = openWorkspace(&panel);
            break;
        }
        ASSERT_NE(route, nullptr);
        settle();
        // Counted after the dialog has opened and settled, so syncs caused by opening it do not
        // matter. Closing must then add exactly one.
        const int before = int(syncs.count());
        route->close(std::nullopt); // a dismissal without a value counts too
        settle();
        EXPECT_EQ(syncs.count(), before + 1) << int(kind);
    }
    // Uninstalling removes the link from the window, so the lookup must return null afterwards.
    keyboard.uninstall();
    EXPECT_EQ(DesktopKeyboardFocus::of(&window), nullptr);
}

TEST_F(WorkspaceDialogTest, ActionGroupOrdersAndWiresItsButtons)
{
    int primary = 0;
    int secondary = 0;
    VexoDesktopActionGroup::Options o;
    o.primaryLabel = QStringLiteral("保存");
    o.onPrimary = [&] { ++primary; };
    o.secondaryLabel = QStringLiteral("取消");
    o.onSecondary = [&] { ++secondary; };
    // Set for one button alone, to show that the loading state does not spill over to the other.
    o.secondaryLoading = true;
    o.radius = 6;
    auto *group = new VexoDesktopActionGroup(o, &window);
    group->setGeometry(0, 0, 600, 60);
    group->show();
    settle();
    ASSERT_NE(group->secondaryButton(), nullptr);
    EXPECT_LT(group->secondaryButton()->geometry().right(), group->primaryButton()->geometry().left());
    // QRect::right() is the last pixel inside, so 13 stands for a gap of 12 plus one: a button
    // ending at pixel 499 puts the next one at 512.
    EXPECT_EQ(group->secondaryButton()->geometry().right() + 13, group->primaryButton()->geometry().left())
        << "insetControl between the buttons";
    // The group is 600 wide, so its last pixel column is 599.
    EXPECT_EQ(group->primaryButton()->geometry().right(), 599) << "aligned to the right end";
    EXPECT_EQ(group->primaryButton()->options().size, VexoControlSize::sm);
    EXPECT_EQ(group->primaryButton()->options().radius, 6);
    EXPECT_EQ(group->secondaryButton()->options().radius, 6);
    EXPECT_TRUE(group->secondaryButton()->options().loading);
    EXPECT_FALSE(group->primaryButton()->options().loading);
    click(group->primaryButton());
    EXPECT_EQ(primary, 1);
    EXPECT_EQ(secondary, 0);

    VexoDesktopActionGroup::Options single;
    single.primaryLabel = QStringLiteral("继续");
    VexoDesktopActionGroup alone(single, &window);
    EXPECT_EQ(alone.secondaryButton(), nullptr) << "no secondary label, no secondary button";
}

TEST_F(WorkspaceDialogTest, DialogActionsCarryTheirButtonKey)
{
    VexoDesktopDialogPanel::Options o;
    o.title = QStringLiteral("合规提示");
    o.primaryAction = VexoDesktopDialogAction{QStringLiteral("开始"), [] {}, VexoButtonVariant::primary, false,
                                              false, std::nullopt,
                                              QStringLiteral("meeting-record-compliance-start")};
    VexoDesktopDialogPanel panel(o, &window);
    // The key passed with the action serves as the button's object name, which is how findChild
    // locates it.
    EXPECT_EQ(panel.findChild<VexoButton *>(QStringLiteral("meeting-record-compliance-start")), panel.primaryButton());
}

} // namespace
