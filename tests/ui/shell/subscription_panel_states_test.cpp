/*
 * Puts billing records straight into the gateway's BillingState and checks what the signed-in
 * window then shows as text. The first test walks a table of subscription states: each round
 * writes a record, opens the settings panel, reads its home view, clicks through to the pending
 * view and goes back. The second changes the plan while the window is open and waits for the chat
 * header to follow. Both find labels by object name or text and look only at visible ones, and
 * they wait for the first label to change before reading the rest.
 */
#include "signed_in_window_fixture.h"

#include "pages/settings/account_subscription_panel.h"
#include "providers/billing_providers.h"
#include "services/billing/billing_texts.h"
#include "tools/gateway/billing_state.h"

#include <QDateTime>

using vexo::gateway::BillingState;
using vexo::gateway::BillingUser;

namespace {

// The LL suffix makes the product 64-bit, so multiples stay exact: 20 days is 1,728,000,000 ms,
// and 25 days would already exceed a 32-bit int.
constexpr qint64 kDayMs = 24LL * 3600 * 1000;

class SubscriptionPanelStatesFixture : public SignedInWindowFixture
{
protected:
    // The billing records are keyed by user id while the fixture knows only the phone number, so
    // the id is looked up in the account state.
    QString userId() { return gateway().areaState<AccountState>().userForMobile(phone).userId; }
    // Hidden labels with the same object name are skipped. An empty result means either that no
    // such label is visible or that the visible one has no text, so comparing with an empty string
    // accepts both.
    static QString textOf(QWidget *root, const char *name)
    {
        for (auto *label : root->findChildren<VexoText *>(QString::fromLatin1(name))) {
            if (label->isVisible())
                return label->text();
        }
        return {};
    }
    // Searches QLabel rather than VexoText, so plain labels count too. Callers look for a whole
    // label text in the list, not for a part of one.
    static QStringList visibleTexts(QWidget *root)
    {
        QStringList texts;
        for (auto *label : root->findChildren<QLabel *>()) {
            if (label->isVisible())
                texts << label->text();
        }
        return texts;
    }
};

// The home view and the pending view of a trial, a paid plan with a queued change, and a plan
// that ran out, each read from the stand-in through the real window.
TEST_F(SubscriptionPanelStatesFixture, TrialPaidWithAQueuedChangeAndExpiredReadAsTheyAre)
{
    const S s;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 trialEnd = now + 7 * kDayMs;
    const qint64 paidEnd = now + 20 * kDayMs; // the seeded user's month ends in 20 days
    BillingUser trial;
    trial.planCode = QStringLiteral("PLUS");
    trial.status = QStringLiteral("TRIAL_ACTIVE");
    trial.billingCycle = QStringLiteral("MONTHLY");
    trial.startTime = now;
    trial.expireTime = trialEnd;
    trial.trialUsed = true;
    BillingUser expired;
    expired.planCode = QStringLiteral("PRO");
    expired.status = QStringLiteral("EXPIRED");
    expired.billingCycle = QStringLiteral("YEARLY");

    // The expected texts are built with the same text and date helpers for each row, so they
    // follow the locale in use, while plan names and prices are literal. An empty validity or
    // pendingValue means that nothing may be readable there.
    const struct
    {
        const char *name;
        std::optional<BillingUser> user; // none: the seeded paying user
        QString plan;
        QString price;
        QString validity;
        QString pendingValue;
        QString current;
        QString currentValidity;
        int queued;
    } cases[] = {
        {"trial", trial, "Plus", QString::fromUtf8("¥29.90 / 月"),
         s.subscriptionValidUntil(formatBillingDateOnly(trialEnd)), QString(),
         s.subscriptionPendingCurrentActive(QString::fromUtf8("Plus 月付")),
         s.subscriptionPendingValidUntil(formatBillingSlashDate(trialEnd)), 0},
        {"paid with a queued Max year", std::nullopt, "Pro", QString::fromUtf8("¥59.90 / 月"),
         s.subscriptionValidUntil(formatBillingDateOnly(paidEnd)), "1",
         s.subscriptionPendingCurrentActive(QString::fromUtf8("Pro 月付")),
         s.subscriptionPendingValidUntil(formatBillingSlashDate(paidEnd)), 1},
        {"expired", expired, "Pro", QString::fromUtf8("¥599.00 / 年"), QString(), QString(),
         s.subscriptionPendingCurrentNone(), s.subscriptionPendingValidUntilPlaceholder(), 0},
    };
    // The rounds share one window and one user, so each must replace the previous billing record
    // before it opens the panel.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BillingState &billing = gateway().areaState<BillingState>();
        billing.seededUsers.clear();
        if (c.user)
            billing.users[userId()] = *c.user;
        else
            billing.seedPaidUser(userId(), now);
        home()->openSettings(AccountMenuKey::subscriptionUsage);
        auto *panel = qobject_cast<AccountSubscriptionPanel *>(home()->settingsPage()->panel());
        ASSERT_TRUE(panel);
        // The plan name serves as the signal that the new status has arrived. Price and validity
        // are then read without waiting, so they must be filled in together with it.
        ASSERT_TRUE(waitUntil([&] { return textOf(panel, "subscription-plan-name") == c.plan; }))
            << textOf(panel, "subscription-plan-name").toStdString();
        EXPECT_EQ(textOf(panel, "subscription-price"), c.price);
        EXPECT_EQ(textOf(panel, "subscription-valid-until"), c.validity);
        auto *pendingRow = panel->findChild<QWidget *>("subscription-pending-row");
        ASSERT_TRUE(pendingRow);
        EXPECT_EQ(textOf(pendingRow, "subscription-row-value"), c.pendingValue);

        click(pendingRow);
        ASSERT_EQ(panel->view(), AccountSubscriptionPanel::View::pending);
        ASSERT_TRUE(waitUntil([&] { return visibleTexts(panel).contains(c.current); })) << visibleTexts(panel).join('|').toStdString();
        // An empty currentValidity would mean no expectation; the expired row still has one, the
        // placeholder text.
        if (!c.currentValidity.isEmpty()) {
            EXPECT_TRUE(visibleTexts(panel).contains(c.currentValidity));
        }
        // Comparing two booleans checks both directions: with queued 0 the section, the queued
        // plan and the badge must be absent, with queued 1 they must be present.
        EXPECT_EQ(visibleTexts(panel).contains(s.subscriptionPendingSection(c.queued)), c.queued > 0);
        EXPECT_EQ(visibleTexts(panel).contains(QString::fromUtf8("Max 年付")), c.queued > 0);
        EXPECT_EQ(visibleTexts(panel).contains(s.subscriptionPendingBadge()), c.queued > 0);
        click(home()->settingsPage()->backToHome());
        // The page must be gone before the next round, otherwise openSettings could meet the old
        // page and the checks could read the previous plan.
        ASSERT_TRUE(waitUntil([&] { return home()->settingsPage() == nullptr; }));
    }
}

