#pragma once

#include "models/billing_enums.h"

#include <QCborMap>
#include <QList>
#include <QString>

#include <optional>

namespace vexo {

struct BillingTrialTimelineNode
{
    BillingTrialTimelineType type = BillingTrialTimelineType::unknown;
    qint64 at = 0; // epoch milliseconds as sent

    [[nodiscard]] static BillingTrialTimelineNode fromJson(const QCborMap &json);
    bool operator==(const BillingTrialTimelineNode &) const = default;
};

struct BillingCashierOfferItem
{
    QString offerId;
    QString skuCode;
    BillingPlanCode planCode = BillingPlanCode::free;
    BillingCycle billingCycle = BillingCycle::monthly;
    QString currency;
    qint64 amountMinor = 0;
    std::optional<qint64> promoAmountMinor;
    std::optional<qint64> trialDays;
    QList<BillingTrialTimelineNode> trialTimeline;
    std::optional<QString> introText;
    std::optional<QString> saveBadgeText;
    std::optional<QString> trialStartCaption;
    std::optional<QString> trialEndCaption;
    std::optional<QString> trialRenewCaption;

    // None when the billing cycle is not a known word: the offer is not shown rather than sold
    // as a monthly plan.
    [[nodiscard]] static std::optional<BillingCashierOfferItem> fromJson(const QCborMap &json);
    [[nodiscard]] std::optional<BillingTrialTimelineNode> timelineOf(BillingTrialTimelineType type) const;
    bool operator==(const BillingCashierOfferItem &) const = default;
};

// The first-pay cashier's offers.
struct BillingCashierOffers
{
    bool eligible = false;
    std::optional<QString> reasonCode;
    QString scene = QStringLiteral("FIRST_PAY");
    qint64 serverTime = 0;
    QString timeZone = QStringLiteral("UTC");
    std::optional<QString> allPlansTitle;
    QList<BillingCashierOfferItem> items;
    QList<BillingCashierOfferItem> retentionItems;

    [[nodiscard]] static BillingCashierOffers fromJson(const QCborMap &json);
    // What a failed request stands for: not eligible, no offers.
    [[nodiscard]] static BillingCashierOffers failureValue() { return {}; }
    [[nodiscard]] bool shouldShowCashier() const { return eligible && !items.isEmpty(); }
    [[nodiscard]] std::optional<BillingCashierOfferItem> retentionItem() const;
    bool operator==(const BillingCashierOffers &) const = default;
};

} // namespace vexo
