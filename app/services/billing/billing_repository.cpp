/*
 * Turns an HTTP answer into a typed value or a BillingFailure in a fixed order: the transport
 * error, then the reply's code, then "resContent" handed to a model's parser. Reads other than the
 * usage summary go through getContent, which ends in requireContent; posts call requireContent or
 * ensureSuccess themselves, depending on whether the reply must carry an object. billingParsed
 * joins the checked map to the parser. The trial eligibility and cashier offer reads swap a
 * failure for a default value. m_http is the only state, so no call here relies on an earlier one.
 */
#include "services/billing/billing_repository.h"

#include "common/json_read.h"
#include "common/json_text_form.h"
#include "network/http_json.h"
#include "network/http_manager.h"

#include <QCryptographicHash>
#include <QUuid>
#include <QtDebug>

namespace vexo {

namespace {

// The reply's "resCode" in text form, untrimmed; none without a body or code.
std::optional<QString> billingReplyCode(const HttpWireEnvelope &envelope)
{
    const json::WireValue code = json::at(envelope.body, "resCode");
    if (json::isAbsent(code))
        return std::nullopt;
    // Kept as sent, because a failing code ends up in BillingApiException::resCode, which hasCode
    // compares exactly.
    return json::textForm(code);
}

BillingFailure billingApiFailure(QString code, std::optional<QString> message)
{
    return BillingFailure{BillingApiException{std::move(code), std::move(message)}};
}

// The envelope's failure: the server's code (or UNKNOWN) and message.
BillingFailure billingEnvelopeFailure(const HttpWireEnvelope &envelope, const std::optional<QString> &code)
{
    const json::WireValue message = json::at(envelope.body, "resMessage");
    // Without a message this stays nullopt, so serverMessage() gives a screen nothing to show.
    return billingApiFailure(code.value_or(BillingApiException::kUnknown),
                      json::isAbsent(message) ? std::nullopt : std::optional<QString>(json::textForm(message)));
}

// T has to be named at each call, since the arguments cannot settle it. parse runs only after a
// success and whatever it returns counts as a success, so a parser has to deal with absent fields
// itself.
template<class T, class Parse>
BillingResult<T> billingParsed(const BillingResult<QCborMap> &content, Parse parse)
{
    if (!content.ok())
        return BillingResult<T>::failed(*content.failure);
    return BillingResult<T>::success(parse(*content.value));
}

// A cashier page is the user's payment form: only its size and a short fingerprint reach the log.
QString billingHtmlFingerprint(const QString &html)
{
    // The 12 hex digits cover the first 6 of the digest's 32 bytes, which is enough to compare two
    // pages in a log but not to rebuild one.
    const QByteArray digest = QCryptographicHash::hash(html.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("length=%1 sha256=%2").arg(html.size()).arg(QString::fromLatin1(digest.left(12)));
}

} // namespace

// Only a reference is kept, so the HttpManager must outlive this object.
BillingRepository::BillingRepository(HttpManager &http)
    : m_http(http)
{
}

BillingResult<QCborMap> BillingRepository::requireContent(const HttpResult &answer)
{
    if (answer.error)
        return BillingResult<QCborMap>::failed(BillingFailure{*answer.error});
    const HttpWireEnvelope envelope = HttpJson::wireEnvelope(answer);
    const std::optional<QString> code = billingReplyCode(envelope);
    // The code is judged before the content: a failing code wins even when the reply also carries
    // an object.
    if (!isApiSuccess(code))
        return BillingResult<QCborMap>::failed(billingEnvelopeFailure(envelope, code));
    const json::WireValue content = json::at(envelope.body, "resContent");
    // A success code with "resContent" missing, null or of another type is reported as EMPTY. An
    // object without fields passes, and the parser then gets an empty map.
    if (!content.isMap())
        return BillingResult<QCborMap>::failed(billingApiFailure(BillingApiException::kEmpty, BillingApiException::kEmptyMessage));
    return BillingResult<QCborMap>::success(content.toCbor().toMap());
}

// Serves the calls whose reply holds nothing to parse. A success code without content, which
// requireContent reports as EMPTY, counts as done here.
BillingDone BillingRepository::ensureSuccess(const HttpResult &answer)
{
    if (answer.error)
        return BillingDone::failed(BillingFailure{*answer.error});
    const HttpWireEnvelope envelope = HttpJson::wireEnvelope(answer);
    const std::optional<QString> code = billingReplyCode(envelope);
    if (!isApiSuccess(code))
        return BillingDone::failed(billingEnvelopeFailure(envelope, code));
    return BillingDone::success({});
}

QList<SubscriptionBillingItem> BillingRepository::orderRowsOf(const QCborMap &content)
{
    QCborValue rows = content.value(QLatin1String("orders"));
    // "items" is tried only when "orders" is missing or null. An empty "orders" array is a valid
    // answer, and an "orders" of another type gives an empty list with no look at "items".
    if (rows.isNull() || rows.isUndefined())
        rows = content.value(QLatin1String("items"));
    QList<SubscriptionBillingItem> items;
    if (!rows.isArray())
        return items;
    for (const QCborValue &row : rows.toArray()) {
        // A bad row is skipped alone and does not cost the others: of three rows, one a string and
        // one without an id, one item comes back.
        if (!row.isMap())
            continue;
        SubscriptionBillingItem item = SubscriptionBillingItem::fromRaw(row.toMap());
        if (!item.id.isEmpty())
            items.append(std::move(item));
    }
    return items;
}

// The parameters are values because the coroutine is suspended while the request runs, and a
// reference could outlive what it names.
QCoro::Task<BillingResult<QCborMap>> BillingRepository::getContent(QString path, HttpQuery query)
{
    HttpJson::GetArgs args;
    args.query = std::move(query);
    const HttpResult answer = co_await HttpJson::get(m_http, std::move(path), std::move(args));
    co_return requireContent(answer);
}

QCoro::Task<BillingResult<SubscriptionStatus>> BillingRepository::fetchSubscriptionStatus()
{
    co_return billingParsed<SubscriptionStatus>(co_await getContent(kStatusPath), &SubscriptionStatus::fromJson);
}

QCoro::Task<BillingResult<PendingSubscriptionsResult>> BillingRepository::fetchPendingSubscriptions()
{
    co_return billingParsed<PendingSubscriptionsResult>(co_await getContent(kPendingPath),
                                                 &PendingSubscriptionsResult::fromJson);
}

QCoro::Task<BillingResult<BillingPlansCatalog>> BillingRepository::fetchPlansList()
{
    co_return billingParsed<BillingPlansCatalog>(co_await getContent(kPlansPath), &BillingPlansCatalog::fromJson);
}

QCoro::Task<TrialEligibility> BillingRepository::fetchTrialEligibility()
{
    const BillingResult<QCborMap> content = co_await getContent(kTrialEligibilityPath);
    // The cause is dropped here, so the caller cannot tell a lost connection from a server's
    // refusal.
    co_return content.ok() ? TrialEligibility::fromJson(*content.value) : TrialEligibility::failureValue();
}

QCoro::Task<BillingResult<SubscriptionStatus>> BillingRepository::claimTrial()
{
    const HttpResult answer = co_await HttpJson::post(m_http, kTrialClaimPath);
    // The reply must carry the status as an object. An EMPTY failure therefore does not prove that
    // the claim was refused.
    co_return billingParsed<SubscriptionStatus>(requireContent(answer), &SubscriptionStatus::fromJson);
}

QCoro::Task<BillingResult<UsageSummary>> BillingRepository::fetchUsageSummary()
{
    const HttpResult answer = co_await HttpJson::get(m_http, kUsageSummaryPath);
    if (!answer.error) {
        const HttpWireEnvelope envelope = HttpJson::wireEnvelope(answer);
        // The code is kept in the failure, so a caller can tell this case from others with
        // hasCode(kUsageUnavailable).
        if (billingReplyCode(envelope) == BillingApiException::kUsageUnavailable)
            co_return BillingResult<UsageSummary>::failed(billingEnvelopeFailure(envelope, BillingApiException::kUsageUnavailable));
    }
    co_return billingParsed<UsageSummary>(requireContent(answer), &UsageSummary::fromJson);
}

QCoro::Task<BillingResult<UsageRecordsPage>> BillingRepository::fetchUsageRecords(BillingAbilityCode ability)
{
    // Asks for the first 20 records only. The page number is called "pageId" here but "pageNo" in
    // fetchBillingOrders.
    HttpQuery query{{QStringLiteral("abilityCode"), billingAbilityWire(ability)},
                    {QStringLiteral("pageId"), QStringLiteral("1")},
                    {QStringLiteral("pageSize"), QStringLiteral("20")}};
    co_return billingParsed<UsageRecordsPage>(co_await getContent(kUsageRecordsPath, std::move(query)),
                                       &UsageRecordsPage::fromJson);
}

QCoro::Task<BillingResult<PointsSummary>> BillingRepository::fetchPointsSummary()
{
    co_return billingParsed<PointsSummary>(co_await getContent(kPointsSummaryPath), &PointsSummary::fromJson);
}

QCoro::Task<BillingResult<PointsPackagesCatalog>> BillingRepository::fetchPointsPackages()
{
    co_return billingParsed<PointsPackagesCatalog>(co_await getContent(kPointsPackagesPath), &PointsPackagesCatalog::fromJson);
}

QCoro::Task<BillingResult<BillingAddonsCatalog>> BillingRepository::fetchAddonsList()
{
    HttpQuery query{{QStringLiteral("addonType"), QStringLiteral("RECORDING")}};
    co_return billingParsed<BillingAddonsCatalog>(co_await getContent(kAddonsPath, std::move(query)),
                                           &BillingAddonsCatalog::fromJson);
}

QCoro::Task<BillingResult<QList<SubscriptionBillingItem>>>
BillingRepository::fetchBillingOrders(std::optional<BillingProductType> type)
{
    HttpQuery query{{QStringLiteral("monthRange"), QStringLiteral("12")},
                    {QStringLiteral("pageNo"), QStringLiteral("1")},
                    {QStringLiteral("pageSize"), QStringLiteral("50")}};
    // Without a type the parameter is left out altogether, so no product filter is sent.
    if (type)
        query.append({QStringLiteral("productType"), billingProductTypeWire(*type)});
    co_return billingParsed<QList<SubscriptionBillingItem>>(co_await getContent(kOrdersPath, std::move(query)),
                                                     &BillingRepository::orderRowsOf);
}

QCoro::Task<BillingCashierOffers> BillingRepository::fetchCashierOffers()
{
    HttpQuery query{{QStringLiteral("scene"), QStringLiteral("FIRST_PAY")}};
    const BillingResult<QCborMap> content = co_await getContent(kCashierOffersPath, std::move(query));
    co_return content.ok() ? BillingCashierOffers::fromJson(*content.value) : BillingCashierOffers::failureValue();
}

QCoro::Task<BillingResult<AlipayDesktopOrder>> BillingRepository::createAlipayDesktopOrder(QString skuCode,
                                                                                          std::optional<QString> offerId)
{
    QJsonObject body{{QStringLiteral("skuCode"), skuCode}, {QStringLiteral("paymentChannel"), QStringLiteral("ALIPAY")}};
    // A blank offer id adds no field instead of an empty one, and " A1 " is sent as "A1".
    if (offerId && !offerId->trimmed().isEmpty())
        body.insert(QStringLiteral("offerId"), offerId->trimmed());
    HttpOptions options = HttpJson::jsonOptions();
    // The extra header is why this call fills HttpManager's own arguments instead of using
    // HttpJson::post. Calling again after a lost reply sends a different key, so nothing ties the
    // second request to the first.
    options.headers.append({kIdempotencyHeader, QUuid::createUuid().toString(QUuid::WithoutBraces)});
    HttpManager::PostArgs args;
    args.data = QJsonValue(body);
    args.options = std::move(options);
    const HttpResult answer = co_await m_http.post(kPaymentOrdersPath, std::move(args));
    const BillingResult<QCborMap> content = requireContent(answer);
    if (!content.ok()) {
        qWarning().noquote() << "[PAY] order create failed sku=" + skuCode + " " + content.failure->describe();
        co_return BillingResult<AlipayDesktopOrder>::failed(*content.failure);
    }
    AlipayDesktopOrder order = AlipayDesktopOrder::fromJson(*content.value);
    // Logged before the action is checked, so an order turned down below still leaves its number
    // in the log. One arg() call fills all three places in a single pass, so a "%1" inside a
    // server value is not replaced.
    qInfo().noquote() << QStringLiteral("[PAY] order created orderNo=%1 action=%2 cashierHtml %3")
                             .arg(order.orderNo, order.paymentAction, billingHtmlFingerprint(order.cashierFormHtml));
    // The server has already answered with an order at this point; the failure only says that this
    // client cannot show its payment step, and the caller does not get the order number.
    if (!order.isActionNone() && !order.isEmbeddedIframe())
        co_return BillingResult<AlipayDesktopOrder>::failed(billingApiFailure(
            BillingApiException::kPaymentActionUnsupported, BillingApiException::kPaymentActionUnsupportedMessage));
    co_return BillingResult<AlipayDesktopOrder>::success(std::move(order));
}

QCoro::Task<BillingResult<PaymentOrderStatus>> BillingRepository::fetchPaymentOrderStatus(QString orderNo)
{
    HttpQuery query{{QStringLiteral("orderNo"), std::move(orderNo)}};
    // A single look at the order: following a payment until it settles means calling this again.
    co_return billingParsed<PaymentOrderStatus>(co_await getContent(kOrderDetailPath, std::move(query)),
                                         &PaymentOrderStatus::fromJson);
}

QCoro::Task<BillingDone> BillingRepository::submitInvoiceApplication(BillingInvoiceApplication application)
{
    HttpJson::PostArgs args;
    args.data = QJsonValue(application.toJson());
    // The caller learns only whether the application was accepted; any "resContent" is ignored.
    co_return ensureSuccess(co_await HttpJson::post(m_http, kInvoiceApplyPath, std::move(args)));
}

QCoro::Task<BillingDone> BillingRepository::resendInvoiceEmail(QString orderId, QString email)
{
    HttpJson::PostArgs args;
    args.data = QJsonValue(QJsonObject{{QStringLiteral("orderId"), orderId}, {QStringLiteral("email"), email}});
    co_return ensureSuccess(co_await HttpJson::post(m_http, kInvoiceResendPath, std::move(args)));
}

} // namespace vexo
