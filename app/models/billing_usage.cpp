/*
 * Turns the CBOR maps for trial eligibility, usage quotas, points and usage records into plain
 * value structs. A summary or a page hands its list to billing::listOf along with the item type's
 * own fromJson, so the item's rules stay in one place. The items of a summary are then looked up
 * by ability code through itemOf.
 */
#include "models/billing_usage.h"

#include "models/billing_json.h"

namespace vexo {

namespace {

const QString kUsageTitleDash = QStringLiteral("\u2014");

} // namespace

TrialEligibility TrialEligibility::fromJson(const QCborMap &json)
{
    return {billing::trueOnly(billing::at(json, QLatin1String("eligible"))), billing::asInt(billing::at(json, QLatin1String("trialDays"))),
            parseBillingPlanCode(billing::at(json, QLatin1String("planCode"))),
            billing::nullableText(billing::at(json, QLatin1String("ineligibleReason")))};
}

std::optional<UsageAbilityItem> UsageAbilityItem::fromJson(const QCborMap &json)
{
    const std::optional<BillingAbilityCode> code = parseBillingAbilityCode(billing::at(json, QLatin1String("abilityCode")));
    if (!code)
        return std::nullopt;
    // Each amount may come under either of two names: totalAmount also fills quotaAmount, and
    // subscriptionUsedAmount also fills usedAmount.
    return UsageAbilityItem{*code, billing::asInt(billing::either(json, QLatin1String("quotaAmount"), QLatin1String("totalAmount"))),
                            billing::asInt(billing::either(json, QLatin1String("subscriptionUsedAmount"), QLatin1String("usedAmount")))};
}

UsageSummary UsageSummary::fromJson(const QCborMap &json)
{
    return {billing::asTimestampMs(billing::at(json, QLatin1String("periodEndTime"))),
            billing::asTimestampMs(billing::at(json, QLatin1String("quotaResetTime"))),
            billing::listOf<UsageAbilityItem>(json, QLatin1String("items"), &UsageAbilityItem::fromJson)};
}

std::optional<UsageAbilityItem> UsageSummary::itemOf(BillingAbilityCode code) const
{
    // The first match wins if a code is listed twice. recording() and modelPoints() go through
    // here too, so they give none when the list lacks their code.
    for (const UsageAbilityItem &item : items) {
        if (item.abilityCode == code)
            return item;
    }
    return std::nullopt;
}

PointsSummary PointsSummary::fromJson(const QCborMap &json)
{
    return {billing::asInt(billing::at(json, QLatin1String("balance")))};
}

UsageRecord UsageRecord::fromJson(const QCborMap &json)
{
    QString title = billing::text(billing::at(json, QLatin1String("title")));
    // An empty title becomes a dash. The two numbers fill occurTime and usedValue by position, so
    // swapping them would still compile.
    return {title.isEmpty() ? kUsageTitleDash : title, billing::asInt(billing::at(json, QLatin1String("occurTime"))),
            billing::asInt(billing::at(json, QLatin1String("usedValue")))};
}

UsageRecordsPage UsageRecordsPage::fromJson(const QCborMap &json)
{
    return {billing::listOf<UsageRecord>(json, QLatin1String("pageContent"), &UsageRecord::fromJson)};
}

} // namespace vexo
