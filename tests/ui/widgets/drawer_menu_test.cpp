/*
 * Checks the drawer, the popup menu with its rows, the bottom action bar and the disclosure icon,
 * first one by one and then laid out together. The widgets live in the fixture's 900 by 560
 * window, and several expected positions are worked out from that width. Animations are moved by
 * setting their current time, so the tests read exact points of a transition without waiting for
 * it. Taps are recorded by the callbacks handed to the widgets, in a counter or in the fixture's
 * list.
 */
#include "overlay_test_support.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_drawer.h"
#include "widgets/base/vexo_menu.h"
#include "widgets/base/vexo_navigation_popup.h"
#include "widgets/base/vexo_text.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>

using namespace vexo;

namespace {

class DrawerMenuTest : public test::OverlayWindowTest
{
protected:
    DrawerMenuTest() : OverlayWindowTest({900, 560}) {}

    // Delivers the hover straight to the widget and leaves the real pointer alone, so two rows can
    // be hovered at the same time and compared.
    static void sendEnter(QWidget *w)
    {
        QEnterEvent e(QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)), w->mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(w, &e);
    }
    // Builds a row on the window, so that it has an owner and a theme to read until a menu or
    // layout takes it over. An empty onTap is allowed and gives a row that does not react.
    VexoMainNavigationPopupMenuItem *row(const QString &label, std::function<void()> onTap,
                                         const QString &icon = QStringLiteral("assets/icons/vexo/settings.svg"),
                                         bool destructive = false)
    {
        VexoMainNavigationPopupMenuItem::Options o;
        o.label = label;
        o.onTap = std::move(onTap);
        o.iconAsset = icon;
        o.destructive = destructive;
        return new VexoMainNavigationPopupMenuItem(o, &window); // reparented by the menu
    }

    // Filled in the order of activation, so one comparison checks both which rows fired and in
    // what sequence.
    QStringList tapped;
};

TEST_F(DrawerMenuTest, DrawerContentComesAndGoesAtOnceWhileTheWidthAnimates)
{
    int closes = 0;
    VexoDrawer::Options o;
    o.title = QStringLiteral("最近会议");
    o.onClose = [&] { ++closes; };
    o.child = new QListWidget();
    auto *drawer = new VexoDrawer(o, &window); // owned by window
    // Starts with no width at all, as a closed drawer; only the height is the test's choice.
    drawer->setGeometry(0, 0, 0, 500);
    drawer->show();
    settle();
    EXPECT_EQ(drawer->width(), 0);
    EXPECT_FALSE(drawer->content()->isVisible());

    drawer->setOpen(true);
    EXPECT_TRUE(drawer->content()->isVisible()); // built at once, revealed by the width
    // The content has its full width from the first moment and the growing box uncovers it, so the
    // list is not laid out again at every step.
    EXPECT_EQ(drawer->content()->width(), 220);
    // Half of the 220 ms. Half of the width also happens to be 110, so a linear curve would give
    // exactly 110 and fail the next check.
    drawer->animation()->setCurrentTime(110);
    EXPECT_GT(drawer->boxWidth(), 110); // ease-out: past half at half time
    EXPECT_LT(drawer->boxWidth(), 220);
    drawer->animation()->setCurrentTime(220);
    // The widget is wider than its box: the left margin of 8 belongs to the drawer and is there
    // only while it has a width, since a closed drawer measures 0 and not 8.
    EXPECT_EQ(drawer->width(), 8 + 220);
    EXPECT_EQ(drawer->leftMargin(), 8);

    click(drawer->closeButton());
    // The callback here only counts. Closing the drawer is left to its owner, which the test plays
    // further down with setOpen(false).
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(drawer->closeButton())->text(QAccessible::Name),
              QStringLiteral("关闭"));
    drawer->content()->setFocus();
    // The key goes to the content and not to the drawer, so this also shows that Escape gets
    // through from inside the list.
    QTest::keyClick(drawer->content(), Qt::Key_Escape);
    EXPECT_EQ(closes, 2);

    drawer->setOpen(false);
    EXPECT_FALSE(drawer->content()->isVisible()); // gone at once
    EXPECT_EQ(drawer->width(), 8 + 220);           // the width follows over 220 ms
    drawer->animation()->setCurrentTime(220);
    EXPECT_EQ(drawer->width(), 0);
}

