/*
 * Walks one free user through the whole billing journey in the app's own window: upgrade,
 * recording pack, invoice, and the gate met when the points run out. Steps are made by clicks on
 * the shown widgets, and their effects are checked both on screen and in the gateway's
 * BillingState. The steps build on one another, since the pack is bought by the Pro user, the
 * invoice is asked for the pack's order and the gate comes after both, so they can't be reordered.
 * Helpers look widgets up afresh on each poll, because panels and dialogs are rebuilt as the state
 * changes.
 */
#include "tests/ui/shell/signed_in_window_fixture.h"

#include "pages/billing/alipay_checkout_dialog.h"
#include "pages/meetings/meeting_section.h"
#include "pages/meetings/recording_page.h"
#include "pages/settings/account_subscription_panel.h"
#include "pages/settings/m16_first_pay_cashier_dialog.h"
#include "pages/settings/subscription_invoice_apply_view.h"
#include "pages/settings/subscription_invoice_issued_view.h"
#include "pages/settings/subscription_panel_texts.h"
#include "pages/settings/subscription_upgrade_dialog.h"
#include "pages/shell/shell_sidebar.h"
#include "services/billing/billing_texts.h"
#include "tools/gateway/billing_state.h"
#include "tools/gateway/meeting_state.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/billing/cashier_view.h"
#include "tests/display/billing/cashier_page_answer.h"

using vexo::gateway::BillingState;
using vexo::gateway::BillingUser;
using vexo::test::pressCashierPay;

namespace {

constexpr int kJourneyWebWaitMs = 120000;

// A new, free user in the app's own window, paying through the cashier page the stand-in serves.
class BillingJourneyFixture : public SignedInWindowFixture
{
protected:
    // A look in the dark style when asked for, with the pictures.
    [[nodiscard]] VexoBrightness brightness() const override
    {
        // Being set is enough: even an empty value or 0 gives the dark style. The picture switch
        // in look() differs, as there an empty value counts as off.
        return qEnvironmentVariableIsSet("VEXO_SHELL_SNAPSHOT_DARK") ? VexoBrightness::dark : VexoBrightness::light;
    }
    // A picture once the step has settled (a redrawn panel lays out on later turns).
    void look(const QString &name)
    {
        // Returns before the wait as well, so a run without pictures does not lose half a second
        // at each step.
        if (qEnvironmentVariableIsEmpty("VEXO_SHELL_SNAPSHOT"))
            return;
        QTest::qWait(500);
        snapshot(name);
    }

    [[nodiscard]] QString userId() { return gateway().areaState<AccountState>().userForMobile(phone).userId; }
    // Returned by value, so a caller can keep it as the state before a step, as the pack purchase
    // does with the quota. Call it again to see the present state.
    BillingUser billingUser() { return gateway().areaState<BillingState>().users.value(userId()); }

    [[nodiscard]] VexoDialogRoute *openRoute(const QString &name) const
    {
        // A closed route can remain a child of the window until it is deleted, so isClosed() is
        // checked as well as the name. Null means not open yet, which lets waits poll this.
        for (VexoDialogRoute *route : window->findChildren<VexoDialogRoute *>())
            if (!route->isClosed() && route->objectName() == name)
                return route;
        return nullptr;
    }
    [[nodiscard]] QStringList openRouteNames() const
    {
        QStringList names;
        for (VexoDialogRoute *route : window->findChildren<VexoDialogRoute *>())
            if (!route->isClosed())
                names << route->objectName();
        return names;
    }
    // A redrawn view is laid out on a later turn: a click waits until its target has a size.
    static bool laidOut(const QWidget *widget) { return widget && widget->isVisible() && !widget->size().isEmpty(); }
    template<class W = QWidget>
    static W *shown(QWidget *root, const QString &name)
    {
        // Several widgets may carry one name, for instance one on a hidden view, so the first that
        // is visible and has a size is taken, not simply the first found. The root must not be
        // null; callers check panel() before passing it when it may be missing.
        for (W *w : root->findChildren<W *>(name))
            if (laidOut(w))
                return w;
        return nullptr;
    }
    int paidOrders()
    {
        int paid = 0;
        // The comparison adds 1 or 0. Orders of other users don't count, nor do this user's unpaid
        // ones.
        for (const auto &order : gateway().areaState<BillingState>().orders)
            paid += order.userId == userId() && order.status == QLatin1String("PAID");
        return paid;
    }

