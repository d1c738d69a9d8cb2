#pragma once

#include "models/billing_enums.h"

#include <QCborMap>
#include <QList>
#include <QString>

#include <optional>

namespace vexo {

struct BillingPlanEntitlement
{
    QString abilityCode; // case as sent
    qint64 quotaValue = 0;

    [[nodiscard]] static BillingPlanEntitlement fromJson(const QCborMap &json);
    // Trimmed and upper-cased, for matching.
    [[nodiscard]] QString normalizedCode() const { return abilityCode.trimmed().toUpper(); }
    bool operator==(const BillingPlanEntitlement &) const = default;
};

struct BillingPurchaseOption
{
    QString paymentChannel; // case as sent
    std::optional<qint64> amountMinor; // hundredths of the currency unit
    std::optional<qint64> payableAmountMinor;
    std::optional<QString> currency;
    std::optional<BillingChargeType> chargeType;
    bool autoRenew = false;

    [[nodiscard]] static BillingPurchaseOption fromJson(const QCborMap &json);
    bool operator==(const BillingPurchaseOption &) const = default;
};

struct BillingPlanVariant
{
    QString skuCode;
    BillingCycle billingCycle = BillingCycle::monthly;
    QList<BillingPurchaseOption> purchaseOptions;
    QList<BillingPlanEntitlement> entitlements;

    // None when the billing cycle is not a known word: such a variant is never offered, so a
    // purchase cannot land on a cycle the server did not mean.
    [[nodiscard]] static std::optional<BillingPlanVariant> fromJson(const QCborMap &json);
    bool operator==(const BillingPlanVariant &) const = default;
};

struct BillingPlan
{
    BillingPlanCode planCode = BillingPlanCode::free;
    QList<BillingPlanVariant> variants;

    [[nodiscard]] static BillingPlan fromJson(const QCborMap &json);
    bool operator==(const BillingPlan &) const = default;
};

struct BillingPlansCatalog
{
    QList<BillingPlan> plans;

    [[nodiscard]] static BillingPlansCatalog fromJson(const QCborMap &json);
    bool operator==(const BillingPlansCatalog &) const = default;
};

struct BillingAddonItem
{
    QString skuCode;
    BillingAddonType addonType = BillingAddonType::recording;
    QString title;
    bool eligible = true;
    QList<BillingPurchaseOption> purchaseOptions;
    QList<BillingPlanEntitlement> entitlements;

    // None when the add-on type is not a known word (never sold as a recording pack by default).
    [[nodiscard]] static std::optional<BillingAddonItem> fromJson(const QCborMap &json);
    bool operator==(const BillingAddonItem &) const = default;
};

struct BillingAddonsCatalog
{
    QList<BillingAddonItem> addons;

    [[nodiscard]] static BillingAddonsCatalog fromJson(const QCborMap &json);
    bool operator==(const BillingAddonsCatalog &) const = default;
};

struct PointsPackage
{
    QString skuCode;
    qint64 points = 0;
    qint64 bonusPoints = 0;
    QList<BillingPurchaseOption> purchaseOptions;

    [[nodiscard]] static PointsPackage fromJson(const QCborMap &json);
    bool operator==(const PointsPackage &) const = default;
};

struct PointsPackagesCatalog
{
    QList<PointsPackage> packages;

    [[nodiscard]] static PointsPackagesCatalog fromJson(const QCborMap &json);
    bool operator==(const PointsPackagesCatalog &) const = default;
};

} // namespace vexo
