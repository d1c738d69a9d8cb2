/*
 * Checks how a cashier view made ahead of time passes from CashierPrewarm to a checkout.
 * schedule() puts one view in waiting for a window, waiting() looks at it without taking it, and
 * take() hands it over when the policy fits. The tests follow a view by its address or its widget,
 * to tell a reused view from a new one. They cover the hand-over, a checkout that warms its own
 * view, a checkout closed early and a policy that does not match.
 */
#include "pages/billing/alipay_checkout_dialog.h"
#include "tests/net/billing/billing_test_support.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/window_texts.h"
#include "widgets/billing/cashier_prewarm.h"

#include "common/clock.h"
#include "i18n/message_facility.h"

namespace vexo::test {
namespace {

class CashierPrewarmTest : public BillingGatewayFixture
{
public:
    void SetUp() override
    {
        BillingGatewayFixture::SetUp();
        new WindowTextsScope(&window, facility); // owned by the window
        window.resize(900, 760);
        window.show();
    }

    // Built the same way on each call, so the view that is warmed and the checkout that wants it
    // have matching policies. A view warmed for a different one is not handed out, as the last
    // test shows.
    [[nodiscard]] CashierNavigationPolicy policy() const
    {
        return CashierNavigationPolicy(CashierNavigationPolicy::kPaymentHosts, baseUrl());
    }

    // Nothing else holds the notifier made here: the callback's share alone keeps it alive for as
    // long as the session keeps the callback.
    [[nodiscard]] std::unique_ptr<AlipayCheckoutSession> session()
    {
        BillingRepository *repository = &repo();
        auto status =
            std::make_shared<SubscriptionStatusNotifier>([repository] { return repository->fetchSubscriptionStatus(); });
        return std::make_unique<AlipayCheckoutSession>(repo(), clock, QStringLiteral("max-yearly"), std::nullopt,
                                                       [status] { return status->refreshSilently(); });
    }

    MessageFacility facility;
    QWidget window;
    SystemClock clock;
};

TEST_F(CashierPrewarmTest, TheFirstCheckoutTakesTheWarmViewAndShowsTheCashierInIt)
{
    CashierPrewarm::schedule(&window, policy(), 0);
    ASSERT_TRUE(waitUntil([&] { return CashierPrewarm::waiting(&window) != nullptr; }));
    // A plain pointer kept to compare identity; the view still belongs to the prewarm until a
    // checkout takes it.
    CashierView *warm = CashierPrewarm::waiting(&window);
    EXPECT_FALSE(warm->widget()->isVisible()) << "the waiting view is not on show";

    BillingRepository *repository = &repo();
    auto status = std::make_shared<SubscriptionStatusNotifier>([repository] { return repository->fetchSubscriptionStatus(); });
    auto session = std::make_unique<AlipayCheckoutSession>(repo(), clock, QStringLiteral("max-yearly"), std::nullopt,
                                                           [status] { return status->refreshSilently(); });
    std::optional<bool> result;
    VexoDialogRoute *route = showAlipayCheckoutDialog(&window, std::move(session), policy(),
                                                      {.skuCode = QStringLiteral("max-yearly")},
                                                      [&](bool paid) { result = paid; });
    auto *body = route->findChild<AlipayCheckoutBody *>();
    ASSERT_TRUE(body);
    ASSERT_TRUE(waitUntil([&] { return body->cashierView() != nullptr; }));
    // The same address means that the warm view itself was taken. The next two checks complete the
    // hand-over: nothing is left in waiting, and the widget now sits inside the dialog's body.
    EXPECT_EQ(body->cashierView(), warm);
    EXPECT_EQ(CashierPrewarm::waiting(&window), nullptr);
    EXPECT_TRUE(body->isAncestorOf(warm->widget()));
    // The hooks handed over reach the view: the page's pay button is found and pressing it pays.
    ASSERT_TRUE(pressCashierPay(body->cashierView(), 120000));
    EXPECT_TRUE(body->cashierMessage().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 30000));
    EXPECT_TRUE(*result);
}

TEST_F(CashierPrewarmTest, OpeningACheckoutStartsTheViewItsCashierThenTakes)
{
    // Nothing is warmed ahead: the checkout itself starts the view while its order is made.
    ASSERT_EQ(CashierPrewarm::waiting(&window), nullptr);
    VexoDialogRoute *route = showAlipayCheckoutDialog(&window, session(), policy(), {.skuCode = QStringLiteral("max-yearly")}, {});
    auto *body = route->findChild<AlipayCheckoutBody *>();
    ASSERT_TRUE(body);
    // The widget is followed, not the view, through a QPointer that turns null if the widget is
    // deleted, so a discarded view could not pass for the one on show.
    QPointer<QWidget> warm;
    ASSERT_TRUE(waitUntil([&] {
        // Noted on each poll before the body is asked, because waiting() no longer gives the view
        // once the cashier has taken it.
        if (CashierView *view = CashierPrewarm::waiting(&window))
            warm = view->widget();
        return body->cashierView() != nullptr;
    }));
    ASSERT_TRUE(warm) << "the view was not made ahead of the order";
    EXPECT_EQ(body->cashierView()->widget(), warm.data());
}

TEST_F(CashierPrewarmTest, ACheckoutClosedBeforeItsCashierDropsTheWaitingView)
{
    CashierPrewarm::schedule(&window, policy(), 0);
    ASSERT_TRUE(waitUntil([&] { return CashierPrewarm::waiting(&window) != nullptr; }));
    // Turns null by itself when the widget is deleted, which is how the check below sees that the
    // view is gone without touching freed memory.
    QPointer<QWidget> warm = CashierPrewarm::waiting(&window)->widget();
    QPointer<VexoDialogRoute> route =
        showAlipayCheckoutDialog(&window, session(), policy(), {.skuCode = QStringLiteral("max-yearly")}, {});
    route->close();
    // close() does not delete the route at once, so the wait runs the event loop until the
    // QPointer is null; only then is the waiting view expected to be gone.
    ASSERT_TRUE(waitUntil([&] { return !route; }));
    EXPECT_EQ(CashierPrewarm::waiting(&window), nullptr);
    EXPECT_FALSE(warm) << "the untaken view outlived its checkout";
    // The next checkout warms a view of its own.
    CashierPrewarm::schedule(&window, policy(), 0);
    EXPECT_TRUE(waitUntil([&] { return CashierPrewarm::waiting(&window) != nullptr; }));
}

TEST_F(CashierPrewarmTest, AViewWarmedForAnotherPolicyIsNotHandedOut)
{
    // Warmed with a default policy, which differs from policy(), so the take below must not be
    // given this view.
    CashierPrewarm::schedule(&window, CashierNavigationPolicy(), 0);
    ASSERT_TRUE(waitUntil([&] { return CashierPrewarm::waiting(&window) != nullptr; }));
    CashierView *warm = CashierPrewarm::waiting(&window);
    // A mismatch still yields a usable view, a new one owned by the caller, and leaves the warm
    // one waiting.
    std::unique_ptr<CashierView> other = CashierPrewarm::take(&window, policy(), {});
    ASSERT_TRUE(other);
    EXPECT_NE(other.get(), warm);
    EXPECT_EQ(CashierPrewarm::waiting(&window), warm);
    // A second schedule keeps the one view.
    CashierPrewarm::schedule(&window, policy(), 0);
    // There is no event for something not happening, so the loop runs for 200 ms, in which a
    // wrongly made second view could replace the first.
    QTest::qWait(200);
    EXPECT_EQ(CashierPrewarm::waiting(&window), warm);
}

} // namespace
} // namespace vexo::test
