/*
 * Turns subscription, catalogue and usage values into the words the panel shows. The functions
 * keep no state and take the texts as a parameter, so calling them again with other texts is
 * enough to change language. An absent optional or an empty string tells the caller that there is
 * nothing to show.
 */
#include "pages/settings/subscription_panel_texts.h"

#include "services/billing/billing_texts.h"
#include "services/billing/plan_cta.h"

namespace vexo {

bool subscriptionIsGuest(const SubscriptionStatus &status)
{
    return status.planCode == BillingPlanCode::free;
}

std::optional<QString> subscriptionPriceLabel(const S &s, const SubscriptionStatus &status,
                                              const BillingPlansCatalog &catalog)
{
    if (subscriptionIsGuest(status))
        return std::nullopt;
    // Stays empty when the plan, its variant for the cycle or a purchase option is missing; all
    // three cases end in the placeholder. Of several options the first one sets the price.
    std::optional<BillingPurchaseOption> option;
    if (const std::optional<BillingPlan> plan = planOf(catalog, status.planCode)) {
        if (const std::optional<BillingPlanVariant> variant = variantFor(*plan, status.billingCycle);
            variant && !variant->purchaseOptions.isEmpty())
            option = variant->purchaseOptions.front();
    }
    // Month is the fallback for whatever is neither yearly nor quarterly.
    QString cycle = s.subscriptionCycleShortMonth();
    if (status.billingCycle == BillingCycle::yearly)
        cycle = s.subscriptionCycleShortYear();
    else if (status.billingCycle == BillingCycle::quarterly)
        cycle = s.subscriptionCycleShortQuarter();
    // An option without an amount counts as no price. One with an amount but no currency is read
    // as CNY.
    if (!option || !option->amountMinor)
        return s.subscriptionPricePlaceholder(QStringLiteral("¥"), cycle);
    return s.subscriptionPricePerCycle(
        formatAmountMinor(*option->amountMinor, option->currency.value_or(QStringLiteral("CNY"))), cycle);
}

std::optional<QString> subscriptionRenewLabel(const S &s, const SubscriptionStatus &status)
{
    const std::optional<qint64> time = status.expireTime ? status.expireTime : status.nextBillingTime;
    const QString date = formatBillingDateOnly(time);
    // The formatter's dash means there is no date, so the label is dropped instead of ending in a
    // dash.
    if (date == QStringLiteral("—"))
        return std::nullopt;
    return s.subscriptionValidUntil(date);
}

// Guest mode outranks the kind of meter. Points without an item read as 0 of 0, while hours need a
// quota above zero and otherwise use the empty text.
QString usageMeterAmountText(const S &s, const std::optional<UsageAbilityItem> &item, bool recording, bool guest)
{
    if (guest)
        return s.subscriptionGuestUnavailable();
    if (!recording)
        return s.subscriptionPointsMeta(formatBillingInt(item ? item->usedAmount : 0),
                                        formatBillingInt(item ? item->quotaAmount : 0));
    if (item && item->quotaAmount > 0)
        return s.subscriptionHoursMeta(formatRecordingHours(item->usedAmount), formatRecordingHours(item->quotaAmount));
    return s.subscriptionHoursMetaEmpty();
}

QString usageErrorMessage(const S &s, const BillingFailure &failure)
{
    // Null when the failure did not come as a reply of the billing service; it then gets the
    // general text.
    const BillingApiException *reply = failure.api();
    if (reply && reply->resCode == BillingApiException::kUsageUnavailable)
        return s.subscriptionUsageUnavailable();
    return s.subscriptionUsageLoadFailed();
}

QString pendingCountValue(qint64 pendingCount)
{
    return pendingCount >= 1 ? QString::number(pendingCount) : QString();
}

QString planWithCycleLabel(const S &s, BillingPlanCode plan, std::optional<BillingCycle> cycle)
{
    const QString name = billingPlanLabel(plan);
    const QString word = billingCycleLabel(s, cycle);
    // Without a cycle word the name stands alone, with no trailing blank.
    return word.isEmpty() ? name : name + QLatin1Char(' ') + word;
}

QString pendingItemSubtitle(const S &s, const PendingSubscriptionItem &item)
{
    QString text = s.subscriptionPendingItemRange(formatBillingSlashDate(item.startTime),
                                                  formatBillingSlashDate(item.expireTime));
    // The purchase date takes a second line, present only when the order time is known.
    if (item.orderTime)
        text += QLatin1Char('\n') + s.subscriptionPendingItemPurchased(formatBillingSlashDate(item.orderTime));
    return text;
}

} // namespace vexo
