/*
 * Takes a subscription purchase from the request to its result, and decides beforehand whether one
 * may be made. startSubscriptionPayment claims the in-flight token, checks the SKU and awaits the
 * checkout dialog; a paid result schedules the reload of the billing providers.
 * ensureSubscriptionPurchaseAllowed is a separate question that the payment itself does not ask,
 * so callers put it first. Dialogs are awaited through a one-shot signal that fires on an answer
 * or when the route is destroyed, so a waiting coroutine always has an end.
 */
#include "pages/billing/subscription_payment.h"

#include "app/app_context.h"
#include "common/clock.h"
#include "common/next_signal.h"
#include "common/one_shot_signal.h"
#include "network/http_manager.h"
#include "pages/billing/alipay_checkout_dialog.h"
#include "providers/billing_providers.h"
#include "providers/billing_purchase_guard.h"
#include "providers/provider_container.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QPointer>
#include <QTimer>
#include <QtDebug>

#include <chrono>

namespace vexo {
namespace {

constexpr std::chrono::milliseconds kTipDuration{2400};
constexpr int kRefreshAfterPurchaseMs = 1000;

// Accepts null, because callers pass a guarded pointer that may have emptied while they were
// waiting.
void showPayUnavailableTip(QWidget *context)
{
    if (context)
        showVexoToast(context, windowTexts(context).m16PayUnavailable(), {.duration = kTipDuration});
}

// Opens the checkout and suspends until it is answered. It gives true only if the dialog reported
// a payment; a missing window or repository shows the tip and gives false.
QCoro::Task<bool> runCheckoutDialog(QPointer<QWidget> context, ProviderContainer &providers,
                                    SubscriptionPaymentRequest request)
{
    std::shared_ptr<BillingRepository> repository = providers.read(billingRepositoryProvider);
    if (!context || !repository) {
        showPayUnavailableTip(context);
        co_return false;
    }
    std::shared_ptr<SubscriptionStatusNotifier> status = providers.read(subscriptionStatusProvider);
    // Stays empty when there is no status holder; the session then gets no refresh step.
    std::function<QCoro::Task<>()> refresh;
    if (status)
        refresh = [status]() -> QCoro::Task<> { co_await status->refreshSilently(); };
    // The clock only reads the time; one serves every checkout.
    static SystemClock clock;
    auto session = std::make_unique<AlipayCheckoutSession>(*repository, clock, request.skuCode, request.offerId,
                                                           std::move(refresh));
    // Both values are shared with the route's callbacks, which can outlast this coroutine or run
    // after it has resumed.
    auto answered = std::make_shared<OneShotSignal>();
    auto paid = std::make_shared<bool>(false);
    VexoDialogRoute *route = showAlipayCheckoutDialog(
        context, std::move(session), *providers.read(cashierNavigationPolicyProvider),
        {.skuCode = request.skuCode,
         .offerId = request.offerId,
         .productName = request.productName,
         .amountMinor = request.amountMinor,
         .currency = request.currency,
         .showSuccessTip = request.showSuccessTip},
        [answered, paid](bool result) {
            *paid = result;
            // The result is stored before the signal fires, as the waiting coroutine may resume
            // and read it within this call.
            answered->fire();
        });
    // The session holds the client by reference: the route keeps it alive until it is gone,
    // even when the holders are rebuilt for another user meanwhile.
    QObject::connect(route, &QObject::destroyed, [repository] {});
    // A route destroyed without giving a result still ends the wait, and paid keeps its initial
    // false.
    QObject::connect(route, &QObject::destroyed, answered.get(), [answered] { answered->fire(); });
    // The dialog may already have answered by now; waiting for a signal that has fired would never
    // end.
    if (!answered->done())
        co_await nextSignal(answered.get(), &OneShotSignal::fired);
    co_return *paid;
}

} // namespace

const Provider<CashierNavigationPolicy> cashierNavigationPolicyProvider{
    QStringLiteral("cashierNavigationPolicyProvider"),
    [](ProviderContainer &container) {
        AppContext *context = container.context();
        // A container without an app context has no gateway address to offer, so it gets the
        // default policy.
        if (!context)
            return std::make_shared<CashierNavigationPolicy>();
        return std::make_shared<CashierNavigationPolicy>(CashierNavigationPolicy::kPaymentHosts,
                                                         context->http().gatewayBase());
    }};

// The token lives in the coroutine's frame, so it is held across the wait for the dialog and
// released on each way out. A checkout closed without paying also ends as failed.
QCoro::Task<SubscriptionPaymentOutcome> startSubscriptionPayment(QWidget *context, ProviderContainer &providers,
                                                                 SubscriptionPaymentRequest request)
{
    std::shared_ptr<PaymentInFlight> inFlight = providers.read(paymentInFlightProvider);
    std::optional<PaymentInFlight::Token> token = inFlight->begin();
    if (!token) {
        qInfo().noquote() << "[PAY] payment refused: another payment is running";
        co_return SubscriptionPaymentOutcome::failed;
    }
    // The window can close while the dialog is awaited, so the raw pointer is not used beyond this
    // line.
    QPointer<QWidget> guarded(context);
    request.skuCode = request.skuCode.trimmed();
    // An offer id of blanks only, such as two spaces, is dropped and the purchase goes on without
    // an offer.
    if (request.offerId && request.offerId->trimmed().isEmpty())
        request.offerId.reset();
    // Checked after the trim, so a SKU made of spaces counts as empty too.
    if (request.skuCode.isEmpty()) {
        showPayUnavailableTip(guarded);
        co_return SubscriptionPaymentOutcome::failed;
    }
    const bool paid = co_await runCheckoutDialog(guarded, providers, std::move(request));
    if (paid)
        refreshAfterPurchaseSuccess(providers);
    co_return paid ? SubscriptionPaymentOutcome::paid : SubscriptionPaymentOutcome::failed;
}

QCoro::Task<bool> ensureSubscriptionPurchaseAllowed(QWidget *context, ProviderContainer &providers)
{
    QPointer<QWidget> guarded(context);
    // The decision may need a load, during which the window can go. An allowed purchase is
    // answered without the window; the other answers need it for their dialog or tip.
    const PurchaseGuardDecision decision = co_await decideSubscriptionPurchase(providers.read(subscriptionStatusProvider));
    if (decision == PurchaseGuardDecision::allowed)
        co_return true;
    if (!guarded)
        co_return false;
    if (decision == PurchaseGuardDecision::notAllowed)
        co_await showCannotChangeSubscriptionDialog(guarded);
    else
        showPayUnavailableTip(guarded);
    co_return false;
}

// Shows the dialog and waits for it to close. The close button, the confirm button and a click
// outside all end in the same signal.
QCoro::Task<> showCannotChangeSubscriptionDialog(QWidget *context)
{
    if (!context)
        co_return;
    auto closed = std::make_shared<OneShotSignal>();
    VexoDialogRoute *route = showVexoDialog(
        context,
        [context](VexoDialogRoute *route) {
            const S s = windowTexts(context);
            return new VexoDesktopDialogPanel(
                {.title = s.m16CannotChangeSubscriptionTitle(),
                 .message = s.m16CannotChangeSubscriptionMessage(),
                 .onClose = route->closer(),
                 .closeLabel = s.commonClose(),
                 .primaryAction = VexoDesktopDialogAction{.label = s.m16CannotChangeSubscriptionConfirm(),
                                                          .onPressed = route->closer(),
                                                          .buttonKey = QStringLiteral("cannot-change-confirm")},
                 .width = VexoDesktopDialogWidth::compact},
                route);
        },
        {.barrierDismissible = true, .dialogWidth = VexoDesktopDialogWidth::compact},
        [closed](std::optional<QVariant>) { closed->fire(); });
    if (!route)
        co_return;
    route->setObjectName(QStringLiteral("cannot-change-subscription-dialog"));
    // Covers a route that is destroyed without its result callback having run; the signal then
    // fires from here.
    QObject::connect(route, &QObject::destroyed, closed.get(), [closed] { closed->fire(); });
    if (!closed->done())
        co_await nextSignal(closed.get(), &OneShotSignal::fired);
}

// Returns at once; the reload runs later from the event loop. The container is the timer's
// context, so a container that is gone by then cancels it.
void refreshAfterPurchaseSuccess(ProviderContainer &providers)
{
    QTimer::singleShot(kRefreshAfterPurchaseMs, &providers, [container = QPointer<ProviderContainer>(&providers)] {
        if (!container)
            return;
        // Everything but the status is thrown away; the status keeps its value while it reloads.
        container->invalidate(billingPlansProvider);
        container->invalidate(pointsSummaryProvider);
        container->invalidate(billingOrdersProvider);
        // Usage records are kept per ability, so each of the two kinds is invalidated by its own
        // key.
        container->invalidate(usageRecordsProvider(BillingAbilityCode::meetingRecording));
        container->invalidate(usageRecordsProvider(BillingAbilityCode::modelCallPoints));
        container->invalidate(trialEligibilityProvider);
        container->invalidate(recordingAddonsProvider);
        container->invalidate(pointsPackagesProvider);
        container->invalidate(pendingSubscriptionsProvider);
        // The holder is passed as an argument, not captured: the lambda object dies at the end of
        // the statement, while a coroutine's parameters live in its frame until the reload is
        // done.
        if (std::shared_ptr<SubscriptionStatusNotifier> status = container->read(subscriptionStatusProvider))
            [](std::shared_ptr<SubscriptionStatusNotifier> holder) -> QCoro::Task<> {
                co_await holder->refreshSilently();
            }(status);
        // The usage summary is reloaded in place as well, with its holder kept alive in the same
        // way.
        if (std::shared_ptr<UsageSummaryNotifier> usage = container->read(usageSummaryProvider))
            [](std::shared_ptr<UsageSummaryNotifier> holder) -> QCoro::Task<> { co_await holder->refreshSilently(); }(usage);
    });
}

} // namespace vexo
