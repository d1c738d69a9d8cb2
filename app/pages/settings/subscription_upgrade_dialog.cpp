/*
 * Compares the paid plans in a dialog and carries a press on a column through to payment or a
 * trial claim. The body keeps little state of its own: each change of cycle, busy flag, window
 * text or watched billing data leads to rebuild, which creates the whole content anew from the
 * last known values. Presses come back as a column index, are checked against the current
 * comparison, and start a static coroutine. These coroutines hold guarded pointers and test them
 * after each wait, because the dialog can be closed while a request runs. The remaining functions
 * open the dialog, link the agreements and reload entitlements.
 */
#include "pages/settings/subscription_upgrade_dialog.h"

#include "app/app_context.h"
#include "common/next_signal.h"
#include "common/one_shot_signal.h"
#include "pages/billing/subscription_payment.h"
#include "pages/settings/billing_holder_watch.h"
#include "pages/settings/settings_panel_frame.h"
#include "pages/settings/subscription_success_dialog.h"
#include "providers/billing_providers.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/desktop_url_launcher.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vexo {

namespace {

// Minimum height shared by the loading and the error block, so that going from one to the other
// does not make the dialog shrink.
constexpr int kPlanBlockHeight = 260;
constexpr int kPlanEmptyHeight = 200;
constexpr int kPlanColumnGap = 12;
const QString kPlanCheckIcon = QStringLiteral("assets/icons/vexo/check.svg");

// The label takes all the width the check leaves and wraps; the check is aligned to the top so
// that it stays beside the first line.
QWidget *planBenefitRow(const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto *check = new VexoIcon(kPlanCheckIcon, row);
    check->setSize(12);
    check->setColor(vexo(parent).actionAccent);
    line->addWidget(check, 0, Qt::AlignTop);
    auto *label = new VexoText(text, {VexoTextVariant::caption, VexoTextTone::secondary}, row);
    label->setObjectName(QStringLiteral("plan-benefit"));
    label->setWordWrap(true);
    line->addWidget(label, 1);
    return row;
}

// The height is a minimum, so the text sits in the middle of that space and a longer one can still
// grow beyond it.
QWidget *planCentredText(const QString &text, int height, QWidget *parent)
{
    auto *label = new VexoText(text, {VexoTextVariant::body, VexoTextTone::secondary, VexoTextWeight::regular,
                                      std::nullopt, Qt::AlignCenter},
                               parent);
    label->setMinimumHeight(height);
    return label;
}

} // namespace

