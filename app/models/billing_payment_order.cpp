/*
 * Reads the two answers of a desktop payment, the created order and its later status, and answers
 * questions about them. An order's paymentAction decides whether there is anything to pay and
 * whether the embedded page can be shown. The status predicates build on isPaid: fulfilment
 * questions assume a paid order, and terminal failure excludes one. Status words are upper-cased
 * while parsing because the predicates compare them exactly; paymentAction keeps its case and is
 * upper-cased at each comparison.
 */
#include "models/billing_payment_order.h"

#include "models/billing_json.h"

#include <cmath>

namespace vexo {

namespace {

std::optional<QString> upperBillingText(const QCborValue &value)
{
    std::optional<QString> read = billing::nullableText(value);
    if (read)
        *read = read->toUpper();
    return read;
}

bool isBillingNumber(const QCborValue &value)
{
    return value.isInteger() || value.isDouble();
}

} // namespace

AlipayDesktopOrder AlipayDesktopOrder::fromJson(const QCborMap &json)
{
    AlipayDesktopOrder order;
    order.orderNo = billing::text(billing::at(json, QLatin1String("orderNo")));
    const QCborValue action = billing::at(json, QLatin1String("paymentAction"));
    const QCborMap actionObject = action.isMap() ? action.toMap() : QCborMap();
    const QCborValue html = billing::at(json, QLatin1String("cashierFormHtml"));
    // The form at the top level wins, and the one in paymentAction's payload is used only when
    // that key is absent or null. toMap on something that is not a map gives an empty map, so a
    // missing payload ends as "".
    order.cashierFormHtml = html.isNull() || html.isUndefined()
        ? billing::text(billing::at(billing::at(actionObject, QLatin1String("payload")).toMap(), QLatin1String("cashierFormHtml")))
        : billing::text(html);
    QString mode = billing::text(billing::either(json, QLatin1String("payMode"), QLatin1String("actionType")));
    // The actionType inside the paymentAction object overrides the top-level mode. If neither
    // gives text, the member's default EMBEDDED_IFRAME stays.
    if (QString type = billing::text(billing::at(actionObject, QLatin1String("actionType"))); !type.isEmpty())
        mode = std::move(type);
    if (!mode.isEmpty())
        order.paymentAction = std::move(mode);
    const QCborValue minor = billing::at(json, QLatin1String("amountMinor"));
    const QCborValue major = billing::at(json, QLatin1String("amount"));
    // Only real JSON numbers count here; a text such as "2990" is passed over, and with no number
    // in either key the amount stays none.
    if (isBillingNumber(minor))
        order.amountMinor = minor.isInteger() ? minor.toInteger() : qint64(std::trunc(minor.toDouble()));
    else if (isBillingNumber(major))
        order.amountMinor = qint64(std::llround(major.toDouble() * 100.0));
    order.currency = billing::nullableText(billing::at(json, QLatin1String("currency")));
    order.displayName = billing::nullableText(billing::either(json, QLatin1String("displayName"), QLatin1String("productName")));
    order.expireTime = billing::asTimestampMs(billing::either(json, QLatin1String("expireTime"), QLatin1String("expireAt")));
    return order;
}

bool AlipayDesktopOrder::isActionNone() const
{
    return paymentAction.toUpper() == QLatin1String("NONE") && !orderNo.isEmpty();
}

// Without an order number or a form there is nothing to track or display, so the mode alone is not
// enough.
bool AlipayDesktopOrder::isEmbeddedIframe() const
{
    return paymentAction.toUpper() == QLatin1String("EMBEDDED_IFRAME") && !orderNo.isEmpty()
        && !cashierFormHtml.isEmpty();
}

QString AlipayDesktopOrder::amountDisplay() const
{
    if (!amountMinor)
        return {};
    const QString symbol = currency.value_or(QStringLiteral("CNY")).toUpper() == QLatin1String("USD")
        ? QStringLiteral("$")
        : QStringLiteral("\u00a5");
    const qint64 minor = *amountMinor;
    // Split without the sign, because % keeps it: -550 gives 5 and 50, then "¥-5.50". The
    // remainder is padded to two digits, so 305 gives "¥3.05", and whole amounts such as 3000 show
    // no decimals.
    const qint64 magnitude = minor < 0 ? -minor : minor;
    QString number = QString::number(magnitude / 100);
    if (magnitude % 100 != 0)
        number += QLatin1Char('.') + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    return symbol + (minor < 0 ? QStringLiteral("-") : QString()) + number;
}

PaymentOrderStatus PaymentOrderStatus::fromJson(const QCborMap &json)
{
    PaymentOrderStatus status;
    QCborValue payment = billing::either(json, QLatin1String("paymentStatus"), QLatin1String("orderStatus"));
    if (payment.isNull() || payment.isUndefined())
        payment = billing::at(json, QLatin1String("status"));
    status.paymentStatus = billing::text(payment).toUpper();
    status.fulfillmentStatus = upperBillingText(billing::at(json, QLatin1String("fulfillmentStatus")));
    status.nextAction = upperBillingText(billing::at(json, QLatin1String("nextAction")));
    status.entitlementGranted = billing::trueOnly(billing::at(json, QLatin1String("entitlementGranted")));
    return status;
}

bool PaymentOrderStatus::isPaid() const
{
    // Successful fulfilment or a granted entitlement proves payment even when the payment word is
    // missing or lagging. An optional without a value equals no word, so absent fields simply do
    // not match.
    return fulfillmentStatus == QLatin1String("SUCCESS") || entitlementGranted
        || paymentStatus == QLatin1String("PAID") || paymentStatus == QLatin1String("SUCCESS");
}

bool PaymentOrderStatus::isFulfilled() const
{
    // PAID without a fulfilment word counts as fulfilled; PAID with some other word, such as
    // "PENDING", does not until the entitlement is granted.
    return fulfillmentStatus == QLatin1String("SUCCESS") || entitlementGranted
        || (isPaid() && !fulfillmentStatus);
}

bool PaymentOrderStatus::isFulfilmentFailed() const
{
    return isPaid() && !isFulfilled() && fulfillmentStatus == QLatin1String("FAILED");
}

bool PaymentOrderStatus::isTerminalFailure() const
{
    // Has to come first: PAID with fulfilment FAILED belongs to isFulfilmentFailed, and the test
    // below would otherwise report it as a failed payment.
    if (isPaid())
        return false;
    return fulfillmentStatus == QLatin1String("FAILED") || paymentStatus == QLatin1String("FAILED")
        || paymentStatus == QLatin1String("EXPIRED") || paymentStatus == QLatin1String("CLOSED")
        || nextAction == QLatin1String("RETRY_PAY");
}

} // namespace vexo
