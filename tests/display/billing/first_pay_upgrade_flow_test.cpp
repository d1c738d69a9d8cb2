/*
 * Walks the first-payment paywall through real dialogs, mouse clicks and a web cashier, from its
 * entry function to the end of its coroutine. The fixture puts a repository that talks to the test
 * gateway behind the billing providers and starts loading the user's data. Each test starts the
 * flow with openPaywall and then finds every dialog by object name among the window's children.
 * Dialogs, orders and layouts arrive on later event loop turns, so a test polls with waitUntil
 * before it touches them. Each test also waits for the done flag, because the running coroutine
 * holds a pointer to the fixture.
 */
#include "i18n/message_facility.h"
#include "i18n/messages_all.h"
#include "pages/billing/alipay_checkout_dialog.h"
#include "pages/billing/subscription_payment.h"
#include "pages/settings/m16_first_pay_cashier_dialog.h"
#include "pages/settings/subscription_upgrade_dialog.h"
#include "providers/billing_providers.h"
#include "providers/provider_container.h"
#include "providers/shell_providers.h"
#include "tests/net/billing/billing_test_support.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_chip.h"
#include "widgets/base/vexo_surface.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/billing/cashier_view.h"
#include "tests/display/billing/cashier_page_answer.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

namespace vexo::test {
namespace {

// Two minutes for the press on the web cashier's pay button; what follows the payment has a limit
// of its own.
constexpr int kFlowWebWaitMs = 120000;

// The paywall over a window whose billing holders read the stand-in as the signed-in user.
class FirstPayUpgradeFlowTest : public BillingGatewayFixture
{
public:
    void SetUp() override
    {
        // http() and baseUrl() below come from the base fixture, so its set-up has to run first.
        BillingGatewayFixture::SetUp();
        // Kept in a field because the language test must call notifyChanged on it after switching
        // the facility's locale.
        scope = new WindowTextsScope(&window, facility);
        // The checks that a dialog shows without a scroll depend on this size; a smaller window
        // can make them fail.
        window.resize(1200, 860);
        window.show();
        repository = std::make_shared<BillingRepository>(http());
        // The loaders below capture this plain pointer, so the repository field has to keep the
        // object alive for as long as they can run.
        BillingRepository *client = repository.get();
        providers.overrideWith(billingRepositoryProvider, repository);
        providers.overrideWith(subscriptionStatusProvider, holder<SubscriptionStatusNotifier>([client] {
                                   return client->fetchSubscriptionStatus();
                               }));
        providers.overrideWith(billingPlansProvider,
                               holder<BillingPlansNotifier>([client] { return client->fetchPlansList(); }));
        providers.overrideWith(trialEligibilityProvider,
                               holder<TrialEligibilityNotifier>([client]() -> QCoro::Task<BillingResult<TrialEligibility>> {
                                   // This fetch yields a bare TrialEligibility while the holder
                                   // expects a BillingResult, so the value is wrapped as a
                                   // success. The captured pointer is read before the coroutine
                                   // first suspends; after that only the local task is needed.
                                   QCoro::Task<TrialEligibility> fetch = client->fetchTrialEligibility();
                                   co_return BillingResult<TrialEligibility>::success(co_await std::move(fetch));
                               }));
        // The policy takes the fixture's base URL next to the payment hosts, so that the cashier
        // view can open pages of the test gateway.
        providers.overrideWith(cashierNavigationPolicyProvider,
                               std::make_shared<CashierNavigationPolicy>(CashierNavigationPolicy::kPaymentHosts, baseUrl()));
    }

    // Makes a notifier around the given loader and starts its first load. The task from build() is
    // not awaited: a QCoro task starts at once and runs on by itself, so the holder is returned
    // while its answer may still be on the way.
    template<class H, class F>
    std::shared_ptr<H> holder(F fetch)
    {
        auto made = std::make_shared<H>(std::move(fetch));
        made->build();
        return made;
    }

