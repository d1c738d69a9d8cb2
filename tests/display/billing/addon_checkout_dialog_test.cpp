/*
 * Drives the recording pack and credits dialogs as a user would, from opening and picking an offer
 * to closing unpaid or paying in the cashier page. The fixture puts a window, its texts and the
 * billing providers on top of the gateway fixture, whose orders the tests read back at the end.
 * open() starts a dialog without blocking and sets done once it has finished, so tests poll with
 * waitUntil before they look, click or leave. Widgets are found by object name and count just when
 * visible.
 */
#include "i18n/message_facility.h"
#include "i18n/messages_all.h"
#include "pages/billing/alipay_checkout_dialog.h"
#include "pages/billing/subscription_payment.h"
#include "pages/settings/billing_addon_checkout.h"
#include "providers/billing_providers.h"
#include "providers/provider_container.h"
#include "providers/shell_providers.h"
#include "theme/vexo_theme.h"
#include "utils/text_direction.h"
#include "theme/vexo_theme_scope.h"
#include "tests/net/billing/billing_test_support.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/billing/cashier_view.h"
#include "tests/display/billing/cashier_page_answer.h"

#include <QScrollArea>
#include <QScrollBar>

namespace vexo::test {
namespace {

// Two minutes, in milliseconds, handed to pressCashierPay() as the limit for the web page, which
// is much slower to answer than a widget.
constexpr int kAddonWebWaitMs = 120000;

// Amounts are in minor units, so 2990 stands for 29.90 CNY. autoRenew marks an option that is a
// subscription and not a single purchase.
BillingPurchaseOption addonAlipay(qint64 amount, bool autoRenew = false)
{
    BillingPurchaseOption option;
    option.paymentChannel = QStringLiteral("ALIPAY");
    option.amountMinor = amount;
    option.currency = QStringLiteral("CNY");
    option.autoRenew = autoRenew;
    return option;
}

// The title repeats the sku, and the recording time is given in seconds: 36000 is ten hours.
// Whether the pack appears in the dialog depends on the options passed in, whether it can be
// picked on eligible.
BillingAddonItem addonRecordingPack(const char *sku, qint64 seconds, QList<BillingPurchaseOption> options, bool eligible = true)
{
    BillingAddonItem addon;
    addon.skuCode = QString::fromLatin1(sku);
    addon.title = addon.skuCode;
    addon.eligible = eligible;
    addon.purchaseOptions = std::move(options);
    addon.entitlements << BillingPlanEntitlement{QStringLiteral("MEETING_RECORDING"), seconds};
    return addon;
}

// The two add-on dialogs over a window whose billing holders read the stand-in as the signed-in user.
class AddonCheckoutDialogTest : public BillingGatewayFixture
{
public:
    void SetUp() override
    {
        // The base fixture goes first, because http() and baseUrl() are used further down.
        BillingGatewayFixture::SetUp();
        scope = new WindowTextsScope(&window, facility);
        window.resize(1200, 860);
        window.show();
        repository = std::make_shared<BillingRepository>(http());
        // The fetch lambdas below hold this plain pointer and do not own the repository. The
        // shared_ptr in the fixture has to stay set for as long as a notifier may fetch.
        BillingRepository *client = repository.get();
        providers.overrideWith(billingRepositoryProvider, repository);
        providers.overrideWith(usageSummaryProvider,
                               holder<UsageSummaryNotifier>([client] { return client->fetchUsageSummary(); }));
        providers.overrideWith(pointsSummaryProvider,
                               holder<PointsSummaryNotifier>([client] { return client->fetchPointsSummary(); }));
        providers.overrideWith(pointsPackagesProvider,
                               holder<PointsPackagesNotifier>([client] { return client->fetchPointsPackages(); }));
        providers.overrideWith(recordingAddonsProvider,
                               holder<RecordingAddonsNotifier>([client] { return client->fetchAddonsList(); }));
        // The policy gets the fixture's baseUrl() beside the payment hosts, since the payment test
        // has to reach a cashier page that is not on one of those hosts.
        providers.overrideWith(cashierNavigationPolicyProvider,
                               std::make_shared<CashierNavigationPolicy>(CashierNavigationPolicy::kPaymentHosts, baseUrl()));
    }

