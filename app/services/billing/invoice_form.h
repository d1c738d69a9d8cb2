#pragma once

#include "generated/l10n.h"
#include "models/billing_invoice_application.h"
#include "models/billing_order_item.h"
#include "services/billing/billing_api_exception.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The rules of the invoice form and of the issued invoice's rows, apart from their widgets.
namespace vexo {

// What the invoice form holds: the title type and its nine one-line fields, as typed. Every
// field keeps its text when the title type is switched.
struct InvoiceFormInput
{
    BillingInvoiceTitleType titleType = BillingInvoiceTitleType::company;
    QString companyName;
    QString taxNo;
    QString address;
    QString companyPhone;
    QString bankName;
    QString bankAccount;
    QString contactName;
    QString contactPhone;
    QString email;
};

// The order an invoice is asked for: the bill's order number, else its id.
[[nodiscard]] QString billingInvoiceOrderId(const SubscriptionBillingItem &bill);
// The trimmed address passes the one e-mail rule; a company needs its name and tax number, a
// person a contact name. Nothing else is checked.
[[nodiscard]] bool invoiceFormIsValid(const InvoiceFormInput &form);
// The application the form sends: only the fields of its title type, the address trimmed.
[[nodiscard]] BillingInvoiceApplication invoiceApplicationOf(const QString &orderId, const InvoiceFormInput &form);
// The issued view's title rows (label, value) for the application's title type, the empty values
// left out; none without an application.
[[nodiscard]] QList<std::pair<QString, QString>> invoiceTitleRows(const S &s,
                                                                  const std::optional<BillingInvoiceApplication> &application);
// "微信支付", "支付宝", any other code as it stands; none without a channel.
[[nodiscard]] std::optional<QString> invoicePayChannelLabel(const S &s, const std::optional<QString> &channel);
// A failed apply or resend: the server's message when it is not blank, else the fixed text.
[[nodiscard]] QString invoiceFailureText(const BillingFailure &failure, const QString &fallback);

} // namespace vexo