    void openPaywall()
    {
        // The lambda captures nothing and takes the fixture as a parameter. Parameters are copied
        // into the coroutine frame, while captures would die with the temporary lambda at the
        // first suspension. openPaywall therefore returns as soon as the flow first has to wait.
        [](FirstPayUpgradeFlowTest *self) -> QCoro::Task<> {
            co_await showFirstPayCashierOrUpgradeDialog(&self->window, self->providers);
            self->done = true;
        }(this);
    }

    // A closed route can still be a child of the window, so closed ones are skipped. The result is
    // null when no open route has the name, and an empty name finds a route that was given none.
    [[nodiscard]] VexoDialogRoute *openRoute(const QString &name) const
    {
        for (VexoDialogRoute *route : window.findChildren<VexoDialogRoute *>())
            if (!route->isClosed() && route->objectName() == name)
                return route;
        return nullptr;
    }

    [[nodiscard]] QStringList openRouteNames() const
    {
        QStringList names;
        for (VexoDialogRoute *route : window.findChildren<VexoDialogRoute *>())
            if (!route->isClosed())
                names << route->objectName();
        return names;
    }

    // Pays in the checkout dialog that is open or about to open. Failures come back as false
    // because gtest's ASSERT macros need a void function; the caller asserts on the result and
    // stops there.
    bool payInTheCashier()
    {
        VexoDialogRoute *checkout = nullptr;
        // The checkout is looked up by an empty object name, so the body inside it is what proves
        // that the right dialog was found.
        if (!waitUntil([&] { return (checkout = openRoute(QString())) && checkout->findChild<AlipayCheckoutBody *>(); }))
            return false;
        auto *body = checkout->findChild<AlipayCheckoutBody *>();
        // Both are needed before the press: the order shows that the gateway has answered, and the
        // view is what gets pressed.
        if (!waitUntil([&] { return body->session().state().order.has_value() && body->cashierView(); }))
            return false;
        if (!pressCashierPay(body->cashierView(), kFlowWebWaitMs))
            return false;
        return true;
    }

    // The panel's body needs no scroll once laid out.
    static bool showsWhole(VexoDialogRoute *route)
    {
        // A scroll bar whose maximum is 0 has nowhere to go, so the content fits. Layout may need
        // a few turns to get there, hence the poll of up to 3 seconds. Content that is no desktop
        // panel, or a panel without a body scroll, gives false at once.
        auto *panel = qobject_cast<VexoDesktopDialogPanel *>(route->content());
        return panel && panel->bodyScroll()
            && waitUntil([&] { return panel->bodyScroll()->verticalScrollBar()->maximum() == 0; }, 3000);
    }

    // A redrawn view is laid out on a later turn: a click waits until its target has a size.
    static bool laidOut(const QWidget *widget) { return widget && widget->isVisible() && !widget->size().isEmpty(); }

    // Pictures of each step for a look, when a folder is named.
    void snapshot(const QString &name)
    {
        const QByteArray folder = qgetenv("VEXO_BILLING_SNAPSHOT");
        if (folder.isEmpty())
            return;
        // Lets the event loop paint the dialog before the grab. With the folder /tmp/shots, the
        // name retention_offer is saved as /tmp/shots/retention_offer.png; the folder must exist,
        // since saving does not create it.
        QTest::qWait(400);
        window.grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // Declared before the window so that it is destroyed after it: the window's texts are read
    // from this facility.
    MessageFacility facility;
    WindowTextsScope *scope = nullptr;
    QWidget window;
    ProviderContainer providers;
    std::shared_ptr<BillingRepository> repository;
    // Turns true only when the entry coroutine has returned, which means the whole flow is over
    // and not just one dialog.
    bool done = false;
};

// The longest path: cashier, all plans, checkout, welcome, billing entry. It must end with one
// paid order and the status holder on the pro plan.
TEST_F(FirstPayUpgradeFlowTest, AFreeUserGoesFromTheCashierToAllPlansPaysProAndIsWelcomed)
{
    openPaywall();
    VexoDialogRoute *cashier = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (cashier = openRoute("first-pay-cashier-dialog")) != nullptr; }));
    auto *body = cashier->findChild<FirstPayCashierBody *>();
    ASSERT_TRUE(body);
    ASSERT_EQ(body->cardButtons().size(), 3) << "the trial, the first month and the yearly offer";
    EXPECT_TRUE(cashier->findChild<QWidget *>("cashier-trial-timeline")) << "the trial card shows its timeline";
    EXPECT_TRUE(showsWhole(cashier)) << "the three cards show without a scroll while the window has the room";
    snapshot(QStringLiteral("first_pay_cashier"));

