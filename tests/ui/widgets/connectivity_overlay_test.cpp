/*
 * Tests the overlay that shows an offline banner over a window's content, with a real monitor fed
 * by a fake platform report. A test may first set the report and the window's texts, then calls
 * build(), starts the monitor and settles. From there a change travels from the fake service
 * through the monitor to the overlay, and the tests read the banner's slot, the monitor's status
 * and the count of recoveries. Further cases check how the banner stacks with toasts and dialogs,
 * and how it follows the window's direction and language.
 */
#include "i18n/message_facility.h"
#include "i18n/messages_all.h"
#include "mock/manual_clock.h"
#include "services/core/connectivity_monitor.h"
#include "services/core/connectivity_service.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_connectivity_overlay.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace vexo;
using ConnectivityStatus = NetworkConnectivityStatus;

namespace {

// The platform's report, set by the test.
class FakeConnectivity final : public ConnectivityService
{
public:
    // Answers with the kinds held at the moment of the call and does not suspend. Setting the
    // field alone is therefore enough to change what the next check sees, without any signal.
    QCoro::Task<QStringList> checkConnectivity() override { co_return kinds; }
    void change(const QStringList &next)
    {
        // Stored before the signal, so that a listener which checks again while it is being told
        // gets the same answer.
        kinds = next;
        emit connectivityChanged(next);
    }
    // Starts as wifi, so a test that leaves it alone goes from unknown to online when the monitor
    // starts.
    QStringList kinds{QStringLiteral("wifi")};
};

const QStringList kNone{QStringLiteral("none")};
const QStringList kWifi{QStringLiteral("wifi")};

class ConnectivityOverlayTest : public ::testing::Test
{
protected:
    // Called by each test and not by a SetUp, so that the platform report and the facility can be
    // set first. The texts and theme scopes are in place before the overlay is made, and the
    // overlay is fully wired before the window shows. The monitor is left unstarted, so its status
    // stays unknown until the test starts it.
    void build(bool disableBanner = false)
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 600);
        // Without a facility no texts scope is made and the scope pointer stays null, so only a
        // test that sets one before build() can announce a change of language.
        if (facility)
            scope = new WindowTextsScope(window.get(), *facility); // owned by the window
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        overlay = new VexoConnectivityOverlay({disableBanner}, window.get());
        overlay->setGeometry(window->rect());
        content = new QPushButton(QStringLiteral("content"));
        overlay->setChild(content);
        overlay->setMonitor(&monitor);
        overlay->setSuppression(suppression);
        overlay->setOnNetworkRestored([this] { ++restored; });
        window->show();
        settle();
    }
    // Delivers the pending events first, since these may start animations, then jumps the
    // animations under the overlay to their end, so that no test waits for them in real time. An
    // animation started by a later event needs another call.
    void settle()
    {
        QCoreApplication::processEvents();
        for (QVariantAnimation *a : overlay->findChildren<QVariantAnimation *>())
            a->setCurrentTime(a->totalDuration());
    }
    void goOffline()
    {
        system.change(kNone);
        settle();
    }
    // Unlike goOffline this sends no signal: the report changes quietly and the monitor is told to
    // look again, so the recovery goes through the monitor's own check.
    void goOnline()
    {
        system.kinds = kWifi;
        monitor.refresh();
        settle();
    }
    // Asks for more than the overlay's own flag: the slot has to exist, be visible and take the
    // mouse. A banner that is on screen but lets clicks pass does not count as shown. With the
    // banner disabled there is no slot, and the answer is false.
    [[nodiscard]] bool bannerShown() const
    {
        QWidget *slot = overlay->bannerSlot();
        return overlay->isBannerVisible() && slot && slot->isVisible() &&
               !slot->testAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The retry and close controls are made together with the banner, so this gives null until the
    // first loss. Tests go offline before they use the result.
    VexoPressable *control(const char *name)
    {
        return overlay->findChild<VexoPressable *>(QString::fromLatin1(name));
    }

    ManualClock clock;
    FakeConnectivity system;
    bool probeAnswer = true;
    // Uses system and clock, so both have to be declared above it. The probe reads probeAnswer
    // when it is called, not when the monitor is made. The window is declared further down and so
    // is destroyed first, taking the overlay away while the monitor still exists.
    ConnectivityMonitor monitor{system, [this]() -> QCoro::Task<bool> { co_return probeAnswer; }, clock};
    std::shared_ptr<StateHolder<bool>> suppression = std::make_shared<StateHolder<bool>>(false);
    const MessageFacility *facility = nullptr; // the window's texts, when set before build()
    WindowTextsScope *scope = nullptr;
    std::unique_ptr<QWidget> window;
    VexoConnectivityOverlay *overlay = nullptr;
    QPushButton *content = nullptr;
    int restored = 0;
};

