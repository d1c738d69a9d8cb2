/*
 * Checks a popover menu at two levels: first its placement arithmetic as plain function calls,
 * then live popovers inside a test window. The fixture builds a popover around a fixed-size label,
 * drives it with clicks, keys, wheel or enter/leave events, and reads back whether it is open,
 * where its panel lies and which row callbacks ran. Callbacks add their index to a shared list,
 * and a button elsewhere in the window counts presses that get past the popover. Some effects,
 * such as rebuilding rows, arrive only after settle(), so the place of that call within a test is
 * part of what the test asserts.
 */
#include "mock/manual_clock.h"
#include "overlay_test_support.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_popover.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <stdexcept>

using namespace vexo;

namespace {

TEST(PopoverPlacement, EstimatedHeights)
{
    // The figures follow from the built-in fallback theme values, so a change to those shifts them
    // all.
    const VexoFoundation f = VexoFoundation::fallback();
    // Past the first row each further row adds 36: 52 + 2 * 36 = 124.
    EXPECT_EQ(estimateVexoPopoverPanelHeight(3, false, std::nullopt, f), 124);
    EXPECT_EQ(estimateVexoPopoverPanelHeight(1, false, std::nullopt, f), 52);
    // No rows is sized like one row, so the estimate never shrinks to bare padding.
    EXPECT_EQ(estimateVexoPopoverPanelHeight(0, false, std::nullopt, f), 52);
    // With the second argument true the row count no longer matters. A given maximum of 280 yields
    // 284, so 4 is added around it; without a maximum the result is 484.
    EXPECT_EQ(estimateVexoPopoverPanelHeight(0, true, std::nullopt, f), 484);
    EXPECT_EQ(estimateVexoPopoverPanelHeight(0, true, 280, f), 284);
}

TEST(PopoverPlacement, FlipsOnlyWhenTheOtherSideServesBetter)
{
    using P = VexoPopoverPlacement;
    // needed is the panel height to fit. A flip swaps top and bottom but keeps the start or end
    // alignment, as bottomEnd becoming topEnd shows.
    struct Case { P preferred; double triggerTop; double needed; P expected; };
    // Overlay 0..600, trigger 40 high.
    // Overlay 0..600, trigger 40 high.
    const Case cases[] = {
        {P::bottomEnd, 100, 124, P::bottomEnd},  // room below
        {P::bottomEnd, 500, 124, P::topEnd},     // 60 below, 500 above
        {P::bottomStart, 500, 124, P::topStart},
        {P::bottomEnd, 300, 400, P::topEnd},     // neither fits: above (300) has more than below (260)
        {P::bottomEnd, 200, 400, P::bottomEnd},  // neither fits: below (360) has more
        {P::topStart, 50, 124, P::bottomStart},  // 50 above, 510 below
        {P::topEnd, 400, 124, P::topEnd},        // room above
        {P::topEnd, 270, 400, P::bottomEnd},     // neither fits: below (290) has more than above (270)
    };
    // The room above is triggerTop - 0 and the room below is 600 - (triggerTop + 40). For
    // triggerTop 270 that is 270 against 290, so a panel of 400, which fits neither, goes below.
    for (const Case &c : cases)
        EXPECT_EQ(resolveVexoPopoverPlacement(c.preferred, c.triggerTop, 40, 0, 600, c.needed), c.expected)
            << c.triggerTop;
    // An undefined measure keeps the preferred placement.
    EXPECT_EQ(resolveVexoPopoverPlacement(P::bottomEnd, qQNaN(), 40, 0, 600, 124), P::bottomEnd);
}

TEST(PopoverPlacement, AnchorPoints)
{
    const QRect trigger(100, 100, 40, 20);
    const QSize panel(200, 80);
    // The trigger spans y 100 to 120, so the 4 gap puts a panel below at 124. Above, it is 100 - 4
    // - 80 = 16.
    EXPECT_EQ(vexoPopoverPanelOrigin(VexoPopoverPlacement::bottomStart, trigger, panel, 4), QPoint(100, 124));
    // End alignment matches right edges: 100 + 40 - 200 = -60. The negative x is expected, as this
    // function does not clamp to the window.
    EXPECT_EQ(vexoPopoverPanelOrigin(VexoPopoverPlacement::bottomEnd, trigger, panel, 4), QPoint(-60, 124));
    EXPECT_EQ(vexoPopoverPanelOrigin(VexoPopoverPlacement::topStart, trigger, panel, 4), QPoint(100, 16));
    EXPECT_EQ(vexoPopoverPanelOrigin(VexoPopoverPlacement::topEnd, trigger, panel, 4), QPoint(-60, 16));
}

class PopoverTest : public test::OverlayWindowTest
{
protected:
    // The button sits at x 500 to 700, y 400 to 460, away from the default popover position, so a
    // press on it is an outside press and the panel cannot cover it.
    PopoverTest()
    {
        under = new QPushButton(QStringLiteral("under"), &window);
        under->setGeometry(500, 400, 200, 60);
        under->show();
        QObject::connect(under, &QPushButton::clicked, [this] { ++underClicks; });
    }

