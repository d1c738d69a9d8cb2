/*
 * Checks the prices, hours, dates, labels and row texts that billing shows, once for each locale
 * in the list at the end. Before a test, SetUp switches the message facility and Qt's default
 * locale together. Expected labels are taken from the same catalogue object the functions receive,
 * so the tests fix which message is chosen and not its wording. Numbers and dates are compared
 * with literals, which makes them identical in all the locales.
 */
#include "common/json_wire.h"
#include "i18n/message_facility.h"
#include "services/billing/billing_texts.h"
#include "tests/support/scoped_time_zone.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace vexo::test {
namespace {

// The three locales the billing screens are checked in; the process locale follows each, so a
// formatter that leaned on it would change its digits or separators.
class BillingTextsTest : public ::testing::TestWithParam<const char *>
{
protected:
    // The catalogue is fetched after the switch so that it belongs to the locale under test.
    void SetUp() override
    {
        facility.setCurrentLocaleName(QString::fromLatin1(GetParam()));
        s = facility.current();
        QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
    }
    // The default locale is shared by the whole process, so it is put back to C before other tests
    // run.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    MessageFacility facility;
    S s;
};

TEST_P(BillingTextsTest, PricesAndHoursKeepTheirFixedForm)
{
    // A missing or empty currency is shown as yuan, and a code without a symbol, such as AUD, is
    // written out with a space. Prices have two decimals and no thousands separator: 1234.5 gives
    // $1234.50.
    const struct
    {
        std::optional<QString> currency;
        double amount;
        const char *text;
    } prices[] = {
        {QStringLiteral("cny"), 19.9, "\u00a519.90"}, {std::nullopt, 0, "\u00a50.00"},
        {QStringLiteral("AUD"), 5, "AUD 5.00"},       {QStringLiteral(" usd "), 1234.5, "$1234.50"},
        {QStringLiteral("HKD"), 5, "HK$5.00"},        {QStringLiteral("TWD"), 5, "NT$5.00"},
        {QStringLiteral("GBP"), 5, "\u00a35.00"},     {QStringLiteral("EUR"), 5, "\u20ac5.00"},
        {QStringLiteral("JPY"), 5, "\u00a55.00"},     {QStringLiteral(""), 5, "\u00a55.00"},
    };
    for (const auto &c : prices)
        EXPECT_EQ(formatBillingPrice(c.currency, c.amount), QString::fromUtf8(c.text)) << c.text;
    EXPECT_EQ(formatAmountMinor(2990, QStringLiteral("USD")), "$29.90");
    // Seconds are divided by 3600 and rounded to one decimal, with a trailing zero dropped: 600
    // gives 0.1667, shown as 0.2, and 36000 gives 10.
    const struct
    {
        qint64 seconds;
        const char *text;
    } hours[] = {{3600, "1"}, {5400, "1.5"}, {0, "0"}, {600, "0.2"}, {36000, "10"}};
    for (const auto &c : hours)
        EXPECT_EQ(formatRecordingHours(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
    // Counts are grouped by commas, unlike prices, whatever the locale.
    EXPECT_EQ(formatBillingInt(1234567), "1,234,567");
    EXPECT_EQ(formatBillingInt(999), "999");
    EXPECT_EQ(formatBillingInt(-1234), "-1,234");
}

TEST_P(BillingTextsTest, DatesAreLocalAndFixedInForm)
{
    // Must come before the dates are built, since QDateTime and the formatters both use the local
    // zone.
    ScopedTimeZone zone("Asia/Shanghai");
    // 2025-03-03 00:30 in Shanghai is still 2 March in UTC.
    const qint64 march3 = QDateTime(QDate(2025, 3, 3), QTime(0, 30)).toMSecsSinceEpoch();
    EXPECT_EQ(formatBillingMonthDay(march3), "3/3");
    EXPECT_EQ(formatBillingSlashDate(march3), "2025/03/03");
    EXPECT_EQ(formatBillingDateOnly(march3), "2025-03-03");
    // Zero, absent and negative times all count as no date and show a dash.
    for (std::optional<qint64> none : {std::optional<qint64>(0), std::optional<qint64>(), std::optional<qint64>(-1)}) {
        EXPECT_EQ(formatBillingMonthDay(none), QStringLiteral("\u2014"));
        EXPECT_EQ(formatBillingSlashDate(none), QStringLiteral("\u2014"));
        EXPECT_EQ(formatBillingDateOnly(none), QStringLiteral("\u2014"));
    }
    // Only 40 minutes before the reset, yet the result is one day, because calendar days are
    // counted; a reset at 23:59 on the same day is "soon".
    const qint64 now = QDateTime(QDate(2025, 3, 2), QTime(23, 50)).toMSecsSinceEpoch();
    EXPECT_EQ(formatResetInDays(s, march3, now), s.billingResetInDays(1));
    EXPECT_EQ(formatResetInDays(s, QDateTime(QDate(2025, 3, 2), QTime(23, 59)).toMSecsSinceEpoch(), now),
              s.billingResetSoon());
    // A missing reset time gives an empty text here, not the dash used for dates.
    EXPECT_EQ(formatResetInDays(s, std::nullopt, now), QString());
    // From 2 to 12 March is ten calendar days, although just nine days and 70 minutes pass.
    EXPECT_EQ(formatResetInDays(s, QDateTime(QDate(2025, 3, 12), QTime(1, 0)).toMSecsSinceEpoch(), now),
              s.billingResetInDays(10));
}

TEST_P(BillingTextsTest, LabelsComeFromTheWindowsCatalogue)
{
    EXPECT_EQ(planCtaLabel(s, PlanCtaAction::trial, 14), s.m16StartTrial(14));
    // A trial of unknown length is announced as seven days.
    EXPECT_EQ(planCtaLabel(s, PlanCtaAction::trial, std::nullopt), s.m16StartTrial(7));
    EXPECT_EQ(planCtaLabel(s, PlanCtaAction::current, std::nullopt), s.m16CurrentPlan());
    EXPECT_EQ(planCtaLabel(s, PlanCtaAction::switchPlan, std::nullopt), s.m16Switch());
    // Guards the two trial checks above, which would also pass with a message that ignored its
    // number.
    EXPECT_NE(s.m16StartTrial(14), s.m16StartTrial(7));
    EXPECT_EQ(subscriptionPlanStatusLabel(s, BillingPlanCode::free), s.subscriptionGuestMode());
    EXPECT_EQ(subscriptionPlanStatusLabel(s, BillingPlanCode::max), "Max");
    EXPECT_EQ(billingCycleLabel(s, std::nullopt), QString());
    EXPECT_EQ(billingCycleLabel(s, BillingCycle::yearly), s.billingCycleYearly());
}

// Takes valid JSON literals only, as the parse result is dereferenced without a check.
SubscriptionBillingItem rowOf(const char *json)
{
    return SubscriptionBillingItem::fromRaw(json::parseWire(QByteArray(json))->toMap());
}

TEST_P(BillingTextsTest, BillingRowsReadTheirTitleAndState)
{
    // Size and amount can come from the SKU: "recording_addon_pro_10h" gives 10 in lower case too.
    // A points amount of 0 counts as missing, so POINTS_500 supplies the 500, and PLUS_MONTHLY
    // yields both plan and cycle.
    const struct
    {
        const char *json;
        QString title;
    } titles[] = {
        {R"({"productType":"ADDON","skuCode":"recording_addon_pro_10h"})", s.billingOrderRecordingAddon("10")},
        {R"({"productType":"POINTS","pointsAmount":12000})", s.billingOrderPointsWithAmount("12,000")},
        {R"({"productType":"POINTS","pointsAmount":0,"skuCode":"POINTS_500"})", s.billingOrderPointsWithAmount("500")},
        {R"({"productType":"POINTS"})", s.billingOrderPoints()},
        {R"({"productType":"ADDON","productName":"Pack"})", "Pack"},
        {R"({"productType":"ADDON","skuCode":"CLOUD_ADDON_50G"})", s.billingOrderCloudAddon("50")},
        {R"({"planType":"MAX","billingCycle":"YEARLY"})", s.billingOrderPlanCycle("Max", s.billingCycleYearly())},
        {R"({"skuCode":"PLUS_MONTHLY"})", s.billingOrderPlanCycle("Plus", s.billingCycleMonthly())},
        {R"({})", QStringLiteral("\u2014")},
    };
    for (const auto &c : titles)
        EXPECT_EQ(billingItemTitle(s, rowOf(c.json)), c.title) << c.json;
    // Benefit and first-purchase rows are decided before the order status, so a benefit row reads
    // as active even when it says FAILED. CANCELED is labelled closed although its payment status
    // is failed, so the label cannot rest on that status alone.
    const struct
    {
        const char *json;
        QString label;
    } states[] = {
        {R"({"purchaseScene":"benefit","orderStatus":"FAILED"})", s.billingStatusActive()},
        {R"({"recordType":"BENEFIT_RECORD"})", s.billingStatusActive()},
        {R"({"purchaseScene":"FIRST_PURCHASE"})", s.billingStatusFirstPurchase()},
        {R"({"orderStatus":"REFUNDED"})", s.billingStatusRefunded()},
        {R"({"orderStatus":"paid"})", s.billingStatusPaid()},
        {R"({"orderStatus":"CANCELED"})", s.billingStatusClosed()},
        {R"({"orderStatus":"FAIL"})", s.billingStatusFailed()},
        {R"({"orderStatus":"CREATED"})", s.billingStatusProcessing()},
        {R"({"orderStatus":"ODD"})", s.billingStatusProcessing()},
        {R"({})", s.billingStatusProcessing()},
    };
    for (const auto &c : states)
        EXPECT_EQ(billingItemStatusLabel(s, rowOf(c.json)), c.label) << c.json;
}

// A locale added here runs through all the tests above, and must give the same digits and
// separators.
INSTANTIATE_TEST_SUITE_P(Locales, BillingTextsTest, ::testing::Values("zh_CN", "en_US", "ar_AE"));

} // namespace
} // namespace vexo::test
