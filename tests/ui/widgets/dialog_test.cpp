/*
 * Checks the dialog panel and the routes that show it, from the bare layout numbers up to real
 * mouse and key input. The two layout tests need no window; the others share a fixture that holds
 * a shown, active, themed window of 1200 by 900. Those open a route over the window, close it in
 * some way, let the event loop turn, and then look at the value the callback received. Results and
 * deletions both come after the closing call returns, so settle() has to stand between an action
 * and the checks on its outcome.
 */
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_single_select_list.h"
#include "widgets/base/vexo_text_field.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vexo;

namespace {

// Each test gets its own window, since gtest builds a new fixture object for every TEST_F. No
// dialog or focus state carries over that way, but the mouse pointer and the QApplication are
// still shared.
class DialogTest : public ::testing::Test
{
protected:
    DialogTest()
    {
        scope = new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        // The size is part of the expectations: the generic dialog test works out its height cap
        // from these 900 pixels.
        window.resize(1200, 900);
        window.show();
        // hasFocus() is true only for a widget in the active window, so the focus checks would
        // fail without this.
        QApplication::setActiveWindow(&window);
    }
    static void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    static void settle()
    {
        // processEvents() does not carry out deleteLater() requests, so they are flushed by hand;
        // the null receiver means for all objects. Without the second call, closed routes would
        // still be found among the window's children.
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QWidget window;
    VexoThemeScope *scope = nullptr;
};

TEST(DialogLayout, TiersAndInsets)
{
    struct Case { VexoDesktopDialogWidth w; double maxHeight; double width; double inset; };
    // Compact and narrow differ in name only here: both give 400 by 360. The inset steps from 20
    // to 32 at the wide tier, where the maximum height stops growing as well.
    const Case cases[] = {
        {VexoDesktopDialogWidth::compact, 360, 400, 20},
        {VexoDesktopDialogWidth::narrow, 360, 400, 20},
        {VexoDesktopDialogWidth::standard, 480, 600, 20},
        {VexoDesktopDialogWidth::wide, 560, 800, 32},
        {VexoDesktopDialogWidth::extraWide, 560, 900, 32},
    };
    for (const Case &c : cases) {
        const auto l = resolveVexoDialogPanelLayout(c.w);
        EXPECT_EQ(l.maxHeight, c.maxHeight);
        EXPECT_EQ(l.width, c.width);
        EXPECT_EQ(resolveVexoDialogPanelInset(c.w), c.inset);
    }
}

TEST(DialogLayout, BodyCapLeavesRoomForTheFooter)
{
    VexoDesktopDialogPanel::Options o;
    o.width = VexoDesktopDialogWidth::compact;
    o.message = QStringLiteral("m");
    VexoDesktopDialogPanel bare(o);
    // Compact has a maximum height of 360 and an inset of 20, and 360 - 2 * 20 = 320. A primary
    // action brings in a footer, which takes 80 more from the body and leaves 240.
    EXPECT_EQ(bare.bodyMaxHeight(), 320);
    o.primaryAction = VexoDesktopDialogAction{QStringLiteral("ok"), [] {}};
    VexoDesktopDialogPanel withFooter(o);
    EXPECT_EQ(withFooter.bodyMaxHeight(), 240);
}

// Three outcomes are kept apart: true for the confirm button, false for an explicit refusal by
// cancel or close, and an empty optional when the user leaves by the barrier or Escape without
// answering.
TEST_F(DialogTest, ConfirmationResolvesByHowItCloses)
{
    enum class How { confirm, cancel, close, barrier, escape };
    struct Case { How how; std::optional<bool> expected; };
    const Case cases[] = {
        {How::confirm, true}, {How::cancel, false}, {How::close, false},
        {How::barrier, std::nullopt}, {How::escape, std::nullopt},
    };
    for (const Case &c : cases) {
        bool done = false;
        // Seeded with a value the case does not expect, so a callback that never assigns cannot
        // pass: an expected true starts as false, while false and nullopt both start as true.
        std::optional<bool> result = !c.expected.value_or(false);
        VexoDialogRoute *route = showVexoConfirmationDialog(&window, "删除？", "无法恢复", "删除", {},
                                                            [&](std::optional<bool> r) {
                                                                done = true;
                                                                result = r;
                                                            });
        ASSERT_NE(route, nullptr);
        auto *panel = qobject_cast<VexoDesktopDialogPanel *>(route->content());
        ASSERT_NE(panel, nullptr);
        // The options were left at their defaults, so this label is the built-in one.
        EXPECT_EQ(panel->secondaryButton()->label(), "取消");
        switch (c.how) {
        case How::confirm: click(panel->primaryButton()); break;
        case How::cancel: click(panel->secondaryButton()); break;
        case How::close: click(panel->closeButton()); break;
        // The point is in the route's own coordinates. The route fills the window and the panel
        // sits in the middle, so the corner hits only the barrier.
        case How::barrier: QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5)); break;
        case How::escape: QTest::keyClick(route, Qt::Key_Escape); break;
        }
        EXPECT_FALSE(done); // the result arrives on the next turn of the event loop
        settle();
        EXPECT_TRUE(done);
        EXPECT_EQ(result, c.expected) << int(c.how);
        // The callback has run by now; one more turn covers any deletion that was queued late in
        // the previous one.
        settle();
        EXPECT_TRUE(window.findChildren<VexoDialogRoute *>().isEmpty());
    }
}