TEST(ConnectivityOverlayRule, BannerVisibilityTable)
{
    struct Case { bool disabled; bool suppressed; ConnectivityStatus status; bool dismissed; bool shown; };
    // The one row that shows the banner is offline with nothing else set. The three rows after it
    // each turn on a single reason to hide it: dismissed, suppressed, disabled.
    const Case cases[] = {
        {false, false, ConnectivityStatus::unknown, false, false}, {false, false, ConnectivityStatus::online, false, false},
        {false, false, ConnectivityStatus::offline, false, true},  {false, false, ConnectivityStatus::offline, true, false},
        {false, true, ConnectivityStatus::offline, false, false},  {true, false, ConnectivityStatus::offline, false, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VexoConnectivityOverlay::bannerVisibleFor(c.disabled, c.suppressed, c.status, c.dismissed), c.shown)
            << c.disabled << c.suppressed << int(c.status) << c.dismissed;
}

TEST_F(ConnectivityOverlayTest, StartUpWithoutNetworkShowsTheBannerInTheTopRightCorner)
{
    // The report says none before the monitor starts, so the status goes straight from unknown to
    // offline without having been online.
    system.kinds = kNone;
    build();
    EXPECT_FALSE(bannerShown()) << "unknown never shows it";
    monitor.start();
    settle();
    ASSERT_EQ(monitor.status(), ConnectivityStatus::offline);
    EXPECT_TRUE(bannerShown());
    const QRect slot = overlay->bannerSlot()->geometry();
    const auto space = vexoSpace(overlay);
    EXPECT_EQ(slot.width(), 600);
    // right() is the last pixel inside the slot, so right() + 1 is its outer edge; the gap from
    // there to the overlay's edge is the card inset.
    EXPECT_EQ(slot.right() + 1, overlay->width() - int(space.insetCard()));
    EXPECT_EQ(slot.top(), int(space.insetControl()));
    EXPECT_EQ(content->geometry(), overlay->rect()) << "the content fills the overlay";
    EXPECT_EQ(restored, 0);
}

// A right-to-left window (its sidebar on the right) has the banner in the top left corner, and a
// switch of direction while it shows moves it across.
TEST_F(ConnectivityOverlayTest, TheBannerSitsInTheTopEndCornerOfARightToLeftWindow)
{
    system.kinds = kNone;
    build();
    window->setLayoutDirection(Qt::RightToLeft);
    monitor.start();
    settle();
    ASSERT_TRUE(bannerShown());
    const auto space = vexoSpace(overlay);
    EXPECT_EQ(overlay->bannerSlot()->geometry().left(), int(space.insetCard()));
    EXPECT_EQ(overlay->bannerSlot()->geometry().top(), int(space.insetControl()));
    // Only the direction changes here: no resize and no new status follows that could place the
    // banner for another reason.
    window->setLayoutDirection(Qt::LeftToRight);
    settle();
    EXPECT_EQ(overlay->bannerSlot()->geometry().right() + 1, overlay->width() - int(space.insetCard()));
    window->setLayoutDirection(Qt::RightToLeft);
    settle();
    EXPECT_EQ(overlay->bannerSlot()->geometry().left(), int(space.insetCard()));
}

TEST_F(ConnectivityOverlayTest, HiddenBannerLetsClicksThroughToTheContent)
{
    build();
    monitor.start();
    settle();
    ASSERT_EQ(monitor.status(), ConnectivityStatus::online);
    EXPECT_FALSE(bannerShown());
    int clicks = 0;
    QObject::connect(content, &QPushButton::clicked, [&] { ++clicks; });
    // Where the banner shows once offline: the window's top right corner.
    const auto space = vexoSpace(overlay);
    // Aims at the middle of where the banner would be: it is 600 wide and ends at the inset, so
    // its centre lies 300 to the left of that.
    const QPoint underBanner(overlay->width() - int(space.insetCard()) - 300, int(space.insetControl()) + 20);
    // QTest sends a click to the widget it is given, whatever covers it. The widget on top is
    // therefore looked up first, and the point is mapped into its coordinates.
    QWidget *hit = overlay->childAt(underBanner);
    ASSERT_NE(hit, nullptr);
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(overlay, underBanner));
    EXPECT_EQ(clicks, 1);
}

