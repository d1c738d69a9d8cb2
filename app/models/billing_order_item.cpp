/*
 * Reads one billing record whose fields may arrive under several alternative names. For most of
 * them the first name that is present wins, though the identifier and the payment time look
 * further when a candidate is present but unusable. Words the client does not know still leave a
 * usable row, with a default or none in the typed field and, for the status, the server's own word
 * beside it.
 */
#include "models/billing_order_item.h"

#include "models/billing_json.h"

namespace vexo {

namespace {

bool billingValueMissing(const QCborValue &value)
{
    return value.isNull() || value.isUndefined();
}

} // namespace

SubscriptionBillingItem SubscriptionBillingItem::fromRaw(const QCborMap &json)
{
    SubscriptionBillingItem item;
    item.orderNo = billing::text(billing::at(json, QLatin1String("orderNo")));
    item.skuCode = billing::nullableText(billing::at(json, QLatin1String("skuCode")));
    // The id is the first non-empty of storeOrderId, orderNo and skuCode, which is why the last
    // two are read beforehand. With all three empty the id is empty too.
    if (QString store = billing::text(billing::at(json, QLatin1String("storeOrderId"))); !store.isEmpty())
        item.id = std::move(store);
    else if (!item.orderNo.isEmpty())
        item.id = item.orderNo;
    else
        item.id = item.skuCode.value_or(QString());
    item.productName = billing::text(billing::at(json, QLatin1String("productName")));
    if (item.productName.isEmpty())
        item.productName = QStringLiteral("\u2014");
    const QCborValue minor = billing::at(json, QLatin1String("amountMinor"));
    // Minor units win whenever they are present: 2990 gives 29.9. A present but unreadable
    // amountMinor gives 0 and does not fall back to amount.
    item.amount = billingValueMissing(minor) ? billing::asNum(billing::at(json, QLatin1String("amount"))) : double(billing::asInt(minor)) / 100.0;
    item.currency = billing::nullableText(billing::at(json, QLatin1String("currency")));
    const QCborValue status = billing::either(json, QLatin1String("orderStatus"), QLatin1String("paymentStatus"));
    item.paymentStatus = mapBillingPaymentStatus(status);
    // Keeps the server's word, since paymentStatus turns every unknown one into processing.
    if (const std::optional<QString> raw = billing::nullableText(status))
        item.rawStatus = raw->toUpper();
    // A key whose value gives no timestamp, such as 0 or an empty text, is passed over like a
    // missing one. With paidTime 0 and a valid createTime, the creation time is used; if no key
    // works, the field ends as none.
    for (const char *key : {"paidTime", "paidAt", "createTime", "createdAt"}) {
        if ((item.paidTime = billing::asTimestampMs(billing::at(json, QLatin1String(key)))))
            break;
    }
    item.recordType = billing::nullableText(billing::at(json, QLatin1String("recordType")));
    item.planType = billing::nullableText(billing::at(json, QLatin1String("planType")));
    item.purchaseScene = billing::nullableText(billing::at(json, QLatin1String("purchaseScene")));
    item.productType = parseBillingProductType(billing::either(json, QLatin1String("productType"), QLatin1String("recordType")));
    const QCborValue plan = billing::either(json, QLatin1String("planCode"), QLatin1String("planType"));
    // parseBillingPlanCode answers free for whatever it does not know, so without this check a
    // record that names no plan would look like one for the free plan.
    if (!billingValueMissing(plan))
        item.planCode = parseBillingPlanCode(plan);
    item.billingCycle = parseBillingCycle(billing::either(json, QLatin1String("billingCycle"), QLatin1String("planType")));
    item.pointsAmount = billing::nullableInt(billing::at(json, QLatin1String("pointsAmount")));
    QCborValue channel = billing::either(json, QLatin1String("channel"), QLatin1String("paymentChannel"));
    // either covers two keys, so the third is tried by hand, again only when the first two are
    // absent or null.
    if (billingValueMissing(channel))
        channel = billing::at(json, QLatin1String("payChannel"));
    item.payChannel = parseBillingPayChannel(channel);
    item.invoiceStatus = parseBillingInvoiceStatus(billing::at(json, QLatin1String("invoiceStatus")));
    return item;
}

} // namespace vexo
