/*
 * Checks how catalogue entries become checkout offers: which payment option the desktop takes, how
 * an offer is titled, which one is chosen at first and how its price is written. Small builders
 * make the catalogue items, and the functions under test turn them into a list of offers, from
 * which a selection is then resolved. Nothing here needs a window or a gateway.
 */
#include "generated/l10n.h"
#include "pages/settings/billing_addon_checkout.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

BillingPurchaseOption payWith(const char *channel, qint64 amount, bool autoRenew = false, const char *currency = "CNY")
{
    BillingPurchaseOption option;
    option.paymentChannel = QString::fromLatin1(channel);
    option.amountMinor = amount;
    option.currency = QString::fromLatin1(currency);
    option.autoRenew = autoRenew;
    return option;
}

// The entitlement's name has spaces around it on purpose of the data: a pack made here is
// recognised only if they are ignored. The seconds are what the offer's title is worked out from.
BillingAddonItem pack(const char *sku, qint64 seconds, QList<BillingPurchaseOption> options, bool eligible = true)
{
    BillingAddonItem addon;
    addon.skuCode = QString::fromLatin1(sku);
    addon.title = QStringLiteral("Pack ") + addon.skuCode;
    addon.eligible = eligible;
    addon.purchaseOptions = std::move(options);
    addon.entitlements << BillingPlanEntitlement{QStringLiteral(" meeting_recording "), seconds};
    return addon;
}

// The first option costs one minor unit more than the second, so a test can tell which of the two
// was taken.
PointsPackage points(const char *sku, qint64 count, qint64 bonus, qint64 amount)
{
    PointsPackage package;
    package.skuCode = QString::fromLatin1(sku);
    package.points = count;
    package.bonusPoints = bonus;
    package.purchaseOptions << payWith("WECHAT", amount + 1) << payWith("ALIPAY", amount);
    return package;
}

TEST(BillingAddonCheckoutTest, TheDesktopPaysOnceWithAlipayAndNeverOffersAutoRenewal)
{
    // The Alipay option renews itself and is passed over although it is first and cheaper, which
    // leaves the single WeChat payment.
    const BillingAddonItem both = pack("PACK_10H", 36000, {payWith("ALIPAY", 900, true), payWith("WECHAT", 1000)});
    ASSERT_TRUE(desktopOptionOf(both));
    EXPECT_EQ(desktopOptionOf(both)->paymentChannel, "WECHAT");
    // With nothing but a renewing option there is no way to pay, so the result is empty.
    const BillingAddonItem renewOnly = pack("PACK_AUTO", 36000, {payWith("ALIPAY", 900, true)});
    EXPECT_FALSE(desktopOptionOf(renewOnly));
    const PointsPackage package = points("POINTS_100", 100, 0, 1000);
    ASSERT_TRUE(desktopOptionOf(package));
    EXPECT_EQ(desktopOptionOf(package)->paymentChannel, "ALIPAY");
}

TEST(BillingAddonCheckoutTest, RecordingPacksAreTitledByTheirHoursAndSkipWhatCannotBePaid)
{
    const S s;
    BillingAddonsCatalog catalog;
    catalog.addons << pack("PACK_10H", 36000, {payWith("ALIPAY", 2990)})
                   << pack("PACK_AUTO", 36000, {payWith("ALIPAY", 900, true)})
                   << pack("PACK_90M", 5400, {payWith("ALIPAY", 1000)}, false);
    // Has a payable option, so only its kind keeps it out of the recording packs.
    BillingAddonItem storage = pack("STORAGE", 0, {payWith("ALIPAY", 500)});
    storage.addonType = BillingAddonType::cloudStorage;
    catalog.addons << storage;
    const QList<CheckoutOffer> offers = recordingPackOffers(s, catalog);
    // Two of four remain: PACK_AUTO can't be paid once and STORAGE is no recording pack. The
    // ineligible pack stays in the list, marked as such.
    ASSERT_EQ(offers.size(), 2);
    EXPECT_EQ(offers[0].id, "PACK_10H");
    // 36000 seconds / 3600 = 10 hours; the 5400 of the other pack give 1.5.
    EXPECT_EQ(offers[0].title, "+10h");
    EXPECT_EQ(offers[0].amountMinor, 2990);
    EXPECT_EQ(offers[1].title, "+1.5h");
    EXPECT_FALSE(offers[1].eligible);
    // The first eligible pack is chosen until the user picks another.
    EXPECT_EQ(resolveRecordingPackSelection(offers, std::nullopt)->id, "PACK_10H");
    // A pack picked by name is kept even when it is not eligible.
    EXPECT_EQ(resolveRecordingPackSelection(offers, QStringLiteral("PACK_90M"))->id, "PACK_90M");
    // A choice that is no longer in the list falls back to the default.
    EXPECT_EQ(resolveRecordingPackSelection(offers, QStringLiteral("GONE"))->id, "PACK_10H");
    EXPECT_FALSE(resolveRecordingPackSelection({}, std::nullopt));
}

TEST(BillingAddonCheckoutTest, CreditPackagesPreselectFiveHundredAndCountTheirBonus)
{
    const S s;
    PointsPackagesCatalog catalog;
    catalog.packages << points("POINTS_100", 100, 0, 1000) << points("POINTS_500", 500, 50, 4500)
                     << points("POINTS_BIG", 1234000, 567, 99900);
    const QList<CheckoutOffer> offers = pointsOffers(s, catalog);
    ASSERT_EQ(offers.size(), 3);
    // The title counts points and bonus together: 500 + 50 = 550, and 1234000 + 567 = 1,234,567
    // with separators.
    EXPECT_EQ(offers[1].title, "550");
    EXPECT_EQ(offers[2].title, "1,234,567");
    EXPECT_FALSE(offers[0].badge);
    EXPECT_EQ(offers[1].badge, s.m16BestValue());
    EXPECT_EQ(resolvePointsSelection(offers, std::nullopt)->id, "POINTS_500");
    EXPECT_EQ(resolvePointsSelection(offers, QStringLiteral("POINTS_BIG"))->id, "POINTS_BIG");
    // Without the 500 package in the list, the one that is left is chosen.
    EXPECT_EQ(resolvePointsSelection(offers.mid(0, 1), std::nullopt)->id, "POINTS_100");
}

TEST(BillingAddonCheckoutTest, WholeAmountsDropTheirCents)
{
    // 3000 minor units are 30.00, so the cents go; 2990 are 29.90 and keep both digits.
    EXPECT_EQ(formatCheckoutAmountMinor(3000, QStringLiteral("CNY")), QStringLiteral("¥30"));
    EXPECT_EQ(formatCheckoutAmountMinor(2990, QStringLiteral("USD")), QStringLiteral("$29.90"));
}

} // namespace
} // namespace vexo
