#pragma once

#include "providers/provider.h"
#include "services/billing/cashier_navigation_policy.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace vexo {

class ProviderContainer;

// Where the window's cashier may go: the payment hosts, and the gateway when it is on loopback.
extern const Provider<CashierNavigationPolicy> cashierNavigationPolicyProvider;

enum class SubscriptionPaymentOutcome { paid, failed };

// One purchase as its caller names it: the amount, currency and name are shown until the order
// brings its own and are never sent; the SKU is trimmed; an empty offer id is not sent.
struct SubscriptionPaymentRequest
{
    std::optional<qint64> amountMinor;
    std::optional<QString> currency;
    QString productName;
    QString skuCode;
    std::optional<QString> offerId;
    bool showSuccessTip = true;
};

// Every purchase goes through here: failed at once while another payment of the window runs, the
// "cannot pay now" tip for an empty SKU, else the checkout dialog over context, paid only when it
// ends paid. The flag is taken before anything is awaited and given back however the payment ends.
QCoro::Task<SubscriptionPaymentOutcome> startSubscriptionPayment(QWidget *context, ProviderContainer &providers,
                                                                 SubscriptionPaymentRequest request);

// Whether a plan or trial may be bought here, asked before the payment. A subscription bought on
// another platform shows the cannot-change dialog and answers false once it is closed; without a
// status that can be loaded nothing is bought on a guess (the "cannot pay now" tip, false).
QCoro::Task<bool> ensureSubscriptionPurchaseAllowed(QWidget *context, ProviderContainer &providers);

// Completes when the cannot-change dialog has closed, however it closed.
QCoro::Task<> showCannotChangeSubscriptionDialog(QWidget *context);

// One second after a purchase the window's billing holders load again, the status quietly.
void refreshAfterPurchaseSuccess(ProviderContainer &providers);

} // namespace vexo
