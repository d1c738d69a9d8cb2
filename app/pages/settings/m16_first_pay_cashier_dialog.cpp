/*
 * Fetches billing offers and shows them as cards in a dialog, or hands over to the upgrade dialog
 * when the offers say not to show the cashier. A card's button starts a coroutine that pays or
 * claims a trial, with the body's in-progress offer id locking the cards meanwhile. The way the
 * dialog closes is passed through a shared one-shot signal to the coroutine that opened it, which
 * then ends, opens the full plan dialog or shows a retention offer. Guarded pointers are tested
 * again after each wait on payment, claim or dialog, since the window or providers may be gone by
 * then.
 */
#include "pages/settings/m16_first_pay_cashier_dialog.h"

#include "common/next_signal.h"
#include "common/one_shot_signal.h"
#include "pages/billing/subscription_payment.h"
#include "pages/settings/subscription_plan_columns.h"
#include "pages/settings/subscription_success_dialog.h"
#include "pages/settings/subscription_upgrade_dialog.h"
#include "providers/billing_providers.h"
#include "providers/provider_container.h"
#include "services/billing/billing_texts.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_chip.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "i18n/message_facility.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QtDebug>

namespace vexo {

namespace {

constexpr int kCashierEmptyHeight = 200;
constexpr int kCashierColumnGap = 12;
const QString kCashierCheckIcon = QStringLiteral("assets/icons/vexo/check.svg");

QWidget *cashierCheckRow(const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto *check = new VexoIcon(kCashierCheckIcon, row);
    check->setSize(12);
    check->setColor(vexo(parent).actionAccent);
    // Top alignment keeps the check mark beside the first line when a long benefit wraps.
    line->addWidget(check, 0, Qt::AlignTop);
    auto *label = new VexoText(text, {VexoTextVariant::caption, VexoTextTone::secondary}, row);
    label->setObjectName(QStringLiteral("cashier-benefit"));
    label->setWordWrap(true);
    line->addWidget(label, 1);
    return row;
}

QWidget *cashierCompactBenefits(const QStringList &lines, QWidget *parent)
{
    auto *block = new QWidget(parent);
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (const QString &line : lines) {
        auto *text = new VexoText(line, {VexoTextVariant::caption, VexoTextTone::secondary}, block);
        text->setObjectName(QStringLiteral("cashier-benefit"));
        text->setWordWrap(true);
        layout->addWidget(text);
    }
    return block;
}

// Builds a narrow rail with the icon next to a text column. Unless the row is the last one, a thin
// line fills the rest of the rail and leads down to the next row, so its length follows the height
// of the text.
QWidget *cashierTimelineRow(const QString &icon, const QString &title, const QString &value, const QString &caption,
                     bool last, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *rail = new QWidget(row);
    rail->setFixedWidth(22);
    auto *railLayout = new QVBoxLayout(rail);
    railLayout->setContentsMargins(0, 3, 0, 0);
    railLayout->setSpacing(2);
    auto *mark = new VexoIcon(icon, rail);
    mark->setSize(12);
    railLayout->addWidget(mark, 0, Qt::AlignHCenter);
    if (!last) {
        auto *join = new QWidget(rail);
        join->setFixedWidth(1);
        // A plain child widget doesn't paint its own background by default, so without this the
        // palette colour set below would not show.
        join->setAutoFillBackground(true);
        QPalette palette = join->palette();
        palette.setColor(QPalette::Window, vexo(parent).borderDefault.toQColor());
        join->setPalette(palette);
        railLayout->addWidget(join, 1, Qt::AlignHCenter);
    } else {
        // Takes the place of the connecting line, so the icon stays at the top of the rail in the
        // last row too.
        railLayout->addStretch(1);
    }
    layout->addWidget(rail);
    auto *text = new QWidget(row);
    auto *textLayout = new QVBoxLayout(text);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(2);
    // Title and value share one label so that they wrap as a single sentence rather than as two
    // columns.
    auto *head = new VexoText(title + QLatin1Char(' ') + value, {VexoTextVariant::caption, VexoTextTone::secondary}, text);
    head->setObjectName(QStringLiteral("cashier-timeline-value"));
    head->setWordWrap(true);
    textLayout->addWidget(head);
    if (!caption.isEmpty()) {
        auto *note = new VexoText(caption, {VexoTextVariant::caption, VexoTextTone::secondary}, text);
        note->setWordWrap(true);
        textLayout->addWidget(note);
    }
    layout->addWidget(text, 1);
    return row;
}

// Returns null when the item has neither a start nor an end node, so the caller must test the
// result before adding it to a layout.
QWidget *cashierTrialTimeline(const S &s, const QString &localeName, const BillingCashierOfferItem &item,
                              QWidget *parent)
{
    const std::optional<BillingTrialTimelineNode> start = item.timelineOf(BillingTrialTimelineType::start);
    const std::optional<BillingTrialTimelineNode> end = item.timelineOf(BillingTrialTimelineType::end);
    if (!start && !end)
        return nullptr;
    auto *box = new VexoSurface({.variant = VexoSurfaceVariant::outline}, parent);
    box->setObjectName(QStringLiteral("cashier-trial-timeline"));
    auto *rows = new QWidget;
    auto *layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The start row counts as last when there is no end node: with both nodes the line joins two
    // rows, with only a start no line is drawn.
    if (start)
        layout->addWidget(cashierTimelineRow(QStringLiteral("assets/icons/vexo/credit-card.svg"), s.m16CashierTrialStartTitle(),
                                      s.m16CashierTrialTodayDate(trialMonthDayLabel(s, localeName, start->at)),
                                      item.trialStartCaption.value_or(QString()).trimmed(), !end, rows));
    if (end)
        layout->addWidget(cashierTimelineRow(QStringLiteral("assets/icons/vexo/lock.svg"), s.m16CashierTrialEndTitle(),
                                      trialMonthDayLabel(s, localeName, end->at), item.trialEndCaption.value_or(QString()).trimmed(),
                                      true, rows));
    // The rows widget was created without a parent and is handed to the surface here, once it has
    // been filled.
    box->setChild(rows);
    return box;
}

// Checks that a purchase is allowed, then runs the payment, and returns true for any outcome other
// than failed as long as context and providers still exist. The item is taken by value because the
// coroutine goes on after the caller's own copy may have gone.
QCoro::Task<bool> payCashierOffer(QPointer<QWidget> context, QPointer<ProviderContainer> providers,
                                  BillingCashierOfferItem item)
{
    if (!context || !providers)
        co_return false;
    QCoro::Task<bool> guard = ensureSubscriptionPurchaseAllowed(context, *providers);
    const bool allowed = co_await std::move(guard);
    // Both pointers are tested again because the wait returns to the event loop, where the window
    // can be closed and its objects deleted.
    if (!allowed || !context || !providers)
        co_return false;
    // The success tip is turned off because both callers open the success dialog themselves after
    // a true result.
    QCoro::Task<SubscriptionPaymentOutcome> payment =
        startSubscriptionPayment(context, *providers,
                                 {.amountMinor = cashierPaidAmountMinor(item),
                                  .currency = item.currency,
                                  .productName = billingPlanLabel(item.planCode),
                                  .skuCode = item.skuCode,
                                  .offerId = item.offerId,
                                  .showSuccessTip = false});
    const SubscriptionPaymentOutcome outcome = co_await std::move(payment);
    if (!context || !providers || outcome == SubscriptionPaymentOutcome::failed)
        co_return false;
    co_return true;
}

// Works like payCashierOffer but claims a trial, and reports the result itself with a toast. The
// claim call takes no offer, so the item serves only to require a trial length and to name it in
// the message. A false result covers a refused guard, a lost widget, no repository and a failed
// claim alike.
QCoro::Task<bool> claimCashierTrial(QPointer<QWidget> context, QPointer<ProviderContainer> providers,
                                    BillingCashierOfferItem item)
{
    if (!item.trialDays || !context || !providers)
        co_return false;
    QCoro::Task<bool> guard = ensureSubscriptionPurchaseAllowed(context, *providers);
    const bool allowed = co_await std::move(guard);
    if (!allowed || !context || !providers)
        co_return false;
    const std::shared_ptr<BillingRepository> repository = providers->read(billingRepositoryProvider);
    if (!repository)
        co_return false;
    QCoro::Task<BillingResult<SubscriptionStatus>> claim = repository->claimTrial();
    const BillingResult<SubscriptionStatus> result = co_await std::move(claim);
    if (!context || !providers)
        co_return false;
    // The failure value is read only inside this branch, where the result is known not to be ok.
    if (!result.ok()) {
        showVexoToast(context, trialErrorMessage(windowTexts(context), *result.failure));
        co_return false;
    }
    // Refreshes the purchase state before the toast, so the refresh is already under way when the
    // user is told the trial has started.
    refreshAfterPurchaseSuccess(*providers);
    showVexoToast(context, windowTexts(context).m16TrialStarted(static_cast<int>(*item.trialDays)));
    co_return true;
}

// Shows the benefits and validity date for a bought plan. The status is the last value the
// provider holds, with no fetch here, and it stays empty if there is no provider value to read.
QCoro::Task<> showCashierSuccess(QPointer<QWidget> context, QPointer<ProviderContainer> providers,
                                 BillingCashierOfferItem item)
{
    if (!context || !providers)
        co_return;
    std::optional<SubscriptionStatus> status;
    if (const auto holder = providers->read(subscriptionStatusProvider))
        status = holder->lastKnownValue();
    QCoro::Task<> shown = showSubscriptionSuccessDialog(context, *providers,
                                                        cashierPlanBenefits(windowTexts(context), item.planCode),
                                                        subscriptionValidUntilOf(status), billingPlanLabel(item.planCode));
    co_await std::move(shown);
}

} // namespace

// Providers, route and opener are kept for later rebuilds and for the purchase flow. The content
// is built once here and again whenever the window texts change.
FirstPayCashierBody::FirstPayCashierBody(ProviderContainer &providers, BillingCashierOffers offers,
                                         VexoDialogRoute *route, QWidget *opener, QWidget *parent)
    : QWidget(parent)
    , m_providers(&providers)
    , m_offers(std::move(offers))
    , m_route(route)
    , m_opener(opener)
{
    setObjectName(QStringLiteral("first-pay-cashier-body"));
    (new QVBoxLayout(this))->setContentsMargins(0, 0, 0, 0);
    // The texts are followed through the opener, which can outlive this body, so the callback has
    // to check that the body still exists.
    QPointer<FirstPayCashierBody> self(this);
    followWindowTexts(opener ? opener : this, [self] {
        if (self)
            self->rebuild();
    });
    rebuild();
}

S FirstPayCashierBody::texts() const
{
    // A dialog route stands outside the window's texts scope: the opener is inside it.
    return windowTexts(m_opener ? m_opener.data() : this);
}

// Looks up the scope from the opener, as texts() does, so dates and wording come from the same
// place. Falls back to zh_CN when no scope is found.
QString FirstPayCashierBody::localeName() const
{
    const WindowTextsScope *scope = WindowTextsScope::of(m_opener ? m_opener.data() : this);
    return scope ? scope->facility().currentLocaleName() : QStringLiteral("zh_CN");
}

// Builds a complete new content widget from the current offers, texts and in-progress id, and only
// then swaps it for the old one. Callers change the state first and call this afterwards; nothing
// is updated in place.
void FirstPayCashierBody::rebuild()
{
    if (!m_providers)
        return;
    const S s = texts();
    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // A missing title and one made only of spaces both end up empty after trimming, and both get
    // the fallback title.
    const QString heading = m_offers.allPlansTitle.value_or(QString()).trimmed();
    auto *title = new VexoText(heading.isEmpty() ? s.m16CashierFallbackTitle() : heading,
                               {VexoTextVariant::titleSmall, VexoTextTone::primary, VexoTextWeight::semibold,
                                std::nullopt, Qt::AlignHCenter},
                               content);
    title->setObjectName(QStringLiteral("first-pay-cashier-title"));
    title->setWordWrap(true);
    layout->addWidget(title);
    // The entries belong to the content about to be replaced; buildCard appends the new buttons as
    // it goes.
    m_buttons.clear();
    if (m_offers.items.isEmpty()) {
        auto *empty = new VexoText(s.m16NoPlans(), {VexoTextVariant::body, VexoTextTone::secondary,
                                                    VexoTextWeight::regular, std::nullopt, Qt::AlignCenter},
                                   content);
        empty->setMinimumHeight(kCashierEmptyHeight);
        layout->addWidget(empty);
    } else {
        auto *row = new QHBoxLayout;
        // Each card gets the same stretch of 1, so the columns share the width evenly. Only the
        // first offer is built in the compact form.
        row->setSpacing(kCashierColumnGap);
        for (int i = 0; i < m_offers.items.size(); ++i)
            row->addWidget(buildCard(m_offers.items[i], i == 0), 1);
        layout->addLayout(row);
    }
    auto *footer = new QHBoxLayout;
    footer->setSpacing(16);
    footer->addStretch(1);
    // The link captures a guarded pointer to the route, not the body, and closes with a result
    // that makes the opening coroutine show the full plan dialog.
    QPointer<VexoDialogRoute> route = m_route;
    auto *allPlans = new VexoTextLink(s.m16CashierViewAllPlans(),
                                      [route] {
                                          if (route)
                                              route->close(static_cast<int>(CashierCloseAction::viewAllPlans));
                                      },
                                      {.tone = VexoTextLinkTone::meta, .appearance = VexoTextLinkAppearance::underline},
                                      content);
    allPlans->setObjectName(QStringLiteral("first-pay-cashier-all-plans"));
    footer->addWidget(allPlans);
    footer->addWidget(billingAgreementLinks(*m_providers, s, content));
    footer->addStretch(1);
    layout->addLayout(footer);

    if (m_content) {
        // Out of the tree at once (the widget that asked for the redraw may still be running).
        m_content->hide();
        // Clearing the parent also takes the old content out of this widget's layout, so old and
        // new content are never laid out together while the deletion is pending.
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    m_content = content;
    // The explicit this is needed because the local variable named layout hides the member
    // function.
    this->layout()->addWidget(content);
    // A child added to a parent that is already visible isn't shown at once by itself, and later
    // rebuilds happen while the dialog is open.
    content->show();
}

// Creates one offer column. The card has no parent yet: it gets one when rebuild() adds the row
// layout holding it to the content's layout. Compact changes the benefit list only, giving plain
// lines instead of rows with check marks.
QWidget *FirstPayCashierBody::buildCard(const BillingCashierOfferItem &item, bool compact)
{
    const S s = texts();
    auto *card = new VexoSurface({.variant = VexoSurfaceVariant::card, .border = true});
    card->setObjectName(QStringLiteral("cashier-card-") + item.offerId);
    auto *inner = new QWidget;
    auto *layout = new QVBoxLayout(inner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new VexoText(cashierPlanTitle(s, item),
                                   {VexoTextVariant::bodyLarge, VexoTextTone::primary, VexoTextWeight::semibold}, inner));
    auto *priceRow = new QHBoxLayout;
    priceRow->setSpacing(4);
    auto *price = new VexoText(cashierPriceText(s, item),
                               {VexoTextVariant::title, VexoTextTone::primary, VexoTextWeight::semibold}, inner);
    price->setObjectName(QStringLiteral("cashier-price"));
    priceRow->addWidget(price, 0, Qt::AlignBaseline);
    if (const QString suffix = cashierCycleSuffix(s, item); !suffix.isEmpty())
        priceRow->addWidget(new VexoText(suffix, {VexoTextVariant::caption, VexoTextTone::secondary}, inner), 0,
                            Qt::AlignBaseline);
    priceRow->addStretch(1);
    layout->addLayout(priceRow);
    // The renewal caption is optional, and blank text counts as missing so that no empty line
    // takes up space.
    if (const QString renew = item.trialRenewCaption.value_or(QString()).trimmed(); !renew.isEmpty()) {
        auto *caption = new VexoText(renew, {VexoTextVariant::caption, VexoTextTone::meta}, inner);
        caption->setWordWrap(true);
        layout->addWidget(caption);
    }
    const QStringList benefits = cashierPlanBenefits(s, item.planCode, compact);
    if (compact) {
        layout->addWidget(cashierCompactBenefits(benefits, inner));
    } else {
        for (const QString &line : benefits)
            layout->addWidget(cashierCheckRow(line, inner));
    }
    // Needs both a trial length on the offer and at least one timeline node; otherwise the card
    // has no timeline.
    if (QWidget *timeline = item.trialDays ? cashierTrialTimeline(s, localeName(), item, inner) : nullptr)
        layout->addWidget(timeline);
    // Takes up the spare height, so the button sits at the bottom of the card however long the
    // benefits above it are.
    layout->addStretch(1);
    QPointer<FirstPayCashierBody> self(this);
    // While one offer is in progress, only its own button shows loading, but no card gets an
    // action. With offers A and B and A being paid, A is loading and B has an empty action.
    const bool busy = m_inProgress && *m_inProgress == item.offerId;
    std::function<void()> action;
    if (!m_inProgress)
        action = [self, item] {
            if (self && !self->m_inProgress)
                select(self, item);
        };
    // The test asks whether a trial length is present, not whether it is above zero. select() uses
    // the same test, so the label and the flow it starts agree.
    auto *button = new VexoButton(item.trialDays ? s.m16StartTrial(static_cast<int>(*item.trialDays)) : s.m16CashierBuy(),
                                  std::move(action),
                                  {.variant = VexoButtonVariant::primary, .loading = busy, .fullWidth = true}, inner);
    button->setObjectName(QStringLiteral("cashier-buy-") + item.offerId);
    layout->addWidget(button);
    m_buttons << button;
    card->setChild(inner);
    return card;
}

// Runs one purchase or trial claim from click to finish. It takes a guarded pointer instead of
// being a plain member call because the body may be deleted during a wait, and it returns at once
// if another offer is already in progress.
QCoro::Task<> FirstPayCashierBody::select(QPointer<FirstPayCashierBody> self, BillingCashierOfferItem item)
{
    if (!self || self->m_inProgress)
        co_return;
    // The id must be set before the rebuild, which reads it to lock the cards, and before the
    // first wait, after which further clicks can arrive.
    self->m_inProgress = item.offerId;
    self->rebuild();
    QPointer<ProviderContainer> providers = self->m_providers;
    // Later dialogs and toasts hang on the opener because the body belongs to the dialog that is
    // closed on success. The body stands in only when there is no opener.
    QPointer<QWidget> opener = self->m_opener ? self->m_opener.data() : static_cast<QWidget *>(self.data());
    if (!item.trialDays) {
        QCoro::Task<bool> paying = payCashierOffer(opener, providers, item);
        const bool paid = co_await std::move(paying);
        if (paid && self) {
            // Closing with the purchased result comes before the success dialog. It tells the
            // opening coroutine to show neither the plans nor the retention offer.
            if (self->m_route)
                self->m_route->close(static_cast<int>(CashierCloseAction::purchased));
            QCoro::Task<> success = showCashierSuccess(opener, providers, item);
            co_await std::move(success);
        }
    } else {
        // No success dialog follows here, since claimCashierTrial already shows its own toast.
        QCoro::Task<bool> claiming = claimCashierTrial(opener, providers, item);
        const bool claimed = co_await std::move(claiming);
        if (claimed && self && self->m_route)
            self->m_route->close(static_cast<int>(CashierCloseAction::purchased));
    }
    // Reached after failure and success alike. If the body is still there, the lock is cleared and
    // the cards are built again with working buttons, so a failed attempt can be repeated.
    if (self) {
        self->m_inProgress.reset();
        self->rebuild();
    }
}

// Chooses between the cashier and the upgrade dialog, then waits for the cashier to close and acts
// on the result. It finishes only after any follow-up dialog has finished too.
QCoro::Task<> showFirstPayCashierOrUpgradeDialog(QWidget *context, ProviderContainer &providers)
{
    QPointer<QWidget> guarded(context);
    QPointer<ProviderContainer> container(&providers);
    if (!guarded)
        co_return;
    BillingCashierOffers offers;
    // The providers reference is used only before the first wait; afterwards the guarded pointer
    // takes over. Without a repository the offers keep their default value, and the test below
    // decides what that means.
    if (const std::shared_ptr<BillingRepository> repository = providers.read(billingRepositoryProvider)) {
        QCoro::Task<BillingCashierOffers> fetch = repository->fetchCashierOffers();
        offers = co_await std::move(fetch);
    }
    if (!guarded || !container)
        co_return;
    if (!offers.shouldShowCashier()) {
        QCoro::Task<> plans = showSubscriptionUpgradeDialog(guarded, *container);
        co_await std::move(plans);
        co_return;
    }
    auto closed = std::make_shared<OneShotSignal>();
    // Shared between the route's callback and this coroutine. It stays empty when the route closes
    // without a result.
    auto action = std::make_shared<std::optional<CashierCloseAction>>();
    auto *route = new VexoDialogRoute(VexoOverlayRoot::of(guarded), true, [closed, action](std::optional<QVariant> result) {
        if (result)
            *action = static_cast<CashierCloseAction>(result->toInt());
        closed->fire();
    });
    route->setObjectName(QStringLiteral("first-pay-cashier-dialog"));
    auto *body = new FirstPayCashierBody(*container, offers, route, guarded);
    auto *panel = new VexoDesktopDialogPanel({.title = QString(),
                                              .onClose = route->closer(static_cast<int>(CashierCloseAction::dismissed)),
                                              .closeLabel = windowTexts(guarded).commonClose(),
                                              .body = body,
                                              .width = VexoDesktopDialogWidth::extraWide,
                                              // Three columns a little taller than the tier's cap show
                                              // whole while the window has the room.
                                              .fitWindow = true},
                                             route);
    route->setPanel(panel);
    route->show();
    // Covers a route that is destroyed without reporting a result, for example together with its
    // window; otherwise the wait below might never end.
    QObject::connect(route, &QObject::destroyed, closed.get(), [closed] { closed->fire(); });
    // The signal may already have fired by now, and waiting for it then would hang, so its state
    // is tested first.
    if (!closed->done())
        co_await nextSignal(closed.get(), &OneShotSignal::fired);
    if (!guarded || !container)
        co_return;
    // No result counts as dismissed, so that case can lead to the retention offer as well. For
    // example, an empty value and an explicit dismissed take the second branch, while purchased
    // takes neither and the coroutine ends.
    const CashierCloseAction how = action->value_or(CashierCloseAction::dismissed);
    if (how == CashierCloseAction::viewAllPlans) {
        QCoro::Task<> plans = showSubscriptionUpgradeDialog(guarded, *container);
        co_await std::move(plans);
    } else if (how == CashierCloseAction::dismissed) {
        if (const std::optional<BillingCashierOfferItem> retention = offers.retentionItem()) {
            QCoro::Task<> offer = showFirstPayRetentionDialog(guarded, *container, *retention);
            co_await std::move(offer);
        }
    }
}

// Shows a single offer with its own buy button and waits until the dialog is closed. The raw
// context and providers are used only while building; the button handlers work with guarded
// copies, since they run later.
QCoro::Task<> showFirstPayRetentionDialog(QWidget *context, ProviderContainer &providers, BillingCashierOfferItem item)
{
    if (!context)
        co_return;
    const S s = windowTexts(context);
    auto closed = std::make_shared<OneShotSignal>();
    auto *route = new VexoDialogRoute(VexoOverlayRoot::of(context), true, [closed](std::optional<QVariant>) { closed->fire(); });
    route->setObjectName(QStringLiteral("first-pay-retention-dialog"));
    // Shared by the buy and close handlers: it blocks a second purchase and keeps the close
    // handler from closing the dialog while a payment runs.
    auto buying = std::make_shared<bool>(false);

    auto *card = new VexoSurface({.variant = VexoSurfaceVariant::card, .accentBorder = true});
    card->setObjectName(QStringLiteral("retention-card"));
    auto *inner = new QWidget;
    auto *layout = new QVBoxLayout(inner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->addWidget(new VexoText(cashierPlanTitle(s, item),
                                 {VexoTextVariant::bodyLarge, VexoTextTone::primary, VexoTextWeight::semibold}, inner));
    if (const QString badge = item.saveBadgeText.value_or(QString()).trimmed(); !badge.isEmpty()) {
        auto *save = new VexoBadge(badge, VexoTone::success, inner);
        save->setObjectName(QStringLiteral("retention-badge"));
        head->addWidget(save, 0, Qt::AlignVCenter);
    }
    head->addStretch(1);
    layout->addLayout(head);
    auto *priceRow = new QHBoxLayout;
    priceRow->setSpacing(6);
    const QString suffix = upgradeCycleSuffix(s, item.billingCycle);
    // The amount comes from the same helper that payCashierOffer uses for the payment, so the
    // price shown is the one requested.
    auto *price = new VexoText(formatAmountMinor(cashierPaidAmountMinor(item), item.currency),
                               {VexoTextVariant::title, VexoTextTone::primary, VexoTextWeight::semibold}, inner);
    price->setObjectName(QStringLiteral("retention-price"));
    priceRow->addWidget(price, 0, Qt::AlignBaseline);
    priceRow->addWidget(new VexoText(suffix, {VexoTextVariant::caption, VexoTextTone::secondary}, inner), 0,
                        Qt::AlignBaseline);
    // A list price is struck through only beside a promotional price that differs from it.
    if (const std::optional<qint64> listed = cashierStruckAmountMinor(item)) {
        priceRow->addWidget(new VexoText(s.m16CashierOriginalPrice(), {VexoTextVariant::caption, VexoTextTone::meta},
                                         inner),
                            0, Qt::AlignBaseline);
        auto *struck = new VexoText(formatAmountMinor(*listed, item.currency) + suffix,
                                    {VexoTextVariant::caption, VexoTextTone::meta}, inner);
        struck->setObjectName(QStringLiteral("retention-list-price"));
        QFont font = struck->font();
        font.setStrikeOut(true);
        struck->setFont(font);
        priceRow->addWidget(struck, 0, Qt::AlignBaseline);
    }
    priceRow->addStretch(1);
    layout->addLayout(priceRow);
    layout->addWidget(cashierCompactBenefits(cashierPlanBenefits(s, item.planCode, true), inner));
    card->setChild(inner);

    QPointer<ProviderContainer> container(&providers);
    QPointer<QWidget> window(context);
    QPointer<VexoDialogRoute> guardedRoute(route);
    // The buy handler has to exist before the panel that receives it, so it captures this empty
    // slot, which is filled once the panel is built. The inner guarded pointer turns null if the
    // panel is deleted.
    auto panelSlot = std::make_shared<QPointer<VexoDesktopDialogPanel>>();
    const auto onBuy = [buying, container, window, guardedRoute, item, panelSlot] {
        if (*buying)
            return;
        *buying = true;
        if (*panelSlot && (*panelSlot)->primaryButton())
            (*panelSlot)->primaryButton()->setOptions({.variant = VexoButtonVariant::primary, .loading = true});
        // Everything is passed as a parameter instead of captured: parameters are copied into the
        // coroutine's frame, while captures would die with this temporary lambda at the first
        // wait.
        [](auto buying, auto container, auto window, auto route, auto item, auto panelSlot) -> QCoro::Task<> {
            QCoro::Task<bool> paying = payCashierOffer(window, container, item);
            const bool paid = co_await std::move(paying);
            if (paid && route) {
                // The dialog closes first and the success dialog then opens on the window, which
                // doesn't depend on this route. The flag stays set on this path, so a further
                // click can't start another payment.
                route->close();
                QCoro::Task<> success = showCashierSuccess(window, container, item);
                co_await std::move(success);
                co_return;
            }
            *buying = false;
            // After a failed payment the button returns to its normal look, and with the flag
            // cleared the user can try again or close.
            if (*panelSlot && (*panelSlot)->primaryButton())
                (*panelSlot)->primaryButton()->setOptions({.variant = VexoButtonVariant::primary});
        }(buying, container, window, guardedRoute, item, panelSlot);
    };
    // Serves both the panel's close control and the secondary button, so both do nothing while a
    // payment is running.
    const auto close = [buying, guardedRoute] {
        if (!*buying && guardedRoute)
            guardedRoute->close();
    };
    auto *panel = new VexoDesktopDialogPanel(
        {.title = s.m16CashierRetentionTitle(),
         .message = item.introText,
         .onClose = close,
         .closeLabel = s.m16CashierRetentionCloseLabel(),
         .body = card,
         .primaryAction = VexoDesktopDialogAction{.label = s.m16CashierBuy(),
                                                  .onPressed = onBuy,
                                                  .buttonKey = QStringLiteral("retention-buy")},
         .secondaryAction = VexoDesktopDialogAction{.label = s.commonClose(),
                                                    .onPressed = close,
                                                    .variant = VexoButtonVariant::secondary,
                                                    .buttonKey = QStringLiteral("retention-close")},
         .width = VexoDesktopDialogWidth::standard},
        route);
    *panelSlot = panel;
    route->setPanel(panel);
    route->show();
    // As in the cashier, destruction also ends the wait, and the state is tested before waiting in
    // case the signal has already fired.
    QObject::connect(route, &QObject::destroyed, closed.get(), [closed] { closed->fire(); });
    if (!closed->done())
        co_await nextSignal(closed.get(), &OneShotSignal::fired);
}

void openFirstPayCashierOrUpgradeDialog(QWidget *context, ProviderContainer &providers)
{
    qInfo().noquote() << "[PAY] plans asked";
    // The returned task is dropped on purpose: a QCoro task starts at once and keeps running
    // without its handle, so this call returns while the dialog is still open.
    showFirstPayCashierOrUpgradeDialog(context, providers);
}

} // namespace vexo
