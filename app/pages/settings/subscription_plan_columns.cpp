/*
 * Works out what the plan comparison, the first-pay cashier and the success dialog show.
 * planComparisonOf() is the centre: it settles the cycle and the trial offer first, then fills one
 * column per paid plan from the catalogue, the status and the local plan copy. Benefit lines come
 * from the server's entitlements where these are recognised and from the copy otherwise. The
 * cashier functions read a single offer item and share the cycle suffix, plan copy and splitting
 * with the comparison. Nothing here keeps state between calls.
 */
#include "pages/settings/subscription_plan_columns.h"

#include "services/billing/billing_texts.h"
#include "utils/calendar_date_format.h"

#include <QRegularExpression>

namespace vexo {

namespace {

const QString kPlanDash = QStringLiteral("—");

const QRegularExpression &benefitSeparator()
{
    // Takes the blanks around the dot along with it. The expression is compiled once, on first
    // use.
    static const QRegularExpression separator(QStringLiteral("\\s*[\\x{00B7}\\x{30FB}]\\s*"));
    return separator;
}

} // namespace

PlanCopy planCopyOf(const S &s, BillingPlanCode plan)
{
    // Without a default label compilers can warn when a new plan is not handled; the return below
    // covers values outside the enum.
    switch (plan) {
    case BillingPlanCode::free:
        return {};
    case BillingPlanCode::plus:
        return {s.m16PlusTagline(), s.m16PlusQuota(), s.m16PlusExtra()};
    case BillingPlanCode::pro:
        return {s.m16ProTagline(), s.m16ProQuota(), s.m16ProExtra()};
    case BillingPlanCode::max:
        return {s.m16MaxTagline(), s.m16MaxQuota(), s.m16MaxExtra()};
    }
    return {};
}

// Empty pieces are dropped, so "A · · B" gives the two lines "A" and "B".
QStringList splitBenefitText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    QStringList lines;
    for (const QString &piece : trimmed.split(benefitSeparator())) {
        if (const QString line = piece.trimmed(); !line.isEmpty())
            lines << line;
    }
    return lines;
}

QStringList planBenefitLines(const S &s, BillingPlanCode plan)
{
    const PlanCopy copy = planCopyOf(s, plan);
    return splitBenefitText(copy.quota) + splitBenefitText(copy.extra);
}

// Entitlements with other codes are skipped without a line, so a list that is not empty can still
// give no lines. Two spellings of the storage code are accepted.
QStringList entitlementBenefitLines(const S &s, const QList<BillingPlanEntitlement> &entitlements)
{
    QStringList lines;
    for (const BillingPlanEntitlement &entitlement : entitlements) {
        const QString code = entitlement.normalizedCode();
        if (code == QLatin1String("MEETING_RECORDING"))
            lines << s.m16EntitlementRecording(formatRecordingHours(entitlement.quotaValue));
        else if (code == QLatin1String("MODEL_CALL_POINTS"))
            lines << s.m16EntitlementPoints(formatBillingInt(entitlement.quotaValue));
        else if (code == QLatin1String("CLOUD.STORAGE.CAPACITY") || code == QLatin1String("CLOUD_STORAGE_CAPACITY"))
            lines << s.m16EntitlementCloud(static_cast<int>(entitlement.quotaValue));
    }
    return lines;
}

// Recognised entitlements replace the local quota text but not the extra text: two of them and an
// extra of "A · B" make four lines. When none is recognised, quota and extra both come from the
// copy.
QStringList planColumnBenefits(const S &s, BillingPlanCode plan, const QList<BillingPlanEntitlement> &entitlements)
{
    const QStringList fromServer = entitlementBenefitLines(s, entitlements);
    if (fromServer.isEmpty())
        return planBenefitLines(s, plan);
    return fromServer + splitBenefitText(planCopyOf(s, plan).extra);
}

QStringList subscriptionSuccessBenefits(const S &s, BillingPlanCode plan, const QList<BillingPlanEntitlement> &entitlements)
{
    QStringList lines = entitlementBenefitLines(s, entitlements);
    const PlanCopy copy = planCopyOf(s, plan);
    // With a blank extra text the entitlement lines stand alone, even if there are none.
    if (copy.extra.trimmed().isEmpty())
        return lines;
    lines += splitBenefitText(copy.extra);
    if (!lines.isEmpty())
        return lines;
    return splitBenefitText(copy.quota);
}

