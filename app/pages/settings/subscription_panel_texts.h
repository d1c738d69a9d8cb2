#pragma once

#include "generated/l10n.h"
#include "models/billing_catalogs.h"
#include "models/billing_subscription.h"
#include "models/billing_usage.h"
#include "services/billing/billing_api_exception.h"

#include <QString>

#include <optional>

// The words of the subscription and usage panel, from the billing values and the window's texts.
namespace vexo {

// Guest mode: the free plan.
[[nodiscard]] bool subscriptionIsGuest(const SubscriptionStatus &status);
// "¥29.00 / 月" from the catalogue's price of the status's plan and cycle, "¥— / 月" without one;
// none in guest mode.
[[nodiscard]] std::optional<QString> subscriptionPriceLabel(const S &s, const SubscriptionStatus &status,
                                                            const BillingPlansCatalog &catalog);
// "有效期至 · 2025-03-03" from the expiry, else the next billing; none without either.
[[nodiscard]] std::optional<QString> subscriptionRenewLabel(const S &s, const SubscriptionStatus &status);
// The right-hand figure of a usage meter.
[[nodiscard]] QString usageMeterAmountText(const S &s, const std::optional<UsageAbilityItem> &item, bool recording,
                                           bool guest);
[[nodiscard]] QString usageErrorMessage(const S &s, const BillingFailure &failure);
// The pending row's value: the count from 1 on, else empty.
[[nodiscard]] QString pendingCountValue(qint64 pendingCount);
// "Plus 月付": the plan and, when there is one, its cycle.
[[nodiscard]] QString planWithCycleLabel(const S &s, BillingPlanCode plan, std::optional<BillingCycle> cycle);
[[nodiscard]] QString pendingItemSubtitle(const S &s, const PendingSubscriptionItem &item);

} // namespace vexo