// Online, the banner is neither placed nor measured, through resizes too; it is as it shows.
TEST_F(ConnectivityOverlayTest, TheHiddenBannerIsMeasuredOnlyAsItShows)
{
    build();
    monitor.start();
    settle();
    ASSERT_EQ(monitor.status(), ConnectivityStatus::online);
    QWidget *slot = overlay->bannerSlot();
    window->resize(1000, 700);
    overlay->setGeometry(window->rect());
    settle();
    // Qt sets WA_Resized once code gives a widget a size, so its absence shows that the resize
    // above did not reach the hidden slot.
    EXPECT_FALSE(slot->testAttribute(Qt::WA_Resized)) << "the hidden banner was placed";

    goOffline();
    ASSERT_TRUE(bannerShown());
    const auto space = vexoSpace(overlay);
    EXPECT_EQ(slot->width(), 600);
    EXPECT_EQ(slot->geometry().right() + 1, overlay->width() - int(space.insetCard()));
    // Text that wraps has a height that depends on the width, so the slot is asked for its height
    // at 600; a slot without such a height is held to its size hint.
    EXPECT_EQ(slot->height(), slot->hasHeightForWidth() ? slot->heightForWidth(600) : slot->sizeHint().height());
}

// Online, the banner is not even made: its texts would read the font database before the window
// shows. It arrives whole with the first loss and stays made once the network is back.
TEST_F(ConnectivityOverlayTest, TheBannerIsMadeOnlyWhenItFirstShows)
{
    build();
    monitor.start();
    settle();
    ASSERT_EQ(monitor.status(), ConnectivityStatus::online);
    const auto banner = [this] {
        return overlay->bannerSlot()->findChild<QWidget *>(QStringLiteral("connectivity_offline_banner"));
    };
    EXPECT_EQ(banner(), nullptr);
    EXPECT_TRUE(overlay->bannerSlot()->findChildren<VexoText *>().isEmpty());

    goOffline();
    ASSERT_TRUE(bannerShown());
    QWidget *made = banner();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isVisible());
    EXPECT_NE(control("connectivity_offline_retry"), nullptr);
    EXPECT_NE(control("connectivity_offline_close"), nullptr);
    EXPECT_EQ(made->accessibleName(), windowTexts(overlay).connectivityOfflineBanner());

    goOnline();
    goOffline();
    EXPECT_EQ(banner(), made) << "a second loss shows the same banner";
    // findChild stops at the first match, so the same pointer alone would not rule out a second
    // banner made beside it; counting them does.
    EXPECT_EQ(overlay->bannerSlot()->findChildren<QWidget *>(QStringLiteral("connectivity_offline_banner")).size(), 1);
}