    // Options are taken by value, so a test can pass the same set to several popovers. The popover
    // is placed before it is shown, and settle() runs before returning so that tests click on and
    // measure a widget already in place.
    VexoPopover *makePopover(VexoPopover::Options o, QWidget *parent = nullptr, QPoint at = {300, 100})
    {
        auto *trigger = new QLabel(QStringLiteral("更多"));
        trigger->setFixedSize(60, 28);
        auto *popover = new VexoPopover(trigger, std::move(o), parent ? parent : &window); // owned by parent
        popover->move(at);
        popover->show();
        settle();
        return popover;
    }
    // Each callback appends its row index to chosen, which therefore records both which rows ran
    // and in what order. The trailing true on the third row marks it destructive.
    QList<VexoPopoverAction> threeActions()
    {
        return {
            {QStringLiteral("刷新"), QStringLiteral("assets/icons/vexo/refresh.svg"), std::nullopt, [this] { chosen << 0; }},
            {QStringLiteral("分享"), QStringLiteral("assets/icons/vexo/share.svg"), std::nullopt, [this] { chosen << 1; }},
            {QStringLiteral("删除"), QStringLiteral("assets/icons/vexo/trash.svg"), std::nullopt, [this] { chosen << 2; },
             true},
        };
    }
    // Gives an empty list when there is no panel. The pointers belong to the current panel, so
    // fetch them again after anything that may rebuild the rows.
    static QList<VexoPopoverItem *> rows(VexoPopover *p)
    {
        return p->panel() ? p->panel()->findChildren<VexoPopoverItem *>() : QList<VexoPopoverItem *>{};
    }
    // Delivers the event straight to the widget, before returning. The real pointer does not move,
    // so hover tests do not depend on where it happens to be.
    static void sendEnter(QWidget *w)
    {
        QEnterEvent e(QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)), w->mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(w, &e);
    }
    static void sendLeave(QWidget *w)
    {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    }

    QPushButton *under = nullptr;
    int underClicks = 0;
    // Row indices in the order their callbacks ran.
    QList<int> chosen;
};

TEST_F(PopoverTest, OutsideClickClosesAndStillReachesTheWidgetUnderneath)
{
    VexoPopover::Options o;
    o.actions = threeActions();
    VexoPopover *popover = makePopover(o);
    click(popover->trigger());
    ASSERT_TRUE(popover->isOpen());
    ASSERT_TRUE(popover->panel()->isVisible());
    EXPECT_EQ(popover->panel()->parentWidget(), &window); // a child of the window, not a popup window
    EXPECT_FALSE(popover->panel()->isWindow());

    // One click has to do two things: close the menu and still count on the button. If the popover
    // swallowed the press, underClicks would stay 0.
    clickAt(centreIn(under, &window));
    EXPECT_FALSE(popover->isOpen());
    EXPECT_EQ(underClicks, 1);
    settle();
    // Searches the whole window rather than the panel, so rows left behind by a closed menu would
    // be found. It comes after settle() because the open flag drops before this check on the
    // widgets is made.
    EXPECT_TRUE(window.findChildren<VexoPopoverItem *>().isEmpty());
    EXPECT_TRUE(chosen.isEmpty());
}

