#pragma once

#include "models/billing_subscription.h"
#include "models/billing_usage.h"
#include "providers/billing_notifier.h"

namespace vexo {

// Whether two statuses are the same for the screens that watch for a change: plan, status word
// (exact case), variant, expiry and pending count. The other fields are not compared.
[[nodiscard]] bool subscriptionStatusSnapshotEquals(const std::optional<SubscriptionStatus> &previous,
                                                    const SubscriptionStatus &next);

class SubscriptionStatusNotifier : public BillingNotifier<SubscriptionStatus>
{
public:
    using BillingNotifier::BillingNotifier;

    // Fetches the status and stores it whatever it is (a field outside the snapshot may have
    // changed too); true when it differs from the remembered one by the snapshot, or nothing was
    // remembered. A failure is false and leaves the state alone.
    QCoro::Task<bool> refreshIfChanged();
    // The shell's pushed status, at once.
    void applySilentStatus(SubscriptionStatus status) { applyValue(std::move(status)); }
};

class PointsSummaryNotifier : public BillingNotifier<PointsSummary>
{
public:
    using BillingNotifier::BillingNotifier;

    // A pushed balance, at once; a negative one is ignored.
    void applySilentBalance(qint64 balance);
};

} // namespace vexo
