#pragma once

#include "models/billing_enums.h"

#include <QCborMap>
#include <QList>
#include <QString>

#include <optional>

namespace vexo {

// The user's current subscription. A status built with no values is the free default the shell
// starts from when a pushed status arrives before any was loaded.
struct SubscriptionStatus
{
    BillingPlanCode planCode = BillingPlanCode::free;
    QString variantCode = QStringLiteral("DEFAULT");
    QString status = QStringLiteral("FREE"); // in the case it was sent in
    std::optional<BillingCycle> billingCycle;
    QString autoRenewStatus = QStringLiteral("NOT_APPLICABLE");
    std::optional<qint64> startTime;
    std::optional<qint64> expireTime;
    std::optional<qint64> nextBillingTime;
    std::optional<QString> sourceChannel;
    std::optional<BillingPlanCode> lastPlanCode;
    bool trialUsed = false;
    bool canPurchase = true;
    qint64 pendingCount = 0;

    [[nodiscard]] static SubscriptionStatus fromJson(const QCborMap &json);

    // Named values of copyWith: one left unset keeps the current value (nothing can be cleared).
    struct Changes
    {
        std::optional<BillingPlanCode> planCode;
        std::optional<QString> variantCode;
        std::optional<QString> status;
        std::optional<BillingCycle> billingCycle;
        std::optional<QString> autoRenewStatus;
        std::optional<qint64> startTime;
        std::optional<qint64> expireTime;
        std::optional<QString> sourceChannel;
        std::optional<BillingPlanCode> lastPlanCode;
        std::optional<qint64> pendingCount;
    };
    [[nodiscard]] SubscriptionStatus copyWith(const Changes &changes) const;

    bool operator==(const SubscriptionStatus &) const = default;
};

struct PendingSubscriptionItem
{
    BillingPlanCode planCode = BillingPlanCode::free;
    BillingCycle billingCycle = BillingCycle::monthly;
    std::optional<qint64> startTime;
    std::optional<qint64> expireTime;
    std::optional<qint64> orderTime;

    [[nodiscard]] static PendingSubscriptionItem fromJson(const QCborMap &json);
    bool operator==(const PendingSubscriptionItem &) const = default;
};

// Subscriptions bought to start after the current one.
struct PendingSubscriptionsResult
{
    qint64 pendingCount = 0;
    QList<PendingSubscriptionItem> items;

    [[nodiscard]] static PendingSubscriptionsResult fromJson(const QCborMap &json);
    bool operator==(const PendingSubscriptionsResult &) const = default;
};

} // namespace vexo
