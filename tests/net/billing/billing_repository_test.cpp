#include "tests/net/billing/billing_test_support.h"

#include <QRegularExpression>
#include <QSet>

namespace vexo::test {
namespace {

using Repo = BillingRepository;

class BillingRepositoryTest : public BillingGatewayFixture
{
};

// The envelope rules on scripted answers: code trimmed and upper-cased, a number's text form,
// content an object or EMPTY, failures keeping the server's code and message.
TEST_F(BillingRepositoryTest, TheEnvelopeDecidesSuccessCodeAndMessage)
{
    // Trimming and upper-casing serve only the comparison: " ok " succeeds, while a failing " E42
    // " is reported with its spaces. A missing or null code becomes UNKNOWN.
    const struct
    {
        const char *body;
        bool ok;
        const char *code; // of the failure
        // No value means the server sent no message; an empty string means it sent an empty one.
        std::optional<QString> message;
        // Code and message joined by a colon. With an absent or empty message, only the code is
        // left.
        const char *text; // the failure's text form
    } cases[] = {
        {R"({"resCode":" ok ","resContent":{"balance":5}})", true, "", {}, ""},
        {R"({"resCode":200,"resContent":{"balance":5}})", true, "", {}, ""},
        {R"({"resCode":"OK","resContent":null})", false, "EMPTY", QStringLiteral("响应内容为空"), "EMPTY: 响应内容为空"},
        {R"({"resCode":"OK","resContent":[1]})", false, "EMPTY", QStringLiteral("响应内容为空"), "EMPTY: 响应内容为空"},
        {R"({"resCode":"OK","resContent":"x"})", false, "EMPTY", QStringLiteral("响应内容为空"), "EMPTY: 响应内容为空"},
        {R"({"resCode":"OK"})", false, "EMPTY", QStringLiteral("响应内容为空"), "EMPTY: 响应内容为空"},
        {R"({"resCode":"E42","resMessage":"nope"})", false, "E42", QStringLiteral("nope"), "E42: nope"},
        {R"({"resCode":" E42 ","resMessage":""})", false, " E42 ", QString(), " E42 "},
        {R"({"resCode":"E42"})", false, "E42", {}, "E42"},
        {R"({"resMessage":"lost"})", false, "UNKNOWN", QStringLiteral("lost"), "UNKNOWN: lost"},
        {R"({"resCode":null,"resContent":{}})", false, "UNKNOWN", {}, "UNKNOWN"},
        {R"({"resCode":"E7","resMessage":12})", false, "E7", QStringLiteral("12"), "E7: 12"},
    };
    for (const auto &c : cases) {
        script("GET", Repo::kPointsSummaryPath, c.body);
        const BillingResult<PointsSummary> result = run(repo().fetchPointsSummary());
        ASSERT_EQ(result.ok(), c.ok) << c.body;
        if (c.ok) {
            EXPECT_EQ(result.value->balance, 5) << c.body;
            // A successful result has no failure to look at, so the checks below would have
            // nothing to read.
            continue;
        }
        // Points to the failure only when the server answered with a code; a transport failure is
        // read through http() instead.
        const BillingApiException *api = result.failure->api();
        ASSERT_TRUE(api) << c.body;
        EXPECT_EQ(api->resCode, QString::fromUtf8(c.code)) << c.body;
        EXPECT_EQ(api->resMessage, c.message) << c.body;
        EXPECT_EQ(api->toString(), QString::fromUtf8(c.text)) << c.body;
    }
}

TEST_F(BillingRepositoryTest, TransportFailuresPassOnAndTheTwoLenientCallsAnswerTheirFailureValues)
{
    // The body alone would be a success, so this shows that the HTTP status is judged before the
    // envelope.
    script("GET", Repo::kStatusPath, R"({"resCode":"OK","resContent":{}})", 503);
    const BillingResult<SubscriptionStatus> status = run(repo().fetchSubscriptionStatus());
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.failure->http());

