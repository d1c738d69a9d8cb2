/*
 * Checks how billing records are built from JSON objects and what they derive from them. objectOf
 * parses a literal through json::parseWire and the map goes to a record's fromJson or fromRaw,
 * after which the tests look at the resulting fields. The cases centre on which of several keys
 * wins, what an unknown word turns into, and answers worked out from more than one field, such as
 * whether an order is fulfilled. The invoice application runs the other way, from filled fields to
 * JSON.
 */
#include "common/json_wire.h"
#include "models/billing_catalogs.h"
#include "models/billing_invoice_application.h"
#include "models/billing_offers.h"
#include "models/billing_order_item.h"
#include "models/billing_payment_order.h"
#include "models/billing_subscription.h"
#include "models/billing_usage.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace vexo::test {
namespace {

// Bad input is reported without ending the test: the caller gets an empty map, so later failures
// in the same test may just show default values.
QCborMap objectOf(const char *json)
{
    const std::optional<QCborValue> parsed = json::parseWire(QByteArray(json));
    EXPECT_TRUE(parsed && parsed->isMap()) << json;
    return parsed ? parsed->toMap() : QCborMap();
}

TEST(BillingRecordsTest, TheSubscriptionStatusReadsEachFieldByItsRule)
{
    const SubscriptionStatus empty = SubscriptionStatus::fromJson({});
    // Reading an empty object and default construction must agree, so a default changed on one
    // side alone fails here.
    EXPECT_EQ(empty, SubscriptionStatus{});
    EXPECT_EQ(empty.status, "FREE");
    EXPECT_EQ(empty.variantCode, "DEFAULT");
    EXPECT_EQ(empty.autoRenewStatus, "NOT_APPLICABLE");
    // A missing flag leaves purchasing allowed; it takes a literal false to forbid it, as checked
    // further down.
    EXPECT_TRUE(empty.canPurchase);

    // An empty planCode is passed over in favour of currentPlanType, while a present but unknown
    // one, such as 3 or "platinum", ends as free.
    const struct
    {
        const char *json;
        BillingPlanCode plan;
    } plans[] = {
        {R"({"planCode":"","currentPlanType":" pro "})", BillingPlanCode::pro},
        {R"({"planCode":"max"})", BillingPlanCode::max},
        {R"({"planCode":3})", BillingPlanCode::free},
        {R"({"planCode":"platinum"})", BillingPlanCode::free},
        {R"({"currentPlanType":"PLUS"})", BillingPlanCode::plus},
    };
    for (const auto &c : plans)
        EXPECT_EQ(SubscriptionStatus::fromJson(objectOf(c.json)).planCode, c.plan) << c.json;

    // The status text keeps the case it came in; order rows, by contrast, upper-case their raw
    // status.
    EXPECT_EQ(SubscriptionStatus::fromJson(objectOf(R"({"status":"trial_active"})")).status, "trial_active");
    // Seconds, milliseconds and ISO text must all arrive at the same instant: 1797494400 is below
    // the epoch limit and is multiplied by 1000, 1797494400000 is above it and stays. A null
    // expireTime lets expireAt be read.
    const struct
    {
        const char *json;
        std::optional<qint64> expire;
    } expiries[] = {
        {R"({"expireTime":1797494400})", 1797494400000},
        {R"({"expireTime":1797494400000})", 1797494400000},
        {R"({"expireTime":"1797494400"})", 1797494400000},
        {R"({"expireTime":0})", std::nullopt},
        {R"({"expireTime":-5})", std::nullopt},
        {R"({"expireTime":"2026-12-17T08:00:00Z"})", 1797494400000},
        {R"({"expireTime":"soon"})", std::nullopt},
        {R"({"expireTime":null,"expireAt":1797494400})", 1797494400000},
        {R"({"expire_at":1797494400})", 1797494400000},
    };
    for (const auto &c : expiries)
        EXPECT_EQ(SubscriptionStatus::fromJson(objectOf(c.json)).expireTime, c.expire) << c.json;

    // Flags take JSON booleans only, so the text "false" does not forbid purchasing and the text
    // "true" does not mark the trial as used. Counts are more lenient and accept "3".
    const SubscriptionStatus flags =
        SubscriptionStatus::fromJson(objectOf(R"({"canPurchase":"false","trialUsed":"true","pendingCount":"3"})"));
    EXPECT_TRUE(flags.canPurchase);
    EXPECT_FALSE(flags.trialUsed);
    EXPECT_EQ(flags.pendingCount, 3);
    EXPECT_FALSE(SubscriptionStatus::fromJson(objectOf(R"({"canPurchase":false})")).canPurchase);
    // The number 2.5 is rounded to 3, whereas the text "2.5" is not an integer and leaves the
    // count at 0.
    EXPECT_EQ(SubscriptionStatus::fromJson(objectOf(R"({"pendingCount":2.5})")).pendingCount, 3);
    EXPECT_EQ(SubscriptionStatus::fromJson(objectOf(R"({"pendingCount":"2.5"})")).pendingCount, 0);
    // An empty lastPlanType still hides lastPlanCode, unlike the planCode lookup above, where
    // empty text is passed over.
    EXPECT_EQ(SubscriptionStatus::fromJson(objectOf(R"({"lastPlanType":"","lastPlanCode":"pro"})")).lastPlanCode,
              std::nullopt);
    EXPECT_EQ(SubscriptionStatus::fromJson(objectOf(R"({"lastPlanCode":"pro"})")).lastPlanCode, BillingPlanCode::pro);
    // currentPlanType may carry a cycle word instead of a plan; it then fills the billing cycle.
    EXPECT_EQ(SubscriptionStatus::fromJson(objectOf(R"({"currentPlanType":"YEARLY"})")).billingCycle,
              BillingCycle::yearly);
}

TEST(BillingRecordsTest, CopyWithKeepsWhatIsNotGivenAndNeverTouchesTheOtherFields)
{
    const SubscriptionStatus status = SubscriptionStatus::fromJson(objectOf(
        R"({"planCode":"PRO","status":"ACTIVE","nextBillingTime":1797494400,"canPurchase":false,"trialUsed":true})"));
    // Fields left unset in Changes mean "keep", so the copy differs from its source in the two set
    // here.
    SubscriptionStatus::Changes changes;
    changes.pendingCount = 2;
    changes.planCode = BillingPlanCode::max;
    const SubscriptionStatus copy = status.copyWith(changes);
    EXPECT_EQ(copy.planCode, BillingPlanCode::max);
    EXPECT_EQ(copy.pendingCount, 2);
    EXPECT_EQ(copy.status, "ACTIVE");
    EXPECT_EQ(copy.nextBillingTime, status.nextBillingTime);
    // Both flags were given the opposite of their defaults, so a copy that rebuilt them from
    // defaults would be caught.
    EXPECT_FALSE(copy.canPurchase);
    EXPECT_TRUE(copy.trialUsed);
}

TEST(BillingRecordsTest, PendingCountFallsBackToTheItemsRead)
{
    // The 3 is not an object and is skipped, which leaves two items to count.
    EXPECT_EQ(PendingSubscriptionsResult::fromJson(objectOf(R"({"items":[{},{},3]})")).pendingCount, 2);
    EXPECT_EQ(PendingSubscriptionsResult::fromJson(objectOf(R"({"pendingCount":null,"items":[{},{}]})")).pendingCount, 2);
    // A count that is given wins even when it disagrees with the list, here 5 against one item.
    EXPECT_EQ(PendingSubscriptionsResult::fromJson(objectOf(R"({"pendingCount":"5","items":[{}]})")).pendingCount, 5);
}

TEST(BillingRecordsTest, OrderRowsReadTheirAmountIdStatusAndPlan)
{
    const struct
    {
        const char *json;
        // storeOrderId comes before orderNo, an empty one is passed over, and a trimmed skuCode
        // serves when neither is given.
        QString id;
        // amountMinor wins over amount and is divided by 100: "1990" gives 19.9 although amount
        // says 5.
        double amount;
        // Closed and canceled orders both count as failed; a missing or unknown word counts as
        // still processing, not as an error.
        BillingPaymentStatus status;
        // Upper-cased word as received, kept even when it is unknown, so "whatever" is still
        // available as WHATEVER beside the processing status.
        std::optional<QString> raw;
    } rows[] = {
        {R"({"orderNo":"A1","amountMinor":"1990","amount":5})", "A1", 19.9, BillingPaymentStatus::processing, {}},
        {R"({"storeOrderId":"S1","orderNo":"A1","amount":"12.5"})", "S1", 12.5, BillingPaymentStatus::processing, {}},
        {R"({"storeOrderId":"","orderNo":"A2"})", "A2", 0, BillingPaymentStatus::processing, {}},
        {R"({"skuCode":" sku-9 "})", "sku-9", 0, BillingPaymentStatus::processing, {}},
        {R"({"amount":3})", "", 3, BillingPaymentStatus::processing, {}},
        {R"({"orderNo":"B","orderStatus":"closed"})", "B", 0, BillingPaymentStatus::failed, "CLOSED"},
        {R"({"orderNo":"B","paymentStatus":"success"})", "B", 0, BillingPaymentStatus::paid, "SUCCESS"},
        {R"({"orderNo":"B","orderStatus":"REFUNDED"})", "B", 0, BillingPaymentStatus::refunded, "REFUNDED"},
        {R"({"orderNo":"B","orderStatus":"CANCELED"})", "B", 0, BillingPaymentStatus::failed, "CANCELED"},
        {R"({"orderNo":"B","orderStatus":"whatever"})", "B", 0, BillingPaymentStatus::processing, "WHATEVER"},
    };
    for (const auto &c : rows) {
        const SubscriptionBillingItem item = SubscriptionBillingItem::fromRaw(objectOf(c.json));
        EXPECT_EQ(item.id, c.id) << c.json;
        EXPECT_DOUBLE_EQ(item.amount, c.amount) << c.json;
        EXPECT_EQ(item.paymentStatus, c.status) << c.json;
        EXPECT_EQ(item.rawStatus, c.raw) << c.json;
        // No row names a product, so they all must show the dash placeholder.
        EXPECT_EQ(item.productName, QStringLiteral("\u2014")) << c.json;
    }
    // A cycle word in planType sets the cycle and leaves the plan at free; with no plan key at all
    // the plan stays empty instead.
    const SubscriptionBillingItem monthly = SubscriptionBillingItem::fromRaw(objectOf(R"({"planType":"MONTHLY"})"));
    EXPECT_EQ(monthly.planCode, BillingPlanCode::free);
    EXPECT_EQ(monthly.billingCycle, BillingCycle::monthly);
    EXPECT_EQ(SubscriptionBillingItem::fromRaw({}).planCode, std::nullopt);
    // An unreadable or null paid time is passed over until a usable one is found, here createTime
    // in seconds.
    const SubscriptionBillingItem times =
        SubscriptionBillingItem::fromRaw(objectOf(R"({"paidTime":"x","paidAt":null,"createTime":1797494400})"));
    EXPECT_EQ(times.paidTime, 1797494400000);
    EXPECT_EQ(SubscriptionBillingItem::fromRaw(objectOf(R"({"paymentChannel":" alipay "})")).payChannel, "ALIPAY");
    // recordType stands in for a missing productType.
    EXPECT_EQ(SubscriptionBillingItem::fromRaw(objectOf(R"({"recordType":"points"})")).productType,
              BillingProductType::points);
}

// A word the client does not know never turns into a product it does know.
TEST(BillingRecordsTest, ItemsWithAnUnknownAbilityAddonTypeOrCycleAreSkipped)
{
    // Of three entries one survives: 4 is not an object and STORAGE is not a known ability.
    // totalAmount supplies the quota when quotaAmount is absent.
    const UsageSummary usage = UsageSummary::fromJson(objectOf(
        R"({"items":[4,{"abilityCode":"MODEL_CALL_POINTS","totalAmount":100,"usedAmount":30},{"abilityCode":"STORAGE","quotaAmount":9}]})"));
    // Stops the test before the indexing below would run past a shorter list.
    ASSERT_EQ(usage.items.size(), 1);
    EXPECT_EQ(usage.items[0].abilityCode, BillingAbilityCode::modelCallPoints);
    EXPECT_EQ(usage.items[0].quotaAmount, 100);
    EXPECT_EQ(usage.items[0].usedAmount, 30);
    EXPECT_FALSE(usage.recording());
    EXPECT_TRUE(usage.modelPoints());

    // VIDEO is dropped, while " recording " is trimmed and recognised. The text "no" does not make
    // an add-on ineligible; only a literal false does.
    const BillingAddonsCatalog addons = BillingAddonsCatalog::fromJson(objectOf(
        R"({"addons":[{"skuCode":"a","addonType":"VIDEO"},{"skuCode":"b","addonType":" recording ","eligible":"no"},{"skuCode":"c","addonType":"CLOUD_STORAGE","eligible":false}]})"));
    ASSERT_EQ(addons.addons.size(), 2);
    EXPECT_EQ(addons.addons[0].skuCode, "b");
    EXPECT_TRUE(addons.addons[0].eligible);
    EXPECT_EQ(addons.addons[1].addonType, BillingAddonType::cloudStorage);
    EXPECT_FALSE(addons.addons[1].eligible);

    // An unknown cycle removes the variant, not the plan around it. Inside the option, the text
    // "9900" is accepted as an amount but the text "true" is not accepted as autoRenew.
    const BillingPlansCatalog plans = BillingPlansCatalog::fromJson(objectOf(
        R"({"plans":[{"planCode":"PRO","variants":[{"skuCode":"p-w","billingCycle":"WEEKLY"},{"skuCode":"p-y","billingCycle":"yearly","purchaseOptions":[{"paymentChannel":"alipay","amountMinor":"9900","autoRenew":"true"}]}]}]})"));
    ASSERT_EQ(plans.plans.size(), 1);
    ASSERT_EQ(plans.plans[0].variants.size(), 1);
    EXPECT_EQ(plans.plans[0].variants[0].skuCode, "p-y");
    ASSERT_EQ(plans.plans[0].variants[0].purchaseOptions.size(), 1);
    EXPECT_EQ(plans.plans[0].variants[0].purchaseOptions[0].amountMinor, 9900);
    // The channel keeps its case here, while an order row upper-cases it.
    EXPECT_EQ(plans.plans[0].variants[0].purchaseOptions[0].paymentChannel, "alipay");
    EXPECT_FALSE(plans.plans[0].variants[0].purchaseOptions[0].autoRenew);

    // The DAILY offer is dropped. A null trialDays stays empty and does not become 0.
    const BillingCashierOffers offers = BillingCashierOffers::fromJson(objectOf(
        R"({"eligible":true,"items":[{"offerId":"o1","billingCycle":"DAILY"},{"offerId":"o2","billingCycle":"MONTHLY","trialDays":"7"},{"offerId":"o3","billingCycle":"MONTHLY","trialDays":null}]})"));
    ASSERT_EQ(offers.items.size(), 2);
    EXPECT_EQ(offers.items[0].offerId, "o2");
    EXPECT_EQ(offers.items[0].trialDays, 7);
    EXPECT_EQ(offers.items[1].trialDays, std::nullopt);
    EXPECT_TRUE(offers.shouldShowCashier());
    EXPECT_EQ(offers.timeZone, "UTC");
}

TEST(BillingRecordsTest, TheInvoiceApplicationWritesOnlyFilledOptionalFieldsTrimmed)
{
    BillingInvoiceApplication application;
    application.orderId = "o-1";
    application.invoiceType = BillingInvoiceTitleType::company;
    application.email = "a@b.cn";
    application.companyName = "  Vexo Ltd ";
    application.address = "   ";
    const QJsonObject json = application.toJson();
    EXPECT_EQ(json.value("companyName").toString(), "Vexo Ltd");
    EXPECT_FALSE(json.contains("address"));
    EXPECT_EQ(json.value("invoiceType").toString(), "company");
    // Four fields were really filled, and four keys come out; the address of blanks trims to
    // nothing and adds none.
    EXPECT_EQ(json.keys().size(), 4);
}

TEST(BillingRecordsTest, TheCreatedOrderAndItsStatusReadTheirActionsAndOutcomes)
{
    // The action type and form come from the nested paymentAction and its payload, and the type is
    // matched regardless of case. With no amountMinor, the amount 29.9 is turned into 2990 minor
    // units.
    const AlipayDesktopOrder nested = AlipayDesktopOrder::fromJson(objectOf(
        R"({"orderNo":"N1","paymentAction":{"actionType":"embedded_iframe","payload":{"cashierFormHtml":"<form></form>"}},"amount":29.9})"));
    EXPECT_TRUE(nested.isEmbeddedIframe());
    EXPECT_EQ(nested.cashierFormHtml, "<form></form>");
    EXPECT_EQ(nested.amountMinor, 2990);
    EXPECT_EQ(nested.amountDisplay(), QStringLiteral("\u00a529.90"));
    // A whole amount is shown without decimals, 3000 minor units as $30, unlike the 29.90 above.
    EXPECT_EQ(AlipayDesktopOrder::fromJson(objectOf(R"({"amountMinor":3000,"currency":"usd"})")).amountDisplay(), "$30");
    // Without a nested action, a top-level payMode decides the action type.
    EXPECT_TRUE(AlipayDesktopOrder::fromJson(objectOf(R"({"orderNo":"N","payMode":"none"})")).isActionNone());
    EXPECT_FALSE(AlipayDesktopOrder::fromJson(objectOf(R"({"orderNo":"N","payMode":"QR"})")).isEmbeddedIframe());

    const struct
    {
        const char *json;
        // A granted entitlement counts as paid even while the payment status still says CREATED.
        bool paid;
        // A paid order with no fulfilment status counts as fulfilled; once one is given, it must
        // be a success. PROCESSING is therefore neither fulfilled nor failed.
        bool fulfilled;
        bool fulfilmentFailed;
        // Set for expired or closed orders and when the next action is to pay again. A paid order
        // whose fulfilment failed is not terminal in this sense.
        bool terminal;
    } statuses[] = {
        {R"({"paymentStatus":"paid"})", true, true, false, false},
        {R"({"paymentStatus":"PAID","fulfillmentStatus":"success"})", true, true, false, false},
        {R"({"paymentStatus":"PAID","fulfillmentStatus":"FAILED"})", true, false, true, false},
        {R"({"paymentStatus":"PAID","fulfillmentStatus":"PROCESSING"})", true, false, false, false},
        {R"({"orderStatus":"CREATED"})", false, false, false, false},
        {R"({"status":"EXPIRED"})", false, false, false, true},
        {R"({"paymentStatus":"CREATED","nextAction":"retry_pay"})", false, false, false, true},
        {R"({"paymentStatus":"CLOSED"})", false, false, false, true},
        {R"({"paymentStatus":"CREATED","entitlementGranted":true})", true, true, false, false},
    };
    for (const auto &c : statuses) {
        const PaymentOrderStatus status = PaymentOrderStatus::fromJson(objectOf(c.json));
        EXPECT_EQ(status.isPaid(), c.paid) << c.json;
        EXPECT_EQ(status.isFulfilled(), c.fulfilled) << c.json;
        EXPECT_EQ(status.isFulfilmentFailed(), c.fulfilmentFailed) << c.json;
        EXPECT_EQ(status.isTerminalFailure(), c.terminal) << c.json;
    }
}

} // namespace
} // namespace vexo::test