// With quarterly and yearly on offer, a choice of monthly falls through to quarterly, the first
// entry. An empty list gives monthly, so callers get a cycle even from an empty catalogue.
BillingCycle resolveUpgradeCycle(const QList<BillingCycle> &cycles, std::optional<BillingCycle> chosen)
{
    if (cycles.isEmpty())
        return BillingCycle::monthly;
    if (chosen && cycles.contains(*chosen))
        return *chosen;
    if (cycles.contains(BillingCycle::monthly))
        return BillingCycle::monthly;
    return cycles.front();
}

QString upgradeCycleLabel(const S &s, BillingCycle cycle)
{
    switch (cycle) {
    case BillingCycle::monthly:
        return s.m16Monthly();
    case BillingCycle::quarterly:
        return s.m16Quarterly();
    case BillingCycle::yearly:
        return s.m16YearlySave17();
    }
    return {};
}

QString upgradeCycleSuffix(const S &s, BillingCycle cycle)
{
    switch (cycle) {
    case BillingCycle::monthly:
        return s.m16PerMonth();
    case BillingCycle::quarterly:
        return s.m16PerQuarter();
    case BillingCycle::yearly:
        return s.m16PerYear();
    }
    return {};
}

std::optional<qint64> chargedAmountMinor(const BillingPurchaseOption &option)
{
    return option.payableAmountMinor ? option.payableAmountMinor : option.amountMinor;
}

// The order matters: the cycle decides which variant each column takes, and cycle and trial
// together decide the action, from which label, price and footnote follow.
PlanComparison planComparisonOf(const S &s, const BillingPlansCatalog &catalog, const SubscriptionStatus &status,
                                const TrialEligibility &eligibility, std::optional<BillingCycle> chosenCycle)
{
    PlanComparison comparison;
    comparison.cycles = availableCycles(catalog);
    comparison.cycle = resolveUpgradeCycle(comparison.cycles, chosenCycle);
    comparison.trial = resolvePlanTrialOffer(eligibility, status);
    // Worked out once for the whole comparison: every column gets the same flag, set only when a
    // trial is offered and the monthly cycle is shown.
    const bool reserve = comparison.trial.has_value() && comparison.cycle == BillingCycle::monthly;
    static const QStringList kChannels{QStringLiteral("ALIPAY"), QStringLiteral("WECHAT")};
    for (const BillingPlan &plan : catalog.plans) {
        if (plan.planCode == BillingPlanCode::free)
            continue;
        PlanColumn column;
        column.plan = plan.planCode;
        column.name = billingPlanLabel(plan.planCode);
        column.tagline = planCopyOf(s, plan.planCode).tagline;
        // Takes the variant of this very cycle or none, so a price of another cycle cannot appear
        // under the chosen tab.
        column.variant = variantExactly(plan, comparison.cycle);
        if (column.variant) {
            // Only an option for these channels sets the price. Without one the column keeps its
            // variant but has no amount.
            if (const std::optional<BillingPurchaseOption> option = optionForChannels(*column.variant, kChannels)) {
                column.amountMinor = chargedAmountMinor(*option);
                column.currency = option->currency;
            }
        }
        const PlanCardCta cta = resolvePlanCardCta(comparison.cycle, plan.planCode, status, comparison.trial);
        column.action = cta.action;
        column.ctaLabel = planCtaLabel(s, cta.action,
                                       comparison.trial ? std::optional<qint64>(comparison.trial->trialDays) : std::nullopt);
        column.showsTrial = cta.action == PlanCtaAction::trial && comparison.trial.has_value();
        // The trial price comes first, even over a known amount; a column with neither shows the
        // dash.
        if (column.showsTrial)
            column.priceText = planTrialPriceLabel(s, *comparison.trial);
        else if (!column.amountMinor)
            column.priceText = kPlanDash;
        else
            column.priceText = formatAmountMinor(*column.amountMinor, column.currency);
        // The suffix follows only a real amount, so neither the trial price nor the dash is read
        // as "per month".
        if (!column.showsTrial && column.amountMinor)
            column.cycleSuffix = upgradeCycleSuffix(s, comparison.cycle);
        // Entitlements hang on the variant; a plan not sold in this cycle still lists the benefits
        // of the local copy.
        column.benefits = column.variant ? planColumnBenefits(s, plan.planCode, column.variant->entitlements)
                                         : planBenefitLines(s, plan.planCode);
        if (column.showsTrial)
            column.footnote = s.m16TrialFootnote();
        column.reserveFootnote = reserve;
        column.isCurrent = cta.action == PlanCtaAction::current;
        comparison.columns << column;
    }
    return comparison;
}