    template<class H, class F>
    std::shared_ptr<H> holder(F fetch)
    {
        auto made = std::make_shared<H>(std::move(fetch));
        // build() is called by hand here, before the notifier is handed to the override, so what
        // the dialog receives has already been built.
        made->build();
        return made;
    }

    // The pack catalogue as given, in place of the stand-in's single pack.
    void serveRecordingPacks(BillingAddonsCatalog catalog)
    {
        // Replaces the override made in SetUp(), so it belongs before open(). The catalogue is
        // captured by value, because the notifier may run the fetch after this function has
        // returned.
        providers.overrideWith(recordingAddonsProvider,
                               holder<RecordingAddonsNotifier>([catalog]() -> QCoro::Task<BillingResult<BillingAddonsCatalog>> {
                                   co_return BillingResult<BillingAddonsCatalog>::success(catalog);
                               }));
    }

    void open(bool recording)
    {
        // The lambda captures nothing and takes its input as arguments. Arguments are copied into
        // the coroutine's frame, whereas captures would live in the temporary closure, which is
        // gone once this statement ends while the coroutine still waits for the dialog.
        [](AddonCheckoutDialogTest *self, bool pack) -> QCoro::Task<> {
            if (pack)
                co_await showRecordingPackDialog(&self->window, self->providers);
            else
                co_await showCreditsTopupDialog(&self->window, self->providers);
            // Reached after the dialog's task has completed, whether by payment or by closing. It
            // writes through self, so a test has to wait for done before the fixture is torn down.
            self->done = true;
        }(this, recording);
    }

    [[nodiscard]] VexoDialogRoute *openRoute(const QString &name) const
    {
        // A closed route can still be a child of the window for a while, so it is skipped.
        // Otherwise a test that opens the same dialog twice could pick up the old one.
        for (VexoDialogRoute *route : window.findChildren<VexoDialogRoute *>())
            if (!route->isClosed() && route->objectName() == name)
                return route;
        return nullptr;
    }

    [[nodiscard]] QWidget *tile(VexoDialogRoute *route, const QString &sku) const
    {
        auto *found = route->findChild<VexoPressable *>(QStringLiteral("addon-offer-") + sku);
        // A tile that exists but has not been laid out counts as missing. Polling on this function
        // therefore also waits for the layout, and a click lands on a widget with a real size.
        return found && found->isVisible() && !found->size().isEmpty() ? found : nullptr;
    }

    [[nodiscard]] static QString total(VexoDialogRoute *route)
    {
        for (auto *text : route->findChildren<VexoText *>(QStringLiteral("addon-total")))
            if (text->isVisible())
                return text->text();
        // With no visible total the result is an empty string, which fails the comparison with a
        // price instead of crashing.
        return {};
    }

    [[nodiscard]] static VexoButton *payButton(VexoDialogRoute *route)
    {
        for (auto *button : route->findChildren<VexoButton *>(QStringLiteral("addon-pay")))
            if (button->isVisible() && !button->size().isEmpty())
                return button;
        return nullptr;
    }

    [[nodiscard]] QString priced(qint64 amountMinor) const
    {
        // The suffix is read from the window at the time of the call, so the expected price
        // follows the language that is set at that moment.
        return formatCheckoutAmountMinor(amountMinor, QStringLiteral("CNY")) + windowTexts(&window).m16PerPurchase();
    }

    bool payInTheCashier()
    {
        AlipayCheckoutBody *body = nullptr;
        // The checkout body appears after the click, and its order and cashier view come later
        // still, so all three are polled together. The body is looked up afresh on each round, so
        // no pointer from an earlier round is used.
        if (!waitUntil([&] {
                body = window.findChild<AlipayCheckoutBody *>();
                return body && body->session().state().order.has_value() && body->cashierView();
            }))
            return false;
        // False here or above means the time ran out. The caller asserts on it, since this helper
        // reports nothing itself.
        if (!pressCashierPay(body->cashierView(), kAddonWebWaitMs))
            return false;
        return true;
    }