TEST_F(DrawerMenuTest, MenuRowsMoveByArrowsAndActivateByKeyboard)
{
    // The divider stands between the second and third rows so that the arrow keys have something
    // to step over, and the last row is the destructive one.
    auto *menu = new VexoMenu({row(QStringLiteral("订阅"), [this] { tapped << "sub"; }),
                               row(QStringLiteral("设置"), [this] { tapped << "settings"; }),
                               new VexoMainNavigationPopupDivider(),
                               row(QStringLiteral("退出登录"), [this] { tapped << "out"; },
                                   QStringLiteral("assets/icons/vexo/sign-out.svg"), true)},
                              240, &window); // owned by window
    menu->move(20, 20);
    menu->show();
    settle();
    // findChildren() matches by type, which leaves the divider out. The indexes below rely on the
    // rows coming back in the order they were given.
    const auto rows = menu->findChildren<VexoMainNavigationPopupMenuItem *>();
    ASSERT_EQ(rows.size(), 3);
    rows[0]->setFocus();
    QTest::keyClick(rows[0], Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), rows[1]);
    QTest::keyClick(rows[1], Qt::Key_Down); // the divider is skipped
    EXPECT_EQ(QApplication::focusWidget(), rows[2]);
    QTest::keyClick(rows[2], Qt::Key_Down); // wraps
    EXPECT_EQ(QApplication::focusWidget(), rows[0]);
    // Focus is on the first row, so Up wraps backwards to the last one and Return then activates
    // it, which is why "out" is the first entry recorded.
    QTest::keyClick(rows[0], Qt::Key_Up);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(tapped, QStringList{"out"});
    click(rows[1]);
    EXPECT_EQ(tapped, (QStringList{"out", "settings"}));

    // The destructive flag has to reach both parts of the row, the icon's tint and the label's
    // tone; an ordinary row keeps the secondary text colour on its icon.
    EXPECT_EQ(rows[2]->icon()->effectiveTint(), vexo::vexo(&window).statusDanger);
    EXPECT_EQ(rows[2]->labelText()->options().tone, VexoTextTone::danger);
    EXPECT_EQ(rows[0]->icon()->effectiveTint(), vexo::vexo(&window).textSecondary);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(rows[0])->role(), QAccessible::MenuItem);
}

TEST_F(DrawerMenuTest, RowWithoutTapHasNoFeedback)
{
    // The two rows differ in their callback: the first has none, the second has one that does
    // nothing. That a callback exists is what turns the feedback on, not what it does.
    auto *profile = row(QStringLiteral("小维"), {});
    auto *settings = row(QStringLiteral("设置"), [] {});
    profile->show();
    settings->show();
    sendEnter(profile);
    sendEnter(settings);
    EXPECT_EQ(profile->backgroundColor(), vexo::vexo(&window).backgroundTransparent);
    EXPECT_EQ(settings->backgroundColor(), vexo::vexo(&window).backgroundMark);
    QTest::mousePress(profile, Qt::LeftButton, {}, profile->rect().center());
    // Checked while the button is still held down, because the dimming to 0.68 that the other row
    // shows belongs to the pressed state.
    EXPECT_DOUBLE_EQ(profile->stateOpacity(), 1.0);
    QTest::mouseRelease(profile, Qt::LeftButton, {}, profile->rect().center());
    QTest::mousePress(settings, Qt::LeftButton, {}, settings->rect().center());
    EXPECT_DOUBLE_EQ(settings->stateOpacity(), 0.68);
    QTest::mouseRelease(settings, Qt::LeftButton, {}, settings->rect().center());
    // A row that cannot be activated is also kept out of the tab order and takes no focus from a
    // click.
    EXPECT_EQ(profile->focusPolicy(), Qt::NoFocus);
}