TEST_F(DialogTest, BarrierDoesNothingWhenNotDismissible)
{
    // A counter rather than a flag, so that a second delivery would show up as 2.
    int results = 0;
    VexoConfirmationOptions o;
    o.barrierDismissible = false;
    VexoDialogRoute *route = showVexoConfirmationDialog(&window, "t", "m", "ok", o,
                                                        [&](std::optional<bool>) { ++results; });
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
    // barrierDismissible covers Escape as well as the click outside; neither may produce a result
    // or close the route.
    QTest::keyClick(route, Qt::Key_Escape);
    settle();
    EXPECT_EQ(results, 0);
    EXPECT_FALSE(route->isClosed());
    // The option stops only the user's dismissal. Code that holds the route can still close it.
    route->close(QVariant(true));
    route->close(QVariant(false)); // a route closes once
    settle();
    EXPECT_EQ(results, 1);
}

TEST_F(DialogTest, ClosingWithAnythingButTrueIsNotAConfirmation)
{
    std::optional<bool> result;
    VexoDialogRoute *route = showVexoConfirmationDialog(&window, "t", "m", "ok", {},
                                                        [&](std::optional<bool> r) { result = r; });
    // QVariant would convert this string to true through toBool(), so the check fails if the route
    // converts the value instead of demanding a real boolean. A value was given, so the answer is
    // false and not an empty optional.
    route->close(QVariant(QStringLiteral("true")));
    settle();
    EXPECT_EQ(result, false);
}

TEST_F(DialogTest, GenericDialogWidthRulesAndResult)
{
    struct Case { std::optional<double> width; std::optional<VexoDesktopDialogWidth> tier; int expected; };
    // An explicit width beats a tier (420 wins over wide, which is 800), a tier beats the default,
    // and with neither the dialog is 800 across.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 800},
        {std::nullopt, VexoDesktopDialogWidth::compact, 400},
        {420, VexoDesktopDialogWidth::wide, 420},
    };
    for (const Case &c : cases) {
        std::optional<QVariant> result;
        bool done = false;
        VexoDialogOptions o;
        o.width = c.width;
        o.dialogWidth = c.tier;
        VexoDialogRoute *route = showVexoDialog(&window, [](VexoDialogRoute *) {
            auto *big = new QLabel(QStringLiteral("content"));
            // Larger than the window in both directions, so the limits decide the size and not the
            // content: the height must come out as int(900 * 0.85) = 765.
            big->setMinimumSize(2000, 2000);
            return big;
        }, o, [&](std::optional<QVariant> r) { done = true; result = r; });
        // Read without settle(), so the route must have sized its content before showVexoDialog()
        // returns.
        EXPECT_EQ(route->content()->width(), c.expected);
        EXPECT_EQ(route->content()->height(), int(900 * 0.85));
        route->close(QVariant(7));
        settle();
        // Fatal on purpose: the next line dereferences the result, which is still empty if the
        // callback has not run.
        ASSERT_TRUE(done);
        EXPECT_EQ(result->toInt(), 7);
        settle();
    }
}