    VexoTextLink *allPlans = nullptr;
    // The link is looked up again on every poll, so the click goes to the widget that exists now
    // and not to one a redraw has replaced.
    ASSERT_TRUE(waitUntil([&] { return laidOut(allPlans = cashier->findChild<VexoTextLink *>("first-pay-cashier-all-plans")); }));
    QTest::mouseClick(allPlans, Qt::LeftButton);
    VexoDialogRoute *upgrade = nullptr;
    const bool opened = waitUntil([&] { return (upgrade = openRoute("subscription-upgrade-dialog")) != nullptr; });
    ASSERT_TRUE(opened);
    EXPECT_FALSE(openRoute("first-pay-retention-dialog")) << "all plans never leads to the retention offer";
    auto *plans = upgrade->findChild<SubscriptionUpgradeBody *>();
    ASSERT_TRUE(plans);
    // The dialog can be open before its plans are loaded; the optional has to be filled before the
    // columns are read.
    ASSERT_TRUE(waitUntil([&] { return plans->comparison().has_value(); }));
    ASSERT_EQ(plans->comparison()->columns.size(), 3);
    EXPECT_EQ(plans->comparison()->columns[0].action, PlanCtaAction::trial);
    // Each plan stands on a card edged by a hairline, which keeps it apart on a dialog of the same fill.
    for (const auto &column : plans->comparison()->columns) {
        SCOPED_TRACE(column.name.toStdString());
        // The card's object name is built from the column's name: a column called Pro is looked up
        // as plan-column-Pro.
        auto *card = upgrade->findChild<VexoSurface *>(QStringLiteral("plan-column-") + column.name);
        ASSERT_TRUE(card);
        ASSERT_TRUE(card->borderColor().has_value());
        // The expected colour is read from the theme at the card itself, so the check holds
        // whatever palette is in use.
        EXPECT_EQ(card->borderColor()->toQColor(), vexo::vexo(card).borderDefault.toQColor());
    }
    EXPECT_TRUE(showsWhole(upgrade)) << "the three columns show without a scroll while the window has the room";
    snapshot(QStringLiteral("plan_comparison"));