// The two known codes get the window's own texts, ahead of any message in the reply. For other
// codes the server's message is shown as it came, and the general text serves when that is missing
// or empty, or when there was no reply.
QString trialErrorMessage(const S &s, const BillingFailure &failure)
{
    const BillingApiException *reply = failure.api();
    if (!reply)
        return s.m16TrialClaimFailed();
    if (reply->resCode == BillingApiException::kTrialAlreadyClaimed)
        return s.m16TrialAlreadyClaimed();
    if (reply->resCode == BillingApiException::kAlreadyActive)
        return s.m16TrialAlreadySubscribed();
    if (reply->resMessage && !reply->resMessage->isEmpty())
        return *reply->resMessage;
    return s.m16TrialClaimFailed();
}

qint64 cashierPaidAmountMinor(const BillingCashierOfferItem &item)
{
    return item.promoAmountMinor.value_or(item.amountMinor);
}

// A list price of 2900 with a promotion of 1900 strikes 2900, while cashierPaidAmountMinor() gives
// 1900. A promotion of 2900 strikes nothing, as the same figure would appear twice.
std::optional<qint64> cashierStruckAmountMinor(const BillingCashierOfferItem &item)
{
    if (!item.promoAmountMinor || *item.promoAmountMinor == item.amountMinor)
        return std::nullopt;
    return item.amountMinor;
}

QString cashierPlanTitle(const S &s, const BillingCashierOfferItem &item)
{
    const QString name = billingPlanLabel(item.planCode);
    const QString cycle = billingCycleLabel(s, item.billingCycle);
    return cycle.isEmpty() ? name : s.m16CashierPlanCycleName(name, cycle);
}

// An item with trial days shows their number instead of an amount; cashierCycleSuffix() stays
// empty for the same items, so the two fit together.
QString cashierPriceText(const S &s, const BillingCashierOfferItem &item)
{
    if (item.trialDays)
        return s.m16TrialDays(static_cast<int>(*item.trialDays));
    return formatAmountMinor(cashierPaidAmountMinor(item), item.currency);
}

QString cashierCycleSuffix(const S &s, const BillingCashierOfferItem &item)
{
    return item.trialDays ? QString() : upgradeCycleSuffix(s, item.billingCycle);
}

// The compact form does not split at the dots: a quota of "A · B" stays one line there and becomes
// two otherwise.
QStringList cashierPlanBenefits(const S &s, BillingPlanCode plan, bool compactTwoLines)
{
    const PlanCopy copy = planCopyOf(s, plan);
    if (!compactTwoLines)
        return splitBenefitText(copy.quota) + splitBenefitText(copy.extra);
    QStringList lines;
    for (const QString &line : {copy.quota.trimmed(), copy.extra.trimmed()}) {
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

QString trialMonthDayLabel(const S &s, const QString &localeName, std::optional<qint64> epochMs)
{
    // Zero and negative times count as not set, so the epoch date is never shown.
    if (!epochMs || *epochMs <= 0)
        return kPlanDash;
    const std::optional<QDateTime> time = billingDateTimeOf(epochMs);
    if (!time)
        return kPlanDash;
    if (localeName.startsWith(QLatin1String("ar")))
        return formatCalendarPattern(localeName, *time, s.chatMessageMonthDayPattern());
    return s.calendarMonthDay(time->date().month(), time->date().day());
}

// Prefers the expiry over the next billing, the same order as subscriptionRenewLabel(), so both
// name the same day. Without a status there is no time.
std::optional<qint64> subscriptionValidUntilOf(const std::optional<SubscriptionStatus> &status)
{
    if (!status)
        return std::nullopt;
    return status->expireTime ? status->expireTime : status->nextBillingTime;
}

} // namespace vexo