TEST_F(DialogTest, ThrowingResultCallbackStaysInsideAndFocusReturns)
{
    auto *button = new QPushButton(QStringLiteral("open"), &window);
    // The window is already visible, so a child added now needs its own show() before it can take
    // the focus that the route later gives back.
    button->show();
    button->setFocus();
    settle();
    VexoDialogRoute *route = showVexoConfirmationDialog(&window, "t", "m", "ok", {}, [](std::optional<bool>) {
        throw std::runtime_error("boom");
    });
    EXPECT_FALSE(button->hasFocus());
    click(qobject_cast<VexoDesktopDialogPanel *>(route->content())->primaryButton());
    // The callback runs inside settle(), not inside the click, so this is where an exception that
    // escaped the dialog code would surface.
    EXPECT_NO_THROW(settle());
    EXPECT_TRUE(button->hasFocus());
}

// A panel whose field asks for the focus opens with the caret in it, although other controls come first
// in the tab order; a field that does not ask is left alone.
TEST_F(DialogTest, AnAutofocusFieldKeepsTheFocusTheOpeningGivesIt)
{
    for (const bool autofocus : {true, false}) {
        auto *field = new VexoTextField({.label = QStringLiteral("Name"), .autofocus = autofocus});
        VexoDialogRoute *route = showVexoDialog(&window, [&](VexoDialogRoute *r) {
            VexoDesktopDialogPanel::Options options;
            options.title = QStringLiteral("t");
            // closer() returns a function that closes this route, which is how a panel's close
            // button reaches a route it knows nothing else about.
            options.onClose = r->closer();
            options.body = field;
            return new VexoDesktopDialogPanel(options);
        }, {}, {});
        settle();
        auto *panel = route->findChild<VexoDesktopDialogPanel *>();
        ASSERT_TRUE(panel);
        // Asks the window for its own focus child, which does not depend on the window being
        // active as QApplication::focusWidget() does.
        QWidget *focused = window.focusWidget();
        // isAncestorOf() is false for the widget itself, so focus resting on the panel needs its
        // own test. Even without autofocus the focus has to be inside the dialog.
        EXPECT_TRUE(focused && (focused == panel || panel->isAncestorOf(focused))) << "autofocus " << autofocus;
        EXPECT_EQ(focused == field->editor(), autofocus) << "autofocus " << autofocus;
        route->close();
        settle();
    }
}

// A body that grows after the dialog is on screen (a failure banner, a list that loaded) makes the panel
// grow with it, footer and all, rather than scrolling inside its first height; shrinking gives it back.
TEST_F(DialogTest, ThePanelFollowsItsBodyWhenTheBodyGrowsAndShrinks)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto *banner = new QLabel(QStringLiteral("banner"), body);
    banner->setFixedHeight(60);
    // Hidden explicitly, so showing the dialog does not bring it up, and the layout reserves no
    // room for it until show() is called.
    banner->hide();
    column->addWidget(banner);
    auto *line = new QLabel(QStringLiteral("line"), body);
    line->setFixedHeight(40);
    column->addWidget(line);
    VexoDialogRoute *route = showVexoDialog(&window, [&](VexoDialogRoute *) {
        VexoDesktopDialogPanel::Options o;
        o.title = QStringLiteral("t");
        o.width = VexoDesktopDialogWidth::compact;
        o.body = body;
        o.primaryAction = VexoDesktopDialogAction{QStringLiteral("ok"), [] {}};
        return new VexoDesktopDialogPanel(o);
    }, {});
    settle();
    auto *panel = route->findChild<VexoDesktopDialogPanel *>();
    ASSERT_NE(panel, nullptr);
    auto *scroll = panel->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    // Taken after settle(), so it is the height at rest that the panel must return to at the end.
    const int before = route->content()->height();

    banner->show();
    // A layout change climbs from the body through the scroll area to the route in several posted
    // events, so the loop is given some time instead of a single turn.
    QTest::qWait(50);
    // At least 60 more, not exactly: the column also puts its spacing between the banner and the
    // line once both are visible.
    EXPECT_GE(route->content()->height(), before + 60);
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "the body scrolls inside the old height";
    // Maps the button's lower right corner into the route, where the content's geometry is
    // measured, to prove that the footer still lies within the grown panel.
    EXPECT_TRUE(route->content()->geometry().contains(panel->primaryButton()->mapTo(route, panel->primaryButton()->rect().bottomRight())));

    banner->hide();
    QTest::qWait(50);
    EXPECT_EQ(route->content()->height(), before);
    route->close();
    settle();
}