    // The count is tested first so that index 1 exists. That button belongs to Pro, as the welcome
    // title and the final plan code confirm.
    ASSERT_TRUE(waitUntil([&] { return plans->columnButtons().size() == 3 && laidOut(plans->columnButtons()[1]); }));
    QTest::mouseClick(plans->columnButtons()[1], Qt::LeftButton);
    ASSERT_TRUE(payInTheCashier());
    // The welcome can appear only once the app has learned of the payment, so it gets 30 seconds.
    // On failure the message lists the dialogs that are open instead.
    ASSERT_TRUE(waitUntil([&] { return openRoute("subscription-success-dialog") != nullptr; }, 30000))
        << openRouteNames().join(',').toStdString();
    EXPECT_FALSE(openRoute("subscription-upgrade-dialog")) << "the comparison closes before the welcome";
    VexoDialogRoute *success = openRoute("subscription-success-dialog");
    auto *title = success->findChild<VexoText *>("subscription-success-title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), windowTexts(&window).m16SubscriptionSuccessTitle("Pro"));
    snapshot(QStringLiteral("purchase_welcome"));
    EXPECT_TRUE(success->findChild<VexoText *>("subscription-success-valid-until")) << "the paid plan has an expiry";
    EXPECT_EQ(paidOrders(), 1);

    // "View billing" closes the welcome and asks the shell for the subscription entry.
    auto *billing = success->findChild<VexoButton *>("subscription-success-billing");
    ASSERT_TRUE(billing);
    QTest::mouseClick(billing, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(providers.read(pendingSettingsMenuKeyProvider)->state(), AccountMenuKey::subscriptionUsage);
    // This holder was first loaded for the free user, so finding pro in it proves that the
    // purchase refreshed it.
    ASSERT_TRUE(providers.read(subscriptionStatusProvider)->lastKnownValue());
    EXPECT_EQ(providers.read(subscriptionStatusProvider)->lastKnownValue()->planCode, BillingPlanCode::pro);
}

// The other way out of the cashier: closing it leads to the retention offer, and closing that ends
// the flow with no dialog left.
TEST_F(FirstPayUpgradeFlowTest, ClosingTheCashierOffersTheRetentionItemOnceWithTheListPriceStruck)
{
    openPaywall();
    VexoDialogRoute *cashier = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (cashier = openRoute("first-pay-cashier-dialog")) != nullptr; }));
    // Each offer of the cashier stands on a card edged by a hairline; only the retention card is accented.
    QList<VexoSurface *> cards;
    for (VexoSurface *surface : cashier->findChildren<VexoSurface *>())
        if (surface->objectName().startsWith(QLatin1String("cashier-card-")))
            cards << surface;
    // Without this check the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(cards.isEmpty());
    for (VexoSurface *offer : cards) {
        SCOPED_TRACE(offer->objectName().toStdString());
        ASSERT_TRUE(offer->borderColor().has_value());
        EXPECT_EQ(offer->borderColor()->toQColor(), vexo::vexo(offer).borderDefault.toQColor());
        EXPECT_DOUBLE_EQ(offer->borderWidth(), 1.0);
    }
    cashier->close();
    VexoDialogRoute *retention = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (retention = openRoute("first-pay-retention-dialog")) != nullptr; }));
    snapshot(QStringLiteral("retention_offer"));
    auto *price = retention->findChild<VexoText *>("retention-price");
    ASSERT_TRUE(price);
    EXPECT_EQ(price->text(), QStringLiteral("¥6.90"));
    auto *struck = retention->findChild<VexoText *>("retention-list-price");
    ASSERT_TRUE(struck);
    // Only the start is compared, which leaves room for words after the amount.
    EXPECT_TRUE(struck->text().startsWith(QStringLiteral("¥29.90")));
    // The one offer stands out: an accent line around its card, its saving in a success badge.
    auto *card = retention->findChild<VexoSurface *>("retention-card");
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->borderColor().has_value());
    EXPECT_EQ(card->borderColor()->toQColor(), vexo::vexo(card).actionAccent.toQColor());
    // Wider than the 1.0 checked on the cashier's own cards above.
    EXPECT_DOUBLE_EQ(card->borderWidth(), 1.5);
    auto *badge = retention->findChild<VexoBadge *>("retention-badge");
    ASSERT_TRUE(badge);
    EXPECT_FALSE(badge->labelText()->text().isEmpty());
    EXPECT_EQ(badge->fillColor().toQColor(),
              VexoToneColors::resolve(vexo::vexo(badge), VexoTone::success).background.toQColor());
    auto *close = retention->findChild<VexoButton *>("retention-close");
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // The flow is over at this point, so an open route here would be a second offer or a dialog
    // left behind.
    EXPECT_TRUE(openRouteNames().isEmpty()) << openRouteNames().join(',').toStdString();
}

