/*
 * Reads the user's current subscription and the ones waiting to start, accepting older or
 * alternative key names for several fields. Texts that come empty leave the member's default in
 * place, and unreadable times become none, so a sparse answer still gives a complete record.
 * copyWith derives a changed record from an existing one and leaves the original untouched.
 * Pending items are parsed one by one through listOf, and their number backs up a missing server
 * count.
 */
#include "models/billing_subscription.h"

#include "models/billing_json.h"

namespace vexo {

SubscriptionStatus SubscriptionStatus::fromJson(const QCborMap &json)
{
    SubscriptionStatus status;
    const QCborValue planCode = billing::at(json, QLatin1String("planCode"));
    // Tests for empty text and not just for null, so planCode "" also falls back to
    // currentPlanType. either would have stopped at the empty string and given free.
    status.planCode =
        parseBillingPlanCode(billing::text(planCode).isEmpty() ? billing::at(json, QLatin1String("currentPlanType")) : planCode);
    if (QString variant = billing::text(billing::at(json, QLatin1String("variantCode"))); !variant.isEmpty())
        status.variantCode = std::move(variant);
    if (QString word = billing::text(billing::at(json, QLatin1String("status"))); !word.isEmpty())
        status.status = std::move(word);
    // currentPlanType can supply the cycle as well as the plan. If the chosen word is not a known
    // cycle, the field is none.
    status.billingCycle = parseBillingCycle(billing::either(json, QLatin1String("billingCycle"), QLatin1String("currentPlanType")));
    if (QString renew = billing::text(billing::at(json, QLatin1String("autoRenewStatus"))); !renew.isEmpty())
        status.autoRenewStatus = std::move(renew);
    status.startTime = billing::asTimestampMs(billing::either(json, QLatin1String("startTime"), QLatin1String("startAt")));
    QCborValue expire = billing::either(json, QLatin1String("expireTime"), QLatin1String("expireAt"));
    // A third spelling, tried only when the first two are absent or null; an unreadable expireTime
    // does not reach it.
    if (expire.isNull() || expire.isUndefined())
        expire = billing::at(json, QLatin1String("expire_at"));
    status.expireTime = billing::asTimestampMs(expire);
    status.nextBillingTime = billing::asTimestampMs(billing::at(json, QLatin1String("nextBillingTime")));
    status.sourceChannel = billing::nullableText(billing::at(json, QLatin1String("sourceChannel")));
    const QCborValue lastPlan = billing::either(json, QLatin1String("lastPlanType"), QLatin1String("lastPlanCode"));
    // Leaves the field none when no last plan was sent; parsing the empty text would claim it was
    // free.
    if (!billing::text(lastPlan).isEmpty())
        status.lastPlanCode = parseBillingPlanCode(lastPlan);
    status.trialUsed = billing::trueOnly(billing::at(json, QLatin1String("trialUsed")));
    // Purchase is allowed unless the server sends the JSON value false, so a missing key gives
    // true. trialUsed above works the other way round and needs an explicit true.
    status.canPurchase = billing::falseOnly(billing::at(json, QLatin1String("canPurchase")));
    status.pendingCount = billing::asInt(billing::at(json, QLatin1String("pendingCount")));
    return status;
}

SubscriptionStatus SubscriptionStatus::copyWith(const Changes &changes) const
{
    // Starting from a full copy carries over the fields not handled below, such as
    // nextBillingTime, trialUsed and canPurchase.
    SubscriptionStatus copy = *this;
    copy.planCode = changes.planCode.value_or(planCode);
    copy.variantCode = changes.variantCode.value_or(variantCode);
    copy.status = changes.status.value_or(status);
    // None in changes means keep, so this call can replace an optional field but cannot clear it.
    if (changes.billingCycle)
        copy.billingCycle = changes.billingCycle;
    copy.autoRenewStatus = changes.autoRenewStatus.value_or(autoRenewStatus);
    if (changes.startTime)
        copy.startTime = changes.startTime;
    if (changes.expireTime)
        copy.expireTime = changes.expireTime;
    if (changes.sourceChannel)
        copy.sourceChannel = changes.sourceChannel;
    if (changes.lastPlanCode)
        copy.lastPlanCode = changes.lastPlanCode;
    copy.pendingCount = changes.pendingCount.value_or(pendingCount);
    return copy;
}

PendingSubscriptionItem PendingSubscriptionItem::fromJson(const QCborMap &json)
{
    PendingSubscriptionItem item;
    item.planCode = parseBillingPlanCode(billing::at(json, QLatin1String("planCode")));
    // An unknown cycle is taken as monthly and the item is kept, unlike a cashier offer, which is
    // dropped.
    item.billingCycle = parseBillingCycle(billing::at(json, QLatin1String("billingCycle"))).value_or(BillingCycle::monthly);
    item.startTime = billing::asTimestampMs(billing::at(json, QLatin1String("startTime")));
    item.expireTime = billing::asTimestampMs(billing::at(json, QLatin1String("expireTime")));
    item.orderTime = billing::asTimestampMs(billing::at(json, QLatin1String("orderTime")));
    return item;
}

PendingSubscriptionsResult PendingSubscriptionsResult::fromJson(const QCborMap &json)
{
    PendingSubscriptionsResult result;
    result.items = billing::listOf<PendingSubscriptionItem>(json, QLatin1String("items"), &PendingSubscriptionItem::fromJson);
    const std::optional<qint64> count = billing::nullableInt(billing::at(json, QLatin1String("pendingCount")));
    // The server's count wins even when it differs from the list: 5 with two items stays 5, and a
    // sent 0 stays 0. Only an absent or null count uses the list size, so items must be filled
    // first.
    result.pendingCount = count.value_or(result.items.size());
    return result;
}

} // namespace vexo