TEST_F(DialogTest, BarrierCoversTheWindowAndFollowsItsSize)
{
    VexoDialogRoute *route = showVexoConfirmationDialog(&window, "t", "m", "ok", {}, {});
    EXPECT_EQ(route->geometry(), window.rect());
    window.resize(1000, 700);
    settle();
    EXPECT_EQ(route->geometry(), window.rect());
    // The content is not a child of the layout of the window, so it has to be centred again by the
    // route: at a width of 1000 the centre column moves from 599 to 499.
    EXPECT_EQ(route->content()->geometry().center().x(), window.rect().center().x());
    route->close();
    settle();
}

// Closing hides the dialog's rows one by one; a row under the resting pointer loses its hover in the
// middle of that and goes back to full opacity, which must not pull anything out from under the hide.
TEST_F(DialogTest, ClosesWhileThePointerRestsOnAFadedRow)
{
    enum class How { escape, closer };
    // The pointer is the whole process's; later tests find it where it was.
    const struct PointerBack { QPoint at = QCursor::pos(); ~PointerBack() { QCursor::setPos(at); } } pointerBack;
    for (const How how : {How::escape, How::closer}) {
        // Starts as 1, which neither way of closing expects: Escape gives an empty optional and
        // the closer gives 2.
        std::optional<QVariant> result = QVariant(1);
        bool done = false;
        VexoSingleSelectList *list = nullptr;
        VexoDialogRoute *route = showVexoDialog(&window, [&](VexoDialogRoute *) {
            list = new VexoSingleSelectList({{QStringLiteral("a"), QStringLiteral("first")},
                                             {QStringLiteral("b"), QStringLiteral("second")}},
                                            QStringLiteral("a"), [](const QVariant &) {}, QStringLiteral("list"));
            VexoDesktopDialogPanel::Options o;
            o.title = QStringLiteral("t");
            o.body = list;
            return new VexoDesktopDialogPanel(o);
        }, {}, [&](std::optional<QVariant> r) { done = true; result = r; });
        settle();
        ASSERT_NE(list, nullptr);
        VexoSingleSelectRow *row = list->rows().last();
        QWidget *text = row->labelText();
        // The second round finds the pointer where the first left it, and moving it to the same
        // spot would send no enter event.
        QCursor::setPos(window.mapToGlobal(QPoint(1, 1))); // from outside the row onto its text
        settle();
        QCursor::setPos(text->mapToGlobal(text->rect().center()));
        settle();
        // The fade is the precondition of the whole test; without it the closing below would prove
        // nothing, so the test stops here.
        ASSERT_LT(row->drawOpacity(), 1.0) << "the pointer did not reach the row";
        // Escape carries no value. closer(QVariant(2)) only builds the closing function, and the
        // second pair of parentheses calls it.
        if (how == How::escape)
            QTest::keyClick(route, Qt::Key_Escape);
        else
            route->closer(QVariant(2))();
        settle();
        EXPECT_TRUE(done) << int(how);
        EXPECT_EQ(result, how == How::escape ? std::nullopt : std::optional<QVariant>(2)) << int(how);
        settle();
        EXPECT_TRUE(window.findChildren<VexoDialogRoute *>().isEmpty()) << int(how);
    }
}

} // namespace