TEST_F(FirstPayUpgradeFlowTest, APayingUserGetsThePlanComparisonAtOnceWithoutATrial)
{
    // Changes what the gateway answers from now on; values already fetched by the holders stay as
    // they were.
    setUser({{"planCode", "PLUS"}, {"status", "ACTIVE"}});
    // The holders were loaded for the free user; they load the paying one now.
    QCoro::waitFor(providers.read(subscriptionStatusProvider)->build());
    QCoro::waitFor(providers.read(trialEligibilityProvider)->build());
    // Both holders must be up to date before this call, because the flow picks its first dialog by
    // the user's status. waitFor runs the event loop until each load is done, unlike the builds
    // that set-up merely starts.
    openPaywall();
    VexoDialogRoute *upgrade = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (upgrade = openRoute("subscription-upgrade-dialog")) != nullptr; }));
    EXPECT_FALSE(openRoute("first-pay-cashier-dialog"));
    auto *plans = upgrade->findChild<SubscriptionUpgradeBody *>();
    ASSERT_TRUE(waitUntil([&] { return plans->comparison().has_value(); }));
    EXPECT_FALSE(plans->comparison()->trial);
    for (const PlanColumn &column : plans->comparison()->columns)
        EXPECT_NE(column.action, PlanCtaAction::trial);
    upgrade->close();
    // One close is enough to finish: no retention offer follows the comparison as it follows the
    // cashier.
    ASSERT_TRUE(waitUntil([&] { return done; }));
}

// A window in English shows the cashier and the comparison in English from their first frame, and
// both follow a switch of its language.
TEST_F(FirstPayUpgradeFlowTest, TheCashierAndTheComparisonSpeakTheWindowsLanguage)
{
    const QString chinese = facility.current().m16CashierFallbackTitle();
    // The English catalogue has to be loaded before its locale is made the current one.
    ASSERT_TRUE(intl::initializeMessages(facility, QStringLiteral("en_US")));
    facility.setCurrentLocaleName(QStringLiteral("en_US"));
    scope->notifyChanged();
    const QString english = facility.current().m16CashierFallbackTitle();
    ASSERT_NE(english, chinese) << "the switch must change the catalogue for the test to mean anything";

    openPaywall();
    VexoDialogRoute *cashier = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (cashier = openRoute("first-pay-cashier-dialog")) != nullptr; }));
    const auto cashierTitle = [&] {
        auto *title = cashier->findChild<VexoText *>("first-pay-cashier-title");
        return title ? title->text() : QString();
    };
    // Read without a wait, so that a title which starts in the other language and is corrected
    // later fails the test.
    EXPECT_EQ(cashierTitle(), english);
    // English wraps to more lines: the cards still show whole while the window has the room.
    EXPECT_TRUE(showsWhole(cashier));
    VexoTextLink *allPlans = nullptr;
    ASSERT_TRUE(waitUntil([&] { return laidOut(allPlans = cashier->findChild<VexoTextLink *>("first-pay-cashier-all-plans")); }));
    QTest::mouseClick(allPlans, Qt::LeftButton);
    VexoDialogRoute *upgrade = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (upgrade = openRoute("subscription-upgrade-dialog")) != nullptr; }));
    // A hidden title counts as empty, so the wait below ends only when the text can be seen.
    const auto upgradeTitle = [&] {
        auto *title = upgrade->findChild<VexoText *>("subscription-upgrade-title");
        return title && title->isVisible() ? title->text() : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return !upgradeTitle().isEmpty(); }));
    EXPECT_EQ(upgradeTitle(), facility.current().m16UpgradeTitle());
    EXPECT_TRUE(showsWhole(upgrade));

    facility.setCurrentLocaleName(QStringLiteral("zh_CN"));
    scope->notifyChanged();
    // The dialog stays open during the switch. The expected text is read from the facility anew,
    // so it is now the Chinese one, and polling gives the title time to be redrawn.
    EXPECT_TRUE(waitUntil([&] { return upgradeTitle() == facility.current().m16UpgradeTitle(); }));
    upgrade->close();
    ASSERT_TRUE(waitUntil([&] { return done; }));
}

} // namespace
} // namespace vexo::test
