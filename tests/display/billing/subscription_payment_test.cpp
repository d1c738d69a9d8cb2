/*
 * Checks the payment entry and the purchase guard in front of it, each run as a coroutine over a
 * real window and the test gateway. The fixture supplies the repository, the status holder and the
 * navigation policy; start launches a payment and stores its result in outcome. Tests compare that
 * result with what the user sees, with the orders the gateway received and with the in-flight
 * flag, which must be free again after every payment. They wait for a coroutine's result before
 * they end, since it is written into the fixture or into a local variable.
 */
#include "i18n/message_facility.h"
#include "pages/billing/alipay_checkout_dialog.h"
#include "pages/billing/subscription_payment.h"
#include "providers/billing_providers.h"
#include "providers/billing_purchase_guard.h"
#include "providers/provider_container.h"
#include "tests/net/billing/billing_test_support.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/billing/cashier_view.h"
#include "tests/display/billing/cashier_page_answer.h"

#include <QLabel>

namespace vexo::test {
namespace {

// Covers the press in the web cashier only; the outcome after it is awaited separately for 30
// seconds.
constexpr int kPaymentWebWaitMs = 120000;

// The payment entry over a window whose holders read the stand-in as the signed-in user.
class SubscriptionPaymentTest : public BillingGatewayFixture
{
public:
    void SetUp() override
    {
        BillingGatewayFixture::SetUp();
        new WindowTextsScope(&window, facility);
        window.resize(900, 760);
        window.show();
        repository = std::make_shared<BillingRepository>(http());
        BillingRepository *client = repository.get();
        // Kept in a field too, so that a test can read the same holder the payment code gets
        // through the provider. Set-up does not load it.
        status = std::make_shared<SubscriptionStatusNotifier>([client] { return client->fetchSubscriptionStatus(); });
        providers.overrideWith(billingRepositoryProvider, repository);
        providers.overrideWith(subscriptionStatusProvider, status);
        providers.overrideWith(cashierNavigationPolicyProvider,
                               std::make_shared<CashierNavigationPolicy>(CashierNavigationPolicy::kPaymentHosts, baseUrl()));
    }

    void start(SubscriptionPaymentRequest request)
    {
        // The request is passed as a parameter, not captured, so that it lives in the coroutine
        // frame across suspensions. The code up to the first suspension runs before start returns.
        [](SubscriptionPaymentTest *self, SubscriptionPaymentRequest r) -> QCoro::Task<> {
            self->outcome = co_await startSubscriptionPayment(&self->window, self->providers, std::move(r));
        }(this, std::move(request));
    }

    [[nodiscard]] QList<VexoDialogRoute *> openRoutes() const
    {
        QList<VexoDialogRoute *> open;
        for (VexoDialogRoute *route : window.findChildren<VexoDialogRoute *>())
            if (!route->isClosed())
                open << route;
        return open;
    }

    // Looks for a visible label with exactly this text; a hidden label or a partial match does not
    // count.
    [[nodiscard]] bool showsText(const QString &text) const
    {
        for (const QLabel *label : window.findChildren<QLabel *>())
            if (label->isVisible() && label->text() == text)
                return true;
        return false;
    }

