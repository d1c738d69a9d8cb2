/*
 * Draws the subscription page of the settings and its subpages: usage details, pending
 * subscriptions, bills and invoices. The current view is a single state value; the go methods
 * change it through show(), which publishes the matching header and rebuilds the content. Content
 * is not updated in place: a changed provider or text leads to rebuild(), which makes a new widget
 * and drops the old one, except for the two invoice views, which stay. The build methods read
 * billing data through the shared watch and choose between loading, error and data. The selected
 * bill and its accepted invoice application are kept here because they must survive the change of
 * view.
 */
#include "pages/settings/account_subscription_panel.h"

#include "pages/settings/billing_addon_checkout.h"
#include "pages/settings/billing_holder_watch.h"
#include "pages/settings/m16_first_pay_cashier_dialog.h"
#include "pages/settings/settings_panel_frame.h"
#include "pages/settings/subscription_invoice_apply_view.h"
#include "pages/settings/subscription_invoice_issued_view.h"
#include "pages/settings/subscription_panel_parts.h"
#include "pages/settings/subscription_panel_texts.h"
#include "providers/billing_providers.h"
#include "providers/provider_container.h"
#include "services/billing/billing_texts.h"
#include "services/billing/invoice_form.h"
#include "services/billing/plan_cta.h"
#include "utils/display_format.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_chip.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_empty_state.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_see_through_scroll.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vexo {

