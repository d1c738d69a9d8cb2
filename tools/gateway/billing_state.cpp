/*
 * Keeps payment orders and the benefits they bring to users, and renders both as JSON. An order
 * stores just its SKU code; names, prices and product types are looked up in the fixed catalogue
 * whenever an order is paid or listed. pay turns a CREATED order into a PAID one and applies the
 * product to the user, whose record statusContent and usageContent then report. pay looks at the
 * status and not at the clock, so expireOverdue has to run first for a late order to be refused.
 */
#include "tools/gateway/billing_state.h"

namespace vexo::gateway {

namespace {

// The 64-bit type carries into the day arithmetic below: 365 days are 31536000000 ms, which does
// not fit in 32 bits.
constexpr qint64 kBillingDayMs = 24LL * 3600 * 1000;

QJsonObject billingAlipayOption(qint64 amountMinor, bool autoRenew = false)
{
    return {{"paymentChannel", "ALIPAY"},
            {"amountMinor", amountMinor},
            {"payableAmountMinor", amountMinor},
            {"currency", "CNY"},
            {"chargeType", "FULL"},
            {"autoRenew", autoRenew}};
}

// Cycles are fixed day counts, not calendar months. Anything but the two named cycles, an empty
// string included, counts as 30 days.
qint64 billingCycleDays(const QString &cycle)
{
    if (cycle == QLatin1String("YEARLY"))
        return 365;
    if (cycle == QLatin1String("QUARTERLY"))
        return 90;
    return 30;
}

} // namespace

const QList<BillingSku> &BillingState::catalogue()
{
    // Built once on the first call and shared afterwards. The values are positional, ending in
    // price, points and recording seconds, which is why recording-10h passes 0 points to reach its
    // 36000 seconds (10 × 3600).
    static const QList<BillingSku> skus{
        {"plus-monthly", "SUBSCRIPTION", "PLUS", "MONTHLY", "Plus 月度", 2990},
        {"plus-yearly", "SUBSCRIPTION", "PLUS", "YEARLY", "Plus 年度", 29900},
        {"pro-monthly", "SUBSCRIPTION", "PRO", "MONTHLY", "Pro 月度", 5990},
        {"pro-yearly", "SUBSCRIPTION", "PRO", "YEARLY", "Pro 年度", 59900},
        {"max-monthly", "SUBSCRIPTION", "MAX", "MONTHLY", "Max 月度", 14990},
        {"max-yearly", "SUBSCRIPTION", "MAX", "YEARLY", "Max 年度", 149900},
        {"POINTS_500", "POINTS", {}, {}, "500 积分", 500, 500},
        {"points-1000", "POINTS", {}, {}, "1000 积分", 990, 1000},
        {"points-5000", "POINTS", {}, {}, "5000 积分", 4500, 5000},
        {"recording-10h", "ADDON", {}, {}, "录音时长 10 小时", 1990, 0, 36000},
    };
    return skus;
}

// Matches the code exactly, case included, and returns a copy, so callers cannot alter the
// catalogue.
std::optional<BillingSku> BillingState::sku(const QString &skuCode)
{
    for (const BillingSku &known : catalogue()) {
        if (known.skuCode == skuCode)
            return known;
    }
    return std::nullopt;
}

// The pointer refers into the orders list, so it must not be kept across an append, which may move
// the elements.
BillingOrder *BillingState::order(const QString &orderNo)
{
    for (BillingOrder &known : orders) {
        if (known.orderNo == orderNo)
            return &known;
    }
    return nullptr;
}

void BillingState::expireOverdue(qint64 now)
{
    for (BillingOrder &known : orders) {
        // The expiry moment itself already counts as expired: an order created at 0 with the
        // 900000 ms lifetime expires at 900000. Orders in another status stay untouched.
        if (known.status == QLatin1String("CREATED") && now >= known.expireTime)
            known.status = QStringLiteral("EXPIRED");
    }
}

bool BillingState::pay(const QString &orderNo, bool grant, qint64 now)
{
    BillingOrder *paid = order(orderNo);
    // Accepting CREATED alone means a repeated payment returns false and cannot grant the benefits
    // twice.
    if (!paid || paid->status != QLatin1String("CREATED"))
        return false;
    paid->status = QStringLiteral("PAID");
    paid->paidTime = now;
    paid->fulfillment = grant ? QStringLiteral("SUCCESS") : QStringLiteral("FAILED");
    // A failed fulfilment still leaves the order PAID and reports true; the user's record is not
    // touched.
    if (!grant)
        return true;
    const std::optional<BillingSku> bought = sku(paid->skuCode);
    // Creates a default free user when this one has no billing record yet.
    BillingUser &user = users[paid->userId];
    if (bought->productType == QLatin1String("SUBSCRIPTION")) {
        // FREE is not remembered, so lastPlanCode names a plan the user really held.
        if (user.planCode != QLatin1String("FREE"))
            user.lastPlanCode = user.planCode;
        user.planCode = bought->planCode;
        user.status = QStringLiteral("ACTIVE");
        user.billingCycle = bought->billingCycle;
        user.startTime = now;
        // The period runs from now and replaces the current one: a yearly purchase ends 365 days
        // from this moment, whatever was left before.
        user.expireTime = now + billingCycleDays(bought->billingCycle) * kBillingDayMs;
    } else if (bought->productType == QLatin1String("POINTS")) {
        // Raises the points balance; pointsQuota, which usageContent reports, is a separate figure
        // and stays as it is.
        user.points += bought->points;
    } else {
        // Packs extend the quota and leave the used amount alone: a default user's 3600 seconds
        // become 39600 with recording-10h, and with 600 used 39000 remain.
        user.recordingQuota += bought->recordingSeconds;
    }
    return true;
}

void BillingState::seedPaidUser(const QString &userId, qint64 now)
{
    // Without this guard a second call would append the order history again and overwrite whatever
    // the user has bought since.
    if (seededUsers.contains(userId))
        return;
    seededUsers.insert(userId);
    BillingUser &user = users[userId];
    user.planCode = QStringLiteral("PRO");
    user.status = QStringLiteral("ACTIVE");
    user.billingCycle = QStringLiteral("MONTHLY");
    user.startTime = now - 10 * kBillingDayMs;
    // Ten days gone and twenty left make up one 30-day monthly cycle, the same window usageContent
    // reports for the same now.
    user.expireTime = now + 20 * kBillingDayMs;
    user.lastPlanCode = QStringLiteral("PLUS");
    user.trialUsed = true;
    user.points = 4200;
    // Comes to 144000 seconds, so with 5400 used usageContent shows 138600 remaining.
    user.recordingQuota = 36000 + 108000;
    user.recordingUsed = 5400;
    user.pointsQuota = 100000;
    user.pointsUsed = 12345;
    // The MAX plan is queued to start at the moment the current PRO period ends, leaving no gap or
    // overlap.
    user.pendingItems = QJsonArray{QJsonObject{{"planCode", "MAX"},
                                               {"billingCycle", "YEARLY"},
                                               {"startTime", *user.expireTime},
                                               {"expireTime", *user.expireTime + 365 * kBillingDayMs},
                                               {"orderTime", now - kBillingDayMs}}};
    // Listed oldest first, because orderRows walks the list backwards to show the newest first.
    // The benefits are set directly above, so these orders do not go through pay.
    const struct
    {
        const char *sku;
        int daysAgo;
        const char *status;
        const char *channel;
        const char *invoice;
    } history[] = {
        {"plus-monthly", 40, "PAID", "WECHAT", "COMPLETED"},
        {"pro-monthly", 10, "PAID", "ALIPAY", ""},
        {"points-5000", 7, "FAILED", "ALIPAY", ""},
        {"points-1000", 5, "PAID", "ALIPAY", ""},
        {"recording-10h", 3, "PAID", "ALIPAY", ""},
    };
    for (const auto &past : history) {
        BillingOrder order;
        // The counter is shared by all users and padded to four digits: user 10001 with counter 1
        // gets PAYSEED100010001.
        order.orderNo = QStringLiteral("PAYSEED%1%2").arg(userId).arg(nextOrder++, 4, 10, QLatin1Char('0'));
        order.userId = userId;
        order.skuCode = QString::fromLatin1(past.sku);
        order.status = QString::fromLatin1(past.status);
        order.createTime = now - past.daysAgo * kBillingDayMs;
        order.expireTime = order.createTime + kOrderLifetimeMs;
        // An order that was not paid keeps no paid time and its default PENDING fulfilment.
        if (order.status == QLatin1String("PAID")) {
            order.paidTime = order.createTime + 60 * 1000;
            order.fulfillment = QStringLiteral("SUCCESS");
        }
        order.channel = QString::fromLatin1(past.channel);
        order.invoiceStatus = QString::fromLatin1(past.invoice);
        orders.append(order);
    }
}

QJsonObject BillingState::statusContent(const QString &userId) const
{
    // value() yields a default free user for an unknown id without adding one to the map.
    const BillingUser user = users.value(userId);
    // Texts and times that are not set go out as JSON null, not as an empty string or zero.
    QJsonObject status{{"planCode", user.planCode},
                       {"variantCode", "DEFAULT"},
                       {"status", user.status},
                       {"billingCycle", user.billingCycle.isEmpty() ? QJsonValue() : QJsonValue(user.billingCycle)},
                       {"autoRenewStatus", "NOT_APPLICABLE"},
                       {"startTime", user.startTime ? QJsonValue(*user.startTime) : QJsonValue()},
                       {"expireTime", user.expireTime ? QJsonValue(*user.expireTime) : QJsonValue()},
                       {"nextBillingTime", QJsonValue()},
                       {"sourceChannel", "ALIPAY"},
                       {"lastPlanType", user.lastPlanCode.isEmpty() ? QJsonValue() : QJsonValue(user.lastPlanCode)},
                       {"trialUsed", user.trialUsed},
                       {"canPurchase", user.canPurchase},
                       {"pendingCount", user.pendingItems.size()}};
    return status;
}

QJsonObject BillingState::plansContent() const
{
    QJsonArray plans;
    for (const char *plan : {"PLUS", "PRO", "MAX"}) {
        QJsonArray variants;
        for (const BillingSku &known : catalogue()) {
            // Points and add-on products have an empty plan code, so they never match here. The
            // outer list fixes the order of the plans.
            if (known.planCode != QLatin1String(plan))
                continue;
            variants.append(QJsonObject{
                {"skuCode", known.skuCode},
                {"variantCode", "DEFAULT"},
                {"billingCycle", known.billingCycle},
                {"storeProductId", known.skuCode},
                {"purchaseOptions", QJsonArray{billingAlipayOption(known.amountMinor, true)}},
                {"entitlements",
                 QJsonArray{QJsonObject{{"abilityCode", "MEETING_RECORDING"}, {"quotaValue", 36000}, {"quotaUnit", "SECOND"}},
                            QJsonObject{{"abilityCode", "MODEL_CALL_POINTS"}, {"quotaValue", 5000}, {"quotaUnit", "POINT"}}}}});
        }
        plans.append(QJsonObject{{"planCode", plan}, {"variants", variants}});
    }
    return {{"catalogVersion", "2026.12"}, {"plans", plans}};
}

QJsonObject BillingState::usageContent(const QString &userId, qint64 now) const
{
    const BillingUser user = users.value(userId);
    // The window is placed around now, not around the user's own start time, so it moves with each
    // call.
    const qint64 periodStart = now - 10 * kBillingDayMs;
    const qint64 periodEnd = now + 20 * kBillingDayMs;
    auto item = [](const char *code, qint64 quota, qint64 used, const char *unit) {
        // The remainder stops at zero when usage exceeds the quota; quota 1000 with 100 used
        // leaves 900.
        return QJsonObject{{"abilityCode", code},
                           {"quotaAmount", quota},
                           {"subscriptionUsedAmount", used},
                           {"remainingAmount", qMax<qint64>(0, quota - used)},
                           {"extraUsedAmount", 0},
                           {"overageAmount", 0},
                           {"totalUsedAmount", used},
                           {"quotaUnit", unit}};
    };
    return {{"periodStartTime", periodStart},
            {"periodEndTime", periodEnd},
            {"quotaResetTime", periodEnd},
            {"items", QJsonArray{item("MEETING_RECORDING", user.recordingQuota, user.recordingUsed, "SECOND"),
                                 item("MODEL_CALL_POINTS", user.pointsQuota, user.pointsUsed, "POINT")}}};
}

QJsonObject BillingState::addonsContent() const
{
    QJsonArray addons;
    for (const BillingSku &known : catalogue()) {
        if (known.productType != QLatin1String("ADDON"))
            continue;
        addons.append(QJsonObject{
            {"skuCode", known.skuCode},
            {"addonType", "RECORDING"},
            {"title", known.name},
            {"eligible", true},
            {"ineligibleReason", QJsonValue()},
            {"purchaseOptions", QJsonArray{billingAlipayOption(known.amountMinor)}},
            {"entitlements", QJsonArray{QJsonObject{{"abilityCode", "MEETING_RECORDING"},
                                                    {"quotaValue", known.recordingSeconds},
                                                    {"quotaUnit", "SECOND"}}}}});
    }
    return {{"catalogVersion", "2026.12"}, {"addons", addons}};
}

QJsonObject BillingState::packagesContent() const
{
    QJsonArray packages;
    for (const BillingSku &known : catalogue()) {
        if (known.productType != QLatin1String("POINTS"))
            continue;
        // The bonus is a tenth in whole points: 500 gives 50 and 5000 gives 500.
        packages.append(QJsonObject{{"skuCode", known.skuCode},
                                    {"points", known.points},
                                    {"bonusPoints", known.points / 10},
                                    {"purchaseOptions", QJsonArray{billingAlipayOption(known.amountMinor)}}});
    }
    return {{"packages", packages}};
}

QJsonArray BillingState::orderRows(const QString &userId, const QString &productType) const
{
    QJsonArray rows;
    // Orders are appended as they are made, so the reverse walk puts the latest first.
    for (auto it = orders.crbegin(); it != orders.crend(); ++it) {
        const std::optional<BillingSku> bought = sku(it->skuCode);
        // An empty product type stands for no filter.
        if (it->userId != userId || (!productType.isEmpty() && bought->productType != productType))
            continue;
        // Both amounts come from the catalogue, so changing a price there also changes what past
        // orders show.
        QJsonObject row{{"orderNo", it->orderNo},
                        {"productName", bought->name},
                        {"amountMinor", bought->amountMinor},
                        {"originalAmount", bought->amountMinor},
                        {"currency", "CNY"},
                        {"orderStatus", it->status},
                        {"createTime", it->createTime},
                        {"paidTime", it->paidTime ? QJsonValue(*it->paidTime) : QJsonValue()},
                        {"productType", bought->productType},
                        {"skuCode", bought->skuCode},
                        {"channel", it->channel},
                        {"invoiceStatus", it->invoiceStatus.isEmpty() ? QJsonValue() : QJsonValue(it->invoiceStatus)}};
        // Plan and points keys are left out, not set to null, for products that have none.
        if (!bought->planCode.isEmpty()) {
            row.insert("planCode", bought->planCode);
            row.insert("billingCycle", bought->billingCycle);
        }
        if (bought->points > 0)
            row.insert("pointsAmount", bought->points);
        rows.append(row);
    }
    return rows;
}

QJsonObject BillingState::orderDetail(const BillingOrder &order)
{
    // Fulfilment stays null until the order is PAID, since its default PENDING would mislead
    // before that. A paid order whose grant failed shows PAID, FAILED and entitlementGranted
    // false.
    return {{"orderNo", order.orderNo},
            {"paymentStatus", order.status},
            {"fulfillmentStatus", order.status == QLatin1String("PAID") ? QJsonValue(order.fulfillment) : QJsonValue()},
            {"entitlementGranted", order.status == QLatin1String("PAID") && order.fulfillment == QLatin1String("SUCCESS")},
            {"nextAction", QJsonValue()}};
}

} // namespace vexo::gateway
