#pragma once

#include "models/billing_enums.h"

#include <QCborMap>
#include <QString>

#include <optional>

namespace vexo {

// One row of the billing records.
struct SubscriptionBillingItem
{
    QString id; // rows with an empty id are dropped by the order fetch
    QString orderNo;
    QString productName;
    double amount = 0; // major units
    std::optional<QString> currency;
    BillingPaymentStatus paymentStatus = BillingPaymentStatus::processing;
    std::optional<QString> rawStatus;
    std::optional<qint64> paidTime;
    std::optional<QString> recordType;
    std::optional<QString> planType;
    std::optional<QString> purchaseScene;
    std::optional<BillingProductType> productType;
    std::optional<BillingPlanCode> planCode;
    std::optional<BillingCycle> billingCycle;
    std::optional<qint64> pointsAmount;
    std::optional<QString> skuCode;
    std::optional<QString> payChannel;
    BillingInvoiceStatus invoiceStatus = BillingInvoiceStatus::none;

    [[nodiscard]] static SubscriptionBillingItem fromRaw(const QCborMap &json);
    bool operator==(const SubscriptionBillingItem &) const = default;
};

} // namespace vexo
