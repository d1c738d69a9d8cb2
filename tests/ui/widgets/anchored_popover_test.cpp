/*
 * Checks where an anchored popover puts its panel and how it opens and closes in a window. The
 * first test feeds numbers to the layout function without making a widget. The fixture's tests
 * place a trigger in an overlay window, open its panel by click, key or toggle(), and then read
 * the panel's geometry, the barrier over the window and the keyboard focus.
 */
#include "overlay_test_support.h"
#include "widgets/base/vexo_anchored_popover.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>

using namespace vexo;

namespace {

TEST(AnchoredPopoverLayout, SideHeightAndAlignmentFromTheRoomAround)
{
    using V = VexoAnchoredPopoverVertical;
    // margin 12, gap 4, panel 392 wide, heights 220..392; anchor 20 high at x = 100.
    struct Case { double below; double above; V vertical; double maxHeight; };
    // The expected height is the room on the chosen side held between 220 and 392: 500 becomes
    // 392, 150 is raised to 220, and 300 stays as it is.
    const Case cases[] = {
        {150, 500, V::above, 392},  // little room below, plenty above
        {100, 150, V::above, 220},  // neither fits: the minimum, larger than the room
        {400, 600, V::below, 392},  // enough below wins even with more room above
        {300, 200, V::below, 300},  // more room below
    };
    for (const Case &c : cases) {
        // Works back from the wanted room to an overlay that leaves exactly that much. In the
        // first row top is 500 + 12 + 4 = 516, and the overlay's height is 516 + 20 + 4 + 12 + 150
        // = 702.
        const double top = c.above + 12 + 4;
        const double overlayHeight = top + 20 + 4 + 12 + c.below;
        const auto l = resolveVexoAnchoredPopoverLayout(QRectF(100, top, 80, 20), QSizeF(1000, overlayHeight), 12, 4,
                                                        392, 392, 220);
        EXPECT_EQ(l.vertical, c.vertical) << c.below << "/" << c.above;
        EXPECT_EQ(l.maxHeight, c.maxHeight) << c.below << "/" << c.above;
        EXPECT_TRUE(l.alignLeft);
    }
    // 600 + 392 passes 1000 - 12: right edges line up; exactly at the limit stays left.
    EXPECT_FALSE(resolveVexoAnchoredPopoverLayout(QRectF(600, 10, 80, 20), QSizeF(1000, 800), 12, 4, 392, 392, 220)
                     .alignLeft);
    EXPECT_TRUE(resolveVexoAnchoredPopoverLayout(QRectF(596, 10, 80, 20), QSizeF(1000, 800), 12, 4, 392, 392, 220)
                    .alignLeft);
}

class AnchoredPopoverTest : public test::OverlayWindowTest
{
protected:
    AnchoredPopoverTest()
    {
        under = new QPushButton(QStringLiteral("under"), &window);
        // Placed clear of the panel: opened from a trigger at y = 60 it starts at 60 + 24 + 4 = 88
        // and ends at 88 + 392 = 480, above this button's 500. A click here is therefore outside
        // the panel and meets the barrier.
        under->setGeometry(20, 500, 200, 60);
        under->show();
        QObject::connect(under, &QPushButton::clicked, [this] { ++underClicks; });
    }
    // Makes a popover whose trigger is fixed at 80 x 24; the edges the tests expect are worked out
    // from that size.
    VexoAnchoredPopover *make(QPoint at, const QString &label = QStringLiteral("来源"))
    {
        auto *chip = new QLabel(label);
        chip->setFixedSize(80, 24);
        VexoAnchoredPopover::Options o;
        o.semanticLabel = label;
        // Records the height the popover offers, so that a test can compare it with the panel's
        // real height.
        o.contentBuilder = [this](double maxHeight) {
            offeredHeight = maxHeight;
            auto *list = new QLabel(QStringLiteral("1. 会议纪要\n2. 周报"));
            list->setMinimumHeight(600); // taller than allowed: the panel caps it
            list->setAlignment(Qt::AlignTop | Qt::AlignLeft);
            list->setContentsMargins(16, 16, 16, 16);
            return list;
        };
        auto *p = new VexoAnchoredPopover(chip, o, &window); // owned by window
        p->move(at);
        p->show();
        settle();
        return p;
    }

