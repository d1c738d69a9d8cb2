/*
 * Builds the JSON body of an invoice request: order, type and email go in as they stand, even when
 * empty, and the other texts follow only when filled in.
 */
#include "models/billing_invoice_application.h"

namespace vexo {

QJsonObject BillingInvoiceApplication::toJson() const
{
    QJsonObject json{{QStringLiteral("orderId"), orderId},
                     {QStringLiteral("invoiceType"),
                      invoiceType == BillingInvoiceTitleType::company ? QStringLiteral("company") : QStringLiteral("personal")},
                     {QStringLiteral("email"), email}};
    const std::pair<const char *, const QString *> optional[] = {
        {"companyName", &companyName}, {"taxNo", &taxNo},         {"address", &address},
        {"phone", &phone},             {"bankName", &bankName},   {"bankAccount", &bankAccount},
        {"personName", &personName},   {"contactPhone", &contactPhone}};
    // The invoice type does not filter these fields, so a company name filled in on a personal
    // request still goes out.
    for (const auto &[key, value] : optional) {
        const QString trimmed = value->trimmed();
        if (!trimmed.isEmpty())
            json.insert(QLatin1String(key), trimmed);
    }
    return json;
}

} // namespace vexo
