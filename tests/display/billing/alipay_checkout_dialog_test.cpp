/*
 * Drives the checkout dialog from opening to its end against the billing fixture's server. A test
 * builds an AlipayCheckoutSession over the fixture's repository, moves it into
 * showAlipayCheckoutDialog over a shown window, and from then on reaches it through the dialog's
 * body. The order, the cashier page and the result come in asynchronously, so the checks poll with
 * waitUntil first. The ends covered are a paid order, a refused one and an expired one, with a
 * language switch and the cashier's size at three window heights besides.
 */
#include "common/clock.h"
#include "i18n/message_facility.h"
#include "i18n/messages_all.h"
#include "pages/billing/alipay_checkout_dialog.h"
#include "providers/billing_status_notifiers.h"
#include "tests/net/billing/billing_test_support.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/billing/cashier_view.h"
#include "tests/display/billing/cashier_page_answer.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

namespace vexo::test {
namespace {

// Two minutes as an upper bound, not a delay: a wait returns as soon as its condition holds, and
// the room is for a web engine starting on a busy machine.
constexpr int kCheckoutWebWaitMs = 120000;

// The checkout dialog over a window of its own, paid through the stand-in's cashier page.
class AlipayCheckoutDialogTest : public BillingGatewayFixture
{
protected:
    void SetUp() override
    {
        BillingGatewayFixture::SetUp();
        scope = new WindowTextsScope(&window, facility); // owned by the window
        window.resize(900, 760);
        window.show();
    }

    // Declared before the window because members are destroyed in reverse order: the window, and
    // the scope it owns, go while the facility they were given still exists.
    MessageFacility facility;
    QWidget window;
    // Kept so that the language test can call notifyChanged(). The window deletes the scope, so it
    // must not be deleted through this pointer.
    WindowTextsScope *scope = nullptr;
    SystemClock clock;
};

TEST_F(AlipayCheckoutDialogTest, TheDialogEndsInPaidWithTheHoldersRefreshed)
{
    BillingRepository *repository = &repo();
    auto status = std::make_shared<SubscriptionStatusNotifier>([repository] { return repository->fetchSubscriptionStatus(); });
    // The refresh callback holds its own share of the notifier, so the notifier lives as long as
    // the session may call it, and the test can still read the refreshed value after the dialog
    // has ended.
    auto session = std::make_unique<AlipayCheckoutSession>(repo(), clock, QStringLiteral("max-yearly"), std::nullopt,
                                                           [status] { return status->refreshSilently(); });
    // Empty until the dialog reports, then true for paid and false for closed unpaid, so "no
    // answer yet" can't be mistaken for "not paid".
    std::optional<bool> result;
    VexoDialogRoute *route = showAlipayCheckoutDialog(
        &window, std::move(session), CashierNavigationPolicy({QStringLiteral("alipay.com")}, baseUrl()),
        {.skuCode = QStringLiteral("max-yearly"), .productName = QStringLiteral("Max"), .amountMinor = 149900},
        [&](bool paid) { result = paid; });
    auto *body = route->findChild<AlipayCheckoutBody *>();
    ASSERT_TRUE(body);
    ASSERT_TRUE(waitUntil([&] { return body->session().state().order.has_value(); }));
    // 149900 minor units are 1499 yuan, shown behind the sign U+00A5 without decimals.
    EXPECT_EQ(body->findChild<QLabel *>("alipay-checkout-amount")->text(), QStringLiteral("\u00a51499"));
    EXPECT_EQ(body->findChild<QLabel *>("alipay-checkout-title")->text(), QStringLiteral("Max 年度"));
    // The time left depends on when the check runs, so the expected hint is built from the
    // session's own countdown and not from a literal.
    EXPECT_EQ(body->hintText(), windowTexts(&window).m16AlipayPayWithin(body->session().countdownText()));
    ASSERT_TRUE(body->cashierView()) << "the cashier plug-in is built beside the tests";
    ASSERT_TRUE(pressCashierPay(body->cashierView(), kCheckoutWebWaitMs));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 30000));
    EXPECT_TRUE(*result);
    // The test never refreshes the status itself, so a value here shows that the session ran its
    // callback before the dialog reported paid.
    ASSERT_TRUE(status->lastKnownValue());
    EXPECT_EQ(status->lastKnownValue()->planCode, BillingPlanCode::max);
}