    // Eligible with 7 days, but sent with status 500: the offer must not be believed. This call
    // has no failure result; it answers a fixed value instead.
    script("GET", Repo::kTrialEligibilityPath, R"({"resCode":"OK","resContent":{"eligible":true,"trialDays":7}})", 500);
    EXPECT_EQ(run(repo().fetchTrialEligibility()), TrialEligibility::failureValue());
    script("GET", Repo::kTrialEligibilityPath, R"({"resCode":"E1"})");
    EXPECT_EQ(run(repo().fetchTrialEligibility()), TrialEligibility::failureValue());
    script("GET", Repo::kCashierOffersPath, R"({"resCode":"E1"})");
    const BillingCashierOffers offers = run(repo().fetchCashierOffers());
    // The fixed value is not blank: it still names a scene and a time zone, so callers can read
    // both after a failure.
    EXPECT_EQ(offers, BillingCashierOffers::failureValue());
    EXPECT_EQ(offers.scene, "FIRST_PAY");
    EXPECT_EQ(offers.timeZone, "UTC");
}

TEST_F(BillingRepositoryTest, UsageUnavailableIsCaughtOnlyWhenSentExactly)
{
    script("GET", Repo::kUsageSummaryPath, R"({"resCode":"BILLING_USAGE_UNAVAILABLE","resMessage":"later"})");
    BillingResult<UsageSummary> usage = run(repo().fetchUsageSummary());
    EXPECT_TRUE(usage.hasCode(BillingApiException::kUsageUnavailable));
    // The same word with spaces and in lower case is kept as it was sent, so it has to be matched
    // by that text and not by the constant.
    script("GET", Repo::kUsageSummaryPath, R"({"resCode":" billing_usage_unavailable "})");
    usage = run(repo().fetchUsageSummary());
    EXPECT_TRUE(usage.hasCode(QStringLiteral(" billing_usage_unavailable ")));
}

// Every read against the stand-in's own data, and the queries each sends.
TEST_F(BillingRepositoryTest, EachReadAsksItsPathWithItsQuery)
{
    const BillingResult<SubscriptionStatus> status = run(repo().fetchSubscriptionStatus());
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status.value->planCode, BillingPlanCode::free);
    EXPECT_TRUE(status.value->canPurchase);

    const BillingResult<BillingPlansCatalog> plans = run(repo().fetchPlansList());
    ASSERT_TRUE(plans.ok());
    EXPECT_EQ(plans.value->plans.size(), 3);
    EXPECT_EQ(plans.value->plans[1].planCode, BillingPlanCode::pro);
    EXPECT_EQ(plans.value->plans[1].variants.size(), 2);

    EXPECT_TRUE(run(repo().fetchTrialEligibility()).eligible);
    const BillingResult<UsageSummary> usage = run(repo().fetchUsageSummary());
    // Both conditions must hold before the next line reads the quota through recording().
    ASSERT_TRUE(usage.ok() && usage.value->recording());
    EXPECT_EQ(usage.value->recording()->quotaAmount, 3600);

    const BillingResult<UsageRecordsPage> records = run(repo().fetchUsageRecords(BillingAbilityCode::modelCallPoints));
    ASSERT_TRUE(records.ok());
    EXPECT_EQ(records.value->records.size(), 3);
    // Only the ability code was given, so page 1 and size 20 are the method's defaults.
    const QUrlQuery recordsQuery = requests(Repo::kUsageRecordsPath).last().query();
    EXPECT_EQ(recordsQuery.queryItemValue("abilityCode"), "MODEL_CALL_POINTS");
    EXPECT_EQ(recordsQuery.queryItemValue("pageId"), "1");
    EXPECT_EQ(recordsQuery.queryItemValue("pageSize"), "20");