TEST_F(PopoverTest, ClicksInsideThePanelAndOnTheTrigger)
{
    VexoPopover::Options o;
    o.actions = threeActions();
    VexoPopover *popover = makePopover(o);
    click(popover->trigger());
    ASSERT_TRUE(popover->isOpen());
    // A click-opened menu holds focus on the panel, so arrows reach the rows.
    EXPECT_EQ(QApplication::focusWidget(), popover->panel());
    // Sent to the panel itself, which holds focus without a row being current; the first Down then
    // lands on row 0 rather than row 1.
    QTest::keyClick(popover->panel(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), rows(popover)[0]);
    // The panel's padding keeps it open; a row chooses and closes.
    clickAt(popover->panel()->mapTo(&window, QPoint(2, 2)));
    EXPECT_TRUE(popover->isOpen());
    clickAt(centreIn(rows(popover)[1], &window));
    EXPECT_FALSE(popover->isOpen());
    // Read with no settle() in between: the action of a row that closes the menu has already run
    // by now.
    EXPECT_EQ(chosen, QList<int>{1});
    // The trigger toggles.
    click(popover->trigger());
    EXPECT_TRUE(popover->isOpen());
    // A press on the trigger must not count as an outside press, or it would close the menu and
    // the same click could open it again.
    click(popover->trigger());
    EXPECT_FALSE(popover->isOpen());
}

TEST_F(PopoverTest, PanelSitsBelowOrAboveTheTriggerByTheRoomThere)
{
    VexoPopover::Options o;
    o.actions = threeActions();
    VexoPopover *high = makePopover(o, nullptr, {300, 100});
    click(high->trigger());
    EXPECT_EQ(high->currentPlacement(), VexoPopoverPlacement::bottomEnd);
    const QRect t(high->mapTo(&window, QPoint(0, 0)), high->size());
    // QRect::bottom() is the last row inside the rectangle, so + 1 gives the edge and + 4 the gap:
    // 127 + 1 + 4 = 132 for a trigger at y 100, 28 high.
    EXPECT_EQ(high->panel()->geometry().top(), t.bottom() + 1 + 4);
    // Both sides are inclusive right() values, so no + 1 is needed here.
    EXPECT_EQ(high->panel()->geometry().right(), t.right());
    // No widths are set in the options, so 156 and 240 are the default limits.
    EXPECT_GE(high->panel()->width(), 156);
    EXPECT_LE(high->panel()->width(), 240);
    // Closes the first menu so that the second is measured alone.
    clickAt({5, 5});

    VexoPopover *low = makePopover(o, nullptr, {300, 540});
    click(low->trigger());
    EXPECT_EQ(low->currentPlacement(), VexoPopoverPlacement::topEnd);
    // Mirrored for a panel above: its lower edge ends 4 short of the trigger's top, at 540 - 4 =
    // 536.
    EXPECT_EQ(low->panel()->geometry().bottom() + 1, low->mapTo(&window, QPoint(0, 0)).y() - 4);
}

