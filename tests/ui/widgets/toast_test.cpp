/*
 * Drives toasts through showVexoToast on a fixture window and reads the resulting cards back from
 * its widget tree. The registry belonging to the window is given a manual clock, so expiry is
 * stepped by the tests instead of waited for. The cases cover replacement and stacking, dismissal
 * and its callbacks, the action button, styling, and which overlay host receives a toast.
 */
#include "mock/manual_clock.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vexo;
using namespace std::chrono_literals;

namespace {

class ToastTest : public ::testing::Test
{
protected:
    ToastTest()
    {
        scope = new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        window.resize(600, 400);
        content = new QPushButton(QStringLiteral("under"), &window);
        content->setGeometry(0, 0, 600, 400);
        // Set before a test shows its first toast, so that timed toasts are measured on the manual
        // clock from the start.
        VexoToastRegistry::of(&window).setClock(&clock);
        window.show();
    }
    VexoToastRegistry &registry() { return VexoToastRegistry::of(&window); }
    // Searches the whole tree below the window and drops hidden cards. isVisibleTo asks whether a
    // card would show whenever the window does, so the result does not depend on the window really
    // being on screen. Treat the order as unspecified with respect to stacking; topMessage works
    // that out separately.
    QList<VexoToast *> visibleCards()
    {
        QList<VexoToast *> out;
        for (VexoToast *t : window.findChildren<VexoToast *>())
            if (t->isVisibleTo(&window))
                out.append(t);
        return out;
    }
    // Returns an empty string when no card is visible. Otherwise it takes the layer from the first
    // card and lets each later visible sibling overwrite the result, which relies on the cards
    // sharing one parent.
    QString topMessage()
    {
        const auto cards = visibleCards();
        if (cards.isEmpty())
            return {};
        // Children are drawn in order; the last visible child of its layer is on top.
        QWidget *layer = cards.first()->parentWidget();
        QString top;
        for (QObject *o : layer->children())
            if (auto *t = qobject_cast<VexoToast *>(o); t && t->isVisibleTo(&window))
                top = t->messageLabel()->text();
        return top;
    }