    EXPECT_EQ(run(repo().fetchPointsSummary()).value->balance, 200);
    EXPECT_EQ(run(repo().fetchPointsPackages()).value->packages.size(), 3);
    EXPECT_EQ(run(repo().fetchAddonsList()).value->addons.size(), 1);
    // The caller names no type; the repository adds RECORDING itself.
    EXPECT_EQ(requests(Repo::kAddonsPath).last().queryValue("addonType"), "RECORDING");
    EXPECT_EQ(run(repo().fetchPendingSubscriptions()).value->pendingCount, 0);
    EXPECT_TRUE(run(repo().fetchCashierOffers()).shouldShowCashier());
    EXPECT_EQ(requests(Repo::kCashierOffersPath).last().queryValue("scene"), "FIRST_PAY");

    ASSERT_TRUE(run(repo().fetchBillingOrders(std::nullopt)).ok());
    QUrlQuery ordersQuery = requests(Repo::kOrdersPath).last().query();
    // Without a filter the parameter is left out altogether instead of being sent empty. The month
    // range and paging are sent regardless.
    EXPECT_FALSE(ordersQuery.hasQueryItem("productType"));
    EXPECT_EQ(ordersQuery.queryItemValue("monthRange"), "12");
    EXPECT_EQ(ordersQuery.queryItemValue("pageNo"), "1");
    EXPECT_EQ(ordersQuery.queryItemValue("pageSize"), "50");
    ASSERT_TRUE(run(repo().fetchBillingOrders(BillingProductType::points)).ok());
    EXPECT_EQ(requests(Repo::kOrdersPath).last().queryValue("productType"), "POINTS");
}

TEST_F(BillingRepositoryTest, OrderRowsComeFromOrdersElseItemsAndRowsWithoutIdAreDropped)
{
    // Four entries, two rows: the object without an order number or SKU and the bare 7 are
    // dropped, and the last takes its id from skuCode.
    script("GET", Repo::kOrdersPath,
           R"({"resCode":"OK","resContent":{"items":[{"orderNo":"A"},{"amount":3},7,{"skuCode":"S"}]}})");
    const BillingResult<QList<SubscriptionBillingItem>> rows = run(repo().fetchBillingOrders(std::nullopt));
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows.value->size(), 2);
    EXPECT_EQ((*rows.value)[0].id, "A");
    EXPECT_EQ((*rows.value)[1].id, "S");
    // An "orders" entry that is present but not a list still takes precedence over "items", so the
    // result is empty and not the row A.
    script("GET", Repo::kOrdersPath, R"({"resCode":"OK","resContent":{"orders":"none","items":[{"orderNo":"A"}]}})");
    EXPECT_TRUE(run(repo().fetchBillingOrders(std::nullopt)).value->isEmpty());
}

