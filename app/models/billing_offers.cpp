/*
 * Reads the cashier's offers from a server answer into value types. BillingCashierOffers::fromJson
 * reads the outer fields and hands each object of its two arrays to the item parser, which in turn
 * reads the item's trial timeline. An item can refuse itself by returning none, and listOf then
 * leaves it out, so one bad offer does not spoil the rest. Server order is kept throughout, and
 * the lookups timelineOf and retentionItem rely on it by taking the first match.
 */
#include "models/billing_offers.h"

#include "models/billing_json.h"

namespace vexo {

BillingTrialTimelineNode BillingTrialTimelineNode::fromJson(const QCborMap &json)
{
    // The braces fill the members by position, so the order here must follow their declaration. An
    // unreadable time gives 0, and the epoch rule is not applied: a value in seconds would stay in
    // seconds.
    return {parseBillingTrialTimelineType(billing::at(json, QLatin1String("type"))),
            billing::asInt(billing::at(json, QLatin1String("at")))};
}

std::optional<BillingCashierOfferItem> BillingCashierOfferItem::fromJson(const QCborMap &json)
{
    // Checked before anything else is read, because an unknown cycle drops the whole item. An
    // unknown plan word does not: it gives free and the item stays.
    const std::optional<BillingCycle> cycle = parseBillingCycle(billing::at(json, QLatin1String("billingCycle")));
    if (!cycle)
        return std::nullopt;
    BillingCashierOfferItem item;
    item.offerId = billing::text(billing::at(json, QLatin1String("offerId")));
    item.skuCode = billing::text(billing::at(json, QLatin1String("skuCode")));
    item.planCode = parseBillingPlanCode(billing::at(json, QLatin1String("planCode")));
    item.billingCycle = *cycle;
    item.currency = billing::text(billing::at(json, QLatin1String("currency")));
    item.amountMinor = billing::asInt(billing::at(json, QLatin1String("amountMinor")));
    // None means no promotional price was sent, while a sent 0 stays 0, so the two remain
    // distinct.
    item.promoAmountMinor = billing::nullableInt(billing::at(json, QLatin1String("promoAmountMinor")));
    item.trialDays = billing::nullableInt(billing::at(json, QLatin1String("trialDays")));
    item.trialTimeline =
        billing::listOf<BillingTrialTimelineNode>(json, QLatin1String("trialTimeline"), &BillingTrialTimelineNode::fromJson);
    item.introText = billing::nullableText(billing::at(json, QLatin1String("introText")));
    item.saveBadgeText = billing::nullableText(billing::at(json, QLatin1String("saveBadgeText")));
    item.trialStartCaption = billing::nullableText(billing::at(json, QLatin1String("trialStartCaption")));
    item.trialEndCaption = billing::nullableText(billing::at(json, QLatin1String("trialEndCaption")));
    item.trialRenewCaption = billing::nullableText(billing::at(json, QLatin1String("trialRenewCaption")));
    return item;
}

// When the server repeats a type, the first node wins. The result is a copy, and none means the
// timeline has no such node.
std::optional<BillingTrialTimelineNode> BillingCashierOfferItem::timelineOf(BillingTrialTimelineType type) const
{
    for (const BillingTrialTimelineNode &node : trialTimeline) {
        if (node.type == type)
            return node;
    }
    return std::nullopt;
}

BillingCashierOffers BillingCashierOffers::fromJson(const QCborMap &json)
{
    BillingCashierOffers offers;
    // Only the JSON value true counts. The text "true" or the number 1 leaves the cashier hidden,
    // since shouldShowCashier needs this flag as well as a non-empty items list.
    offers.eligible = billing::trueOnly(billing::at(json, QLatin1String("eligible")));
    offers.reasonCode = billing::nullableText(billing::at(json, QLatin1String("reasonCode")));
    offers.scene = billing::text(billing::at(json, QLatin1String("scene")));
    offers.serverTime = billing::asInt(billing::at(json, QLatin1String("serverTime")));
    offers.timeZone = billing::text(billing::at(json, QLatin1String("timeZone")));
    // text gives "" for a missing zone and overwrites the member's default, so UTC has to be set
    // again here.
    if (offers.timeZone.isEmpty())
        offers.timeZone = QStringLiteral("UTC");
    offers.allPlansTitle = billing::nullableText(billing::at(json, QLatin1String("allPlansTitle")));
    offers.items = billing::listOf<BillingCashierOfferItem>(json, QLatin1String("items"), &BillingCashierOfferItem::fromJson);
    offers.retentionItems =
        billing::listOf<BillingCashierOfferItem>(json, QLatin1String("retentionItems"), &BillingCashierOfferItem::fromJson);
    return offers;
}

std::optional<BillingCashierOfferItem> BillingCashierOffers::retentionItem() const
{
    if (retentionItems.isEmpty())
        return std::nullopt;
    return retentionItems.front();
}

} // namespace vexo