    // Pictures for a look, when a folder is named.
    void snapshot(const QString &name)
    {
        const QByteArray folder = qgetenv("VEXO_BILLING_SNAPSHOT");
        // Without the variable nothing is saved and the wait below is skipped, so ordinary runs
        // lose no time.
        if (folder.isEmpty())
            return;
        QTest::qWait(300);
        window.grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    [[nodiscard]] static VexoText *textIn(QWidget *under, const QString &text)
    {
        // The text has to match in full. Hidden labels are passed over, so a null result means the
        // user does not see that text.
        for (auto *shown : under->findChildren<VexoText *>())
            if (shown->isVisible() && shown->text() == text)
                return shown;
        return nullptr;
    }

    // Members are destroyed in reverse order, so the facility is still there while the window,
    // whose text scope was built with it, goes away.
    MessageFacility facility;
    WindowTextsScope *scope = nullptr;
    QWidget window;
    ProviderContainer providers;
    std::shared_ptr<BillingRepository> repository;
    // Not reset by open(). A test that opens a second dialog has to clear it first, or its wait
    // would end at once on the old value.
    bool done = false;
};

TEST_F(AddonCheckoutDialogTest, ThePackDialogNeverOffersARenewingPackGreysTheIneligibleAndTotalsThePick)
{
    BillingAddonsCatalog catalog;
    // The order matters. A renewal-only pack and an ineligible pack come first, so the expected
    // preselection is the third entry, at 2990. PACK_5H has a one-off price of 1500 and a cheaper
    // renewing one of 1200, and picking it has to show 1500.
    catalog.addons << addonRecordingPack("PACK_AUTO", 36000, {addonAlipay(900, true)})
                   << addonRecordingPack("PACK_90M", 5400, {addonAlipay(1000)}, false)
                   << addonRecordingPack("PACK_10H", 36000, {addonAlipay(2990)})
                   << addonRecordingPack("PACK_5H", 18000, {addonAlipay(1500), addonAlipay(1200, true)});
    serveRecordingPacks(catalog);
    open(true);
    VexoDialogRoute *route = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (route = openRoute("recording-pack-dialog")) && tile(route, "PACK_10H"); }));
    EXPECT_FALSE(route->findChild<VexoPressable *>("addon-offer-PACK_AUTO")) << "a pack paid only by renewal is not offered";
    ASSERT_TRUE(tile(route, "PACK_90M") && tile(route, "PACK_5H"));
    // The first eligible pack is chosen, not the ineligible one listed before it.
    EXPECT_EQ(total(route), priced(2990));
    auto *ineligible = static_cast<VexoPressable *>(tile(route, "PACK_90M"));
    EXPECT_FALSE(ineligible->isInteractive());
    EXPECT_LT(ineligible->drawOpacity(), 0.5) << "an ineligible pack is drawn faded";
    EXPECT_DOUBLE_EQ(static_cast<VexoPressable *>(tile(route, "PACK_10H"))->drawOpacity(), 1.0);

    QTest::mouseClick(tile(route, "PACK_5H"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return total(route) == priced(1500); })) << total(route).toStdString();
    QTest::mouseClick(tile(route, "PACK_90M"), Qt::LeftButton);
    // Nothing is expected to change, so there is no condition to poll for. The pause gives a wrong
    // change the time to show up before the total is read.
    QTest::qWait(100);
    EXPECT_EQ(total(route), priced(1500)) << "tapping an ineligible pack leaves the pick alone";
    ASSERT_TRUE(payButton(route));
    EXPECT_TRUE(payButton(route)->isEnabled());
    route->close();
    // The route closes first and the coroutine ends afterwards. Leaving earlier would let it write
    // to a fixture that no longer exists.
    ASSERT_TRUE(waitUntil([&] { return done; }));
}