// The chat header says guest mode only while the plan is free; once the plan is paid it names the
// chosen model, read from the subscription status the window holds.
TEST_F(SubscriptionPanelStatesFixture, TheChatHeaderNamesTheModelOnceThePlanIsPaid)
{
    const S s;
    const auto headerText = [&]() -> QString {
        for (auto *label : home()->findChildren<VexoText *>(QStringLiteral("home-selected-model-label"))) {
            if (label->isVisible())
                return label->text();
        }
        return {};
    };
    // Establishes the free plan as the starting point; without it the later wait could pass on a
    // header that never changed.
    ASSERT_TRUE(waitUntil([&] { return headerText() == s.subscriptionGuestMode(); })) << headerText().toStdString();

    gateway().areaState<BillingState>().seedPaidUser(userId(), QDateTime::currentMSecsSinceEpoch());
    // The seed changes only the gateway's state. The window goes on using the status it holds
    // until the billing caches are invalidated.
    invalidateBillingCaches(context->providers());
    ASSERT_TRUE(waitUntil([&] {
        const QString text = headerText();
        // The model's name is not fixed here, so the wait excludes the other outcomes instead: no
        // visible label, the guest text and the prompt to choose a model.
        return !text.isEmpty() && text != s.subscriptionGuestMode() && text != s.chatSelectModel();
    })) << headerText().toStdString();
}

} // namespace