    // Declared before the window so that it outlives it: members are destroyed in reverse order,
    // and the window's registry was handed a pointer to this clock.
    ManualClock clock;
    QWidget window;
    VexoThemeScope *scope = nullptr;
    QPushButton *content = nullptr;
};

TEST_F(ToastTest, TimedToastReplacesTheLastAndExpiresAfterTwoSeconds)
{
    int firstGone = 0;
    int secondGone = 0;
    showVexoToast(&window, "one", {.onDismissed = [&] { ++firstGone; }});
    EXPECT_EQ(visibleCards().size(), 1);
    showVexoToast(&window, "two", {.onDismissed = [&] { ++secondGone; }});
    // The replaced toast reports its dismissal during the second show call, before the clock has
    // moved.
    EXPECT_EQ(firstGone, 1);
    ASSERT_EQ(visibleCards().size(), 1);
    EXPECT_EQ(topMessage(), "two");
    // Tests both sides of the limit: at 1999 ms the toast is still there, and one more millisecond
    // makes 2000 and ends it.
    clock.advanceBy(1999);
    EXPECT_EQ(secondGone, 0);
    clock.advanceBy(1);
    EXPECT_EQ(secondGone, 1);
    // Still 1: the replaced toast must not report again when its own two seconds would have run
    // out.
    EXPECT_EQ(firstGone, 1);
    EXPECT_TRUE(visibleCards().isEmpty());
}

TEST_F(ToastTest, PersistentToastsStackAndSurviveTimedOnes)
{
    showVexoToast(&window, "stay", {.duration = 0ms});
    // Zero and negative durations both mean that the toast stays until it is dismissed.
    showVexoToast(&window, "stay too", {.duration = -1ms});
    EXPECT_EQ(visibleCards().size(), 2);
    EXPECT_EQ(topMessage(), "stay too");
    // A timed toast joins the persistent ones instead of replacing them, giving 2 + 1 = 3 cards,
    // and goes on top. After its two seconds the count is back to 2.
    showVexoToast(&window, "short");
    EXPECT_EQ(visibleCards().size(), 3);
    EXPECT_EQ(topMessage(), "short");
    clock.advanceBy(2000);
    EXPECT_EQ(visibleCards().size(), 2);
    clock.advanceBy(60'000);
    EXPECT_EQ(visibleCards().size(), 2);
}

TEST_F(ToastTest, DismissRunsOnceAndIsHarmlessAfterExpiry)
{
    int gone = 0;
    auto dismiss = showVexoToast(&window, "x", {.duration = 0ms, .onDismissed = [&] { ++gone; }});
    dismiss();
    // The handle may be called repeatedly; calls after the first do not run the callback again.
    dismiss();
    EXPECT_EQ(gone, 1);

    int timedGone = 0;
    auto dismissTimed = showVexoToast(&window, "y", {.onDismissed = [&] { ++timedGone; }});
    clock.advanceBy(2000);
    // The toast has already expired here, so the handle must cope with outliving it and leave the
    // count at 1.
    dismissTimed();
    EXPECT_EQ(timedGone, 1);
}

TEST_F(ToastTest, ActionDismissesFirstAndNeedsBothParts)
{
    QStringList order;
    showVexoToast(&window, "undo?", {.duration = 0ms, .actionLabel = "撤销",
                                     .onAction = [&] { order << "action"; }, .onDismissed = [&] { order << "gone"; }});
    ASSERT_EQ(visibleCards().size(), 1);
    QWidget *action = visibleCards().first()->actionButton();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->accessibleName(), "撤销");
    QTest::mouseClick(action, Qt::LeftButton, {}, action->rect().center());
    // The toast is gone before its action runs, so an action that shows another toast does not
    // meet the old card.
    EXPECT_EQ(order, QStringList({"gone", "action"}));

    dismissAllVexoToasts(&window);
    // A label without a callback, or a callback without a label, yields no button.
    showVexoToast(&window, "label only", {.duration = 0ms, .actionLabel = "x"});
    showVexoToast(&window, "callback only", {.duration = 0ms, .onAction = [] {}});
    for (VexoToast *t : visibleCards())
        EXPECT_EQ(t->actionButton(), nullptr);
}

TEST_F(ToastTest, ThrowingCallbacksStayInside)
{
    showVexoToast(&window, "a", {.duration = 0ms, .onDismissed = [] { throw std::runtime_error("boom"); }});
    // The exception from onDismissed has to be caught inside the toast code, or it would escape
    // from the dismiss call.
    EXPECT_NO_THROW(dismissAllVexoToasts(&window));
    showVexoToast(&window, "b", {.duration = 0ms, .actionLabel = "go",
                                 .onAction = [] { throw std::runtime_error("boom"); }});
    QWidget *action = visibleCards().first()->actionButton();
    // The action runs inside Qt event delivery, which does not support exceptions passing through
    // it. The card is gone afterwards because dismissal comes before the action.
    EXPECT_NO_THROW(QTest::mouseClick(action, Qt::LeftButton, {}, action->rect().center()));
    EXPECT_TRUE(visibleCards().isEmpty());
}

TEST_F(ToastTest, LongMessageIsCutToTheWindowWidth)
{
    showVexoToast(&window, QString(400, u'长'), {.duration = 0ms});
    VexoToast *card = visibleCards().first();
    const int inset = int(vexoSpace(&window).insetCard());
    // The limit leaves one inset free on both sides of the 600 pixel window; an inset of 16, for
    // example, would allow 568.
    EXPECT_LE(card->cardRect().width(), window.width() - 2 * inset);
    EXPECT_EQ(card->messageLabel()->options().maxLines, 1);
    EXPECT_TRUE(card->messageLabel()->options().ellipsis);
    // cardRect is in the card widget's own coordinates, so its corner is mapped to the window
    // before being compared with the gutter.
    EXPECT_EQ(card->mapTo(&window, card->cardRect().topLeft()).y(), int(vexoSpace(&window).pageGutter()));
}

TEST_F(ToastTest, ColoursFollowTheTone)
{
    const VexoColors &c = scope->theme().colors;
    showVexoToast(&window, "plain", {.duration = 0ms});
    showVexoToast(&window, "bad", {.duration = 0ms, .tone = VexoTone::danger});
    const auto cards = visibleCards();
    ASSERT_EQ(cards.size(), 2);
    // Cards are told apart by message, so the test does not depend on the order of the list.
    const VexoToast *plain = cards[0]->messageLabel()->text() == "plain" ? cards[0] : cards[1];
    const VexoToast *bad = plain == cards[0] ? cards[1] : cards[0];
    EXPECT_EQ(plain->fillColor(), c.textPrimary);
    EXPECT_EQ(plain->foregroundColor(), c.textInverse);
    EXPECT_FALSE(plain->outlineColor().has_value());
    EXPECT_EQ(bad->fillColor(), c.statusDangerSoft);
    EXPECT_EQ(bad->foregroundColor(), c.statusDangerText);
    EXPECT_EQ(bad->outlineColor(), c.statusDangerSoft);
}

TEST_F(ToastTest, EpochAdvancesAndHostsGetFreshLayers)
{
    EXPECT_EQ(registry().epoch(), 0);
    // Dismissing with nothing on show still advances the epoch, from 0 to 1.
    dismissAllVexoToasts(&window);
    EXPECT_EQ(registry().epoch(), 1);

    auto *older = new VexoToastOverlayHost(&window);
    auto *newer = new VexoToastOverlayHost(&window);
    showVexoToast(&window, "x", {.duration = 0ms});
    // With two hosts on one window, the one created last receives the toast.
    EXPECT_EQ(newer->layer()->cards().size(), 1);
    EXPECT_TRUE(older->layer()->cards().isEmpty());

    // Replacement inside a batch never moves the epoch; the last toast going away does.
    const int before = registry().epoch();
    auto dismiss = showVexoToast(&window, "y");
    EXPECT_EQ(registry().epoch(), before);
    dismissAllVexoToasts(&window);
    // Both "x" and "y" go in this call, yet the epoch moves by one: it counts clearings, not
    // toasts.
    EXPECT_EQ(registry().epoch(), before + 1);
    EXPECT_EQ(newer->seenEpoch(), registry().epoch());

    // Once the newest host is gone, new toasts fall back to the older one.
    delete newer;
    showVexoToast(&window, "z", {.duration = 0ms});
    EXPECT_EQ(older->layer()->cards().size(), 1);
    // This handle belongs to "y", cleared earlier along with a host that no longer exists; calling
    // it must still be harmless.
    dismiss();
}

TEST_F(ToastTest, ClicksBesideTheCardReachTheContent)
{
    int clicked = 0;
    QObject::connect(content, &QPushButton::clicked, [&] { ++clicked; });
    new VexoToastOverlayHost(&window);
    showVexoToast(&window, "hello", {.duration = 0ms});
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(300, 300));
    // The click lands on whatever widget is under the point; the button there must get it.
    QWidget *under = window.childAt(QPoint(300, 300));
    EXPECT_EQ(under, content);
    VexoToast *card = visibleCards().first();
    const QPoint onCard = card->mapTo(&window, card->cardRect().center());
    // The centre may fall on a widget inside the card, such as its label, so a descendant counts
    // as well as the card itself.
    EXPECT_TRUE(card->isAncestorOf(window.childAt(onCard)) || window.childAt(onCard) == card);
}

} // namespace