// More offers than the panel holds, in a window at the app's smallest size: the offers scroll, the
// total and the pay button stay where they are, in sight and outside the scrolling, and the last
// offer can be scrolled to.
TEST_F(AddonCheckoutDialogTest, TheTotalAndPayStayInSightWhileTheOffersScroll)
{
    window.resize(1024, 880);
    BillingAddonsCatalog catalog;
    for (const char *sku : {"PACK_1H", "PACK_2H", "PACK_3H", "PACK_4H", "PACK_5H", "PACK_6H", "PACK_7H"})
        catalog.addons << addonRecordingPack(sku, 3600, {addonAlipay(1000)});
    serveRecordingPacks(catalog);
    for (const bool recording : {true, false}) {
        SCOPED_TRACE(recording ? "recording packs" : "credits");
        done = false;
        open(recording);
        const QString name = recording ? QStringLiteral("recording-pack-dialog") : QStringLiteral("credits-topup-dialog");
        const QString last = recording ? QStringLiteral("PACK_7H") : QStringLiteral("points-5000");
        VexoDialogRoute *route = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (route = openRoute(name)) && tile(route, last) && payButton(route); }));
        auto *panel = route->findChild<VexoDesktopDialogPanel *>();
        ASSERT_TRUE(panel && panel->bodyScroll());
        QScrollArea *scroll = panel->bodyScroll();
        // Lets pending layout work finish, because the rectangles below are read once and not
        // polled.
        QCoreApplication::processEvents();
        VexoButton *pay = payButton(route);
        ASSERT_TRUE(pay);
        EXPECT_FALSE(scroll->isAncestorOf(pay)) << "the pay button does not scroll with the offers";
        EXPECT_FALSE(scroll->isAncestorOf(route->findChild<VexoText *>(QStringLiteral("addon-total"))));
        // Both rectangles are mapped to window coordinates, since the panel and the button have
        // different parents and their own positions could not be compared.
        const QRect panelRect(panel->mapTo(&window, QPoint(0, 0)), panel->size());
        const QRect payRect(pay->mapTo(&window, QPoint(0, 0)), pay->size());
        EXPECT_TRUE(panelRect.contains(payRect)) << "pay at " << payRect.y() << ", panel ends at " << panelRect.bottom();
        EXPECT_TRUE(window.rect().contains(panelRect));
        // The button's top may lie at most 40 px below the last row of the scroll area, which
        // rules out a footer pushed down by a large gap.
        EXPECT_LE(payRect.top(), QRect(scroll->mapTo(&window, QPoint(0, 0)), scroll->size()).bottom() + 40)
            << "the footer follows the body directly";
        // Just the seven packs are sure to overflow the panel; the credits list is not required to
        // scroll, so this part is left out for it.
        if (recording) {
            ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "seven packs are more than the panel holds";
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
            EXPECT_EQ(QRect(pay->mapTo(&window, QPoint(0, 0)), pay->size()), payRect) << "the footer stays put";
            QWidget *lastTile = tile(route, last);
            // Measured against the viewport and not the scrolled content, because the viewport is
            // the part the user can see.
            const QRect lastRect(lastTile->mapTo(scroll->viewport(), QPoint(0, 0)), lastTile->size());
            EXPECT_TRUE(scroll->viewport()->rect().contains(lastRect)) << "the last offer scrolls into sight";
        }
        route->close();
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
}

TEST_F(AddonCheckoutDialogTest, PayingForTheChosenCreditsClosesTheDialogAndAddsThePoints)
{
    open(false);
    VexoDialogRoute *route = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (route = openRoute("credits-topup-dialog")) && tile(route, "points-5000"); }));
    ASSERT_TRUE(tile(route, "points-1000"));
    ASSERT_TRUE(tile(route, "POINTS_500"));
    EXPECT_EQ(total(route), priced(500)) << "the 500-point package is chosen first, though it is not the cheapest per point";
    EXPECT_TRUE(textIn(tile(route, "POINTS_500"), windowTexts(&window).m16BestValue())) << "and carries the badge";
    EXPECT_FALSE(textIn(tile(route, "points-1000"), windowTexts(&window).m16BestValue()));
    // Picks a package other than the preselected one, so the total and the stored order below can
    // tell the two apart.
    QTest::mouseClick(tile(route, "points-5000"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return total(route) == priced(4500); })) << total(route).toStdString();
    VexoButton *pay = nullptr;
    // The button is looked up again after the pick instead of being kept from before, in case the
    // change of total replaced it.
    ASSERT_TRUE(waitUntil([&] { return (pay = payButton(route)) != nullptr; }));
    QTest::mouseClick(pay, Qt::LeftButton);
    ASSERT_TRUE(payInTheCashier());
    // The dialog closes after the payment has been noticed, not on the click, hence the longer
    // limit of 30 seconds.
    ASSERT_TRUE(waitUntil([&] { return done; }, 30000)) << "the paid dialog closes itself";
    EXPECT_FALSE(openRoute("credits-topup-dialog"));
    EXPECT_EQ(paidOrders(), 1);
    bool sawSku = false;
    // Looks through all stored orders and remembers a match, so the position of the order in the
    // list does not matter.
    for (const QJsonValue &order : storedOrders())
        sawSku = sawSku || order.toObject().value("skuCode").toString() == QLatin1String("points-5000");
    EXPECT_TRUE(sawSku) << "the order is for the picked package, not the preselected one";
}

