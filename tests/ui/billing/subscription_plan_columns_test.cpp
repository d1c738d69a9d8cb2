/*
 * Checks how a plan catalogue, a subscription status and a trial offer become the columns of the
 * plan comparison, and how the welcome, the trial messages and the cashier cards word the same
 * kind of data. Builders put together catalogues from plans, variants and purchase options;
 * planComparisonOf takes one with a chosen cycle, or none, and returns the shown cycle with a
 * column per paid plan. Later tests call the smaller text and price functions directly with tables
 * of inputs and expected strings.
 */
#include "generated/l10n.h"
#include "i18n/app_localization_delegate.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "pages/settings/subscription_plan_columns.h"
#include "services/billing/billing_texts.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

// A CNY option on the Alipay channel; both amounts are in minor units, and leaving out the payable
// one means the server sent no separate charge.
BillingPurchaseOption alipay(std::optional<qint64> amount, std::optional<qint64> payable = std::nullopt)
{
    BillingPurchaseOption option;
    option.paymentChannel = QStringLiteral("ALIPAY");
    option.amountMinor = amount;
    option.payableAmountMinor = payable;
    option.currency = QStringLiteral("CNY");
    return option;
}

BillingPlanVariant variant(const QString &sku, BillingCycle cycle, QList<BillingPurchaseOption> options,
                           QList<BillingPlanEntitlement> entitlements = {})
{
    BillingPlanVariant v;
    v.skuCode = sku;
    v.billingCycle = cycle;
    v.purchaseOptions = std::move(options);
    v.entitlements = std::move(entitlements);
    return v;
}

// The catalogue the server sends: free first, then Plus, Pro and Max monthly and yearly.
BillingPlansCatalog realisticCatalog()
{
    BillingPlansCatalog catalog;
    catalog.plans << BillingPlan{BillingPlanCode::free, {variant("free", BillingCycle::monthly, {})}};
    catalog.plans << BillingPlan{BillingPlanCode::plus,
                                 {variant("plus-monthly", BillingCycle::monthly, {alipay(2990)},
                                          {{"MEETING_RECORDING", 72000}, {"MODEL_CALL_POINTS", 300}}),
                                  variant("plus-yearly", BillingCycle::yearly, {alipay(29900)})}};
    catalog.plans << BillingPlan{BillingPlanCode::pro,
                                 {variant("pro-monthly", BillingCycle::monthly, {alipay(5990)},
                                          {{"UNKNOWN_THING", 5}}),
                                  variant("pro-yearly", BillingCycle::yearly, {alipay(59900)})}};
    catalog.plans << BillingPlan{BillingPlanCode::max,
                                 {variant("max-monthly", BillingCycle::monthly, {alipay(14990)}),
                                  variant("max-yearly", BillingCycle::yearly, {alipay(149900)})}};
    return catalog;
}

SubscriptionStatus paidStatus(BillingPlanCode plan, BillingCycle cycle)
{
    SubscriptionStatus status;
    status.planCode = plan;
    status.status = QStringLiteral("ACTIVE");
    status.billingCycle = cycle;
    return status;
}

TrialEligibility eligible(qint64 days)
{
    TrialEligibility e;
    e.eligible = true;
    e.trialDays = days;
    return e;
}

TEST(SubscriptionPlanColumnsTest, AnEligibleFreeUserSeesTheTrialOnPlusMonthlyOnlyWithTheFootnoteSpaceKept)
{
    const S s;
    // No cycle is chosen, so the comparison falls back to monthly; the default status makes the
    // user one without a paid plan.
    const PlanComparison monthly = planComparisonOf(s, realisticCatalog(), SubscriptionStatus{}, eligible(7), std::nullopt);
    EXPECT_EQ(monthly.cycle, BillingCycle::monthly);
    // Several plans offer the same cycles, yet each cycle is listed once, with monthly first.
    EXPECT_EQ(monthly.cycles, (QList<BillingCycle>{BillingCycle::monthly, BillingCycle::yearly}));
    ASSERT_EQ(monthly.columns.size(), 3) << "the free plan is never a column";
    const PlanColumn &plus = monthly.columns[0];
    EXPECT_EQ(plus.name, QStringLiteral("Plus"));
    EXPECT_EQ(plus.action, PlanCtaAction::trial);
    EXPECT_EQ(plus.priceText, s.m16TrialDays(7));
    EXPECT_TRUE(plus.cycleSuffix.isEmpty());
    EXPECT_EQ(plus.ctaLabel, s.m16StartTrial(7));
    EXPECT_EQ(plus.footnote, s.m16TrialFootnote());
    // Pro and Max have no footnote of their own but reserve its height, because the Plus column
    // beside them has one.
    for (const PlanColumn &other : monthly.columns.mid(1)) {
        EXPECT_NE(other.action, PlanCtaAction::trial);
        EXPECT_FALSE(other.footnote);
        EXPECT_TRUE(other.reserveFootnote) << "the buttons stay level";
        EXPECT_EQ(other.cycleSuffix, s.m16PerMonth());
    }
    EXPECT_EQ(monthly.columns[1].priceText, QStringLiteral("¥59.90"));

    // The same eligible user on yearly: the trial belongs to Plus monthly, so with no trial column
    // shown there is no footnote and no space kept for one.
    const PlanComparison yearly =
        planComparisonOf(s, realisticCatalog(), SubscriptionStatus{}, eligible(7), BillingCycle::yearly);
    for (const PlanColumn &column : yearly.columns) {
        EXPECT_NE(column.action, PlanCtaAction::trial);
        EXPECT_FALSE(column.footnote);
        EXPECT_FALSE(column.reserveFootnote);
        EXPECT_EQ(column.cycleSuffix, s.m16PerYear());
    }
    // 149900 minor units read as ¥1499.00: a price has two decimals and no thousands separator,
    // unlike the point counts.
    EXPECT_EQ(yearly.columns[2].priceText, QStringLiteral("¥1499.00"));
}

