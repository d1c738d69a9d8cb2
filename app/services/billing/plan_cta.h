#pragma once

#include "models/billing_catalogs.h"
#include "models/billing_subscription.h"
#include "models/billing_usage.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace vexo {

// What a plan card offers, decided from the subscription, the cycle shown and a trial offer.
struct PlanCardCta
{
    PlanCtaAction action = PlanCtaAction::subscribe;
    bool operator==(const PlanCardCta &) const = default;
};

struct PlanTrialOffer
{
    qint64 trialDays = 7; // at least 1
    bool claimable = true;
    bool operator==(const PlanTrialOffer &) const = default;
};

enum class BillingUsageTone { success, warning, danger };

// Status words compared upper-cased.
[[nodiscard]] bool subscriptionIsExpired(const SubscriptionStatus &status);
[[nodiscard]] bool subscriptionIsTrialing(const SubscriptionStatus &status);
// A plan above free whose status is neither FREE nor EXPIRED (a trial on a paid plan included).
[[nodiscard]] bool subscriptionIsPaid(const SubscriptionStatus &status);

[[nodiscard]] std::optional<PlanTrialOffer> resolvePlanTrialOffer(const TrialEligibility &eligibility,
                                                                  const SubscriptionStatus &status);
[[nodiscard]] PlanCardCta resolvePlanCardCta(BillingCycle shownCycle, BillingPlanCode cardPlan,
                                             const SubscriptionStatus &status,
                                             const std::optional<PlanTrialOffer> &trial);

[[nodiscard]] std::optional<BillingPlan> planOf(const BillingPlansCatalog &catalog, BillingPlanCode code);
// Every cycle offered anywhere, in the order monthly, quarterly, yearly.
[[nodiscard]] QList<BillingCycle> availableCycles(const BillingPlansCatalog &catalog);
// The variant of that cycle, else the first; none without variants.
[[nodiscard]] std::optional<BillingPlanVariant> variantFor(const BillingPlan &plan, std::optional<BillingCycle> cycle);
[[nodiscard]] std::optional<BillingPlanVariant> variantExactly(const BillingPlan &plan, BillingCycle cycle);
[[nodiscard]] std::optional<BillingPurchaseOption> primaryOption(const BillingPlanVariant &variant);
// The first option of the first matching channel (ignoring case), else the first priced option,
// else the first option.
[[nodiscard]] std::optional<BillingPurchaseOption> optionForChannels(const BillingPlanVariant &variant,
                                                                     const QStringList &channels);

// Strictly above the current plan; no current plan counts as free.
[[nodiscard]] bool isBillingPlanAboveCurrent(BillingPlanCode plan, std::optional<BillingPlanCode> current);
[[nodiscard]] bool isBillingPlanCodeAboveCurrent(const QString &plan, std::optional<BillingPlanCode> current);

// used / quota within 0..1; 0 below a quota of 1.
[[nodiscard]] double usageRatio(const UsageAbilityItem &item);
[[nodiscard]] BillingUsageTone usageProgressTone(const UsageAbilityItem &item);

} // namespace vexo