TEST_F(PopoverTest, PanelFollowsItsTriggerWhenItMovesAndWhenItsScrollAreaScrolls)
{
    // Moving: the trigger's container moves.
    auto *box = new QWidget(&window);
    box->setGeometry(50, 50, 300, 300);
    box->show();
    VexoPopover::Options o;
    o.actions = threeActions();
    // Start alignment ties the panel's x to the trigger's left edge, so the expected positions do
    // not depend on the panel's width.
    o.placement = VexoPopoverPlacement::bottomStart;
    VexoPopover *popover = makePopover(o, box, {10, 10});
    click(popover->trigger());
    ASSERT_TRUE(popover->isOpen());
    // Window coordinates: x is the box's 50 plus the popover's 10, and y adds the trigger height
    // 28 and the gap 4, giving 92.
    EXPECT_EQ(popover->panel()->pos(), QPoint(60, 50 + 10 + 28 + 4));
    box->move(120, 80);
    // Checked with no settle() after the move, so the panel has to follow at once. The popover's
    // own position in its parent did not change here; only an ancestor moved.
    EXPECT_EQ(popover->panel()->pos(), QPoint(130, 80 + 10 + 28 + 4));
    popover->move(40, 20);
    EXPECT_EQ(popover->panel()->pos(), QPoint(160, 80 + 20 + 28 + 4));
    clickAt({5, 5});

    // Scrolling: the trigger sits in a scroll area's content.
    auto *scroll = new QScrollArea(&window);
    scroll->setGeometry(400, 20, 300, 200);
    auto *content = new QWidget();
    content->setFixedSize(280, 1000);
    scroll->setWidget(content); // owned by scroll
    scroll->show();
    VexoPopover *inScroll = makePopover(o, content, {20, 150});
    click(inScroll->trigger());
    ASSERT_TRUE(inScroll->isOpen());
    const QPoint before = inScroll->panel()->pos();
    scroll->verticalScrollBar()->setValue(60);
    // Scrolling by 60 moves the content up by 60, and the panel must go exactly as far, keeping
    // its side and its gap.
    EXPECT_EQ(inScroll->panel()->pos(), before - QPoint(0, 60));
    // Scrolled out of view: hidden trigger closes the panel.
    inScroll->hide();
    EXPECT_FALSE(inScroll->isOpen());
}