TEST_F(DrawerMenuTest, StatRowLinesUpWithMenuLabelsInBothDirections)
{
    auto *box = new QWidget(&window);
    box->setGeometry(0, 0, 240, 200);
    auto *l = new QVBoxLayout(box); // owned by box
    l->setContentsMargins(0, 0, 0, 0);
    auto *item = row(QStringLiteral("用量"), [] {});
    auto *stat = new VexoMainNavigationPopupStatRow(QStringLiteral("录音时长"), QStringLiteral("12%"), box);
    l->addWidget(item);
    l->addWidget(stat);
    l->addStretch();
    box->show();
    settle();
    // Both labels are mapped into the box before they are compared, since x() alone is relative to
    // each label's own parent.
    const int itemLabelX = item->labelText()->mapTo(box, QPoint()).x();
    EXPECT_EQ(stat->labelText()->mapTo(box, QPoint()).x(), itemLabelX); // 8 + 32 + 8
    EXPECT_LT(stat->labelText()->x(), stat->valueText()->x());

    // Set on the box only; Qt passes the direction on to children that have not been given one of
    // their own.
    box->setLayoutDirection(Qt::RightToLeft);
    settle();
    EXPECT_LT(stat->valueText()->x(), stat->labelText()->x()); // the value stays on the left
    // Mirrored text is flush with the right edge, so the right end of the label is measured here
    // instead of its x.
    const int labelTextRight = stat->labelText()->mapTo(box, QPoint(stat->labelText()->contentsRect().right(), 0)).x();
    // QRect::right() is the last column inside the rectangle, 239 in a box of 240. Taking off the
    // same 8 + 32 + 8 as on the other side leaves 191.
    EXPECT_EQ(labelTextRight, 240 - 1 - 8 - 32 - 8);
}

TEST_F(DrawerMenuTest, BottomBarKeepsOrderDisabledAndLoading)
{
    int presses = 0;
    // The last two arguments of an action are disabled and then loading: the second button sets
    // the first of them, and the third button sets only the other.
    auto *bar = new VexoBottomActionBar(
        {VexoDesktopDialogAction{QStringLiteral("开始"), [&] { ++presses; }},
         VexoDesktopDialogAction{QStringLiteral("暂停"), [&] { ++presses; }, VexoButtonVariant::secondary, true},
         VexoDesktopDialogAction{QStringLiteral("上传"), [&] { ++presses; }, VexoButtonVariant::secondary, false, true}},
        560, &window); // owned by window
    bar->setGeometry(0, 300, 900, 200);
    bar->show();
    settle();
    ASSERT_EQ(bar->buttons().size(), 3);
    EXPECT_EQ(bar->buttons()[0]->label(), QStringLiteral("开始"));
    EXPECT_FALSE(bar->buttons()[1]->isInteractive());
    EXPECT_TRUE(bar->buttons()[2]->options().loading);
    EXPECT_EQ(bar->buttons()[0]->width(), 560);
    // The bar fills the 900 pixels of the window while its buttons stop at 560, so each side keeps
    // 170.
    EXPECT_EQ(bar->buttons()[0]->mapTo(bar, QPoint()).x(), (900 - 560) / 2);
    click(bar->buttons()[1]);
    click(bar->buttons()[0]);
    // Only the first button counts a press; the click on the disabled one before it must leave no
    // trace.
    EXPECT_EQ(presses, 1);
}

TEST_F(DrawerMenuTest, DisclosureTurnsHalfAWay)
{
    auto *chevron = new VexoMainNavigationPopupDisclosureIcon(false, &window); // owned by window
    EXPECT_EQ(chevron->effectiveSize(), 12);
    chevron->setExpanded(true);
    // The two 180s are different units: after 180 ms the icon has turned by 180 degrees.
    chevron->animation()->setCurrentTime(180);
    EXPECT_EQ(chevron->angle(), 180);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(chevron)->state().expanded);
}

