/*
 * Decides what a plan card offers and picks the catalog variant and payment option to go with it.
 * The status predicates feed both resolvePlanTrialOffer, which withholds a trial from paid,
 * expired or trialing users, and resolvePlanCardCta, which takes that offer as an input. The
 * catalog helpers narrow from plan to variant to option and return copies, or nullopt when nothing
 * fits. Usage stands apart: usageProgressTone colours the value that usageRatio computes.
 */
#include "services/billing/plan_cta.h"

#include <algorithm>

namespace vexo {

bool subscriptionIsExpired(const SubscriptionStatus &status)
{
    return status.status.toUpper() == QLatin1String("EXPIRED");
}

bool subscriptionIsTrialing(const SubscriptionStatus &status)
{
    return status.status.toUpper() == QLatin1String("TRIAL_ACTIVE");
}

bool subscriptionIsPaid(const SubscriptionStatus &status)
{
    const QString word = status.status.toUpper();
    // TRIAL_ACTIVE on a plan above free passes this test too, so paid and trialing can both be
    // true for one status.
    return status.planCode != BillingPlanCode::free && word != QLatin1String("FREE") && word != QLatin1String("EXPIRED");
}

std::optional<PlanTrialOffer> resolvePlanTrialOffer(const TrialEligibility &eligibility, const SubscriptionStatus &status)
{
    if (subscriptionIsPaid(status) || subscriptionIsExpired(status) || subscriptionIsTrialing(status))
        return std::nullopt;
    if (!eligibility.eligible)
        return std::nullopt;
    // Keeps the day count at 1 or more: 14 stays 14, while 0 or a negative count becomes 7.
    return PlanTrialOffer{eligibility.trialDays >= 1 ? eligibility.trialDays : 7, true};
}

PlanCardCta resolvePlanCardCta(BillingCycle shownCycle, BillingPlanCode cardPlan, const SubscriptionStatus &status,
                               const std::optional<PlanTrialOffer> &trial)
{
    const bool paid = subscriptionIsPaid(status);
    const bool trialing = subscriptionIsTrialing(status);
    // An offer outranks the subscription and is not checked against it again here, so callers
    // should pass one that was resolved for this same status.
    if (trial && cardPlan == BillingPlanCode::plus && shownCycle == BillingCycle::monthly)
        return {PlanCtaAction::trial};
    if (!paid && !trialing) {
        if (!subscriptionIsExpired(status))
            return {PlanCtaAction::subscribe};
        // Without a recorded last plan, the status's own plan decides which card says resubscribe.
        const BillingPlanCode last = status.lastPlanCode.value_or(status.planCode);
        return {cardPlan == last ? PlanCtaAction::resubscribe : PlanCtaAction::subscribe};
    }
    if (cardPlan == status.planCode) {
        // Must come before the cycle test: a trial user sees switchPlan on their own plan even
        // when the cycles match, and not current.
        if (trialing)
            return {PlanCtaAction::switchPlan};
        if (status.billingCycle == shownCycle)
            return {PlanCtaAction::current};
        return {PlanCtaAction::switchPlan};
    }
    if (isBillingPlanAboveCurrent(cardPlan, status.planCode))
        return {PlanCtaAction::upgrade};
    return {PlanCtaAction::switchPlan};
}

std::optional<BillingPlan> planOf(const BillingPlansCatalog &catalog, BillingPlanCode code)
{
    for (const BillingPlan &plan : catalog.plans) {
        if (plan.planCode == code)
            return plan;
    }
    return std::nullopt;
}

QList<BillingCycle> availableCycles(const BillingPlansCatalog &catalog)
{
    QList<BillingCycle> cycles;
    // This list fixes the order of the result, whatever order the catalog has, and adds a cycle
    // once even if several plans offer it.
    for (BillingCycle cycle : {BillingCycle::monthly, BillingCycle::quarterly, BillingCycle::yearly}) {
        const bool offered = std::any_of(catalog.plans.begin(), catalog.plans.end(), [cycle](const BillingPlan &plan) {
            return std::any_of(plan.variants.begin(), plan.variants.end(),
                               [cycle](const BillingPlanVariant &variant) { return variant.billingCycle == cycle; });
        });
        if (offered)
            cycles.append(cycle);
    }
    return cycles;
}

std::optional<BillingPlanVariant> variantExactly(const BillingPlan &plan, BillingCycle cycle)
{
    for (const BillingPlanVariant &variant : plan.variants) {
        if (variant.billingCycle == cycle)
            return variant;
    }
    return std::nullopt;
}

std::optional<BillingPlanVariant> variantFor(const BillingPlan &plan, std::optional<BillingCycle> cycle)
{
    if (cycle) {
        if (std::optional<BillingPlanVariant> exact = variantExactly(plan, *cycle))
            return exact;
    }
    if (plan.variants.isEmpty())
        return std::nullopt;
    return plan.variants.front();
}

std::optional<BillingPurchaseOption> primaryOption(const BillingPlanVariant &variant)
{
    if (variant.purchaseOptions.isEmpty())
        return std::nullopt;
    return variant.purchaseOptions.front();
}

std::optional<BillingPurchaseOption> optionForChannels(const BillingPlanVariant &variant, const QStringList &channels)
{
    // Channels form the outer loop, so the caller's preference beats the catalog order: channels
    // {B, A} against options A, B give B.
    for (const QString &channel : channels) {
        for (const BillingPurchaseOption &option : variant.purchaseOptions) {
            if (option.paymentChannel.compare(channel, Qt::CaseInsensitive) == 0)
                return option;
        }
    }
    for (const BillingPurchaseOption &option : variant.purchaseOptions) {
        if (option.payableAmountMinor || option.amountMinor)
            return option;
    }
    return primaryOption(variant);
}

bool isBillingPlanAboveCurrent(BillingPlanCode plan, std::optional<BillingPlanCode> current)
{
    // Compares enumerator values, so BillingPlanCode has to stay declared from the lowest plan to
    // the highest; reordering it changes which cards show upgrade.
    return int(plan) > int(current.value_or(BillingPlanCode::free));
}

bool isBillingPlanCodeAboveCurrent(const QString &plan, std::optional<BillingPlanCode> current)
{
    return isBillingPlanAboveCurrent(parseBillingPlanCode(QCborValue(plan)), current);
}

double usageRatio(const UsageAbilityItem &item)
{
    // Keeps a zero or negative quota out of the division; such an item has ratio 0 and therefore
    // the success tone.
    if (item.quotaAmount < 1)
        return 0.0;
    // Use beyond the quota is capped: 150 of 100 gives 1.0, not 1.5.
    return std::clamp(double(item.usedAmount) / double(item.quotaAmount), 0.0, 1.0);
}

BillingUsageTone usageProgressTone(const UsageAbilityItem &item)
{
    const double ratio = usageRatio(item);
    // The bounds belong to the higher tone: with a quota of 100, 59 used is success, 60 is warning
    // and 80 is danger.
    if (ratio < 0.6)
        return BillingUsageTone::success;
    if (ratio < 0.8)
        return BillingUsageTone::warning;
    return BillingUsageTone::danger;
}

} // namespace vexo