TEST_F(PopoverTest, KeyboardOpensMovesAndActivates)
{
    VexoPopover::Options o;
    o.actions = threeActions();
    VexoPopover *popover = makePopover(o);
    EXPECT_EQ(popover->focusPolicy(), Qt::StrongFocus); // the label trigger cannot take focus itself
    popover->setFocus();
    // Opening by key puts focus on the first row directly, unlike opening by click, which leaves
    // it on the panel.
    QTest::keyClick(popover, Qt::Key_Down);
    ASSERT_TRUE(popover->isOpen());
    const auto items = rows(popover);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(QApplication::focusWidget(), items[0]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), items[1]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up); // wraps to the last row
    EXPECT_EQ(QApplication::focusWidget(), items[2]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    EXPECT_EQ(QApplication::focusWidget(), items[0]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(popover->isOpen());
    EXPECT_EQ(chosen, QList<int>{2});
    EXPECT_EQ(QApplication::focusWidget(), popover); // focus goes back to the trigger

    // Esc closes without choosing.
    QTest::keyClick(popover, Qt::Key_Space);
    ASSERT_TRUE(popover->isOpen());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(popover->isOpen());
    // Still the single entry from the Return above, so Esc added nothing.
    EXPECT_EQ(chosen, QList<int>{2});
    EXPECT_EQ(QApplication::focusWidget(), popover);
}

TEST_F(PopoverTest, DisabledLoadingAndStayOpenRows)
{
    VexoPopover::Options o;
    // After the callback the flags read, in order: destructive, enabled, loading, and whether
    // choosing closes the menu. The first row is disabled, the second enabled but loading, and the
    // third stays open when chosen.
    o.actions = {
        {QStringLiteral("禁用"), std::nullopt, std::nullopt, [this] { chosen << 0; }, false, false},
        {QStringLiteral("加载"), QStringLiteral("assets/icons/vexo/refresh.svg"), std::nullopt, [this] { chosen << 1; },
         false, true, true},
        {QStringLiteral("保持"), std::nullopt, std::nullopt, [this] { chosen << 2; }, false, true, false, false},
    };
    VexoPopover *popover = makePopover(o);
    click(popover->trigger());
    auto items = rows(popover);
    click(items[0]);
    click(items[1]);
    // Neither click ran a callback, and neither counted as an outside press that would close the
    // menu.
    EXPECT_TRUE(popover->isOpen());
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_DOUBLE_EQ(items[0]->stateOpacity(), 0.42);
    EXPECT_DOUBLE_EQ(items[1]->stateOpacity(), 1.0); // loading rows are not faded
    // A row that keeps the menu open defers its callback, so chosen is still empty right after the
    // click and filled after settle(). Rows that close the menu have run theirs by the time the
    // click returns.
    click(items[2]);
    EXPECT_TRUE(popover->isOpen());
    EXPECT_TRUE(chosen.isEmpty()); // runs after the press has unwound
    settle();
    EXPECT_EQ(chosen, QList<int>{2});
    EXPECT_TRUE(popover->isOpen());
}

TEST_F(PopoverTest, ChoiceRowsKeepAnEmptyTickBoxAndDestructiveRowsTurnRed)
{
    VexoPopover::Options o;
    // The third field decides the row kind: true is a ticked choice, false an unticked one, and
    // nullopt a plain action with no tick state.
    o.actions = {
        {QStringLiteral("最新"), std::nullopt, true, [] {}},
        {QStringLiteral("最早"), std::nullopt, false, [] {}},
        {QStringLiteral("删除"), QStringLiteral("assets/icons/vexo/trash.svg"), std::nullopt, [] {}, true},
    };
    VexoPopover *popover = makePopover(o);
    click(popover->trigger());
    const auto items = rows(popover);
    EXPECT_TRUE(items[0]->isChoiceRow());
    ASSERT_NE(items[1]->tickBox(), nullptr);
    EXPECT_TRUE(items[1]->tickBox()->findChildren<QWidget *>().isEmpty());
    // The unticked row's box is empty but still takes up its width, so both labels start at the
    // same x. Positions are mapped to the panel because the labels have different parents.
    EXPECT_EQ(items[0]->labelWidget()->mapTo(popover->panel(), QPoint()).x(),
              items[1]->labelWidget()->mapTo(popover->panel(), QPoint()).x());
    // Choice rows are taller than plain ones, 44 against 32.
    EXPECT_EQ(items[0]->minimumHeight(), 44);
    EXPECT_EQ(items[2]->minimumHeight(), 32);
    EXPECT_EQ(items[2]->textColor(), vexo::vexo(&window).statusDangerText);
    EXPECT_EQ(items[0]->textColor(), vexo::vexo(&window).textPrimary);

    QAccessibleInterface *panel = QAccessible::queryAccessibleInterface(popover->panel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->role(), QAccessible::PopupMenu);
    // No name is given in the options, so this is the default one.
    EXPECT_EQ(panel->text(QAccessible::Name), QStringLiteral("更多操作"));
    QAccessibleInterface *row = QAccessible::queryAccessibleInterface(items[0]);
    EXPECT_EQ(row->role(), QAccessible::MenuItem);
    EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("最新"));
    EXPECT_TRUE(row->state().checked);
    // The popover widget itself, not the label inside it, is what assistive tools see as the menu
    // button, and its expanded state follows the open menu.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(popover)->role(), QAccessible::ButtonMenu);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(popover)->state().expanded);
    shoot(QStringLiteral("popover_menu"));
}

TEST_F(PopoverTest, HoverOpensAfterTheDelayAndCrossingIntoThePanelKeepsItOpen)
{
    ManualClock clock;
    VexoPopover::Options o;
    o.actions = threeActions();
    o.openOnHover = true;
    o.openOnClick = false;
    // Hover delays are measured on this clock, so they pass only when the test advances it.
    o.clock = &clock;
    VexoPopover *popover = makePopover(o);
    sendEnter(popover);
    // One short of the opening delay of 80. Leaving now must drop the pending opening, so the 200
    // that follow, well past 80, open nothing.
    clock.advanceBy(79);
    EXPECT_FALSE(popover->isOpen());
    sendLeave(popover); // leaving early cancels the opening
    clock.advanceBy(200);
    EXPECT_FALSE(popover->isOpen());

    sendEnter(popover);
    clock.advanceBy(80);
    ASSERT_TRUE(popover->isOpen());
    sendLeave(popover);
    // Leaving the trigger starts a closing delay of 160. Entering the panel after 100 cancels it,
    // and the 500 that follow would otherwise have closed the panel.
    clock.advanceBy(100);
    sendEnter(popover->panel());
    clock.advanceBy(500);
    EXPECT_TRUE(popover->isOpen());
    sendLeave(popover->panel());
    // The delay starts afresh on leaving the panel: still open at 159, closed at 160.
    clock.advanceBy(159);
    EXPECT_TRUE(popover->isOpen());
    clock.advanceBy(1);
    EXPECT_FALSE(popover->isOpen());
}

