#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace vexo::gateway {

// One product the stand-in sells.
struct BillingSku
{
    QString skuCode;
    QString productType; // SUBSCRIPTION, POINTS, ADDON
    QString planCode; // subscriptions
    QString billingCycle; // subscriptions
    QString name;
    qint64 amountMinor = 0;
    qint64 points = 0;
    qint64 recordingSeconds = 0;
};

// One payment order: CREATED, then PAID, FAILED, EXPIRED or CLOSED; a paid order's fulfilment is
// PENDING, SUCCESS or FAILED.
struct BillingOrder
{
    QString orderNo;
    QString userId;
    QString skuCode;
    QString offerId;
    QString status = QStringLiteral("CREATED");
    QString fulfillment = QStringLiteral("PENDING");
    qint64 createTime = 0;
    qint64 expireTime = 0;
    std::optional<qint64> paidTime;
    QString channel = QStringLiteral("ALIPAY");
    QString invoiceStatus; // empty until an invoice is asked for, then PENDING or COMPLETED
};

struct BillingUser
{
    QString planCode = QStringLiteral("FREE");
    QString status = QStringLiteral("FREE");
    QString billingCycle;
    std::optional<qint64> startTime;
    std::optional<qint64> expireTime;
    QString lastPlanCode;
    bool trialUsed = false;
    bool canPurchase = true;
    qint64 points = 200;
    qint64 recordingQuota = 3600;
    qint64 recordingUsed = 600;
    qint64 pointsQuota = 1000;
    qint64 pointsUsed = 100;
    // Plan changes bought to start later, as the pending route lists them.
    QJsonArray pendingItems;
};

// The billing area of the stand-in: catalogue, users' subscriptions and their orders.
struct BillingState
{
    static constexpr qint64 kOrderLifetimeMs = 15 * 60 * 1000;

    QHash<QString, BillingUser> users;
    QList<BillingOrder> orders;
    QHash<QString, QString> orderByKey; // idempotency key → order number
    int nextOrder = 1;
    // The next created orders' cashier forms carry their own submitting script.
    bool scriptedForms = false;

    [[nodiscard]] static const QList<BillingSku> &catalogue();
    [[nodiscard]] static std::optional<BillingSku> sku(const QString &skuCode);

    [[nodiscard]] BillingOrder *order(const QString &orderNo);
    // An order past its expiry that nobody paid is expired now.
    void expireOverdue(qint64 now);
    // Marks the order paid; the benefits are granted unless grant is false (the fulfilment failed).
    // False when the order is not open for payment.
    bool pay(const QString &orderNo, bool grant, qint64 now);

    // A seeded gateway's paying user: Pro monthly since ten days, with a history of paid
    // subscription, points and recording-pack orders (one already invoiced, by WeChat Pay) and a
    // failed one. Done once per user.
    void seedPaidUser(const QString &userId, qint64 now);
    // The phone number a seeded gateway gives that history; every other number signs in as a
    // free user with no orders.
    static inline const QString kSeededPaidMobile = QStringLiteral("13900000002");
    QSet<QString> seededUsers;

    [[nodiscard]] QJsonObject statusContent(const QString &userId) const;
    [[nodiscard]] QJsonObject plansContent() const;
    [[nodiscard]] QJsonObject usageContent(const QString &userId, qint64 now) const;
    [[nodiscard]] QJsonObject addonsContent() const;
    [[nodiscard]] QJsonObject packagesContent() const;
    [[nodiscard]] QJsonArray orderRows(const QString &userId, const QString &productType) const;
    [[nodiscard]] static QJsonObject orderDetail(const BillingOrder &order);
};

} // namespace vexo::gateway
