/*
 * Decides whether a purchase may start, from the last known subscription status, and supplies the
 * window's payment flag.
 */
#include "providers/billing_purchase_guard.h"

#include "providers/provider_container.h"

#include <QtDebug>

namespace vexo {

const Provider<PaymentInFlight> paymentInFlightProvider{
    QStringLiteral("paymentInFlightProvider"), [](ProviderContainer &) { return std::make_shared<PaymentInFlight>(); }};

QCoro::Task<PurchaseGuardDecision> decideSubscriptionPurchase(std::shared_ptr<SubscriptionStatusNotifier> status)
{
    // The by-value shared_ptr lives in the coroutine frame, so the notifier survives the wait
    // below.
    if (!status)
        co_return PurchaseGuardDecision::unknown;
    if (!status->lastKnownValue() || status->state().isLoading()) {
        // A running build is waited for; without a value a quiet refresh loads one.
        co_await status->refreshSilently();
    }
    // Read after the wait, so a value loaded by the refresh is the one judged.
    const std::optional<SubscriptionStatus> &known = status->lastKnownValue();
    if (!known) {
        qWarning().noquote() << "[PAY] purchase guard: no subscription status, purchase refused";
        co_return PurchaseGuardDecision::unknown;
    }
    co_return known->canPurchase ? PurchaseGuardDecision::allowed : PurchaseGuardDecision::notAllowed;
}

} // namespace vexo