TEST_F(PopoverTest, ContentPopoverOpensOnlyThroughItsController)
{
    VexoPopoverController controller;
    VexoPopover::Options o;
    o.controller = &controller;
    // Equal minimum and maximum pin the width, so the panel is exactly 240 whatever the label
    // would ask for.
    o.minWidth = 240;
    o.contentMaxWidth = 240;
    std::function<void()> closeContent;
    // The builder is handed a callback that closes the popover. The test keeps it and calls it
    // later, as a button inside the content would.
    o.contentBuilder = [&](std::function<void()> close) {
        closeContent = close;
        auto *l = new QLabel(QStringLiteral("筛选"));
        l->setMinimumHeight(120);
        return l;
    };
    VexoPopover *popover = makePopover(o);
    click(popover->trigger());
    EXPECT_FALSE(popover->isOpen());
    controller.open();
    ASSERT_TRUE(popover->isOpen());
    EXPECT_EQ(popover->panel()->width(), 240);
    closeContent();
    EXPECT_FALSE(popover->isOpen());
    // Closing from the content must also reset the controller, or its state would disagree with
    // the popover's.
    EXPECT_FALSE(controller.isOpen());
    // An outside press closes through the controller too.
    controller.open();
    clickAt(centreIn(under, &window));
    EXPECT_FALSE(controller.isOpen());
    EXPECT_FALSE(popover->isOpen());
    EXPECT_EQ(underClicks, 1);
}

TEST_F(PopoverTest, EmptyMenuNeverOpensAndNewRowsReachAnOpenPanelOnce)
{
    // Default options hold no actions. The height estimate would still allow for one row, but a
    // menu with nothing to choose does not open.
    VexoPopover *empty = makePopover({}, nullptr, {100, 100});
    click(empty->trigger());
    EXPECT_FALSE(empty->isOpen());

    VexoPopover::Options o;
    o.actions = threeActions();
    VexoPopover *popover = makePopover(o);
    click(popover->trigger());
    popover->setActions({{QStringLiteral("唯一"), std::nullopt, std::nullopt, [] {}}});
    popover->setActions({{QStringLiteral("唯一"), std::nullopt, std::nullopt, [] {}}});
    // Both calls leave the open panel untouched until settle(). Afterwards there is one row,
    // neither two from applying both calls nor four from adding to the old three.
    EXPECT_EQ(rows(popover).size(), 3);
    settle();
    ASSERT_TRUE(popover->isOpen());
    EXPECT_EQ(rows(popover).size(), 1);
}

TEST_F(PopoverTest, OpenMenuFollowsAThemeChange)
{
    VexoPopover::Options o;
    o.actions = threeActions();
    VexoPopover *popover = makePopover(o);
    click(popover->trigger());
    scope->setTheme(VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::classic, nullptr));
    settle();
    // Colours and rows are fetched after the theme change and settle(), so the comparison uses the
    // dark values and the rows then present.
    const VexoColors &dark = vexo::vexo(&window);
    const auto items = rows(popover);
    EXPECT_EQ(items[0]->textColor(), dark.textPrimary);
    VexoIcon *icon = items[0]->findChild<VexoIcon *>();
    ASSERT_NE(icon, nullptr);
    // Icons follow the theme separately from the text: an ordinary row's icon takes the tertiary
    // text colour, while a destructive row's icon takes the danger colour.
    EXPECT_EQ(icon->effectiveTint(), dark.textTertiary);
    EXPECT_EQ(items[2]->findChild<VexoIcon *>()->effectiveTint(), dark.statusDangerText);
}