TEST_F(ConnectivityOverlayTest, RetryRefreshesAndCloseDismissesUntilTheNextLoss)
{
    build();
    monitor.start();
    goOffline();
    ASSERT_TRUE(bannerShown());

    // Retry while the network is still gone leaves it up; once it is back the banner hides.
    control("connectivity_offline_retry")->setFocus();
    // The first retry is by keyboard and the second by mouse, so both ways of pressing the control
    // are covered. The platform still reports none at this point, so the first one finds no
    // network.
    QTest::keyClick(control("connectivity_offline_retry"), Qt::Key_Space);
    settle();
    EXPECT_TRUE(bannerShown());
    system.kinds = kWifi;
    QTest::mouseClick(control("connectivity_offline_retry"), Qt::LeftButton);
    settle();
    EXPECT_EQ(monitor.status(), ConnectivityStatus::online);
    EXPECT_FALSE(bannerShown());
    EXPECT_EQ(restored, 1);

    goOffline();
    ASSERT_TRUE(bannerShown());
    QTest::mouseClick(control("connectivity_offline_close"), Qt::LeftButton);
    settle();
    // The dismissal is kept in the monitor and lasts for this loss only. Coming back online clears
    // it, which is why goOnline stands before the next goOffline.
    EXPECT_TRUE(monitor.offlineBannerDismissed());
    EXPECT_FALSE(bannerShown());
    goOnline();
    goOffline();
    EXPECT_TRUE(bannerShown()) << "a later loss shows it again";
    // One recovery came from the retry and one from goOnline. The second counts although the
    // banner had been closed, so dismissing it does not silence the callback.
    EXPECT_EQ(restored, 2);
}

TEST_F(ConnectivityOverlayTest, SuppressionHidesTheBannerWhileSet)
{
    build();
    monitor.start();
    suppression->setState(true);
    goOffline();
    EXPECT_FALSE(bannerShown());
    // The network has been gone all along and no new loss is reported: lifting the suppression is
    // enough to bring the banner up.
    suppression->setState(false);
    settle();
    EXPECT_TRUE(bannerShown());
}

TEST_F(ConnectivityOverlayTest, DisabledBannerNeverShowsNorReactsToRecoveryButHostsToasts)
{
    build(true);
    monitor.start();
    goOffline();
    EXPECT_EQ(overlay->bannerSlot(), nullptr);
    EXPECT_FALSE(overlay->isBannerVisible());
    goOnline();
    // build() set the callback as for the other tests, yet a full loss and recovery do not run it
    // while the banner is disabled.
    EXPECT_EQ(restored, 0);
    showVexoToast(content, QStringLiteral("saved"), {.duration = std::chrono::milliseconds(0)});
    ASSERT_NE(overlay->toastHost()->layer(), nullptr);
    EXPECT_EQ(overlay->toastHost()->layer()->cards().size(), 1);
}

TEST_F(ConnectivityOverlayTest, UnknownToOnlineStartsNoUpload)
{
    build();
    monitor.start();
    settle();
    ASSERT_EQ(monitor.status(), ConnectivityStatus::online);
    // Starting up takes the status from unknown to online. Only a return from offline counts as a
    // recovery, so the callback has not run.
    EXPECT_EQ(restored, 0);
}

TEST_F(ConnectivityOverlayTest, ToastsAndTheBannerStayAboveDialogsOpenedLater)
{
    build();
    monitor.start();
    goOffline();
    ASSERT_TRUE(bannerShown());
    // A toast from deep inside the content lands in the overlay's host, drawn over the banner.
    showVexoToast(content, QStringLiteral("copied"), {.duration = std::chrono::milliseconds(0)});
    VexoToastLayer *layer = overlay->toastHost()->layer();
    ASSERT_EQ(layer->cards().size(), 1);
    VexoToast *card = layer->cards().first();
    // cardRect() is in the card's own coordinates; mapping the card's origin moves it into the
    // overlay's, where the position is checked.
    const QRect box = card->cardRect().translated(card->mapTo(overlay, QPoint()));
    EXPECT_EQ(box.top(), int(vexoSpace(overlay).pageGutter()));
    EXPECT_NEAR(box.center().x(), overlay->width() / 2, 1);

    // A dialog opened afterwards attaches to the overlay, under the banner and the toast.
    VexoDialogRoute *route = showVexoConfirmationDialog(content, QStringLiteral("t"), QStringLiteral("m"),
                                                        QStringLiteral("ok"), {}, {});
    settle();
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->parentWidget(), overlay);
    // Qt draws sibling widgets in the order of their parent's child list, later ones on top. The
    // indexes therefore give the stacking: dialog, then banner slot, then toast layer.
    const QObjectList order = overlay->children();
    const auto at = [&](QObject *o) { return order.indexOf(o); };
    EXPECT_LT(at(route), at(overlay->bannerSlot()));
    EXPECT_LT(at(overlay->bannerSlot()), at(layer));
    QWidget *hit = overlay->childAt(box.center());
    EXPECT_TRUE(hit == card || card->isAncestorOf(hit)) << "the toast takes the click, not the dialog's scrim";
}

