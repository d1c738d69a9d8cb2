/*
 * Compares subscription statuses by snapshot and lets the two notifiers take fetched or pushed
 * values.
 */
#include "providers/billing_status_notifiers.h"

namespace vexo {

bool subscriptionStatusSnapshotEquals(const std::optional<SubscriptionStatus> &previous, const SubscriptionStatus &next)
{
    if (!previous)
        return false;
    return previous->planCode == next.planCode && previous->status == next.status
        && previous->variantCode == next.variantCode && previous->expireTime == next.expireTime
        && previous->pendingCount == next.pendingCount;
}

QCoro::Task<bool> SubscriptionStatusNotifier::refreshIfChanged()
{
    QPointer<CachedStateHolder> alive(this);
    co_await settle();
    if (!alive)
        co_return false;
    // Copied before the fetch, because m_state may change during the wait.
    const std::optional<SubscriptionStatus> remembered = m_state.value;
    // Numbered before the fetch starts; admit() later decides by this number whether the answer
    // may be stored.
    const quint64 ticket = ++m_started;
    Fetch fetch = m_fetch;
    BillingResult<SubscriptionStatus> result = co_await fetch();
    if (!alive || !result.value)
        co_return false;
    // Compared before the move below empties the result, and returned even when the answer is not
    // admitted.
    const bool changed = !subscriptionStatusSnapshotEquals(remembered, *result.value);
    if (admit(ticket))
        storeValue(std::move(*result.value));
    co_return changed;
}

void PointsSummaryNotifier::applySilentBalance(qint64 balance)
{
    if (balance < 0)
        return;
    applyValue(PointsSummary{balance});
}

} // namespace vexo
