/*
 * Turns the typed invoice form into a request and an existing application back into labelled rows.
 * invoiceFormIsValid and invoiceApplicationOf both branch on the title type, but the second does
 * not call the first, so a caller has to check the form before building from it. The functions
 * keep no state; each result depends on its arguments alone.
 */
#include "services/billing/invoice_form.h"

#include "utils/settings_email.h"

namespace vexo {

QString billingInvoiceOrderId(const SubscriptionBillingItem &bill)
{
    return bill.orderNo.isEmpty() ? bill.id : bill.orderNo;
}

bool invoiceFormIsValid(const InvoiceFormInput &form)
{
    if (!isSettingsEmail(form.email.trimmed()))
        return false;
    // A field holding just spaces counts as missing here, because the test trims it first.
    if (form.titleType == BillingInvoiceTitleType::company)
        return !form.companyName.trimmed().isEmpty() && !form.taxNo.trimmed().isEmpty();
    return !form.contactName.trimmed().isEmpty();
}

BillingInvoiceApplication invoiceApplicationOf(const QString &orderId, const InvoiceFormInput &form)
{
    BillingInvoiceApplication application;
    application.orderId = orderId;
    application.invoiceType = form.titleType;
    application.email = form.email.trimmed();
    // The form keeps the text of both title types after a switch, so filling one branch keeps a
    // company name typed earlier out of a personal application.
    if (form.titleType == BillingInvoiceTitleType::company) {
        application.companyName = form.companyName;
        application.taxNo = form.taxNo;
        application.address = form.address;
        application.phone = form.companyPhone;
        application.bankName = form.bankName;
        application.bankAccount = form.bankAccount;
    } else {
        application.personName = form.contactName;
        application.contactPhone = form.contactPhone;
    }
    return application;
}

QList<std::pair<QString, QString>> invoiceTitleRows(const S &s, const std::optional<BillingInvoiceApplication> &application)
{
    QList<std::pair<QString, QString>> rows;
    if (!application)
        return rows;
    // Leaves out a row whose value is empty; the test does not trim, so a value of spaces still
    // gets its row.
    const auto add = [&rows](const QString &label, const QString &value) {
        if (!value.isEmpty())
            rows.append({label, value});
    };
    if (application->invoiceType == BillingInvoiceTitleType::personal) {
        add(s.subscriptionInvoiceFieldContact(), application->personName);
        add(s.subscriptionInvoiceFieldContactPhone(), application->contactPhone);
    } else {
        add(s.subscriptionInvoiceFieldCompanyName(), application->companyName);
        add(s.subscriptionInvoiceFieldTaxId(), application->taxNo);
        add(s.subscriptionInvoiceFieldAddress(), application->address);
        add(s.subscriptionInvoiceFieldCompanyPhone(), application->phone);
        add(s.subscriptionInvoiceFieldBankName(), application->bankName);
        add(s.subscriptionInvoiceFieldBankAccount(), application->bankAccount);
    }
    add(s.subscriptionInvoiceFieldEmail(), application->email);
    return rows;
}

std::optional<QString> invoicePayChannelLabel(const S &s, const std::optional<QString> &channel)
{
    if (!channel || channel->isEmpty())
        return std::nullopt;
    if (*channel == QLatin1String("WECHAT"))
        return s.subscriptionInvoicePayWechat();
    if (*channel == QLatin1String("ALIPAY"))
        return s.subscriptionInvoicePayAlipay();
    // The codes above match by exact case, so "wechat" ends up here and is shown unchanged.
    return *channel;
}

QString invoiceFailureText(const BillingFailure &failure, const QString &fallback)
{
    // A failure without an API reply gives a null pointer, which must be ruled out before its
    // message is read.
    const BillingApiException *reply = failure.api();
    if (reply && reply->resMessage && !reply->resMessage->trimmed().isEmpty())
        return *reply->resMessage;
    return fallback;
}

} // namespace vexo