TEST_F(PopoverTest, WheelOutsideThePanelStillScrollsWhatIsBeneath)
{
    auto *scroll = new QScrollArea(&window);
    // Starts at y 300, below the three-row panel, which opens at y 132 and is estimated at 124
    // high.
    scroll->setGeometry(20, 300, 300, 200);
    auto *content = new QWidget();
    content->setFixedSize(280, 2000);
    scroll->setWidget(content); // owned by scroll
    scroll->show();
    VexoPopover::Options o;
    o.actions = threeActions();
    VexoPopover *popover = makePopover(o);
    click(popover->trigger());
    ASSERT_TRUE(popover->isOpen());
    const QPoint at = centreIn(scroll->viewport(), &window);
    QWidget *target = scroll->viewport();
    ASSERT_TRUE(target->isAncestorOf(window.childAt(at))); // nothing of the popover lies over it
    // An angle delta of -120 is one wheel notch downwards, which raises the scroll bar's value
    // from 0.
    QWheelEvent wheel(QPointF(target->mapFrom(&window, at)), QPointF(window.mapToGlobal(at)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(popover->isOpen()); // only a press closes it
}

TEST_F(PopoverTest, InsideADialogAnOutsidePressClosesThePopoverNotTheDialog)
{
    VexoPopover *popover = nullptr;
    // The builder assigns popover through the reference capture, so the pointer is usable only
    // once the dialog has built its content.
    VexoDialogRoute *route = showVexoDialog(&window, [&](VexoDialogRoute *) {
        auto *box = new QWidget();
        box->setMinimumSize(300, 200);
        VexoPopover::Options o;
        o.actions = threeActions();
        auto *trigger = new QLabel(QStringLiteral("更多"));
        trigger->setFixedSize(60, 28);
        popover = new VexoPopover(trigger, o, box); // owned by box
        popover->move(20, 20);
        return box;
    });
    settle();
    click(popover->trigger());
    ASSERT_TRUE(popover->isOpen());
    // Makes sure the panel really lies over the dialog, so that the press below tests the two
    // stacked layers.
    EXPECT_TRUE(popover->panel()->geometry().intersects(route->content()->geometry()));
    // Within the content's minimum of 300 by 200 but away from the trigger near its top left
    // corner, so it is outside the popover yet inside the dialog.
    clickAt(route->content()->mapTo(&window, QPoint(250, 150)));
    EXPECT_FALSE(popover->isOpen());
    settle();
    // Checked after settle(), so a dialog closing late would be noticed too.
    EXPECT_FALSE(route->isClosed());
}

TEST_F(PopoverTest, ThrowingActionNeverEscapes)
{
    VexoPopover::Options o;
    o.actions = {{QStringLiteral("坏"), std::nullopt, std::nullopt, [] { throw std::runtime_error("boom"); }}};
    VexoPopover *popover = makePopover(o);
    click(popover->trigger());
    // The callback runs during the click, so the popover has to catch what it throws before it
    // travels through Qt's event delivery. The menu closes all the same.
    EXPECT_NO_THROW(click(rows(popover)[0]));
    EXPECT_FALSE(popover->isOpen());
}

TEST_F(PopoverTest, DestroyingAnOpenPopoverRemovesItsPanel)
{
    VexoPopover::Options o;
    o.actions = threeActions();
    VexoPopover *popover = makePopover(o);
    click(popover->trigger());
    // The panel is a child of the window, not of the popover, so deleting the popover does not
    // remove it through Qt ownership. QPointer turns null once the panel is really destroyed.
    QPointer<QWidget> panel = popover->panel();
    delete popover;
    settle();
    EXPECT_TRUE(panel.isNull());
    // A press after the deletion shows that nothing of the popover still intercepts clicks in the
    // window.
    clickAt(centreIn(under, &window));
    EXPECT_EQ(underClicks, 1);
}

} // namespace