TEST_F(AlipayCheckoutDialogTest, AFailedOrderShowsTheServersMessageAndTheRefresh)
{
    // Scripted before the dialog opens, since the session asks for its order from then on and has
    // to meet this refusal.
    script("POST", BillingRepository::kPaymentOrdersPath, R"({"resCode":"BILLING_SKU_OFF","resMessage":"已下架"})");
    // An empty function stands for the refresh: the order is never made, so there is no payment to
    // refresh after.
    auto session = std::make_unique<AlipayCheckoutSession>(repo(), clock, QStringLiteral("plus-monthly"), std::nullopt,
                                                           std::function<QCoro::Task<>()>{});
    std::optional<bool> result;
    VexoDialogRoute *route = showAlipayCheckoutDialog(&window, std::move(session), CashierNavigationPolicy(),
                                                      {.skuCode = QStringLiteral("plus-monthly")},
                                                      [&](bool paid) { result = paid; });
    auto *body = route->findChild<AlipayCheckoutBody *>();
    ASSERT_TRUE(body);
    ASSERT_TRUE(waitUntil([&] { return body->session().state().createFailed; }));
    // Two texts from two sources: the cashier area repeats the server's resMessage, while the hint
    // comes from the message catalogue.
    EXPECT_EQ(body->cashierMessage(), QStringLiteral("已下架"));
    EXPECT_EQ(body->hintText(), facility.current().m16AlipayOrderFailed());
    EXPECT_TRUE(body->findChild<QWidget *>("alipay-checkout-refresh")->isVisible());
    // Closing without a payment must still call the callback, with false, or whoever opened the
    // checkout would wait for ever.
    route->close();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
}

TEST_F(AlipayCheckoutDialogTest, ThePanelTitleFollowsALanguageSwitch)
{
    // The order is refused here too, so the test needs no cashier page; the panel title stays up
    // in that state.
    script("POST", BillingRepository::kPaymentOrdersPath, R"({"resCode":"BILLING_SKU_OFF","resMessage":"已下架"})");
    auto session = std::make_unique<AlipayCheckoutSession>(repo(), clock, QStringLiteral("plus-monthly"), std::nullopt,
                                                           std::function<QCoro::Task<>()>{});
    VexoDialogRoute *route = showAlipayCheckoutDialog(&window, std::move(session), CashierNavigationPolicy(),
                                                      {.skuCode = QStringLiteral("plus-monthly")}, {});
    auto *title = route->findChild<QLabel *>(QStringLiteral("alipay-checkout-panel-title"));
    ASSERT_TRUE(title);
    // Copied before the switch, because current() gives the other language's text afterwards.
    const QString chinese = facility.current().m16AlipayTitle();
    EXPECT_EQ(title->text(), chinese);

    // The order matters: the messages are loaded, the locale is made current, and only then are
    // the widgets told. The label found above is checked again, so the title has to change in
    // place and not in a rebuilt dialog.
    ASSERT_TRUE(intl::initializeMessages(facility, QStringLiteral("en_US")));
    facility.setCurrentLocaleName(QStringLiteral("en_US"));
    scope->notifyChanged();
    const QString english = facility.current().m16AlipayTitle();
    ASSERT_NE(english, chinese) << "the switch must change the catalogue for the test to mean anything";
    EXPECT_EQ(title->text(), english);
    EXPECT_TRUE(title->isVisible());
    route->close();
}

// The computer's time and timers, moved on by a jump when the test says so.
class JumpingClock final : public Clock
{
public:
    // A jump moves only the time that is read. Timers come from the real clock and keep their
    // pace, so code under test notices the jump at its next real tick.
    [[nodiscard]] qint64 nowMs() const override { return m_real.nowMs() + jump; }
    [[nodiscard]] std::unique_ptr<ClockTimer> createTimer() override { return m_real.createTimer(); }
    qint64 jump = 0;

private:
    SystemClock m_real;
};