// The watch and the text follower both lead to rebuild, and the last line builds the first
// content. The follower's callback goes through a guarded pointer because it is tied to the
// opener, which can outlive this body.
SubscriptionUpgradeBody::SubscriptionUpgradeBody(ProviderContainer &providers, VexoDialogRoute *route, QWidget *opener,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_providers(&providers)
    , m_route(route)
    , m_opener(opener)
    , m_watch(new BillingHolderWatch(providers, [this] { rebuild(); }, this))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("subscription-upgrade-body"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    QPointer<SubscriptionUpgradeBody> self(this);
    followWindowTexts(opener ? opener : this, [self] {
        if (self)
            self->rebuild();
    });
    rebuild();
}

// Only stores the wish and redraws. planComparisonOf receives it and reports the cycle it settled
// on, and the tabs select that reported cycle, not this field.
void SubscriptionUpgradeBody::chooseCycle(BillingCycle cycle)
{
    m_chosenCycle = cycle;
    rebuild();
}

// Falls back to the body's own window once the opener has been destroyed.
S SubscriptionUpgradeBody::texts() const
{
    // A dialog route stands outside the window's texts scope: the opener is inside it.
    return windowTexts(m_opener ? m_opener.data() : this);
}

// Builds the new content completely before the old one is taken out. Anything that must outlast a
// redraw therefore belongs in a member, not in a widget.
void SubscriptionUpgradeBody::rebuild()
{
    if (!m_providers)
        return;
    const S s = texts();
    const auto status = m_watch->read(subscriptionStatusProvider);
    const auto plans = m_watch->read(billingPlansProvider);
    const auto trial = m_watch->read(trialEligibilityProvider);
    // Counts as waiting only while there is no earlier value to show. A reload with a known value
    // keeps the columns on screen, and a null holder is not waiting, so it falls through to the
    // next branch.
    const auto waiting = [](const auto &holder) {
        return holder && holder->state().isLoading() && !holder->lastKnownValue();
    };

    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto *title = new VexoText(s.m16UpgradeTitle(), {VexoTextVariant::titleSmall, VexoTextTone::primary,
                                                     VexoTextWeight::semibold, std::nullopt, Qt::AlignHCenter},
                               content);
    title->setObjectName(QStringLiteral("subscription-upgrade-title"));
    layout->addWidget(title);
    // Both describe the content about to be replaced. Clearing them here means that the loading
    // and error states expose no buttons, and a late press finds no comparison to act on.
    m_buttons.clear();
    m_comparison.reset();
    if (waiting(status) || waiting(plans) || waiting(trial)) {
        auto *loading = new SettingsPanelLoading(content);
        loading->setMinimumHeight(kPlanBlockHeight);
        layout->addWidget(loading);
    } else if (!status || !status->lastKnownValue() || !plans || !plans->lastKnownValue()) {
        // The retry handler captures the container and not the body, since clearing the billing
        // caches needs nothing else.
        QPointer<ProviderContainer> providers = m_providers;
        auto *error = new SettingsPanelError([this] { return texts().m16PlansLoadFailed(); },
                                             [providers] {
                                                 if (providers)
                                                     invalidateBillingCaches(*providers);
                                             },
                                             content);
        error->setObjectName(QStringLiteral("subscription-upgrade-error"));
        error->setMinimumHeight(kPlanBlockHeight);
        layout->addWidget(error);
    } else {
        // Unlike status and plans, a missing trial answer is no error: the plans are still shown,
        // with the failure value standing for the eligibility.
        const TrialEligibility eligibility =
            trial && trial->lastKnownValue() ? *trial->lastKnownValue() : TrialEligibility::failureValue();
        m_comparison = planComparisonOf(s, *plans->lastKnownValue(), *status->lastKnownValue(), eligibility,
                                        m_chosenCycle);
        layout->addWidget(buildCatalog(*m_comparison));
    }
    // Added after the branches, so the links are there while loading and on error as well.
    layout->addWidget(billingAgreementLinks(*m_providers, s, content), 0, Qt::AlignHCenter);

    if (m_content) {
        // Out of the tree at once (the widget that asked for the redraw may still be running).
        m_content->hide();
        // Detaching also takes the old content out of the layout. deleteLater leaves the pressed
        // button alive until control is back in the event loop, which matters when its own handler
        // caused this redraw.
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    m_content = content;
    m_layout->addWidget(content);
    content->show();
}

// Returns early with a centred text when there are no columns, so neither tabs nor an empty row
// appear.
QWidget *SubscriptionUpgradeBody::buildCatalog(const PlanComparison &comparison)
{
    const S s = texts();
    auto *block = new QWidget;
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    if (comparison.columns.isEmpty()) {
        auto *empty = planCentredText(s.m16NoPlans(), kPlanEmptyHeight, block);
        empty->setObjectName(QStringLiteral("subscription-upgrade-no-plans"));
        layout->addWidget(empty);
        return block;
    }
    // With a single cycle there is nothing to choose, so tabs need at least two. The cycle travels
    // through the control as an int and is cast back in the callback.
    if (comparison.cycles.size() >= 2) {
        QList<VexoSegmentedControl::Segment> segments;
        for (BillingCycle cycle : comparison.cycles)
            segments.append({static_cast<int>(cycle), upgradeCycleLabel(s, cycle)});
        QPointer<SubscriptionUpgradeBody> self(this);
        auto *tabs = new VexoSegmentedControl(segments, static_cast<int>(comparison.cycle), VexoSegmentedSize::standard,
                                              [self](const QVariant &value) {
                                                  if (self)
                                                      self->chooseCycle(static_cast<BillingCycle>(value.toInt()));
                                              },
                                              block);
        tabs->setObjectName(QStringLiteral("subscription-upgrade-cycles"));
        // Two cycles get 400 pixels in total; three or more share 480.
        tabs->setFixedWidth(comparison.cycles.size() == 2 ? 400 : 480);
        layout->addWidget(tabs, 0, Qt::AlignHCenter);
    }
    auto *row = new QHBoxLayout;
    row->setSpacing(kPlanColumnGap);
    // The equal stretch gives the columns equal shares of the width. The index i ties each button
    // to its entry in m_comparison, and m_buttons fills in the same order.
    for (int i = 0; i < comparison.columns.size(); ++i)
        row->addWidget(buildColumn(comparison.columns[i], i), 1);
    layout->addLayout(row);
    return block;
}

// Draws one plan as a card. The card is created without a parent; adding it to the row in
// buildCatalog brings it under the block.
QWidget *SubscriptionUpgradeBody::buildColumn(const PlanColumn &column, int index)
{
    // A trial claim shows every column as busy, while a payment marks only the column whose SKU is
    // being paid.
    const bool busy = m_claimingTrial || (m_payingSku && column.variant && column.variant->skuCode == *m_payingSku);
    // Any running claim or payment blocks all columns. While SKU A is being paid, column A is busy
    // and not pressable, and column B is not busy but not pressable either.
    const bool pressable = !column.isCurrent && column.variant && !m_claimingTrial && !m_payingSku;

    auto *card = new VexoSurface({.variant = VexoSurfaceVariant::card, .border = true});
    card->setObjectName(QStringLiteral("plan-column-") + column.name);
    auto *inner = new QWidget;
    auto *layout = new QVBoxLayout(inner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *name = new VexoText(column.name, {VexoTextVariant::bodyLarge, VexoTextTone::primary, VexoTextWeight::semibold},
                              inner);
    layout->addWidget(name);
    auto *tagline = new VexoText(column.tagline, {VexoTextVariant::caption, VexoTextTone::secondary}, inner);
    tagline->setWordWrap(true);
    layout->addWidget(tagline);
    auto *priceRow = new QHBoxLayout;
    priceRow->setSpacing(4);
    auto *price = new VexoText(column.priceText, {VexoTextVariant::title, VexoTextTone::primary, VexoTextWeight::semibold},
                               inner);
    price->setObjectName(QStringLiteral("plan-price"));
    priceRow->addWidget(price, 0, Qt::AlignBaseline);
    if (!column.cycleSuffix.isEmpty()) {
        auto *suffix = new VexoText(column.cycleSuffix, {VexoTextVariant::caption, VexoTextTone::secondary}, inner);
        suffix->setObjectName(QStringLiteral("plan-cycle-suffix"));
        priceRow->addWidget(suffix, 0, Qt::AlignBaseline);
    }
    priceRow->addStretch(1);
    layout->addLayout(priceRow);
    for (const QString &benefit : column.benefits)
        layout->addWidget(planBenefitRow(benefit, inner));
    // Takes up the spare height, so the button sits at the bottom of the card even when a
    // neighbour lists more benefits.
    layout->addStretch(1);

    QPointer<SubscriptionUpgradeBody> self(this);
    // A button without an action is drawn disabled and does not react.
    std::function<void()> action;
    if (pressable)
        action = [self, index] {
            if (self)
                self->onColumnPressed(index);
        };
    auto *button = new VexoButton(column.ctaLabel, std::move(action),
                                  {.variant = column.isCurrent ? VexoButtonVariant::inactive : VexoButtonVariant::primary,
                                   .size = VexoControlSize::sm,
                                   .loading = busy,
                                   .fullWidth = true},
                                  inner);
    button->setObjectName(QStringLiteral("plan-action-") + column.name);
    layout->addWidget(button);
    m_buttons << button;
    if (column.footnote || column.reserveFootnote) {
        // A column that only reserves the space uses the trial footnote as its placeholder text,
        // so the hidden label measures as that text would.
        auto *footnote = new VexoText(column.footnote.value_or(texts().m16TrialFootnote()),
                                      {VexoTextVariant::caption, VexoTextTone::meta, VexoTextWeight::regular,
                                       std::nullopt, Qt::AlignHCenter},
                                      inner);
        footnote->setObjectName(QStringLiteral("plan-footnote"));
        // The placeholder keeps the buttons of every column level.
        if (!column.footnote) {
            QSizePolicy keep = footnote->sizePolicy();
            // A layout normally gives a hidden widget no room; this flag makes it keep the label's
            // height.
            keep.setRetainSizeWhenHidden(true);
            footnote->setSizePolicy(keep);
            footnote->setVisible(false);
        }
        layout->addWidget(footnote);
    }
    card->setChild(inner);
    return card;
}

// Repeats the conditions that made the button pressable, because the state may have moved on since
// it was drawn. An index outside the current columns is ignored.
void SubscriptionUpgradeBody::onColumnPressed(int index)
{
    if (!m_comparison || index < 0 || index >= m_comparison->columns.size())
        return;
    // A copy is needed: starting a payment redraws the body, which replaces m_comparison and would
    // leave a reference dangling.
    const PlanColumn column = m_comparison->columns[index];
    if (column.isCurrent || !column.variant || m_claimingTrial || m_payingSku)
        return;
    // A trial column without a claimable offer does not stop here but goes on to the payment
    // below.
    if (column.action == PlanCtaAction::trial && m_comparison->trial && m_comparison->trial->claimable) {
        startTrial(this, *m_comparison->trial);
        return;
    }
    payForPlan(this, column);
}

// Static, with a guarded pointer in the coroutine frame in place of this, so the body may be
// deleted during any of the waits. The column is held by value for the same reason.
QCoro::Task<> SubscriptionUpgradeBody::payForPlan(QPointer<SubscriptionUpgradeBody> self, PlanColumn column)
{
    if (!self || !self->m_providers)
        co_return;
    QPointer<ProviderContainer> providers = self->m_providers;
    QPointer<QWidget> opener = self->m_opener ? self->m_opener.data() : static_cast<QWidget *>(self.data());
    QCoro::Task<bool> guard = ensureSubscriptionPurchaseAllowed(opener, *providers);
    const bool allowed = co_await std::move(guard);
    // The busy mark is set only after the guard has answered, so another press could have started
    // a payment or claim in the meantime. Checking both marks again lets just one go ahead.
    if (!allowed || !self || !opener || !providers || self->m_payingSku || self->m_claimingTrial)
        co_return;
    const QString sku = column.variant->skuCode;
    // Set before the redraw, which reads it to show this column as busy and to block the others
    // during the checkout.
    self->m_payingSku = sku;
    self->rebuild();
    // The payment's own success tip is switched off, since the success dialog follows below.
    QCoro::Task<SubscriptionPaymentOutcome> payment =
        startSubscriptionPayment(opener, *providers,
                                 {.amountMinor = column.amountMinor,
                                  .currency = column.currency,
                                  .productName = column.name,
                                  .skuCode = sku,
                                  .showSuccessTip = false});
    const SubscriptionPaymentOutcome outcome = co_await std::move(payment);
    if (!self || !providers)
        co_return;
    // Only a failed outcome returns to the plans with the buttons usable again; every other
    // outcome continues to the welcome.
    if (outcome == SubscriptionPaymentOutcome::failed) {
        self->m_payingSku.reset();
        self->rebuild();
        co_return;
    }
    // Worked out before the route closes, because closing can delete the body that supplies the
    // texts.
    const QStringList benefits = subscriptionSuccessBenefits(self->texts(), column.plan, column.variant->entitlements);
    if (self->m_route)
        self->m_route->close();
    // Uses the value already held and starts no load here. Without a holder or a known value the
    // status stays empty.
    std::optional<SubscriptionStatus> status;
    if (const auto holder = providers->read(subscriptionStatusProvider))
        status = holder->lastKnownValue();
    QCoro::Task<> confirmation =
        showSubscriptionSuccessDialog(opener, *providers, benefits, subscriptionValidUntilOf(status), column.name);
    co_await std::move(confirmation);
    // Reached only after the welcome has closed, so the container is checked again before the
    // reload.
    if (providers)
        refreshSubscriptionEntitlements(*providers);
    // The mark stays set throughout the welcome, so a body that is still there accepts no second
    // purchase until now.
    if (self) {
        self->m_payingSku.reset();
        self->rebuild();
    }
}

// Claims the trial directly from the repository, without a checkout. The offer is a copy, so a
// redraw during the waits cannot change the days named in the toast.
QCoro::Task<> SubscriptionUpgradeBody::startTrial(QPointer<SubscriptionUpgradeBody> self, PlanTrialOffer offer)
{
    if (!self || !self->m_providers || !offer.claimable || self->m_claimingTrial || self->m_payingSku)
        co_return;
    QPointer<ProviderContainer> providers = self->m_providers;
    QPointer<QWidget> opener = self->m_opener ? self->m_opener.data() : static_cast<QWidget *>(self.data());
    QCoro::Task<bool> guard = ensureSubscriptionPurchaseAllowed(opener, *providers);
    const bool allowed = co_await std::move(guard);
    if (!allowed || !self || !providers)
        co_return;
    const std::shared_ptr<BillingRepository> repository = providers->read(billingRepositoryProvider);
    if (!repository)
        co_return;
    // Set before the request and followed by a redraw, so all the buttons are blocked while the
    // claim is under way.
    self->m_claimingTrial = true;
    self->rebuild();
    QCoro::Task<BillingResult<SubscriptionStatus>> claim = repository->claimTrial();
    const BillingResult<SubscriptionStatus> result = co_await std::move(claim);
    if (!self || !providers)
        co_return;
    self->m_claimingTrial = false;
    // Taken while the body is still in place; both the success and the failure toast are shown on
    // it.
    QWidget *window = self->window();
    if (result.ok()) {
        // On success the caches are refreshed and the toast shown before the route closes, because
        // the text still comes from the body. No redraw is needed, as the dialog is going away.
        refreshAfterPurchaseSuccess(*providers);
        showVexoToast(window, self->texts().m16TrialStarted(static_cast<int>(offer.trialDays)));
        if (self->m_route)
            self->m_route->close();
        co_return;
    }
    showVexoToast(window, trialErrorMessage(self->texts(), *result.failure));
    // The claim flag was cleared above, but the buttons on screen still show it until this redraw.
    self->rebuild();
}

QCoro::Task<> showSubscriptionUpgradeDialog(QWidget *context, ProviderContainer &providers)
{
    if (!context)
        co_return;
    auto closed = std::make_shared<OneShotSignal>();
    // The route comes first because the body needs it for closing later and the panel needs its
    // closer. The finished panel is then set on it before it is shown.
    auto *route = new VexoDialogRoute(VexoOverlayRoot::of(context), true, [closed](std::optional<QVariant>) { closed->fire(); });
    route->setObjectName(QStringLiteral("subscription-upgrade-dialog"));
    auto *body = new SubscriptionUpgradeBody(providers, route, context);
    auto *panel = new VexoDesktopDialogPanel({.title = QString(),
                                              .onClose = route->closer(),
                                              .closeLabel = windowTexts(context).commonClose(),
                                              .body = body,
                                              .width = VexoDesktopDialogWidth::extraWide,
                                              // Three columns a little taller than the tier's cap show
                                              // whole while the window has the room.
                                              .fitWindow = true},
                                             route);
    QPointer<QWidget> opener(context);
    // The follower is tied to the opener, which can outlive the dialog, so all three widgets are
    // guarded. Only the panel's name and close label are renewed here; the body follows the texts
    // by itself.
    followWindowTexts(context, [opener, body = QPointer<SubscriptionUpgradeBody>(body), panel = QPointer<VexoDesktopDialogPanel>(panel)] {
        if (!opener || !body || !panel)
            return;
        const S s = windowTexts(opener);
        panel->setAccessibleName(s.m16UpgradeTitle());
        if (VexoIconButton *close = panel->closeButton())
            close->setSemanticLabel(s.commonClose());
    });
    route->setPanel(panel);
    route->show();
    QObject::connect(route, &QObject::destroyed, closed.get(), [closed] { closed->fire(); });
    // Skips the wait if the route has already closed, since a signal that has fired would not come
    // again.
    if (!closed->done())
        co_await nextSignal(closed.get(), &OneShotSignal::fired);
}

// The address is made from the configured share host, the agreement's slug name and the current
// language. Without an app context there is no host to build it from, and nothing opens.
void openBillingAgreement(ProviderContainer &providers, ProtocolAgreementSlug slug)
{
    AppContext *context = providers.context();
    if (!context)
        return;
    const QUrl url = protocolAgreementUrl(context->constants().getFrontendShareHost(), protocolAgreementSlugName(slug),
                                          context->currentLanguageTag());
    openExternalUrlOnDesktop(url.toString(), ExternalUrlKind::Web);
}

QWidget *billingAgreementLinks(ProviderContainer &providers, const S &s, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    QPointer<ProviderContainer> container(&providers);
    // The helper captures by reference because it is used only inside this function. The click
    // handler lives on with the link, so it takes the slug by value and the container through a
    // guarded pointer.
    const auto link = [&](const QString &label, ProtocolAgreementSlug slug, const QString &key) {
        auto *text = new VexoTextLink(label,
                                      [container, slug] {
                                          if (container)
                                              openBillingAgreement(*container, slug);
                                      },
                                      {.tone = VexoTextLinkTone::meta, .appearance = VexoTextLinkAppearance::underline},
                                      row);
        text->setObjectName(key);
        layout->addWidget(text);
    };
    link(s.m16ServiceAgreement(), ProtocolAgreementSlug::user, QStringLiteral("billing-service-agreement"));
    link(s.m16PrivacyPolicy(), ProtocolAgreementSlug::privacy, QStringLiteral("billing-privacy-policy"));
    return row;
}

// Invalidates the points summary, and asks the status and usage holders to refresh themselves. It
// returns without waiting for either refresh, and a null holder is skipped.
void refreshSubscriptionEntitlements(ProviderContainer &providers)
{
    providers.invalidate(pointsSummaryProvider);
    // The lambda captures nothing and takes the holder as a parameter: parameters are copied into
    // the coroutine frame, which keeps the notifier alive until the refresh ends. A capture would
    // be lost with the temporary lambda.
    if (std::shared_ptr<SubscriptionStatusNotifier> status = providers.read(subscriptionStatusProvider))
        [](std::shared_ptr<SubscriptionStatusNotifier> holder) -> QCoro::Task<> { co_await holder->refreshSilently(); }(status);
    if (std::shared_ptr<UsageSummaryNotifier> usage = providers.read(usageSummaryProvider))
        [](std::shared_ptr<UsageSummaryNotifier> holder) -> QCoro::Task<> { co_await holder->refreshSilently(); }(usage);
}

} // namespace vexo
