/*
 * Turns decoded billing answers into value types for plans, add-ons and points packages. Each
 * catalog reads the list under its own key and leaves the entries to the next type's fromJson, so
 * a plans answer passes from catalog to plan to variant, and from there to purchase options and
 * entitlements. A variant or an add-on can come out as none; the other types always give a value.
 */
#include "models/billing_catalogs.h"

#include "models/billing_json.h"

namespace vexo {

namespace {

// Variants, add-ons and points packages all keep their options under this same key.
QList<BillingPurchaseOption> optionsOf(const QCborMap &json)
{
    return billing::listOf<BillingPurchaseOption>(json, QLatin1String("purchaseOptions"), &BillingPurchaseOption::fromJson);
}

QList<BillingPlanEntitlement> entitlementsOf(const QCborMap &json)
{
    return billing::listOf<BillingPlanEntitlement>(json, QLatin1String("entitlements"), &BillingPlanEntitlement::fromJson);
}

} // namespace

BillingPlanEntitlement BillingPlanEntitlement::fromJson(const QCborMap &json)
{
    return {billing::text(billing::at(json, QLatin1String("abilityCode"))), billing::asInt(billing::at(json, QLatin1String("quotaValue")))};
}

BillingPurchaseOption BillingPurchaseOption::fromJson(const QCborMap &json)
{
    BillingPurchaseOption option;
    option.paymentChannel = billing::text(billing::at(json, QLatin1String("paymentChannel")));
    // Both amounts are optional, so a missing amount stays distinct from an amount of zero.
    option.amountMinor = billing::nullableInt(billing::at(json, QLatin1String("amountMinor")));
    option.payableAmountMinor = billing::nullableInt(billing::at(json, QLatin1String("payableAmountMinor")));
    option.currency = billing::nullableText(billing::at(json, QLatin1String("currency")));
    // An unknown charge word leaves this field empty but keeps the option.
    option.chargeType = parseBillingChargeType(billing::at(json, QLatin1String("chargeType")));
    option.autoRenew = billing::trueOnly(billing::at(json, QLatin1String("autoRenew")));
    return option;
}

std::optional<BillingPlanVariant> BillingPlanVariant::fromJson(const QCborMap &json)
{
    // Checked before a variant exists, because billingCycle defaults to monthly: a cycle such as
    // "WEEKLY" would otherwise be shown as a monthly one.
    const std::optional<BillingCycle> cycle = parseBillingCycle(billing::at(json, QLatin1String("billingCycle")));
    if (!cycle)
        return std::nullopt;
    BillingPlanVariant variant;
    variant.skuCode = billing::text(billing::at(json, QLatin1String("skuCode")));
    variant.billingCycle = *cycle;
    variant.purchaseOptions = optionsOf(json);
    variant.entitlements = entitlementsOf(json);
    return variant;
}

BillingPlan BillingPlan::fromJson(const QCborMap &json)
{
    // An unknown plan code does not drop the plan: it becomes free and keeps its variants.
    return {parseBillingPlanCode(billing::at(json, QLatin1String("planCode"))),
            billing::listOf<BillingPlanVariant>(json, QLatin1String("variants"), &BillingPlanVariant::fromJson)};
}

BillingPlansCatalog BillingPlansCatalog::fromJson(const QCborMap &json)
{
    return {billing::listOf<BillingPlan>(json, QLatin1String("plans"), &BillingPlan::fromJson)};
}

std::optional<BillingAddonItem> BillingAddonItem::fromJson(const QCborMap &json)
{
    // Settled first for the same reason as a variant's cycle: addonType has a default that an
    // unknown word must not fall into.
    const std::optional<BillingAddonType> type = parseBillingAddonType(billing::at(json, QLatin1String("addonType")));
    if (!type)
        return std::nullopt;
    BillingAddonItem item;
    item.skuCode = billing::text(billing::at(json, QLatin1String("skuCode")));
    item.addonType = *type;
    item.title = billing::text(billing::at(json, QLatin1String("title")));
    // Read with falseOnly, not the trueOnly used for autoRenew; the two fields have opposite
    // defaults, true here and false there.
    item.eligible = billing::falseOnly(billing::at(json, QLatin1String("eligible")));
    item.purchaseOptions = optionsOf(json);
    item.entitlements = entitlementsOf(json);
    return item;
}

BillingAddonsCatalog BillingAddonsCatalog::fromJson(const QCborMap &json)
{
    return {billing::listOf<BillingAddonItem>(json, QLatin1String("addons"), &BillingAddonItem::fromJson)};
}

PointsPackage PointsPackage::fromJson(const QCborMap &json)
{
    // Filled by position, so the order must follow the struct's fields. points and bonusPoints
    // have the same type, and swapping them would still compile.
    return {billing::text(billing::at(json, QLatin1String("skuCode"))), billing::asInt(billing::at(json, QLatin1String("points"))),
            billing::asInt(billing::at(json, QLatin1String("bonusPoints"))), optionsOf(json)};
}

PointsPackagesCatalog PointsPackagesCatalog::fromJson(const QCborMap &json)
{
    return {billing::listOf<PointsPackage>(json, QLatin1String("packages"), &PointsPackage::fromJson)};
}

} // namespace vexo