namespace {

// One row of a settings section: label and description on the left, a value on the right, a
// chevron when it leads somewhere.
class SubscriptionValueRow : public VexoPressable
{
public:
    // Empty description and value texts and a null trailing widget are left out altogether instead
    // of leaving blank space. Whether onTap is set decides both the chevron and who receives the
    // clicks.
    SubscriptionValueRow(const QString &label, const QString &description, const QString &value,
                         std::function<void()> onTap, QWidget *trailing, QWidget *parent)
        : VexoPressable(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new VexoText(label, {.variant = VexoTextVariant::body}, this);
        texts->addWidget(title);
        if (!description.isEmpty()) {
            auto *second = new VexoText(description, {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary},
                                        this);
            second->setWordWrap(true);
            texts->addWidget(second);
        }
        row->addLayout(texts, 1);
        if (!value.isEmpty()) {
            auto *shown = new VexoText(value, {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary,
                                               .textAlign = Qt::AlignTrailing | Qt::AlignVCenter},
                                       this);
            shown->setObjectName(QStringLiteral("subscription-row-value"));
            row->addWidget(shown);
        }
        if (trailing)
            row->addWidget(trailing);
        if (onTap) {
            auto *chevron = new VexoIcon(QStringLiteral("assets/icons/vexo/chevron-right.svg"), this);
            chevron->setSize(14);
            // In a right-to-left layout the chevron is mirrored, so it keeps pointing towards the
            // trailing edge.
            chevron->setMatchTextDirection(true);
            row->addWidget(chevron);
        }
        // A row that leads somewhere takes the whole click; one without keeps its trailing action.
        if (onTap) {
            // This has to run after the last child was added, since later ones would still take
            // clicks. Direct children are enough, because the attribute also covers the widgets
            // inside them.
            for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                child->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        // onTap is moved away last, because the tests above need it unmoved.
        setOnTap(std::move(onTap));
    }
};

// True only during a first load. When a reload runs while an older value is known, the answer is
// false and the page goes on showing that value. A missing holder also gives false, so callers
// have to treat it as a failure in a test of their own.
template<class Holder>
bool waitingFirstValue(const Holder &holder)
{
    return holder && holder->state().isLoading() && !holder->lastKnownValue();
}

VexoProgressTone progressToneOf(BillingUsageTone tone)
{
    switch (tone) {
    case BillingUsageTone::success:
        return VexoProgressTone::success;
    case BillingUsageTone::warning:
        return VexoProgressTone::warning;
    case BillingUsageTone::danger:
        return VexoProgressTone::danger;
    }
    // A tone outside the enum is drawn as success instead of leaving the bar without a tone.
    return VexoProgressTone::success;
}

// "03/05 09:07" in local time; "—" below 1.
QString usageOccurTime(qint64 epochMs)
{
    if (epochMs < 1)
        return QStringLiteral("—");
    const std::optional<QDateTime> time = billingDateTimeOf(epochMs);
    // A time that cannot be converted gets the same dash as a missing one, so the row keeps its
    // second line.
    return time ? time->toString(QStringLiteral("MM/dd HH:mm")) : QStringLiteral("—");
}

} // namespace

// The watch gets rebuild() as its callback, and the build methods read their data through it. That
// is how a finished load or an invalidated provider leads to a redraw without the panel polling
// anything.
AccountSubscriptionPanel::AccountSubscriptionPanel(ProviderContainer &providers, SettingsPanelHooks hooks,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_providers(providers)
    , m_hooks(std::move(hooks))
    , m_watch(new BillingHolderWatch(providers, [this] { rebuild(); }, this))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("settingsPanel_subscriptionUsage"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    // A change of language needs a new header as well as new content. An open invoice view is not
    // rebuilt by this call, so it has to follow the texts on its own.
    followWindowTexts(this, [this] {
        publishHeader();
        rebuild();
    });
    rebuild();
}

// The view is stored before the two calls because both of them read m_view to decide what to
// produce.
void AccountSubscriptionPanel::show(View view)
{
    m_view = view;
    publishHeader();
    rebuild();
}

// Going home ends the visit to the subpages: the bill filter, the selected bill and its
// application are cleared, so the bills open unfiltered the next time.
void AccountSubscriptionPanel::goHome()
{
    m_providers.read(productTypeFilterProvider)->setState(std::nullopt);
    m_selectedBill.reset();
    m_issuedApplication.reset();
    show(View::home);
}

void AccountSubscriptionPanel::goRecordingDetail()
{
    show(View::recordingDetail);
}

void AccountSubscriptionPanel::goModelDetail()
{
    show(View::modelDetail);
}

void AccountSubscriptionPanel::goBilling()
{
    show(View::billing);
}

// The pending list is invalidated before the view opens, so each visit asks for it anew. The other
// subpages open with what their providers already hold.
void AccountSubscriptionPanel::goPending()
{
    m_providers.invalidate(pendingSubscriptionsProvider);
    show(View::pending);
}

// Bills are compared by invoice order id and not as whole items. With an application held for
// order A, choosing A again keeps it even if the item was reloaded in between, while choosing
// order B drops it.
void AccountSubscriptionPanel::selectBill(const SubscriptionBillingItem &bill)
{
    // An application accepted for one bill is not the title data of another.
    if (!m_selectedBill || billingInvoiceOrderId(*m_selectedBill) != billingInvoiceOrderId(bill))
        m_issuedApplication.reset();
    m_selectedBill = bill;
}

void AccountSubscriptionPanel::goInvoiceApply(const SubscriptionBillingItem &bill)
{
    selectBill(bill);
    show(View::invoiceApply);
}

// The application is optional. Without one, the view gets whatever selectBill left in place, which
// is an application accepted earlier for the same order, or nothing.
void AccountSubscriptionPanel::goInvoiceView(const SubscriptionBillingItem &bill,
                                             std::optional<BillingInvoiceApplication> application)
{
    // Selecting comes first because it may clear the stored application; the other way round it
    // could wipe out the one just passed in.
    selectBill(bill);
    if (application)
        m_issuedApplication = std::move(application);
    show(View::invoiceView);
}

// Called by the apply view when its application was accepted. Without a selected bill there is
// nothing to show it for, so the call is ignored.
void AccountSubscriptionPanel::onInvoiceIssued(const BillingInvoiceApplication &application)
{
    if (!m_selectedBill)
        return;
    m_issuedApplication = application;
    // The stored orders still carry the old invoice status, so they are invalidated. A redraw set
    // off at this point leaves the apply view in place, since that is still the current view.
    m_providers.invalidate(billingOrdersProvider);
    // The bill passed is the selected one itself, so selectBill finds the same order id and keeps
    // the application. The rebuild then replaces the apply view while its own callback is still
    // running, which is why rebuild() defers deletion.
    goInvoiceView(*m_selectedBill, application);
}

// The header belongs to the surrounding settings page, so it is handed out through a hook; without
// a hook this does nothing. The way back depends on the depth: first-level subpages return home,
// the two invoice views return to the bills.
void AccountSubscriptionPanel::publishHeader()
{
    if (!m_hooks.onHeaderChanged)
        return;
    const S s = windowTexts(this);
    const auto back = [this] { goHome(); };
    switch (m_view) {
    case View::home:
        // No header value means the page is at its top level, with no title of its own and no way
        // back.
        m_hooks.onHeaderChanged(std::nullopt);
        return;
    case View::recordingDetail:
        m_hooks.onHeaderChanged(SettingsSubpageHeader{s.subscriptionRecordingDetailTitle(), back, {}});
        return;
    case View::modelDetail:
        m_hooks.onHeaderChanged(SettingsSubpageHeader{s.subscriptionModelDetailTitle(), back, {}});
        return;
    case View::billing:
        m_hooks.onHeaderChanged(SettingsSubpageHeader{s.subscriptionBillingTitle(), back, {}});
        return;
    case View::pending:
        m_hooks.onHeaderChanged(SettingsSubpageHeader{s.subscriptionPendingTitle(), back, {}});
        return;
    case View::invoiceApply:
        m_hooks.onHeaderChanged(SettingsSubpageHeader{s.subscriptionInvoiceApplyTitle(), [this] { goBilling(); }, {}});
        return;
    case View::invoiceView:
        m_hooks.onHeaderChanged(SettingsSubpageHeader{s.subscriptionInvoiceViewTitle(), [this] { goBilling(); }, {}});
        return;
    }
}

// The one place where content is exchanged. It is called for view changes, provider changes and
// text changes alike, so it has to give a correct result however often it runs.
void AccountSubscriptionPanel::rebuild()
{
    // An invoice view already on screen is kept, since a rebuild would discard its state, entered
    // form data included. For the same reason a different bill appears only after another view was
    // shown in between, as happens on the way through the bill list.
    const bool keeps = m_view == View::invoiceApply || m_view == View::invoiceView;
    if (keeps && m_content && m_contentView == m_view)
        return;
    // The new content is built completely before the old one is removed.
    QWidget *content = nullptr;
    switch (m_view) {
    case View::home:
        content = buildHome();
        break;
    case View::recordingDetail:
        content = buildUsageRecords(true);
        break;
    case View::modelDetail:
        content = buildUsageRecords(false);
        break;
    case View::billing:
        content = buildBillingRecords();
        break;
    case View::pending:
        content = buildPending();
        break;
    case View::invoiceApply:
        // Without a selected bill an empty widget takes the place of the form, so the code below
        // always has content to insert.
        content = m_selectedBill ? new SubscriptionInvoiceApplyView(
                                       m_providers, *m_selectedBill,
                                       [this](const BillingInvoiceApplication &application) { onInvoiceIssued(application); },
                                       this)
                                 : new QWidget(this);
        break;
    case View::invoiceView:
        content = m_selectedBill ? new SubscriptionInvoiceIssuedView(m_providers, *m_selectedBill, m_issuedApplication, this)
                                 : new QWidget(this);
        break;
    }
    if (m_content) {
        // Out of the tree at once (the widget that asked for the redraw may still be running).
        m_content->hide();
        // Without a parent the old widget also leaves the layout, so old and new content do not
        // share the space until the deferred deletion takes place.
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    m_content = content;
    // Remembers which view the content was built for; the test at the top compares it with the
    // wanted view.
    m_contentView = m_view;
    m_layout->addWidget(content);
    // In Qt a child created under a parent that is already visible stays hidden until it is shown,
    // so a redraw needs this call.
    content->show();
}

// Shared by the guest's buy button, the change-plan button and the upgrade button. Which dialog
// opens is decided in the called function and not by the button.
void AccountSubscriptionPanel::openPlans()
{
    openFirstPayCashierOrUpgradeDialog(this, m_providers);
}

// Status and plans are required, and without them the whole page becomes an error. Usage is
// optional: its failure only replaces the meters, so the plan card and the links to pending
// subscriptions and bills remain usable.
QWidget *AccountSubscriptionPanel::buildHome()
{
    const S s = windowTexts(this);
    // All three providers are read before the first test. Returning after the first one that is
    // still loading would leave the others unread and unwatched.
    const auto status = m_watch->read(subscriptionStatusProvider);
    const auto plans = m_watch->read(billingPlansProvider);
    const auto usage = m_watch->read(usageSummaryProvider);
    if (waitingFirstValue(status) || waitingFirstValue(plans) || waitingFirstValue(usage))
        return new SettingsPanelLoading(this);
    // Only a missing value counts as failure here. After a failed reload with an older value
    // known, the page still shows that value.
    if (!status || !status->lastKnownValue() || !plans || !plans->lastKnownValue()) {
        auto *error = new SettingsPanelError([this] { return windowTexts(this).subscriptionLoadFailed(); },
                                             [this] { invalidateBillingCaches(m_providers); }, this);
        error->setObjectName(QStringLiteral("subscription-load-failed"));
        return error;
    }
    const SubscriptionStatus &current = *status->lastKnownValue();
    const bool guest = subscriptionIsGuest(current);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(12);
    layout->addWidget(buildPlanCard(current, *plans->lastKnownValue()));

    // Points into the value held by the usage provider, so it is valid only during this build. The
    // button callbacks must not capture it.
    const UsageSummary *summary = usage && usage->lastKnownValue() ? &*usage->lastKnownValue() : nullptr;
    // Three outcomes are possible. Usage that failed and has no earlier value gives an error with
    // a retry, also for a guest; a guest or a known summary gives the two meters; otherwise the
    // section is left out.
    if (usage && usage->state().hasError() && !summary) {
        // The failure is copied into the callback, so the message can be produced again later in
        // another language, independent of the provider's state.
        const BillingFailure failure = *usage->state().error;
        auto *error = new SettingsPanelError([this, failure] { return usageErrorMessage(windowTexts(this), failure); },
                                             [this] { m_providers.invalidate(usageSummaryProvider); }, column);
        error->setObjectName(QStringLiteral("subscription-usage-failed"));
        layout->addWidget(error);
    } else if (guest || summary) {
        // Reading the summary here is sound because this branch needs a guest or a summary, and
        // the guest case does not touch it.
        layout->addWidget(subscriptionSectionLabel(guest ? s.subscriptionGuestUsageSection()
                                             : s.subscriptionUsageSection(formatBillingMonthDay(summary->quotaResetTime)),
                                       column));
        layout->addWidget(buildMeter(true, summary, guest));
        layout->addWidget(buildMeter(false, summary, guest));
    }

    layout->addWidget(subscriptionSectionLabel(s.subscriptionManageSection(), column));
    auto *section = new SettingsPanelSection(column);
    auto *pending = new SubscriptionValueRow(s.subscriptionPendingTitle(), {}, pendingCountValue(current.pendingCount),
                                             [this] { goPending(); }, nullptr, section);
    pending->setObjectName(QStringLiteral("subscription-pending-row"));
    // The second argument is true for a row that has another one below it, as in the list loops of
    // the other views.
    section->addRow(pending, true);
    auto *billing = new SubscriptionValueRow(s.subscriptionBillingTitle(), {}, {}, [this] { goBilling(); }, nullptr, section);
    billing->setObjectName(QStringLiteral("subscription-billing-row"));
    section->addRow(billing);
    layout->addWidget(section);
    layout->addStretch(1);
    return subscriptionScrollingColumn(column, this);
}

// A guest gets a hint and a single buy button, and the method returns early. The rest is for
// subscribers and shows price and renewal date only when a label for them can be made.
QWidget *AccountSubscriptionPanel::buildPlanCard(const SubscriptionStatus &status, const BillingPlansCatalog &catalog)
{
    const S s = windowTexts(this);
    const bool guest = subscriptionIsGuest(status);
    auto *inner = new QWidget;
    auto *layout = new QVBoxLayout(inner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *name = new VexoText(guest ? s.subscriptionGuestMode() : billingPlanLabel(status.planCode),
                              {.variant = VexoTextVariant::titleSmall, .weight = VexoTextWeight::semibold}, inner);
    name->setObjectName(QStringLiteral("subscription-plan-name"));
    layout->addWidget(name);
    if (guest) {
        auto *hint = new VexoText(s.subscriptionGuestModeHint(), {.variant = VexoTextVariant::caption,
                                                                  .tone = VexoTextTone::meta},
                                  inner);
        hint->setWordWrap(true);
        layout->addWidget(hint);
        auto *buy = new VexoButton(s.subscriptionBuySubscription(), [this] { openPlans(); },
                                   {.variant = VexoButtonVariant::primary, .fullWidth = true}, inner);
        buy->setObjectName(QStringLiteral("subscription-buy"));
        layout->addWidget(buy);
        return subscriptionCard(inner, QStringLiteral("subscription-plan-card"), this);
    }
    // The price depends on both status and catalogue. Without a label the line is left out, so no
    // empty line or placeholder appears.
    if (const std::optional<QString> price = subscriptionPriceLabel(s, status, catalog)) {
        auto *line = new VexoText(*price, {.variant = VexoTextVariant::body, .weight = VexoTextWeight::semibold}, inner);
        line->setObjectName(QStringLiteral("subscription-price"));
        layout->addWidget(line);
    }
    if (const std::optional<QString> renew = subscriptionRenewLabel(s, status)) {
        auto *line = new VexoText(*renew, {.variant = VexoTextVariant::caption, .tone = VexoTextTone::meta}, inner);
        line->setObjectName(QStringLiteral("subscription-valid-until"));
        layout->addWidget(line);
    }
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *change = new VexoButton(s.subscriptionChangePlan(), [this] { openPlans(); },
                                  {.variant = VexoButtonVariant::secondary, .fullWidth = true}, inner);
    change->setObjectName(QStringLiteral("subscription-change-plan"));
    const bool max = status.planCode == BillingPlanCode::max;
    std::function<void()> upgrade;
    // On the highest plan the callback stays empty and the button is drawn inactive; on the other
    // plans it opens the same dialog choice as changing the plan.
    if (!max)
        upgrade = [this] { openPlans(); };
    auto *toMax = new VexoButton(s.subscriptionUpgradeMax(), std::move(upgrade),
                                 {.variant = max ? VexoButtonVariant::inactive : VexoButtonVariant::primary,
                                  .fullWidth = true},
                                 inner);
    toMax->setObjectName(QStringLiteral("subscription-upgrade-max"));
    buttons->addWidget(change, 1);
    buttons->addWidget(toMax, 1);
    layout->addLayout(buttons);
    return subscriptionCard(inner, QStringLiteral("subscription-plan-card"), this);
}

// One builder serves both meters, and the recording flag picks ability, texts, dialog and detail
// view. The summary may be null for a guest, and a summary may lack the ability; both cases end up
// as an empty item.
QWidget *AccountSubscriptionPanel::buildMeter(bool recording, const UsageSummary *summary, bool guest)
{
    const S s = windowTexts(this);
    const std::optional<UsageAbilityItem> item =
        summary ? summary->itemOf(recording ? BillingAbilityCode::meetingRecording : BillingAbilityCode::modelCallPoints)
                : std::nullopt;
    auto *inner = new QWidget;
    auto *layout = new QVBoxLayout(inner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->addWidget(new VexoText(recording ? s.subscriptionRecordingTitle() : s.subscriptionModelTitle(),
                                 {.variant = VexoTextVariant::body, .weight = VexoTextWeight::semibold}, inner),
                    1);
    auto *amount = new VexoText(usageMeterAmountText(s, item, recording, guest),
                                {.variant = VexoTextVariant::caption, .tone = VexoTextTone::meta}, inner);
    amount->setObjectName(QStringLiteral("subscription-meter-amount"));
    head->addWidget(amount);
    layout->addLayout(head);
    // A guest sees the amount text but no progress bar.
    if (!guest) {
        // If the summary has no entry for this ability, the bar stands at 0.0 in the success tone
        // instead of disappearing.
        auto *bar = new VexoProgress({.value = item ? usageRatio(*item) : 0.0,
                                      .tone = item ? progressToneOf(usageProgressTone(*item)) : VexoProgressTone::success},
                                     inner);
        bar->setObjectName(QStringLiteral("subscription-meter-progress"));
        layout->addWidget(bar);
    }
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // A guest has nothing to top up: the buy-more button stays inactive.
    auto *more = new VexoButton(recording ? s.subscriptionBuyMoreTime() : s.subscriptionBuyMoreCredits(),
                                [this, recording, guest] {
                                    // The callback tests for a guest as well, so it does nothing
                                    // even if the inactive button should pass a click on.
                                    if (guest)
                                        return;
                                    if (recording)
                                        openRecordingPackDialog(this, m_providers);
                                    else
                                        openCreditsTopupDialog(this, m_providers);
                                },
                                {.variant = guest ? VexoButtonVariant::inactive : VexoButtonVariant::secondary}, inner);
    more->setObjectName(QStringLiteral("subscription-buy-more"));
    buttons->addWidget(more);
    auto *details = new VexoButton(s.subscriptionUsageDetail(),
                                   [this, recording] { recording ? goRecordingDetail() : goModelDetail(); },
                                   {.variant = VexoButtonVariant::ghost}, inner);
    details->setObjectName(QStringLiteral("subscription-usage-detail"));
    buttons->addWidget(details);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // The two cards get different names, while the widgets inside them are named alike. Looking
    // one up therefore has to start from its card.
    return subscriptionCard(inner, recording ? QStringLiteral("subscription-recording-meter") : QStringLiteral("subscription-model-meter"),
                this);
}

// Needs two providers: the status for the card about the current plan and the pending list for the
// rows. If either has no value, the page shows an error instead of half its content.
QWidget *AccountSubscriptionPanel::buildPending()
{
    const S s = windowTexts(this);
    const auto status = m_watch->read(subscriptionStatusProvider);
    const auto pending = m_watch->read(pendingSubscriptionsProvider);
    if (waitingFirstValue(status) || waitingFirstValue(pending))
        return new SettingsPanelLoading(this);
    if (!status || !status->lastKnownValue() || !pending || !pending->lastKnownValue())
        return new SettingsPanelError([this] { return windowTexts(this).subscriptionPendingLoadFailed(); },
                                      [this] {
                                          // The error does not say which of the two failed, so the
                                          // retry reloads both.
                                          m_providers.invalidate(subscriptionStatusProvider);
                                          m_providers.invalidate(pendingSubscriptionsProvider);
                                      },
                                      this);
    const SubscriptionStatus &current = *status->lastKnownValue();
    const PendingSubscriptionsResult &result = *pending->lastKnownValue();
    // A trial counts as a current plan just like a paid one. In any other state the card shows the
    // placeholder texts, and the expiry date is not formatted.
    const bool live = subscriptionIsPaid(current) || subscriptionIsTrialing(current);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(12);
    auto *inner = new QWidget;
    auto *lines = new QVBoxLayout(inner);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->addWidget(new VexoText(live ? s.subscriptionPendingCurrentActive(
                                             planWithCycleLabel(s, current.planCode, current.billingCycle))
                                       : s.subscriptionPendingCurrentNone(),
                                  {.variant = VexoTextVariant::body, .weight = VexoTextWeight::semibold}, inner));
    lines->addWidget(new VexoText(live ? s.subscriptionPendingValidUntil(formatBillingSlashDate(current.expireTime))
                                       : s.subscriptionPendingValidUntilPlaceholder(),
                                  {.variant = VexoTextVariant::caption, .tone = VexoTextTone::meta}, inner));
    layout->addWidget(subscriptionCard(inner, QStringLiteral("subscription-pending-current"), column));
    // With nothing pending, the rules notice and the list are both left out and only the card
    // about the current plan remains.
    if (!result.items.isEmpty()) {
        layout->addWidget(new VexoInlineAlert(
            {.title = s.subscriptionPendingRulesTitle(), .message = s.subscriptionPendingRulesBody()}, nullptr, column));
        layout->addWidget(subscriptionSectionLabel(s.subscriptionPendingSection(static_cast<int>(result.items.size())), column));
        auto *section = new SettingsPanelSection(column);
        for (int i = 0; i < result.items.size(); ++i) {
            const PendingSubscriptionItem &item = result.items[i];
            // The row has neither a value nor a tap action, so the badge stands at its trailing
            // edge without a chevron. With three items the last argument is true, true, false.
            section->addRow(new SubscriptionValueRow(planWithCycleLabel(s, item.planCode, item.billingCycle),
                                                     pendingItemSubtitle(s, item), {}, {},
                                                     new VexoBadge(s.subscriptionPendingBadge(), VexoTone::accent), section),
                            i + 1 < result.items.size());
        }
        layout->addWidget(section);
    }
    layout->addStretch(1);
    return subscriptionScrollingColumn(column, this);
}

// Serves both usage detail views. The provider is chosen by ability, so recording and model
// records load, fail and are retried independently of each other.
QWidget *AccountSubscriptionPanel::buildUsageRecords(bool recording)
{
    const S s = windowTexts(this);
    const BillingAbilityCode ability = recording ? BillingAbilityCode::meetingRecording : BillingAbilityCode::modelCallPoints;
    const auto records = m_watch->read(usageRecordsProvider(ability));
    if (waitingFirstValue(records))
        return new SettingsPanelLoading(this);
    // The retry captures the ability, so it reloads only the records this view shows.
    if (!records || !records->lastKnownValue())
        return new SettingsPanelError([this] { return windowTexts(this).subscriptionRecordsLoadFailed(); },
                                      [this, ability] { m_providers.invalidate(usageRecordsProvider(ability)); }, this);
    // An empty list is a valid answer and not an error. The text is returned directly, without the
    // scrolling column.
    if (records->lastKnownValue()->records.isEmpty())
        return new VexoText(s.subscriptionNoRecords(), {.variant = VexoTextVariant::body, .tone = VexoTextTone::meta,
                                                        .textAlign = Qt::AlignCenter},
                            this);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(8);
    for (const UsageRecord &record : records->lastKnownValue()->records) {
        auto *inner = new QWidget;
        auto *row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        auto *texts = new QVBoxLayout;
        texts->addWidget(new VexoText(record.title, {.variant = VexoTextVariant::body}, inner));
        texts->addWidget(new VexoText(usageOccurTime(record.occurTime),
                                      {.variant = VexoTextVariant::caption, .tone = VexoTextTone::meta}, inner));
        row->addLayout(texts, 1);
        // Recording use is shown as a duration, model use as a deduction: a used value of 120
        // becomes a minus sign followed by the formatted 120.
        const QString amount = recording ? formatArchiveDurationSec(s, record.usedValue)
                                         : QStringLiteral("-") + formatBillingInt(record.usedValue);
        auto *value = new VexoText(amount, {.variant = VexoTextVariant::body}, inner);
        value->setObjectName(QStringLiteral("usage-record-amount"));
        row->addWidget(value);
        auto *box = new VexoSurface({.variant = VexoSurfaceVariant::outline}, column);
        box->setChild(inner);
        layout->addWidget(box);
    }
    layout->addStretch(1);
    return subscriptionScrollingColumn(column, this);
}

// The filter chips stay above the list while it loads, fails or is empty, so the choice can be
// changed at any of these points. They are missing only when there are no bills at all.
QWidget *AccountSubscriptionPanel::buildBillingRecords()
{
    const S s = windowTexts(this);
    const auto filter = m_providers.read(productTypeFilterProvider);
    // A lambda cannot be a unique connection (Qt refuses it and connects nothing): one per holder.
    if (m_filterWatched != filter.get()) {
        // This method runs again for every redraw. Without the remembered pointer each run would
        // add a connection, and after five runs one change of the filter would rebuild the panel
        // five times. A replaced holder has a different address and gets its own connection.
        m_filterWatched = filter.get();
        connect(filter.get(), &StateHolderBase::changed, m_watch, [this] { rebuild(); });
    }
    const auto orders = m_watch->read(billingOrdersProvider);
    const std::optional<BillingProductType> chosen = filter->state();
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(12);
    // A list can still be known while a reload runs or after it failed. Only a list that is
    // neither loading nor failed may be used to conclude that there are no bills.
    const bool loaded = orders && !orders->state().isLoading() && orders->lastKnownValue() && !orders->state().hasError();
    // An empty result under a chosen filter does not mean the account has no bills. The chips must
    // stay in that case, or there would be no way back to the full list.
    if (loaded && orders->lastKnownValue()->isEmpty() && !chosen) {
        layout->addWidget(new VexoEmptyState({.icon = QStringLiteral("assets/icons/vexo/credit-card.svg"),
                                              .title = s.subscriptionNoBills(),
                                              .description = s.subscriptionNoBillsMessage()},
                                             nullptr, column));
        return subscriptionScrollingColumn(column, this);
    }
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    const QList<std::pair<QString, std::optional<BillingProductType>>> choices{
        {s.subscriptionFilterAll(), std::nullopt},
        {s.subscriptionFilterSubscription(), BillingProductType::subscription},
        {s.subscriptionFilterPoints(), BillingProductType::points}};
    for (const auto &[label, value] : choices) {
        // The chip outlives this loop and the list of choices, so its callback captures a copy by
        // value.
        const std::optional<BillingProductType> choice = value;
        // Setting the filter is all a chip does; the redraw follows from the holder's change
        // signal. Two empty optionals compare equal, so the first chip is the selected one while
        // no filter is set.
        auto *chip = new VexoChip(label,
                                  [this, choice] { m_providers.read(productTypeFilterProvider)->setState(choice); },
                                  {.selected = chosen == choice}, column);
        chip->setObjectName(QStringLiteral("subscription-filter-chip"));
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    layout->addLayout(chips);
    // Unlike the other views, this one shows the loading state during a reload even if an older
    // list is known, and an error also replaces that list.
    if (!orders || (orders->state().isLoading())) {
        layout->addWidget(new SettingsPanelLoading(column));
    } else if (orders->state().hasError() || !orders->lastKnownValue()) {
        layout->addWidget(new SettingsPanelError([this] { return windowTexts(this).subscriptionBillingLoadFailed(); },
                                                 [this] { m_providers.invalidate(billingOrdersProvider); }, column));
    } else if (orders->lastKnownValue()->isEmpty()) {
        layout->addWidget(new VexoText(s.subscriptionNoBills(), {.variant = VexoTextVariant::body,
                                                                 .tone = VexoTextTone::meta,
                                                                 .textAlign = Qt::AlignCenter},
                                       column));
    } else {
        auto *section = new SettingsPanelSection(column);
        const QList<SubscriptionBillingItem> &items = *orders->lastKnownValue();
        for (int i = 0; i < items.size(); ++i) {
            const SubscriptionBillingItem &item = items[i];
            // The row gets no tap action, so it does not take over the clicks and the invoice
            // button at its end stays usable.
            auto *row = new SubscriptionValueRow(billingItemTitle(s, item),
                                                 formatBillingSlashDate(item.paidTime) + QStringLiteral(" · ")
                                                     + billingItemStatusLabel(s, item),
                                                 formatBillingPrice(item.currency, item.amount), {},
                                                 billInvoiceAction(item, section), section);
            row->setObjectName(QStringLiteral("subscription-bill-row"));
            section->addRow(row, i + 1 < items.size());
        }
        layout->addWidget(section);
    }
    layout->addStretch(1);
    return subscriptionScrollingColumn(column, this);
}

// A paid bill leads to its invoice: the application while none was asked for, else the issued
// view. Every row keeps a slot of the same width, so the prices line up with or without an action.
QWidget *AccountSubscriptionPanel::billInvoiceAction(const SubscriptionBillingItem &bill, QWidget *parent)
{
    const S s = windowTexts(this);
    const VexoButton::Options look{.variant = VexoButtonVariant::ghost, .size = VexoControlSize::xs};
    auto *slot = new QWidget(parent);
    auto *slotLayout = new QHBoxLayout(slot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    int width = 0;
    // Both labels are measured with temporary buttons that are never shown, using the same look as
    // the real one. If they came to 64 and 80 pixels, each slot would be 80 wide; measuring at
    // every build keeps this right after a change of language.
    for (const QString &label : {s.subscriptionInvoiceApplyAction(), s.subscriptionInvoiceViewAction()})
        width = std::max(width, VexoButton(label, [] {}, look).sizeHint().width());
    slot->setFixedWidth(width);
    // An unpaid bill, or one without an invoice order id, gets the empty slot, so only bills with
    // a usable id reach the invoice views.
    if (bill.paymentStatus != BillingPaymentStatus::paid || billingInvoiceOrderId(bill).isEmpty())
        return slot;
    // Any invoice status other than none counts as asked for, whatever stage the invoice has
    // reached.
    const bool asked = bill.invoiceStatus != BillingInvoiceStatus::none;
    // The bill is captured by value, since the list it comes from can be replaced by a reload
    // while the button is still on screen.
    auto *button = new VexoButton(asked ? s.subscriptionInvoiceViewAction() : s.subscriptionInvoiceApplyAction(),
                                  [this, bill, asked] { asked ? goInvoiceView(bill) : goInvoiceApply(bill); }, look, slot);
    button->setObjectName(asked ? QStringLiteral("subscription-bill-invoice-view") : QStringLiteral("subscription-bill-invoice-apply"));
    // The stretch comes before the button, so the shorter label also ends at the slot's trailing
    // edge.
    slotLayout->addStretch(1);
    slotLayout->addWidget(button);
    return slot;
}

} // namespace vexo