TEST_F(BillingRepositoryTest, EveryNewOrderCarriesItsOwnIdempotencyKeyAndATrimmedOfferOnlyWhenGiven)
{
    // The offer of three spaces is empty once trimmed, so it must be left out of the body; the
    // second, " o-1 ", is sent as "o-1".
    const BillingResult<AlipayDesktopOrder> first = run(repo().createAlipayDesktopOrder("plus-monthly", QStringLiteral("   ")));
    const BillingResult<AlipayDesktopOrder> second = run(repo().createAlipayDesktopOrder("plus-monthly", QStringLiteral(" o-1 ")));
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_NE(first.value->orderNo, second.value->orderNo);
    EXPECT_TRUE(first.value->isEmbeddedIframe());
    const QList<gateway::GatewayRequest> sent = requests(Repo::kPaymentOrdersPath);
    ASSERT_EQ(sent.size(), 2);
    // The fixed 4 marks a random UUID, and the first digit of the fourth group must be 8, 9, a or
    // b.
    static const QRegularExpression uuid4(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    // Equal keys would collapse into one entry, so a size of 2 shows that the two orders did not
    // share a key.
    QSet<QString> keys;
    for (const gateway::GatewayRequest &request : sent) {
        const QString key = QString::fromLatin1(request.value("X-Idempotency-Key"));
        EXPECT_TRUE(uuid4.match(key).hasMatch()) << key.toStdString();
        keys.insert(key);
        EXPECT_EQ(request.bodyObject().value("paymentChannel").toString(), "ALIPAY");
        EXPECT_EQ(request.bodyObject().value("skuCode").toString(), "plus-monthly");
    }
    EXPECT_EQ(keys.size(), 2);
    EXPECT_FALSE(sent[0].bodyObject().contains("offerId"));
    EXPECT_EQ(sent[1].bodyObject().value("offerId").toString(), "o-1");
}

TEST_F(BillingRepositoryTest, AnOrderThatIsNeitherSettledNorEmbeddableIsRefused)
{
    // An order passes if it has a number and either needs no payment action or brings a cashier
    // form. The form does not help when the pay mode is QR_CODE, and NONE without an order number
    // is refused.
    const struct
    {
        const char *content;
        bool ok;
    } cases[] = {
        {R"({"orderNo":"N1","paymentAction":{"actionType":"NONE"}})", true},
        {R"({"paymentAction":{"actionType":"NONE"}})", false},
        {R"({"orderNo":"N1","cashierFormHtml":"<form></form>"})", true},
        {R"({"orderNo":"N1"})", false},
        {R"({"orderNo":"N1","payMode":"QR_CODE","cashierFormHtml":"<form></form>"})", false},
    };
    for (const auto &c : cases) {
        // Kept in a variable so that the pointer handed to script() stays valid during the call.
        const std::string body = std::string(R"({"resCode":"OK","resContent":)") + c.content + "}";
        script("POST", Repo::kPaymentOrdersPath, body.c_str());
        const BillingResult<AlipayDesktopOrder> order = run(repo().createAlipayDesktopOrder("plus-monthly", {}));
        EXPECT_EQ(order.ok(), c.ok) << c.content;
        if (!c.ok) {
            // The scripted envelope says OK in each row, so this code and the message below come
            // from the repository and not from the server.
            EXPECT_TRUE(order.hasCode(BillingApiException::kPaymentActionUnsupported)) << c.content;
            EXPECT_EQ(order.failure->serverMessage(), QStringLiteral("暂无法打开支付宝收银台")) << c.content;
        }
    }
}

// The cashier page is the user's payment form: the log gets its size and a fingerprint only.
TEST_F(BillingRepositoryTest, TheCashierHtmlNeverReachesTheLog)
{
    // Static because a Qt message handler is a plain function pointer, so the lambda cannot
    // capture a local list.
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { lines.append(message); });
    const BillingResult<AlipayDesktopOrder> order = run(repo().createAlipayDesktopOrder("pro-monthly", {}));
    // Put back before the first assertion, so that a failing check cannot leave the handler
    // installed for later tests.
    qInstallMessageHandler(previous);
    ASSERT_TRUE(order.ok());
    const QString html = order.value->cashierFormHtml;
    // With an empty page, the checks that it is missing from the log would prove nothing.
    ASSERT_FALSE(html.isEmpty());
    const QString joined = lines.join('\n');
    EXPECT_TRUE(joined.contains("[PAY] order created")) << joined.toStdString();
    EXPECT_TRUE(joined.contains(QStringLiteral("length=%1").arg(html.size()))) << joined.toStdString();
    // Two separate marks of the page are looked for, so a log of only part of it is more likely to
    // be noticed.
    EXPECT_FALSE(joined.contains("<form")) << joined.toStdString();
    EXPECT_FALSE(joined.contains("alipaysubmit")) << joined.toStdString();
}