TEST(SubscriptionPlanColumnsTest, TheColumnShowsAndChargesThePayableAmountWhenTheServerGivesOne)
{
    const S s;
    BillingPlansCatalog catalog;
    // The list price of 5990 and the payable 3990 differ, so a mix-up of the two shows in the
    // price text and in the amount.
    catalog.plans << BillingPlan{BillingPlanCode::pro,
                                 {variant("pro-monthly", BillingCycle::monthly, {alipay(5990, 3990)})}};
    catalog.plans << BillingPlan{BillingPlanCode::max, {variant("max-monthly", BillingCycle::monthly, {alipay(14990)})}};
    const PlanComparison comparison = planComparisonOf(s, catalog, SubscriptionStatus{}, TrialEligibility{}, std::nullopt);
    ASSERT_EQ(comparison.columns.size(), 2);
    EXPECT_EQ(comparison.columns[0].priceText, QStringLiteral("¥39.90"));
    EXPECT_EQ(comparison.columns[0].amountMinor, 3990) << "the amount handed to the payment is the one charged";
    EXPECT_EQ(comparison.columns[1].priceText, QStringLiteral("¥149.90")) << "without a payable amount, the list price";
}

TEST(SubscriptionPlanColumnsTest, AMissingVariantOrOptionShowsADashAndNoSuffix)
{
    const S s;
    BillingPlansCatalog catalog;
    // Two different gaps: Plus has the monthly variant but nothing to price it with, while Pro has
    // a price but not in the monthly cycle shown.
    catalog.plans << BillingPlan{BillingPlanCode::plus, {variant("plus-monthly", BillingCycle::monthly, {})}};
    catalog.plans << BillingPlan{BillingPlanCode::pro, {variant("pro-yearly", BillingCycle::yearly, {alipay(59900)})}};
    const PlanComparison comparison = planComparisonOf(s, catalog, SubscriptionStatus{}, TrialEligibility{}, std::nullopt);
    ASSERT_EQ(comparison.columns.size(), 2);
    EXPECT_EQ(comparison.columns[0].priceText, QStringLiteral("—"));
    EXPECT_TRUE(comparison.columns[0].cycleSuffix.isEmpty());
    EXPECT_TRUE(comparison.columns[0].variant) << "a variant without options can still be paid by its SKU";
    EXPECT_EQ(comparison.columns[1].priceText, QStringLiteral("—"));
    EXPECT_FALSE(comparison.columns[1].variant) << "no monthly variant: the column cannot be bought";
    // The benefits come from the plan's fixed text when the variant is missing, so the column is
    // not left blank.
    EXPECT_EQ(comparison.columns[1].benefits, planBenefitLines(s, BillingPlanCode::pro));
}

TEST(SubscriptionPlanColumnsTest, APayingUserSeesTheCurrentPlanOnlyInItsOwnCycle)
{
    const S s;
    const SubscriptionStatus pro = paidStatus(BillingPlanCode::pro, BillingCycle::monthly);
    // The eligibility still says a trial is offered, so its absence below comes from the paid
    // status.
    const PlanComparison monthly = planComparisonOf(s, realisticCatalog(), pro, eligible(7), std::nullopt);
    ASSERT_EQ(monthly.columns.size(), 3);
    EXPECT_FALSE(monthly.trial) << "no trial for a paying user";
    EXPECT_TRUE(monthly.columns[1].isCurrent);
    EXPECT_EQ(monthly.columns[1].ctaLabel, s.m16CurrentPlan());
    EXPECT_FALSE(monthly.columns[0].isCurrent);
    EXPECT_FALSE(monthly.columns[2].isCurrent);
    // Same plan, other cycle: the column is not current and offers a switch, so a monthly
    // subscriber can move to yearly.
    const PlanComparison yearly = planComparisonOf(s, realisticCatalog(), pro, eligible(7), BillingCycle::yearly);
    EXPECT_FALSE(yearly.columns[1].isCurrent);
    EXPECT_EQ(yearly.columns[1].ctaLabel, s.m16Switch());
}