TEST_F(DrawerMenuTest, NavigationPiecesLayOutSideBySide)
{
    auto *root = new QWidget(&window);
    root->setGeometry(window.rect());
    auto *h = new QHBoxLayout(root); // owned by root
    // No left margin, because the open drawer brings its own 8 pixels, and none at the bottom, so
    // the action bar can reach the edge of the root.
    h->setContentsMargins(0, 16, 16, 0);
    auto *list = new QListWidget();
    list->addItems({QStringLiteral("周会纪要"), QStringLiteral("产品评审"), QStringLiteral("客户访谈")});
    VexoDrawer::Options d;
    d.open = true;
    d.title = QStringLiteral("最近会议");
    d.child = list;
    auto *drawer = new VexoDrawer(d, root); // owned by root
    h->addWidget(drawer);
    auto *usage = row(QStringLiteral("用量"), [] {}, QStringLiteral("assets/icons/vexo/credit-card.svg"));
    // Has no parent yet; it is handed to the popup panel below once its rows are in place.
    auto *column = new QWidget();
    auto *cl = new QVBoxLayout(column); // owned by column
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(4);
    // A row with a widget in place of the icon and no onTap, so it only displays the profile.
    VexoMainNavigationPopupMenuItem::Options profile;
    profile.label = QStringLiteral("小维");
    profile.leading = new QLabel(QStringLiteral("维"));
    cl->addWidget(new VexoMainNavigationPopupMenuItem(profile, column));
    cl->addWidget(new VexoMainNavigationPopupDivider(column));
    // addWidget() moves the row from the window, where row() created it, to the column.
    cl->addWidget(usage);
    cl->addWidget(new VexoMainNavigationPopupStatRow(QStringLiteral("录音时长"), QStringLiteral("12%"), column));
    cl->addWidget(new VexoMainNavigationPopupStatRow(QStringLiteral("模型调用"), QStringLiteral("—"), column));
    cl->addWidget(row(QStringLiteral("设置"), [] {}));
    cl->addWidget(row(QStringLiteral("退出登录"), [] {}, QStringLiteral("assets/icons/vexo/sign-out.svg"), true));
    auto *right = new QVBoxLayout(); // owned by h
    auto *panel = new VexoMainNavigationPopupPanel(column, 240, root); // owned by root
    right->addWidget(panel, 0, Qt::AlignTop | Qt::AlignHCenter);
    right->addWidget(new VexoMenu({row(QStringLiteral("订阅"), [] {}, QStringLiteral("assets/icons/vexo/skills-star.svg")),
                                   new VexoMainNavigationPopupDivider(),
                                   row(QStringLiteral("设置"), [] {})},
                                  240, root),
                     0, Qt::AlignHCenter);
    // Takes up the spare height, which pushes the bar added next down to the bottom edge.
    right->addStretch();
    auto *bar = new VexoBottomActionBar({VexoDesktopDialogAction{QStringLiteral("开始录音"), [] {}},
                                         VexoDesktopDialogAction{QStringLiteral("稍后"), [] {},
                                                                 VexoButtonVariant::secondary}},
                                        560, root); // owned by root
    right->addWidget(bar);
    // The stretch factor gives the right side the width that the drawer does not use.
    h->addLayout(right, 1);
    root->show();
    settle();
    shoot(QStringLiteral("drawer_menu_navigation"));

    // The open drawer shows its list; the popup panel keeps its box width; the action bar stacks
    // its full-width buttons in order at the bottom; and no piece covers another.
    EXPECT_TRUE(drawer->isOpen());
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(drawer->content()->width(), 220);
    EXPECT_DOUBLE_EQ(panel->boxRect().width(), 240);
    EXPECT_TRUE(usage->isVisible());
    ASSERT_EQ(bar->buttons().size(), 2);
    const QRect first = bar->buttons()[0]->geometry();
    const QRect second = bar->buttons()[1]->geometry();
    EXPECT_EQ(bar->buttons()[0]->label(), QStringLiteral("开始录音"));
    EXPECT_LT(first.bottom(), second.top());
    EXPECT_EQ(first.width(), second.width());
    // QRect::bottom() is the last row inside the rectangle, hence the height less one.
    EXPECT_EQ(bar->geometry().bottom(), root->height() - 1);
    // Drawer, panel and bar are all children of the root, so their geometries share one coordinate
    // system and can be compared without mapping.
    const QRect drawerBox = drawer->geometry();
    EXPECT_FALSE(drawerBox.intersects(panel->geometry()));
    EXPECT_FALSE(drawerBox.intersects(bar->geometry()));
    EXPECT_LE(panel->geometry().bottom(), bar->geometry().top());
}

} // namespace
