#pragma once

#include "models/billing_catalogs.h"
#include "models/billing_invoice_application.h"
#include "models/billing_offers.h"
#include "models/billing_order_item.h"
#include "models/billing_payment_order.h"
#include "models/billing_subscription.h"
#include "models/billing_usage.h"
#include "services/billing/billing_api_exception.h"

#include <QCborMap>
#include <QList>

#include <qcoro/qcorotask.h>

namespace vexo {

class HttpManager;
struct HttpResult;

// The one client of the server's billing interface. Each call is one request through the window's
// HttpManager; server-reported failures become a BillingApiException, transport failures pass on
// unchanged. No call retries and nothing is cached.
class BillingRepository
{
public:
    static inline const QString kStatusPath = QStringLiteral("/quarnasst-management/api/billing/subscription/status");
    static inline const QString kPendingPath = QStringLiteral("/quarnasst-management/api/billing/subscription/pending");
    static inline const QString kPlansPath = QStringLiteral("/quarnasst-management/api/v1/billing/plans/list");
    static inline const QString kTrialEligibilityPath =
        QStringLiteral("/quarnasst-management/api/v1/billing/trial/eligibility");
    static inline const QString kTrialClaimPath = QStringLiteral("/quarnasst-management/api/v1/billing/trial/claim");
    static inline const QString kUsageSummaryPath = QStringLiteral("/quarnasst-management/api/v1/billing/usage/summary");
    static inline const QString kUsageRecordsPath = QStringLiteral("/quarnasst-management/api/v1/billing/usage/records");
    static inline const QString kPointsSummaryPath =
        QStringLiteral("/quarnasst-management/api/v1/billing/points/summary");
    static inline const QString kPointsPackagesPath =
        QStringLiteral("/quarnasst-management/api/v1/billing/points/packages/list");
    static inline const QString kAddonsPath = QStringLiteral("/quarnasst-management/api/v1/billing/addons/list");
    static inline const QString kOrdersPath = QStringLiteral("/quarnasst-management/api/billing/orders");
    static inline const QString kCashierOffersPath = QStringLiteral("/quarnasst-management/api/billing/offers/cashier");
    static inline const QString kPaymentOrdersPath = QStringLiteral("/quarnasst-management/api/billing/payment/orders");
    static inline const QString kOrderDetailPath =
        QStringLiteral("/quarnasst-management/api/v1/billing/payment/order/detail");
    static inline const QString kInvoiceApplyPath = QStringLiteral("/quarnasst-management/api/billing/invoice/apply");
    static inline const QString kInvoiceResendPath = QStringLiteral("/quarnasst-management/api/billing/invoice/resend");
    static inline const QString kIdempotencyHeader = QStringLiteral("X-Idempotency-Key");

    explicit BillingRepository(HttpManager &http);

    QCoro::Task<BillingResult<SubscriptionStatus>> fetchSubscriptionStatus();
    QCoro::Task<BillingResult<PendingSubscriptionsResult>> fetchPendingSubscriptions();
    QCoro::Task<BillingResult<BillingPlansCatalog>> fetchPlansList();
    // Never fails: any failure is the not-eligible value.
    QCoro::Task<TrialEligibility> fetchTrialEligibility();
    QCoro::Task<BillingResult<SubscriptionStatus>> claimTrial();
    QCoro::Task<BillingResult<UsageSummary>> fetchUsageSummary();
    QCoro::Task<BillingResult<UsageRecordsPage>> fetchUsageRecords(BillingAbilityCode ability);
    QCoro::Task<BillingResult<PointsSummary>> fetchPointsSummary();
    QCoro::Task<BillingResult<PointsPackagesCatalog>> fetchPointsPackages();
    QCoro::Task<BillingResult<BillingAddonsCatalog>> fetchAddonsList();
    QCoro::Task<BillingResult<QList<SubscriptionBillingItem>>> fetchBillingOrders(std::optional<BillingProductType> type);
    // Never fails: any failure is the no-offers value.
    QCoro::Task<BillingCashierOffers> fetchCashierOffers();
    // Each call sends a new idempotency key: a new order. Only an order that is settled already or
    // payable in the embedded page is answered; anything else is PAYMENT_ACTION_UNSUPPORTED.
    QCoro::Task<BillingResult<AlipayDesktopOrder>> createAlipayDesktopOrder(QString skuCode,
                                                                           std::optional<QString> offerId);
    QCoro::Task<BillingResult<PaymentOrderStatus>> fetchPaymentOrderStatus(QString orderNo);
    QCoro::Task<BillingDone> submitInvoiceApplication(BillingInvoiceApplication application);
    QCoro::Task<BillingDone> resendInvoiceEmail(QString orderId, QString email);

    // The reply rules, public for the payment records that share them.
    // "resContent" as an object on a success code ("OK" or "200" trimmed and upper-cased).
    [[nodiscard]] static BillingResult<QCborMap> requireContent(const HttpResult &answer);
    // The success code alone; "resContent" is not looked at.
    [[nodiscard]] static BillingDone ensureSuccess(const HttpResult &answer);
    // The order rows: "orders", else "items"; rows without an id dropped, server order kept.
    [[nodiscard]] static QList<SubscriptionBillingItem> orderRowsOf(const QCborMap &content);

private:
    QCoro::Task<BillingResult<QCborMap>> getContent(QString path, HttpQuery query = {});

    HttpManager &m_http;
};

} // namespace vexo