    // Presses the stand-in cashier's own pay button inside the page, once the page shows it.
    bool payInTheCashier()
    {
        // Looked up anew on each turn, as the checkout may not be open yet. findChild gives the
        // first body under the window, so an earlier checkout must be gone before the next one is
        // paid.
        AlipayCheckoutBody *body = nullptr;
        if (!waitUntil([&] {
                body = window->findChild<AlipayCheckoutBody *>();
                return body && body->session().state().order.has_value() && body->cashierView();
            }))
            return false;
        if (!pressCashierPay(body->cashierView(), kJourneyWebWaitMs))
            return false;
        // True means that the button was pressed, not that the order is paid; callers go on to
        // wait for the dialog that follows the payment.
        return true;
    }

    // Returns void because the fatal ASSERT macros need it. A failure inside leaves only this
    // helper, and the test itself goes on.
    static void type(VexoTextField *field, const QString &text)
    {
        auto *line = field->findChild<QLineEdit *>();
        ASSERT_TRUE(line);
        // Select and erase first, so the text replaces what the field held and is not added to it.
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Backspace);
        // The text is committed as an input method would do it, in one piece, which also works for
        // the Chinese company name that has no keys of its own.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(line, &commit);
    }

    AccountSubscriptionPanel *panel() const
    {
        // Null while the settings are closed or show another panel, so it has to be checked inside
        // waits. qobject_cast gives null for a null or differently typed panel.
        return home()->settingsPage() ? qobject_cast<AccountSubscriptionPanel *>(home()->settingsPage()->panel()) : nullptr;
    }
    QString meterAmount(const char *meter) const
    {
        // Each missing link ends in an empty string, so a wait can compare the amount while the
        // panel is still being built.
        QWidget *card = panel() ? shown(panel(), QString::fromLatin1(meter)) : nullptr;
        auto *amount = card ? card->findChild<VexoText *>("subscription-meter-amount") : nullptr;
        return amount ? amount->text() : QString();
    }
};

