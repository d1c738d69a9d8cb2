#pragma once

#include "models/billing_enums.h"

#include <QJsonObject>
#include <QString>

namespace vexo {

// An invoice request for one order, as the invoice form fills it.
struct BillingInvoiceApplication
{
    QString orderId;
    BillingInvoiceTitleType invoiceType = BillingInvoiceTitleType::personal;
    QString email;
    QString companyName;
    QString taxNo;
    QString address;
    QString phone;
    QString bankName;
    QString bankAccount;
    QString personName;
    QString contactPhone;

    // The optional fields go out trimmed, and only when not empty.
    [[nodiscard]] QJsonObject toJson() const;
};

} // namespace vexo