TEST_F(BillingRepositoryTest, PurchasingIsRefusedByTheServerWhenTheSubscriptionCannotBeChangedHere)
{
    setUser({{"canPurchase", false}});
    EXPECT_FALSE(run(repo().fetchSubscriptionStatus()).value->canPurchase);
    const BillingResult<AlipayDesktopOrder> plan = run(repo().createAlipayDesktopOrder("pro-yearly", {}));
    EXPECT_TRUE(plan.hasCode(QStringLiteral("BILLING_PURCHASE_NOT_ALLOWED")));
    // The block covers subscription plans only; a points package can still be ordered by the same
    // user.
    EXPECT_TRUE(run(repo().createAlipayDesktopOrder("points-1000", {})).ok());
}

TEST_F(BillingRepositoryTest, TrialClaimInvoicesAndOrderStatusFollowTheStandInsState)
{
    const BillingResult<SubscriptionStatus> claimed = run(repo().claimTrial());
    ASSERT_TRUE(claimed.ok());
    EXPECT_EQ(claimed.value->status, "TRIAL_ACTIVE");
    // The trial can be claimed once, and the second attempt has a code of its own.
    EXPECT_TRUE(run(repo().claimTrial()).hasCode(BillingApiException::kTrialAlreadyClaimed));

    const BillingResult<AlipayDesktopOrder> order = run(repo().createAlipayDesktopOrder("points-1000", {}));
    ASSERT_TRUE(order.ok());
    EXPECT_FALSE(run(repo().fetchPaymentOrderStatus(order.value->orderNo)).value->isPaid());
    BillingInvoiceApplication application;
    application.orderId = order.value->orderNo;
    application.email = "a@b.cn";
    application.personName = QStringLiteral("张三");
    // The order exists but is not paid yet, so an invoice for it is refused. The same application
    // succeeds further down, after the payment.
    EXPECT_FALSE(run(repo().submitInvoiceApplication(application)).ok());
    ASSERT_TRUE(move("pay", order.value->orderNo));
    EXPECT_TRUE(run(repo().fetchPaymentOrderStatus(order.value->orderNo)).value->isFulfilled());
    EXPECT_TRUE(run(repo().submitInvoiceApplication(application)).ok());
    EXPECT_TRUE(run(repo().submitInvoiceApplication(application)).hasCode(QStringLiteral("BILLING_INVOICE_ALREADY_APPLIED")))
        << "an order is invoiced once";
    EXPECT_TRUE(run(repo().resendInvoiceEmail(order.value->orderNo, "a@b.cn")).ok());
    // The 200 points at the start plus the 1000 bought give 1200.
    EXPECT_EQ(run(repo().fetchPointsSummary()).value->balance, 1200);

    // An answer without content is enough for this call, while a read would report it as EMPTY.
    script("POST", Repo::kInvoiceApplyPath, R"({"resCode":"OK"})");
    EXPECT_TRUE(run(repo().submitInvoiceApplication(application)).ok());
}

TEST_F(BillingRepositoryTest, TheStandInChecksTheTokenAndTheUser)
{
    userToken = QStringLiteral("forged");
    // Headers are cached, so the changed token would not be sent without this.
    http().refreshHeaderCache();
    const BillingResult<SubscriptionStatus> forged = run(repo().fetchSubscriptionStatus());
    EXPECT_FALSE(forged.ok());
    signIn(QStringLiteral("40021"));
    // Sent through HttpJson directly so that the query can name a user other than the one signed
    // in.
    HttpJson::GetArgs args;
    args.query = {{QStringLiteral("userId"), QStringLiteral("99999")}};
    const HttpResult other = run(HttpJson::get(http(), Repo::kStatusPath, std::move(args)));
    EXPECT_FALSE(other.ok());
    const QString orderNo = run(repo().createAlipayDesktopOrder("plus-monthly", {})).value->orderNo;
    signIn(QStringLiteral("40022"));
    // The order exists but belongs to the other user. It is reported as not found, so the answer
    // does not reveal that there is such an order.
    EXPECT_TRUE(run(repo().fetchPaymentOrderStatus(orderNo)).hasCode(QStringLiteral("BILLING_ORDER_NOT_FOUND")));
}

} // namespace
} // namespace vexo::test