// Upgrade from the account menu through the cashier page to the welcome and the paid panel; a
// recording pack bought from the panel's meter; an invoice asked for on that bill; and once the
// points run out, the recordings' entry gate leads to the pack checkout.
TEST_F(BillingJourneyFixture, AFreeUserUpgradesBuysAPackAsksForAnInvoiceAndMeetsThePointsGate)
{
    const S s = windowTexts(window.get());
    ASSERT_EQ(billingUser().planCode, "FREE") << "the fixture's number signs in as a free user";

    // The account menu's upgrade entry: the first-pay cashier, then all plans, then Pro.
    ShellAccountMenu *menu = shell()->openAccountMenu();
    ASSERT_TRUE(menu);
    click(menu->entry(s.m16Upgrade()));
    VexoDialogRoute *cashier = nullptr;
    // The assignment inside the condition leaves the route in the variable once the wait succeeds.
    // Later waits use the same form, and laidOut() accepts the null of a widget not found yet.
    ASSERT_TRUE(waitUntil([&] { return (cashier = openRoute("first-pay-cashier-dialog")) != nullptr; }));
    VexoTextLink *allPlans = nullptr;
    ASSERT_TRUE(waitUntil([&] { return laidOut(allPlans = cashier->findChild<VexoTextLink *>("first-pay-cashier-all-plans")); }));
    look(QStringLiteral("journey_first_pay_cashier"));
    click(allPlans);
    VexoDialogRoute *upgrade = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (upgrade = openRoute("subscription-upgrade-dialog")) != nullptr; }));
    auto *plans = upgrade->findChild<SubscriptionUpgradeBody *>();
    ASSERT_TRUE(plans);
    // The size is checked before the index, so columnButtons()[1] is never read from a shorter
    // list while the plans load. Index 1 is the middle of three columns, checked below to be Pro.
    ASSERT_TRUE(waitUntil([&] { return plans->comparison().has_value() && plans->columnButtons().size() == 3
                                       && laidOut(plans->columnButtons()[1]); }));
    EXPECT_EQ(plans->comparison()->columns[1].plan, BillingPlanCode::pro);
    look(QStringLiteral("journey_plan_comparison"));
    click(plans->columnButtons()[1]);
    ASSERT_TRUE(payInTheCashier());
    VexoDialogRoute *welcome = nullptr;
    // The payment has to be noticed and the welcome opened, hence the longer limit. If it fails,
    // the names of the open routes tell where the journey stopped.
    ASSERT_TRUE(waitUntil([&] { return (welcome = openRoute("subscription-success-dialog")) != nullptr; }, 30000))
        << openRouteNames().join(',').toStdString();
    EXPECT_EQ(billingUser().planCode, "PRO");
    EXPECT_EQ(paidOrders(), 1);
    look(QStringLiteral("journey_welcome"));

    // "View billing and usage": the settings page at the subscription panel, which reads Pro now.
    VexoButton *billing = nullptr;
    ASSERT_TRUE(waitUntil([&] { return laidOut(billing = welcome->findChild<VexoButton *>("subscription-success-billing")); }));
    click(billing);
    ASSERT_TRUE(waitUntil([&] {
        auto *name = panel() ? shown<VexoText>(panel(), "subscription-plan-name") : nullptr;
        return name && name->text() == QStringLiteral("Pro");
    })) << "the panel changes to the paid plan";
    EXPECT_TRUE(openRouteNames().isEmpty()) << openRouteNames().join(',').toStdString();
    // Fails only if both buttons are missing: either one is proof enough that the panel offers a
    // change of plan.
    EXPECT_FALSE(shown(panel(), "subscription-upgrade-max") == nullptr && shown(panel(), "subscription-change-plan") == nullptr)
        << "a paying user manages the plan instead of buying one";
    look(QStringLiteral("journey_panel_paid"));

    // The recording meter's "buy more": the pack checkout, paid in the cashier page.
    const BillingUser before = billingUser();
    ASSERT_TRUE(waitUntil([&] { return !meterAmount("subscription-recording-meter").isEmpty(); }));
    QWidget *meter = shown(panel(), "subscription-recording-meter");
    ASSERT_TRUE(meter);
    QWidget *buyMore = shown(meter, "subscription-buy-more");
    ASSERT_TRUE(buyMore);
    click(buyMore);
    VexoDialogRoute *pack = nullptr;
    QWidget *tile = nullptr;
    // The tile is looked for only once the route is open, since shown() needs a root that is not
    // null.
    ASSERT_TRUE(waitUntil([&] { return (pack = openRoute("recording-pack-dialog")) && (tile = shown(pack, "addon-offer-recording-10h")); }));
    click(tile);
    VexoButton *pay = nullptr;
    // Being visible is not enough: a click on a disabled button would do nothing, and the wait for
    // the cashier would run out.
    ASSERT_TRUE(waitUntil([&] { return (pay = shown<VexoButton>(pack, "addon-pay")) && pay->isEnabled(); }));
    look(QStringLiteral("journey_recording_pack"));
    click(pay);
    ASSERT_TRUE(payInTheCashier());
    ASSERT_TRUE(waitUntil([&] { return openRoute("recording-pack-dialog") == nullptr; }, 30000)) << "the paid pack dialog closes";
    EXPECT_EQ(paidOrders(), 2);
    // The ten-hour pack adds 10 x 3600 = 36000 seconds.
    EXPECT_EQ(billingUser().recordingQuota, before.recordingQuota + 36000);
    // Built with the app's own formatter and text, so the check is about the amounts and not the
    // wording. The used part stays as it was, and only the quota grows.
    const QString grown = s.subscriptionHoursMeta(formatRecordingHours(before.recordingUsed),
                                                  formatRecordingHours(before.recordingQuota + 36000));
    EXPECT_TRUE(waitUntil([&] { return meterAmount("subscription-recording-meter") == grown; }, 10000))
        << "the meter shows the added hours: " << meterAmount("subscription-recording-meter").toStdString();

    // The bills: the pack's bill, newest first, leads to the invoice form; a company title sent.
    click(shown(panel(), "subscription-billing-row"));
    QWidget *apply = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (apply = shown(panel(), "subscription-bill-invoice-apply")) != nullptr; }));
    look(QStringLiteral("journey_bills"));
    click(apply);
    // Checked without a wait: the form must open within the click itself. Sending it further down
    // does need a wait.
    ASSERT_EQ(panel()->view(), AccountSubscriptionPanel::View::invoiceApply);
    auto *form = panel()->findChild<SubscriptionInvoiceApplyView *>();
    ASSERT_TRUE(form);
    using Field = SubscriptionInvoiceApplyView::Field;
    type(form->field(Field::companyName), QString::fromUtf8("星河科技有限公司"));
    type(form->field(Field::taxNo), QStringLiteral("91310000MA1K000000"));
    type(form->field(Field::email), QStringLiteral("finance@xinghe.cn"));
    click(form->submitButton());
    ASSERT_TRUE(waitUntil([&] { return panel()->view() == AccountSubscriptionPanel::View::invoiceView; }));
    look(QStringLiteral("journey_invoice"));
    bool asked = false;
    // Looks for user, SKU and state together, so an invoice asked for the Pro order, which is also
    // paid, would not pass.
    for (const auto &order : gateway().areaState<BillingState>().orders)
        asked = asked || (order.userId == userId() && order.skuCode == QLatin1String("recording-10h")
                          && order.invoiceStatus == QLatin1String("PENDING"));
    EXPECT_TRUE(asked) << "the invoice is asked for the pack's order";
    EXPECT_TRUE(panel()->findChild<SubscriptionInvoiceIssuedView *>());

    // The points run out: the recordings' entry gate offers the pack, which opens its checkout.
    auto &meetings = gateway().areaState<gateway::MeetingState>();
    meetings.precheckAllowed = false;
    meetings.accountLevel = QStringLiteral("PRO");
    home()->closeSettings();
    ShellNavItem *entry = nullptr;
    // Found by its id and not by its label, so the step does not depend on the language.
    for (ShellNavItem *item : shell()->sidebar()->items())
        if (item->navId() == QLatin1String("meeting"))
            entry = item;
    ASSERT_TRUE(entry);
    click(entry);
    MeetingSection *section = nullptr;
    // The section may not exist yet, and its page may still be loading; the upload is asked for
    // only after both are settled.
    ASSERT_TRUE(waitUntil([&] {
        section = window->findChild<MeetingSection *>();
        return section && section->isVisible() && !section->page()->state().initialLoading();
    }));
    section->page()->uploadRecording();
    VexoButton *offer = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (offer = shown<VexoButton>(window.get(), "meeting-record-points-primary")) != nullptr; }));
    look(QStringLiteral("journey_points_gate"));
    click(offer);
    // pack still points to the first dialog, which has closed, so it is assigned anew before it is
    // used. The journey ends with the checkout open, and this second pack is closed unpaid.
    ASSERT_TRUE(waitUntil([&] { return (pack = openRoute("recording-pack-dialog")) && shown(pack, "addon-offer-recording-10h"); }))
        << openRouteNames().join(',').toStdString();
    pack->close();
}

} // namespace