// The cashier square follows the window's height, is covered until the page has drawn, and is
// veiled, not closed, once the order has expired.
TEST_F(AlipayCheckoutDialogTest, TheCashierSquareFitsTheWindowIsCoveredUntilDrawnAndVeiledWhenExpired)
{
    struct Case
    {
        int windowHeight;
        int side;
    };
    // Height less 300 within 240 to 420, and the square no larger than 320.
    for (const Case c : {Case{760, 320}, Case{600, 300}, Case{480, 240}}) {
        SCOPED_TRACE(c.windowHeight);
        window.resize(900, c.windowHeight);
        // A clock for each round, starting without a jump. The session reads it through the Clock
        // interface, so it is declared first and must outlast the dialog's use of it.
        JumpingClock later;
        auto session = std::make_unique<AlipayCheckoutSession>(repo(), later, QStringLiteral("plus-monthly"),
                                                               std::nullopt, std::function<QCoro::Task<>()>{});
        VexoDialogRoute *route = showAlipayCheckoutDialog(
            &window, std::move(session), CashierNavigationPolicy({QStringLiteral("alipay.com")}, baseUrl()),
            {.skuCode = QStringLiteral("plus-monthly"), .productName = QStringLiteral("Plus")}, {});
        auto *body = route->findChild<AlipayCheckoutBody *>();
        ASSERT_TRUE(body);
        ASSERT_TRUE(waitUntil([&] { return body->session().state().order.has_value() && body->cashierView(); }));
        // The layout settles on later turns of the event loop; equal sides are the sign that the
        // square has been fitted.
        ASSERT_TRUE(waitUntil([&] { return body->cashierArea()->width() == body->cashierArea()->height(); }));
        EXPECT_EQ(body->cashierArea()->height(), c.side);
        // A side of 320 is scale 1, 300 gives 0.9375 and 240 gives 0.75.
        EXPECT_DOUBLE_EQ(body->cashierScale(), c.side / 320.0);
        // The page itself is drawn at that zoom once it has loaded.
        ASSERT_TRUE(waitUntil([&] { return !body->cashierCovered(); }, kCheckoutWebWaitMs));
        std::optional<QVariant> pageRatio;
        // The page reports the screen's ratio times the zoom, so dividing by the screen's ratio
        // leaves the zoom. On a screen of ratio 2 with a side of 240 the page says 1.5, and 1.5 /
        // 2 = 0.75.
        const double screenRatio = window.devicePixelRatioF();
        ASSERT_TRUE(waitForCashierAnswer(
            body->cashierView(), QStringLiteral("window.devicePixelRatio"),
            [&](const QVariant &value) { return std::abs(value.toDouble() / screenRatio - c.side / 320.0) < 0.01; }, 10000,
            &pageRatio))
            << "page ratio " << pageRatio.value_or(-1).toDouble();
        // The whole body shows, the order number under the cashier too, with nothing to scroll.
        auto *scroll = route->findChild<QScrollArea *>();
        ASSERT_TRUE(scroll);
        ASSERT_TRUE(waitUntil([&] { return scroll->verticalScrollBar()->maximum() == 0; }, 3000))
            << "the body scrolls by " << scroll->verticalScrollBar()->maximum() << " px; viewport "
            << scroll->viewport()->height() << " widget " << scroll->widget()->height() << " hint "
            << scroll->widget()->sizeHint().height() << " min " << scroll->minimumHeight() << " max " << scroll->maximumHeight()
            << " panel " << scroll->parentWidget()->height() << " window " << window.height();
        auto *orderNo = body->findChild<VexoText *>(QStringLiteral("alipay-checkout-order-no"));
        ASSERT_TRUE(orderNo);
        EXPECT_TRUE(orderNo->isVisible());
        EXPECT_GE(orderNo->width(), orderNo->sizeHint().width()) << "the order number shows whole, on one line";
        if (c.windowHeight == 760) {
            // This is the height before the square's own limit: 460 held to 420, although the
            // square measured above is 320.
            EXPECT_EQ(body->cashierAreaHeight(), 420);
            ASSERT_TRUE(waitUntil([&] { return !body->cashierCovered(); }, kCheckoutWebWaitMs))
                << "the cover leaves once the page has drawn";
            EXPECT_FALSE(body->cashierDimmed());
            // The order's time runs out on the client's clock.
            later.jump = 16 * 60 * 1000;
            ASSERT_TRUE(waitUntil([&] { return body->session().state().expired; }, 5000));
            EXPECT_TRUE(body->cashierDimmed());
            EXPECT_TRUE(route->isVisible()) << "expiry does not close the checkout";
        }
        route->close();
        // A closed route goes away on later turns of the event loop; this lets them run while the
        // round's clock still exists.
        QTest::qWait(50);
    }
}

} // namespace
} // namespace vexo::test
