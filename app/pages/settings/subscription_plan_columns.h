#pragma once

#include "generated/l10n.h"
#include "models/billing_catalogs.h"
#include "models/billing_offers.h"
#include "models/billing_subscription.h"
#include "models/billing_usage.h"
#include "services/billing/billing_api_exception.h"
#include "services/billing/plan_cta.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the plan comparison and the first-pay cashier show, worked out from the server's values and
// the window's texts so the dialogs only lay it out.
namespace vexo {

struct PlanCopy
{
    QString tagline;
    QString quota;
    QString extra;
};

[[nodiscard]] PlanCopy planCopyOf(const S &s, BillingPlanCode plan);

// Trimmed pieces between "·" or "・"; none for a blank text.
[[nodiscard]] QStringList splitBenefitText(const QString &text);
[[nodiscard]] QStringList planBenefitLines(const S &s, BillingPlanCode plan);
// One line per recognised entitlement, in the variant's order.
[[nodiscard]] QStringList entitlementBenefitLines(const S &s, const QList<BillingPlanEntitlement> &entitlements);
[[nodiscard]] QStringList planColumnBenefits(const S &s, BillingPlanCode plan,
                                             const QList<BillingPlanEntitlement> &entitlements);
// The lines the confirmation dialog lists after a plan was paid.
[[nodiscard]] QStringList subscriptionSuccessBenefits(const S &s, BillingPlanCode plan,
                                                      const QList<BillingPlanEntitlement> &entitlements);

// The cycle shown: the chosen one while it is offered, else monthly, else the first offered.
[[nodiscard]] BillingCycle resolveUpgradeCycle(const QList<BillingCycle> &cycles, std::optional<BillingCycle> chosen);
[[nodiscard]] QString upgradeCycleLabel(const S &s, BillingCycle cycle);
[[nodiscard]] QString upgradeCycleSuffix(const S &s, BillingCycle cycle);

// What a plan's price is: the amount the server charges (the payable amount when it names one).
[[nodiscard]] std::optional<qint64> chargedAmountMinor(const BillingPurchaseOption &option);

struct PlanColumn
{
    BillingPlanCode plan = BillingPlanCode::plus;
    QString name;
    QString priceText;
    QString cycleSuffix;
    QString tagline;
    QStringList benefits;
    PlanCtaAction action = PlanCtaAction::subscribe;
    QString ctaLabel;
    std::optional<QString> footnote; // the trial column only
    bool reserveFootnote = false;
    bool isCurrent = false;
    // The variant of the shown cycle; without one the column cannot be bought.
    std::optional<BillingPlanVariant> variant;
    std::optional<qint64> amountMinor;
    std::optional<QString> currency;
    bool showsTrial = false;
};

struct PlanComparison
{
    QList<BillingCycle> cycles; // tabs only for two or more
    BillingCycle cycle = BillingCycle::monthly;
    std::optional<PlanTrialOffer> trial;
    QList<PlanColumn> columns; // the paid plans in the server's order
};

[[nodiscard]] PlanComparison planComparisonOf(const S &s, const BillingPlansCatalog &catalog,
                                              const SubscriptionStatus &status, const TrialEligibility &eligibility,
                                              std::optional<BillingCycle> chosenCycle);

// The tip after a failed trial claim.
[[nodiscard]] QString trialErrorMessage(const S &s, const BillingFailure &failure);

// First-pay cashier: the price paid is the promotional one when there is one.
[[nodiscard]] qint64 cashierPaidAmountMinor(const BillingCashierOfferItem &item);
// The list price struck through beside it: only for a promotional price that differs from it.
[[nodiscard]] std::optional<qint64> cashierStruckAmountMinor(const BillingCashierOfferItem &item);
[[nodiscard]] QString cashierPlanTitle(const S &s, const BillingCashierOfferItem &item);
[[nodiscard]] QString cashierPriceText(const S &s, const BillingCashierOfferItem &item);
[[nodiscard]] QString cashierCycleSuffix(const S &s, const BillingCashierOfferItem &item);
// Compact: the quota and the extra line whole (at most two); else split into pieces.
[[nodiscard]] QStringList cashierPlanBenefits(const S &s, BillingPlanCode plan, bool compactTwoLines = false);
// "3月5日" in local time; "—" without a positive time. Arabic reads the day and the month's name
// through the CLDR formatter in the window's locale (its catalogue's numbers are a fallback).
[[nodiscard]] QString trialMonthDayLabel(const S &s, const QString &localeName, std::optional<qint64> epochMs);

// The valid-until time of a status: its expiry, else its next billing.
[[nodiscard]] std::optional<qint64> subscriptionValidUntilOf(const std::optional<SubscriptionStatus> &status);

} // namespace vexo