TEST_F(AddonCheckoutDialogTest, ClosingThePackDialogUnpaidCompletesItWithoutAnOrder)
{
    open(true);
    VexoDialogRoute *route = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (route = openRoute("recording-pack-dialog")) && tile(route, "recording-10h"); }));
    EXPECT_EQ(total(route), priced(1990));
    route->close();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // The dialog has finished by now, so an order paid on closing would already be counted.
    EXPECT_EQ(paidOrders(), 0);
}

// In a dark English or Arabic window both dialogs speak its language, and Arabic reads right to
// left: the price stands left of the title.
TEST_F(AddonCheckoutDialogTest, BothDialogsSpeakTheWindowsLanguageInTheDarkStyleAndArabicReadsRightToLeft)
{
    new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::classic, nullptr));
    for (const char *locale : {"en_US", "ar_AE"}) {
        SCOPED_TRACE(locale);
        const QString name = QString::fromLatin1(locale);
        const bool rtl = name == QLatin1String("ar_AE");
        // The order of these steps counts: the messages are loaded, the locale and direction are
        // switched, the scope is told, and the texts are read last. Read any earlier, s would
        // still hold the previous language.
        ASSERT_TRUE(intl::initializeMessages(facility, name));
        facility.setCurrentLocaleName(name);
        window.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        scope->notifyChanged();
        const S s = windowTexts(&window);
        // A default S speaks zh_CN. If the loaded title equalled it, the checks below could pass
        // without any translation having taken place.
        ASSERT_NE(s.m16CreditsTitle(), S().m16CreditsTitle()) << "the catalogue must differ from zh_CN";
        for (const bool recording : {false, true}) {
            done = false;
            open(recording);
            VexoDialogRoute *route = nullptr;
            const QString sku = recording ? QStringLiteral("recording-10h") : QStringLiteral("points-1000");
            ASSERT_TRUE(waitUntil([&] {
                return (route = openRoute(recording ? "recording-pack-dialog" : "credits-topup-dialog")) && tile(route, sku);
            }));
            EXPECT_TRUE(textIn(route, recording ? s.m16RecordingPackTitle() : s.m16CreditsTitle())) << "title";
            ASSERT_TRUE(payButton(route));
            EXPECT_EQ(payButton(route)->label(), s.m16ConfirmPay());
            EXPECT_TRUE(textIn(route, s.m16Total())) << "total";
            QWidget *offer = tile(route, sku);
            VexoText *price = textIn(offer, priced(recording ? 1990 : 990));
            // The title is compared in its isolated form, as isolatedText() returns it, because
            // the plain string would not match what the tile shows. The points-1000 offer is
            // titled 1,100.
            VexoText *title = textIn(offer, isolatedText(recording ? QStringLiteral("+10h") : QStringLiteral("1,100")));
            ASSERT_TRUE(price && title);
            // Both positions are taken relative to the tile. Left to right the title comes first
            // and priceX is the larger; in Arabic the comparison flips, so its result has to equal
            // rtl.
            const int priceX = price->mapTo(offer, QPoint(0, 0)).x();
            const int titleX = title->mapTo(offer, QPoint(0, 0)).x();
            EXPECT_EQ(priceX < titleX, rtl) << "price at " << priceX << ", title at " << titleX;
            // Taken before the close, while the dialog is still on screen. The name carries dialog
            // and locale, so the four pictures do not overwrite each other.
            snapshot(QStringLiteral("%1_%2_dark").arg(recording ? QStringLiteral("recording_pack") : QStringLiteral("credits"), name));
            route->close();
            ASSERT_TRUE(waitUntil([&] { return done; }));
        }
    }
}

} // namespace
} // namespace vexo::test
