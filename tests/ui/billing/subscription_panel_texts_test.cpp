/*
 * Checks the functions that turn a subscription's status, the plan catalogue and usage figures
 * into the lines of the subscription panel. Small builders make a one-variant catalogue and a
 * status, and the tests compare what the text functions return with the same localized strings
 * filled in by hand. Money enters in minor units, recording time in seconds and dates as
 * milliseconds since the epoch, so the tables also pin the conversions.
 */
#include "generated/l10n.h"
#include "pages/settings/subscription_panel_texts.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace vexo {
namespace {

// One plan with one variant and one CNY option; a null amount keeps the option but leaves it
// without a price, which is the case the dash lines need.
BillingPlansCatalog catalogWith(BillingPlanCode plan, BillingCycle cycle, std::optional<qint64> amount)
{
    BillingPurchaseOption option;
    option.paymentChannel = QStringLiteral("ALIPAY");
    option.amountMinor = amount;
    option.currency = QStringLiteral("CNY");
    BillingPlanVariant variant;
    variant.skuCode = QStringLiteral("sku");
    variant.billingCycle = cycle;
    variant.purchaseOptions = {option};
    BillingPlansCatalog catalog;
    catalog.plans << BillingPlan{plan, {variant}};
    return catalog;
}

// The free plan carries the FREE status and other plans ACTIVE; the expiry and next billing times
// are left unset for the tests to fill.
SubscriptionStatus status(BillingPlanCode plan, std::optional<BillingCycle> cycle)
{
    SubscriptionStatus value;
    value.planCode = plan;
    value.status = plan == BillingPlanCode::free ? QStringLiteral("FREE") : QStringLiteral("ACTIVE");
    value.billingCycle = cycle;
    return value;
}

TEST(SubscriptionPanelTextsTest, ThePriceLineReadsTheCataloguesPriceOrADashPerCycle)
{
    const S s;
    using C = BillingCycle;
    struct Case
    {
        std::optional<C> statusCycle;
        C variantCycle;
        std::optional<qint64> amount;
        QString shown;
    };
    // 2900 minor units read as ¥29.00. A null amount keeps the currency sign and the cycle but
    // shows the placeholder, and a status with no cycle is priced as monthly.
    const QList<Case> cases{
        {C::monthly, C::monthly, 2900, s.subscriptionPricePerCycle("¥29.00", s.subscriptionCycleShortMonth())},
        {C::yearly, C::yearly, 29900, s.subscriptionPricePerCycle("¥299.00", s.subscriptionCycleShortYear())},
        {C::monthly, C::monthly, std::nullopt, s.subscriptionPricePlaceholder("¥", s.subscriptionCycleShortMonth())},
        {C::quarterly, C::quarterly, std::nullopt, s.subscriptionPricePlaceholder("¥", s.subscriptionCycleShortQuarter())},
        {std::nullopt, C::monthly, 2900, s.subscriptionPricePerCycle("¥29.00", s.subscriptionCycleShortMonth())},
    };
    for (const Case &c : cases)
        EXPECT_EQ(subscriptionPriceLabel(s, status(BillingPlanCode::pro, c.statusCycle),
                                         catalogWith(BillingPlanCode::pro, c.variantCycle, c.amount)),
                  c.shown);
    // The catalogue does hold a free variant priced at 0, so the empty result comes from the plan
    // and not from a failed lookup.
    EXPECT_FALSE(subscriptionPriceLabel(s, status(BillingPlanCode::free, C::monthly),
                                        catalogWith(BillingPlanCode::free, C::monthly, 0)))
        << "guest mode has no price line";
    EXPECT_EQ(subscriptionPriceLabel(s, status(BillingPlanCode::max, C::monthly), BillingPlansCatalog{}),
              s.subscriptionPricePlaceholder("¥", s.subscriptionCycleShortMonth()))
        << "a plan missing from the catalogue";
}

TEST(SubscriptionPanelTextsTest, TheValidityLineTakesTheExpiryElseTheNextBillingElseNothing)
{
    const S s;
    // Noon in local time keeps the calendar day clear of midnight when the label formats it.
    const qint64 march3 = QDateTime(QDate(2025, 3, 3), QTime(12, 0)).toMSecsSinceEpoch();
    const qint64 april1 = QDateTime(QDate(2025, 4, 1), QTime(12, 0)).toMSecsSinceEpoch();
    SubscriptionStatus value = status(BillingPlanCode::plus, BillingCycle::monthly);
    EXPECT_FALSE(subscriptionRenewLabel(s, value));
    value.nextBillingTime = april1;
    EXPECT_EQ(subscriptionRenewLabel(s, value), s.subscriptionValidUntil("2025-04-01"));
    // The next billing time stays set here, so the changed date shows the expiry taking precedence
    // over it.
    value.expireTime = march3;
    EXPECT_EQ(subscriptionRenewLabel(s, value), s.subscriptionValidUntil("2025-03-03"));
}

TEST(SubscriptionPanelTextsTest, MetersReadHoursPointsAndGuestMode)
{
    const S s;
    struct Case
    {
        std::optional<UsageAbilityItem> item;
        bool recording;
        bool guest;
        QString shown;
    };
    // The item lists the total before the used amount, while the text takes the used amount first:
    // 5400 of 36000 seconds reads as 1.5 of 10 hours. A recording total of 0 gives the empty text
    // even with 5400 used, and guest mode overrides an item that has points.
    const QList<Case> cases{
        {UsageAbilityItem{BillingAbilityCode::meetingRecording, 36000, 5400}, true, false,
         s.subscriptionHoursMeta("1.5", "10")},
        {UsageAbilityItem{BillingAbilityCode::meetingRecording, 0, 5400}, true, false, s.subscriptionHoursMetaEmpty()},
        {std::nullopt, true, false, s.subscriptionHoursMetaEmpty()},
        {UsageAbilityItem{BillingAbilityCode::modelCallPoints, 100000, 12345}, false, false,
         s.subscriptionPointsMeta("12,345", "100,000")},
        {std::nullopt, false, false, s.subscriptionPointsMeta("0", "0")},
        {UsageAbilityItem{BillingAbilityCode::modelCallPoints, 100, 5}, false, true, s.subscriptionGuestUnavailable()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(usageMeterAmountText(s, c.item, c.recording, c.guest), c.shown);
}

TEST(SubscriptionPanelTextsTest, UsageErrorsPendingCountsAndPlanLabels)
{
    const S s;
    // The usage-unavailable code has its own text; another billing code and a plain HTTP error
    // share the general one.
    EXPECT_EQ(usageErrorMessage(s, {BillingApiException{BillingApiException::kUsageUnavailable, QStringLiteral("x")}}),
              s.subscriptionUsageUnavailable());
    EXPECT_EQ(usageErrorMessage(s, {BillingApiException{QStringLiteral("OTHER"), std::nullopt}}),
              s.subscriptionUsageLoadFailed());
    EXPECT_EQ(usageErrorMessage(s, {HttpError{}}), s.subscriptionUsageLoadFailed());
    EXPECT_EQ(pendingCountValue(0), QString());
    EXPECT_EQ(pendingCountValue(3), QStringLiteral("3"));
    EXPECT_EQ(planWithCycleLabel(s, BillingPlanCode::plus, BillingCycle::monthly),
              QStringLiteral("Plus ") + s.billingCycleMonthly());
    EXPECT_EQ(planWithCycleLabel(s, BillingPlanCode::pro, std::nullopt), QStringLiteral("Pro"));
    PendingSubscriptionItem item;
    item.startTime = QDateTime(QDate(2025, 3, 3), QTime(12, 0)).toMSecsSinceEpoch();
    item.expireTime = QDateTime(QDate(2025, 4, 2), QTime(12, 0)).toMSecsSinceEpoch();
    EXPECT_EQ(pendingItemSubtitle(s, item), s.subscriptionPendingItemRange("2025/03/03", "2025/04/02"));
    // An order time adds a second line under the range; without it the subtitle stays a single
    // line.
    item.orderTime = item.startTime;
    EXPECT_EQ(pendingItemSubtitle(s, item), s.subscriptionPendingItemRange("2025/03/03", "2025/04/02") + "\n"
                                                + s.subscriptionPendingItemPurchased("2025/03/03"));
}

} // namespace
} // namespace vexo