    QPushButton *under = nullptr;
    int underClicks = 0;
    double offeredHeight = 0;
};

TEST_F(AnchoredPopoverTest, OpensByTheTriggerAndTheBarrierTakesTheOutsideClick)
{
    VexoAnchoredPopover *p = make({100, 60});
    click(p->trigger());
    ASSERT_TRUE(p->isOpen());
    EXPECT_EQ(p->layoutResult().vertical, VexoAnchoredPopoverVertical::below);
    EXPECT_EQ(offeredHeight, 392);
    EXPECT_EQ(p->panel()->width(), 392);
    EXPECT_EQ(p->panel()->height(), 392);
    EXPECT_EQ(p->panel()->pos(), QPoint(100, 60 + 24 + 4));
    EXPECT_EQ(p->barrier()->geometry(), window.rect());
    QAccessibleInterface *barrier = QAccessible::queryAccessibleInterface(p->barrier());
    EXPECT_EQ(barrier->text(QAccessible::Name), QStringLiteral("关闭来源"));
    shoot(QStringLiteral("anchored_popover"));

    // The click is given as a point in the window and not sent to the button, so that it goes to
    // whatever lies on top.
    clickAt(centreIn(under, &window));
    EXPECT_FALSE(p->isOpen());
    EXPECT_EQ(underClicks, 0); // the barrier keeps the click
    settle();
    // After closing, the button is on top at this point again: no barrier is left to swallow later
    // clicks.
    EXPECT_EQ(window.childAt(centreIn(under, &window)), under);
}

TEST_F(AnchoredPopoverTest, OneOpenPerWindowAndTheTriggerToggles)
{
    VexoAnchoredPopover *first = make({100, 60});
    VexoAnchoredPopover *second = make({300, 60});
    click(first->trigger());
    ASSERT_TRUE(first->isOpen());
    EXPECT_EQ(VexoAnchoredPopover::openIn(&window), first);
    // Opening the second one closes the first.
    second->toggle();
    // The second one was opened by toggle() and not by a click, because the first one's barrier
    // covers its trigger and would have taken the click.
    EXPECT_FALSE(first->isOpen());
    EXPECT_TRUE(second->isOpen());
    EXPECT_EQ(VexoAnchoredPopover::openIn(&window), second);
    // A tap on the open trigger lands on the barrier above it, which closes.
    clickAt(centreIn(second->trigger(), &window));
    EXPECT_FALSE(second->isOpen());
    EXPECT_EQ(VexoAnchoredPopover::openIn(&window), nullptr);
}

TEST_F(AnchoredPopoverTest, FollowsTheTriggerAndClosesOnEscape)
{
    VexoAnchoredPopover *p = make({700, 500});
    p->setFocus();
    QTest::keyClick(p, Qt::Key_Return);
    ASSERT_TRUE(p->isOpen());
    EXPECT_EQ(p->layoutResult().vertical, VexoAnchoredPopoverVertical::above);
    EXPECT_FALSE(p->layoutResult().alignLeft);
    // QRect's right() and bottom() are the last pixel inside, hence the - 1: the trigger spans 700
    // to 779, and the panel's last row is 500 - 4 - 1 = 495.
    EXPECT_EQ(p->panel()->geometry().right(), 700 + 80 - 1);
    EXPECT_EQ(p->panel()->geometry().bottom(), 500 - 4 - 1);
    // The panel has to follow at once: no events are processed between the move and the checks.
    p->move(650, 480);
    EXPECT_EQ(p->panel()->geometry().right(), 650 + 80 - 1);
    EXPECT_EQ(p->panel()->geometry().bottom(), 480 - 4 - 1);
    // Escape goes to whichever widget holds the focus, as a real key press would, so the test need
    // not know where opening put it. Closing hands the focus back to the popover.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(p->isOpen());
    EXPECT_EQ(QApplication::focusWidget(), p);
}

} // namespace