// The banner up while the window's language changes: its texts follow and it takes the height
// the new texts need.
TEST_F(ConnectivityOverlayTest, TheBannerOnShowFollowsTheWindowsLanguage)
{
    MessageFacility messages;
    // Both languages are loaded up front, so the switch later needs only the new name and a notice
    // to the window.
    ASSERT_TRUE(intl::initializeMessages(messages, QStringLiteral("en_US")));
    ASSERT_TRUE(intl::initializeMessages(messages, QStringLiteral("zh_CN")));
    messages.setCurrentLocaleName(QStringLiteral("zh_CN"));
    facility = &messages;
    build();
    window->resize(300, 600); // narrow: the English message takes two lines, the Chinese one
    overlay->setGeometry(window->rect());
    monitor.start();
    goOffline();
    ASSERT_TRUE(bannerShown());
    QWidget *banner = overlay->bannerSlot()->findChild<QWidget *>(QStringLiteral("connectivity_offline_banner"));
    ASSERT_NE(banner, nullptr);
    const auto shownTexts = [&] {
        QStringList texts;
        for (const VexoText *text : banner->findChildren<VexoText *>())
            texts << text->text();
        return texts;
    };
    const S zh = S::of(messages);
    ASSERT_TRUE(shownTexts().contains(zh.connectivityOfflineBanner()));
    const int zhHeight = overlay->bannerSlot()->height();

    messages.setCurrentLocaleName(QStringLiteral("en_US"));
    // The new name is already set when the change is announced, so widgets that read their texts
    // on the notice get the English ones.
    scope->notifyChanged();
    for (int i = 0; i < 4; ++i)
        settle(); // the layouts' requests travel up one widget a turn
    const S en = S::of(messages);
    const QStringList texts = shownTexts();
    EXPECT_TRUE(texts.contains(en.connectivityOfflineBanner())) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(en.connectivityRetry())) << texts.join('|').toStdString();
    EXPECT_EQ(banner->accessibleName(), en.connectivityOfflineBanner());
    EXPECT_EQ(control("connectivity_offline_retry")->accessibleName(), en.connectivityRetry());
    EXPECT_EQ(control("connectivity_offline_close")->accessibleName(), en.commonClose());
    QWidget *slot = overlay->bannerSlot();
    // A slot that kept its Chinese height would cut off the second line of the English message, so
    // it has to have grown.
    EXPECT_GT(slot->height(), zhHeight);
    EXPECT_EQ(slot->height(), slot->heightForWidth(slot->width())) << "the whole message shows";
}

TEST_F(ConnectivityOverlayTest, OverlayIsTheOverlayRootOfItsContent)
{
    build();
    // A widget inside the overlay finds the overlay as its root, while one beside it in the same
    // window falls back to the window itself.
    EXPECT_EQ(VexoOverlayRoot::of(content), overlay);
    // Lives on the stack although the window is its parent. It is destroyed at the end of the
    // test, before the fixture's window, and so takes itself off the window's list of children in
    // time.
    QWidget outside(window.get());
    EXPECT_EQ(VexoOverlayRoot::of(&outside), window.get());
}

} // namespace