TEST(SubscriptionPlanColumnsTest, TheShownCycleFallsBackToMonthlyThenToTheFirstOffered)
{
    using C = BillingCycle;
    struct Case
    {
        QList<C> cycles;
        std::optional<C> chosen;
        C shown;
    };
    // The chosen cycle wins when it is offered; otherwise monthly if offered, otherwise the first
    // in the list. With quarterly and yearly offered and monthly chosen the result is quarterly;
    // with nothing offered it is monthly even though yearly was chosen.
    const QList<Case> cases{
        {{}, C::yearly, C::monthly},
        {{C::monthly, C::yearly}, C::yearly, C::yearly},
        {{C::monthly, C::quarterly}, C::yearly, C::monthly},
        {{C::quarterly, C::yearly}, C::monthly, C::quarterly},
        {{C::quarterly, C::yearly}, std::nullopt, C::quarterly},
        {{C::monthly, C::quarterly, C::yearly}, std::nullopt, C::monthly},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resolveUpgradeCycle(c.cycles, c.chosen), c.shown);
}

TEST(SubscriptionPlanColumnsTest, EntitlementsReadAsHoursPointsAndGigabytesAndReplaceTheQuotaLine)
{
    const S s;
    // Codes match after trimming and without regard to case, and dots count as underscores. 5400
    // seconds divide into 1.5 hours. Repeats are kept, each with its own line in input order, and
    // the unknown code adds no line.
    EXPECT_EQ(entitlementBenefitLines(s, {{"meeting_recording ", 72000}, {"MEETING_RECORDING", 5400},
                                          {"MODEL_CALL_POINTS", 2000}, {"MODEL_CALL_POINTS", 300},
                                          {"CLOUD.STORAGE.CAPACITY", 10}, {"CLOUD_STORAGE_CAPACITY", 30},
                                          {"SOMETHING_ELSE", 1}}),
              (QStringList{s.m16EntitlementRecording("20"), s.m16EntitlementRecording("1.5"),
                           s.m16EntitlementPoints("2,000"), s.m16EntitlementPoints("300"), s.m16EntitlementCloud(10),
                           s.m16EntitlementCloud(30)}));
    // One recognised entitlement replaces the quota line and keeps the extra lines after it; with
    // none recognised the plan's full fixed text comes back.
    const QStringList extra = splitBenefitText(s.m16ProExtra());
    EXPECT_EQ(planColumnBenefits(s, BillingPlanCode::pro, {{"MODEL_CALL_POINTS", 1000}}),
              QStringList{s.m16EntitlementPoints("1,000")} + extra);
    EXPECT_EQ(planColumnBenefits(s, BillingPlanCode::pro, {{"UNKNOWN", 1}}), planBenefitLines(s, BillingPlanCode::pro));
    // Two kinds of middle dot, the narrow and the full-width one, split the text; parts are
    // trimmed and empty ones dropped.
    EXPECT_EQ(splitBenefitText(QStringLiteral(" a · b・c ·  · ")), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(splitBenefitText(QStringLiteral("   ")).isEmpty());
}

TEST(SubscriptionPlanColumnsTest, TheWelcomeListsEntitlementsThenTheExtraLine)
{
    const S s;
    // 216000 seconds are 60 hours. Without entitlements the extra lines stand alone: the quota
    // line is not put in their place, unlike in the plan columns.
    EXPECT_EQ(subscriptionSuccessBenefits(s, BillingPlanCode::max, {{"MEETING_RECORDING", 216000}}),
              QStringList{s.m16EntitlementRecording("60")} + splitBenefitText(s.m16MaxExtra()));
    EXPECT_EQ(subscriptionSuccessBenefits(s, BillingPlanCode::plus, {}), splitBenefitText(s.m16PlusExtra()));
    EXPECT_TRUE(subscriptionSuccessBenefits(s, BillingPlanCode::free, {}).isEmpty());
}

TEST(SubscriptionPlanColumnsTest, TrialErrorsMapToTheirTexts)
{
    const S s;
    struct Case
    {
        BillingFailure failure;
        QString text;
    };
    // Known codes pick their own text, even over a server message such as x. For another code the
    // server's message is shown as it is, and an empty message or a plain HTTP error falls back to
    // the general failure text.
    const QList<Case> cases{
        {{HttpError{}}, s.m16TrialClaimFailed()},
        {{BillingApiException{BillingApiException::kTrialAlreadyClaimed, QStringLiteral("x")}}, s.m16TrialAlreadyClaimed()},
        {{BillingApiException{BillingApiException::kAlreadyActive, std::nullopt}}, s.m16TrialAlreadySubscribed()},
        {{BillingApiException{QStringLiteral("OTHER"), QStringLiteral("服务繁忙")}}, QStringLiteral("服务繁忙")},
        {{BillingApiException{QStringLiteral("OTHER"), QString()}}, s.m16TrialClaimFailed()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(trialErrorMessage(s, c.failure), c.text);
}

TEST(SubscriptionPlanColumnsTest, TheRetentionCardStrikesTheListPriceOnlyBesideADifferentPromotionalPrice)
{
    struct Case
    {
        std::optional<qint64> promo;
        qint64 paid;
        std::optional<qint64> struck;
    };
    // With a list price of 2990, a promotion of 690 is paid and 2990 is struck; a promotion equal
    // to the list price strikes nothing, so the card does not cross out the price being charged.
    const QList<Case> cases{
        {std::nullopt, 2990, std::nullopt},
        {2990, 2990, std::nullopt},
        {690, 690, 2990},
    };
    for (const Case &c : cases) {
        BillingCashierOfferItem item;
        item.amountMinor = 2990;
        item.promoAmountMinor = c.promo;
        EXPECT_EQ(cashierPaidAmountMinor(item), c.paid);
        EXPECT_EQ(cashierStruckAmountMinor(item), c.struck);
    }
}

TEST(SubscriptionPlanColumnsTest, CashierCardsNameThePlanAndCycleAndPriceTrialsByTheirDays)
{
    const S s;
    BillingCashierOfferItem item;
    item.planCode = BillingPlanCode::plus;
    item.billingCycle = BillingCycle::monthly;
    item.currency = QStringLiteral("CNY");
    item.amountMinor = 2990;
    item.promoAmountMinor = 990;
    EXPECT_EQ(cashierPlanTitle(s, item), s.m16CashierPlanCycleName("Plus", s.billingCycleMonthly()));
    EXPECT_EQ(cashierPriceText(s, item), QStringLiteral("¥9.90"));
    EXPECT_EQ(cashierCycleSuffix(s, item), s.m16PerMonth());
    // The promotional price is still set, so the days now shown come from the trial taking
    // precedence over it.
    item.trialDays = 7;
    EXPECT_EQ(cashierPriceText(s, item), s.m16TrialDays(7));
    EXPECT_TRUE(cashierCycleSuffix(s, item).isEmpty());
    // With the flag set the quota and the extra text stay whole, one line each; without it the
    // result is the plan's usual benefit lines.
    EXPECT_EQ(cashierPlanBenefits(s, BillingPlanCode::plus, true),
              (QStringList{s.m16PlusQuota().trimmed(), s.m16PlusExtra().trimmed()}));
    EXPECT_EQ(cashierPlanBenefits(s, BillingPlanCode::plus), planBenefitLines(s, BillingPlanCode::plus));
    // A zero time is treated as missing rather than as the first day of 1970.
    EXPECT_EQ(trialMonthDayLabel(s, QStringLiteral("zh_CN"), 0), QStringLiteral("—"));
    EXPECT_EQ(trialMonthDayLabel(s, QStringLiteral("zh_CN"), std::nullopt), QStringLiteral("—"));
}

// A trial's days with each locale's own catalogue: the catalogue's month and day, except Arabic,
// which reads the day and the month's name (its catalogue has only numbers for it).
TEST(SubscriptionPlanColumnsTest, TrialDaysReadInTheWindowsLanguage)
{
    // Noon UTC is the 18th in every zone the tests run in.
    const qint64 at = QDateTime(QDate(2026, 12, 18), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    const struct
    {
        const char *language;
        const char *country;
        QString text;
    } cases[] = {
        {"zh", "CN", QStringLiteral("12月18日")},
        {"en", "US", QStringLiteral("12/18")},
        {"ar", "AE", QStringLiteral("18 ديسمبر")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        MessageFacility messages;
        // Loading must come first: the locale name passed to the label is read from the same
        // facility afterwards.
        const S s = AppLocalizationDelegate().load(
            messages, InterfaceLocale::fromSubtags(QString::fromLatin1(c.language), QString::fromLatin1(c.country)));
        EXPECT_EQ(trialMonthDayLabel(s, messages.currentLocaleName(), at), c.text);
    }
}

} // namespace
} // namespace vexo