    // Outlives the window declared after it, whose texts come from here.
    MessageFacility facility;
    QWidget window;
    ProviderContainer providers;
    std::shared_ptr<BillingRepository> repository;
    std::shared_ptr<SubscriptionStatusNotifier> status;
    // Empty while a payment runs. A test that starts a second one must reset it first, or its wait
    // would end on the old result.
    std::optional<SubscriptionPaymentOutcome> outcome;
};

TEST_F(SubscriptionPaymentTest, ABlankSkuShowsTheTipCreatesNoOrderAndFreesTheFlag)
{
    // Empty, spaces only, and tab with newline: all three are blank once trimmed.
    for (const QString &sku : {QString(), QStringLiteral("   "), QStringLiteral("\t\n")}) {
        SCOPED_TRACE(sku.toStdString());
        outcome.reset();
        // A tip left from the previous round would satisfy the text check below even if this round
        // showed none.
        dismissAllVexoToasts(&window);
        start({.productName = QStringLiteral("Pro"), .skuCode = sku});
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(*outcome, SubscriptionPaymentOutcome::failed);
        EXPECT_TRUE(showsText(windowTexts(&window).m16PayUnavailable()));
        EXPECT_TRUE(openRoutes().isEmpty());
        EXPECT_FALSE(providers.read(paymentInFlightProvider)->running());
    }
    // Checked after the loop, so it covers all three rounds: a blank SKU is refused before any
    // request goes out.
    EXPECT_TRUE(requests(BillingRepository::kPaymentOrdersPath).isEmpty());
}

TEST_F(SubscriptionPaymentTest, ASecondPaymentWhileOneRunsFailsAtOnceAndSilently)
{
    // The spaces around the SKU are deliberate; the request body is checked for the trimmed form
    // further down.
    start({.productName = QStringLiteral("Pro"), .skuCode = QStringLiteral("  pro-monthly  ")});
    EXPECT_TRUE(providers.read(paymentInFlightProvider)->running()) << "the flag is taken before anything is awaited";
    ASSERT_TRUE(waitUntil([&] { return openRoutes().size() == 1; }));
    auto *body = openRoutes().front()->findChild<AlipayCheckoutBody *>();
    ASSERT_TRUE(body);
    // Waits for the first order, so that the later count of one request is known to be that order.
    ASSERT_TRUE(waitUntil([&] { return body->session().state().order.has_value(); }));

    std::optional<SubscriptionPaymentOutcome> second;
    [](SubscriptionPaymentTest *self, std::optional<SubscriptionPaymentOutcome> *out) -> QCoro::Task<> {
        *out = co_await startSubscriptionPayment(&self->window, self->providers,
                                                 {.productName = QStringLiteral("Max"), .skuCode = QStringLiteral("max-yearly")});
    }(this, &second);
    // No event loop turn lies between the call and this check, so the refusal must come before the
    // coroutine's first suspension.
    ASSERT_TRUE(second.has_value()) << "a refused payment answers without waiting";
    EXPECT_EQ(*second, SubscriptionPaymentOutcome::failed);
    // Gives a second payment that was wrongly let through the time to open a dialog, send an order
    // or show a toast; the next three checks expect none of these.
    QTest::qWait(300);
    EXPECT_EQ(openRoutes().size(), 1);
    EXPECT_EQ(requests(BillingRepository::kPaymentOrdersPath).size(), 1);
    EXPECT_EQ(VexoToastRegistry::of(&window).activeCount(), 0);
    const QJsonObject sent = requests(BillingRepository::kPaymentOrdersPath).front().bodyObject();
    EXPECT_EQ(sent.value("skuCode").toString(), QStringLiteral("pro-monthly")) << "the SKU is trimmed";

    // Closing the dialog ends the first payment as failed and lets the next one start.
    openRoutes().front()->close();
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, SubscriptionPaymentOutcome::failed);
    EXPECT_FALSE(providers.read(paymentInFlightProvider)->running());
}

TEST_F(SubscriptionPaymentTest, PayingInTheCashierEndsPaidWithTheStatusRefreshed)
{
    start({.amountMinor = 149900, .productName = QStringLiteral("Max"), .skuCode = QStringLiteral("max-yearly"),
           .showSuccessTip = false});
    ASSERT_TRUE(waitUntil([&] { return openRoutes().size() == 1; }));
    auto *body = openRoutes().front()->findChild<AlipayCheckoutBody *>();
    ASSERT_TRUE(body);
    // An order alone is not enough, because the press needs the web view as well.
    ASSERT_TRUE(waitUntil([&] { return body->session().state().order.has_value() && body->cashierView(); }));
    ASSERT_TRUE(pressCashierPay(body->cashierView(), kPaymentWebWaitMs));
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 30000));
    EXPECT_EQ(*outcome, SubscriptionPaymentOutcome::paid);
    EXPECT_FALSE(providers.read(paymentInFlightProvider)->running());
    ASSERT_TRUE(status->lastKnownValue());
    // The plan was bought under the SKU max-yearly, and the holder must already show it when the
    // payment reports paid.
    EXPECT_EQ(status->lastKnownValue()->planCode, BillingPlanCode::max);
    EXPECT_EQ(paidOrders(), 1);
}

TEST_F(SubscriptionPaymentTest, TheGuardShowsTheCannotChangeDialogOnlyWhenTheServerRefuses)
{
    struct Case
    {
        const char *name;
        bool canPurchase;
        bool expected;
    };
    for (const Case &c : {Case{"allowed", true, true}, Case{"bought elsewhere", false, false}}) {
        SCOPED_TRACE(c.name);
        setUser({{"canPurchase", c.canPurchase}});
        // Each round gets a fresh holder, so the guard cannot decide on the status fetched for the
        // round before.
        providers.invalidate(subscriptionStatusProvider);
        BillingRepository *client = repository.get();
        status = std::make_shared<SubscriptionStatusNotifier>([client] { return client->fetchSubscriptionStatus(); });
        providers.overrideWith(subscriptionStatusProvider, status);
        std::optional<bool> allowed;
        [](SubscriptionPaymentTest *self, std::optional<bool> *out) -> QCoro::Task<> {
            *out = co_await ensureSubscriptionPurchaseAllowed(&self->window, self->providers);
        }(this, &allowed);
        // Only a refusal opens a dialog; in the allowed round the guard answers with nothing to
        // click.
        if (!c.expected) {
            ASSERT_TRUE(waitUntil([&] { return !openRoutes().isEmpty(); }));
            EXPECT_EQ(openRoutes().front()->objectName(), QStringLiteral("cannot-change-subscription-dialog"));
            EXPECT_TRUE(showsText(windowTexts(&window).m16CannotChangeSubscriptionTitle()));
            // Time for a premature answer to arrive while the dialog is still open.
            QTest::qWait(100);
            EXPECT_FALSE(allowed.has_value()) << "the guard answers once the dialog is closed";
            auto *confirm = openRoutes().front()->findChild<VexoButton *>(QStringLiteral("cannot-change-confirm"));
            ASSERT_TRUE(confirm);
            QTest::mouseClick(confirm, Qt::LeftButton);
        }
        ASSERT_TRUE(waitUntil([&] { return allowed.has_value(); }));
        EXPECT_EQ(*allowed, c.expected);
        // No dialog may be left open, also because the next round takes the first open route as
        // its own.
        ASSERT_TRUE(waitUntil([&] { return openRoutes().isEmpty(); }));
    }
}

} // namespace
} // namespace vexo::test
