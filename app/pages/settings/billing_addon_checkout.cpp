/*
 * Builds and runs the two add-on checkouts, recording packs and points, as one dialog body that
 * switches on its kind. Catalogue entries become CheckoutOffer rows, a resolver picks the one
 * shown as selected, and the usage card, tiles, total and pay button are drawn around it. A holder
 * change, a tile tap, a change of texts or a payment step leads back to rebuild(), which replaces
 * the content and the footer row whole; what must last is kept in m_chosen, m_shown and m_paying.
 * The show functions finish once the dialog route has closed, while the open functions start them
 * without waiting.
 */
#include "pages/settings/billing_addon_checkout.h"

#include "common/next_signal.h"
#include "common/one_shot_signal.h"
#include "pages/billing/subscription_payment.h"
#include "pages/settings/addon_radio_indicator.h"
#include "pages/settings/billing_holder_watch.h"
#include "pages/settings/settings_panel_frame.h"
#include "providers/billing_providers.h"
#include "providers/provider_container.h"
#include "services/billing/billing_texts.h"
#include "services/billing/plan_cta.h"
#include "theme/vexo_theme_scope.h"
#include "utils/text_direction.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace vexo {

namespace {

// Minimum height of both the loading and the error block, so the body does not collapse when one
// gives way to the other.
constexpr int kAddonBlockHeight = 220;

// Channel counts before list position: with a WECHAT option first and an ALIPAY one second, the
// whole list is searched for ALIPAY before WECHAT is tried, so the second option is returned.
std::optional<BillingPurchaseOption> preferredOption(const QList<BillingPurchaseOption> &options)
{
    for (const char *channel : {"ALIPAY", "WECHAT"}) {
        for (const BillingPurchaseOption &option : options) {
            // The code is trimmed and upper-cased before the comparison, so " alipay " matches as
            // well.
            if (option.paymentChannel.trimmed().toUpper() == QLatin1String(channel))
                return option;
        }
    }
    // With neither channel present, an option with an amount beats an earlier one without, because
    // the offer builders drop an entry whose option has no amount. The test is for a value being
    // there, so an amount of 0 counts.
    for (const BillingPurchaseOption &option : options) {
        if (option.amountMinor)
            return option;
    }
    // front() must not be called on an empty list, hence the empty result here.
    if (options.isEmpty())
        return std::nullopt;
    return options.front();
}

// Each bound belongs to the stronger tone: 0.59 is success, 0.6 already warning and 0.8 already
// danger. The tests run from the top down; the other way round, 0.9 would stop at warning.
VexoProgressTone addonRatioTone(double ratio)
{
    if (ratio >= 0.8)
        return VexoProgressTone::danger;
    if (ratio >= 0.6)
        return VexoProgressTone::warning;
    return VexoProgressTone::success;
}

enum class AddonKind { recording, points };

// An offer tile's rounded outline: 1.5 units of accent when selected, else 1 unit of the neutral
// border colour.
class AddonOfferTileFrame : public QWidget
{
public:
    // The margin of 2 keeps the tile inside clear of the outline, which is at most 1.5 wide.
    AddonOfferTileFrame(bool selected, QWidget *parent)
        : QWidget(parent)
        , m_selected(selected)
    {
        (new QVBoxLayout(this))->setContentsMargins(2, 2, 2, 2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VexoColors &c = vexo(this);
        const double width = m_selected ? 1.5 : 1.0;
        p.setPen(QPen((m_selected ? c.actionAccent : c.borderDefault).toQColor(), width));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the rectangle moves in by half the pen's width. At 1.5
        // wide that is 0.75, and the whole stroke stays within the widget instead of being cut at
        // its edge.
        const double inset = width / 2.0;
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 12, 12);
    }

private:
    bool m_selected;
};

// The body of one add-on checkout: usage card, offer tiles, total and pay. It redraws from the
// holders; the selection and the paying flag survive a redraw.
class AddonCheckoutBody : public QWidget
{
public:
    // Goes to the dialog panel, which places it apart from the body; rebuild() goes on filling it
    // through m_footer.
    [[nodiscard]] QWidget *footerPart() const { return m_footer; }

    // The watch is made before the layout and the footer exist, but its callback comes through a
    // zero-delay timer, so it cannot reach rebuild() ahead of them.
    AddonCheckoutBody(AddonKind kind, ProviderContainer &providers, QWidget *opener, std::function<void()> close)
        : m_kind(kind)
        , m_providers(&providers)
        , m_opener(opener)
        , m_close(std::move(close))
        , m_watch(new BillingHolderWatch(providers, [this] { rebuild(); }, this))
    {
        setObjectName(kind == AddonKind::recording ? QStringLiteral("recording-pack-body")
                                                   : QStringLiteral("credits-topup-body"));
        (new QVBoxLayout(this))->setContentsMargins(0, 0, 0, 0);
        // The dialog panel takes the footer in under the scrolling offers, so the total and the pay
        // button stay in sight however many offers there are.
        m_footer = new QWidget(this);
        m_footer->setObjectName(QStringLiteral("addon-footer"));
        (new QVBoxLayout(m_footer))->setContentsMargins(0, 0, 0, 0);
        // Stays hidden until a rebuild() finds the catalogue neither loading nor failed.
        m_footer->hide();
        // The follower is registered on the opener, which can outlive this body, so its callback
        // checks a guarded pointer instead of using a bare this.
        QPointer<AddonCheckoutBody> self(this);
        followWindowTexts(opener, [self] {
            if (self)
                self->rebuild();
        });
        rebuild();
    }

private:
    // Looks the texts up from the opener's window, or from this widget once the opener is gone.
    [[nodiscard]] S texts() const { return windowTexts(m_opener ? m_opener.data() : this); }

    // Draws everything anew from what the holders have now. No old widget is updated in place: the
    // selection is worked out again from m_chosen, and the replaced parts are hidden at once but
    // deleted later.
    void rebuild()
    {
        if (!m_providers)
            return;
        const S s = texts();
        const bool recording = m_kind == AddonKind::recording;
        // Reading through the watch and not straight from the container also subscribes to the
        // holder, which is how a later change brings the next rebuild().
        const auto usage = m_watch->read(usageSummaryProvider);
        auto *content = new QWidget(this);
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        QList<CheckoutOffer> offers;
        bool loading = false;
        bool failed = false;
        std::optional<PointsSummary> points;
        if (recording) {
            const auto addons = m_watch->read(recordingAddonsProvider);
            // A holder that still has an earlier value counts as neither loading nor failed, so
            // offers stay up during a refresh. Usage can hold back the first draw, but its failure
            // does not block the checkout: the card then reads as zero.
            loading = (usage && usage->state().isLoading() && !usage->lastKnownValue())
                || (addons && addons->state().isLoading() && !addons->lastKnownValue());
            failed = !addons || (!addons->lastKnownValue() && addons->state().hasError());
            if (addons && addons->lastKnownValue())
                offers = recordingPackOffers(s, *addons->lastKnownValue());
        } else {
            const auto summary = m_watch->read(pointsSummaryProvider);
            const auto packages = m_watch->read(pointsPackagesProvider);
            // The usage summary is not waited for here, although the card takes its note and bar
            // from it. Until it arrives the note is left out and the bar is empty; its change then
            // brings a redraw.
            loading = (summary && summary->state().isLoading() && !summary->lastKnownValue())
                || (packages && packages->state().isLoading() && !packages->lastKnownValue());
            failed = !packages || (!packages->lastKnownValue() && packages->state().hasError());
            if (packages && packages->lastKnownValue())
                offers = pointsOffers(s, *packages->lastKnownValue());
            if (summary)
                points = summary->lastKnownValue();
        }
        // Loading is tested before failed, so while one holder is on its first load the loading
        // block stays, even if the catalogue has already failed.
        if (loading) {
            auto *block = new SettingsPanelLoading(content);
            block->setMinimumHeight(kAddonBlockHeight);
            layout->addWidget(block);
        } else if (failed) {
            // The retry needs only the container and holds it weakly. The redraw comes by way of
            // the watch, which listens for the container's invalidated signal.
            QPointer<ProviderContainer> providers = m_providers;
            auto *block = new SettingsPanelError(
                [this, recording] {
                    return recording ? texts().m16RecordingPackLoadFailed() : texts().m16CreditsLoadFailed();
                },
                [providers, recording] {
                    if (!providers)
                        return;
                    // The tiles and the figure above them come from separate holders, so a retry
                    // invalidates both.
                    if (recording) {
                        providers->invalidate(recordingAddonsProvider);
                        providers->invalidate(usageSummaryProvider);
                    } else {
                        providers->invalidate(pointsPackagesProvider);
                        providers->invalidate(pointsSummaryProvider);
                    }
                },
                content);
            block->setMinimumHeight(kAddonBlockHeight);
            layout->addWidget(block);
        } else {
            const std::optional<UsageSummary> summary = usage ? usage->lastKnownValue() : std::nullopt;
            layout->addWidget(usageCard(s, summary, points));
            // The old id has to be saved before m_shown is overwritten. When the selection goes
            // from A to B, the tile of A is built with selected false and wasSelected true, and
            // that of B the other way round; when nothing moved, the two flags agree on each tile.
            m_previousShownId = m_shown ? m_shown->id : QString();
            // m_chosen is kept even when its offer has left the list. The resolver then shows a
            // fallback, and the choice counts again should the offer return.
            m_shown = recording ? resolveRecordingPackSelection(offers, m_chosen) : resolvePointsSelection(offers, m_chosen);
            if (offers.isEmpty()) {
                layout->addWidget(new VexoText(s.m16NoOffers(), {VexoTextVariant::body, VexoTextTone::secondary,
                                                                 VexoTextWeight::regular, std::nullopt, Qt::AlignCenter},
                                               content));
            }
            for (const CheckoutOffer &offer : offers)
                layout->addWidget(offerTile(offer, content));
        }
        // The dialog panel takes this widget in, so it can be deleted before the body is; the
        // guarded pointer is null then.
        if (m_footer) {
            // Later, as the content: the pay button may be what asked for this redraw.
            if (QLayoutItem *old = m_footer->layout()->takeAt(0)) {
                if (QWidget *row = old->widget()) {
                    row->hide();
                    row->deleteLater();
                }
                // takeAt() hands the layout item to the caller, and deleting the item leaves its
                // widget alone, which is why the row is dealt with separately.
                delete old;
            }
            // m_shown has just been resolved whenever this runs, so the total never shows a price
            // from an earlier draw.
            if (!loading && !failed) {
                auto *row = new QWidget(m_footer);
                row->setLayout(footer(s, row));
                row->layout()->setContentsMargins(0, 0, 0, 0);
                m_footer->layout()->addWidget(row);
            }
            m_footer->setVisible(!loading && !failed);
        }
        // Taking the old content from its parent also takes it out of the layout, so old and new
        // do not share the space. Its deletion waits because the tap being handled may come from
        // one of its tiles.
        if (m_content) {
            m_content->hide();
            m_content->setParent(nullptr);
            m_content->deleteLater();
        }
        m_content = content;
        this->layout()->addWidget(content);
        // A child added to a parent that is already visible stays hidden until it is shown.
        content->show();
    }

    // Recording shows hours used against the quota and points show the balance; in both, the bar
    // is the used share of the matching usage item. Missing data is no error here: it reads as
    // zero.
    QWidget *usageCard(const S &s, const std::optional<UsageSummary> &summary, const std::optional<PointsSummary> &points)
    {
        const bool recording = m_kind == AddonKind::recording;
        auto *inner = new QWidget;
        auto *layout = new QVBoxLayout(inner);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        std::optional<UsageAbilityItem> item;
        if (summary)
            item = recording ? summary->recording() : summary->modelPoints();
        auto *head = new QHBoxLayout;
        head->addWidget(new VexoText(recording ? s.m16RecordingUsageLabel() : s.m16CreditsBalance(),
                                     {VexoTextVariant::body, VexoTextTone::primary, VexoTextWeight::semibold}, inner),
                        1);
        // Recording notes when the quota resets. Points note the used share as a whole number, so
        // a ratio of 0.426 gives 43. An empty note adds no label.
        QString note;
        if (recording)
            note = formatResetInDays(s, summary ? summary->periodEndTime : std::nullopt, QDateTime::currentMSecsSinceEpoch());
        else if (item)
            note = s.m16CreditsUsageMeta(std::llround(usageRatio(*item) * 100));
        if (!note.isEmpty())
            head->addWidget(new VexoText(note, {VexoTextVariant::caption, VexoTextTone::secondary}, inner));
        layout->addLayout(head);
        QString value;
        QString unit;
        if (recording) {
            // Without a quota above zero the card reads "0 / 0h", whatever amount was used.
            const bool quota = item && item->quotaAmount > 0;
            value = quota ? formatRecordingHours(item->usedAmount) : QStringLiteral("0");
            unit = quota ? QStringLiteral("/ ") + formatRecordingHours(item->quotaAmount) + QStringLiteral("h")
                         : QStringLiteral("/ 0h");
        } else {
            // The balance comes from the points summary but the bar goes by the usage summary, so
            // one can be filled in before the other.
            value = formatBillingInt(points ? points->balance : 0);
            unit = s.m16CreditsUnit();
        }
        auto *amount = new QHBoxLayout;
        amount->setSpacing(4);
        auto *shown = new VexoText(value, {VexoTextVariant::titleSmall, VexoTextTone::primary, VexoTextWeight::semibold}, inner);
        shown->setObjectName(QStringLiteral("addon-usage-value"));
        // Baseline alignment puts the small unit on the same line of writing as the larger figure.
        amount->addWidget(shown, 0, Qt::AlignBaseline);
        amount->addWidget(new VexoText(unit, {VexoTextVariant::caption, VexoTextTone::secondary}, inner), 0,
                          Qt::AlignBaseline);
        amount->addStretch(1);
        layout->addLayout(amount);
        const double ratio = item ? usageRatio(*item) : 0.0;
        layout->addWidget(new VexoProgress({.value = ratio, .tone = addonRatioTone(ratio)}, inner));
        auto *tip = new VexoText(recording ? s.m16RecordingPackTip() : s.m16CreditsTip(),
                                 {VexoTextVariant::caption, VexoTextTone::secondary}, inner);
        tip->setWordWrap(true);
        layout->addWidget(tip);
        auto *surface = new VexoSurface({.variant = VexoSurfaceVariant::subtle});
        surface->setChild(inner);
        return surface;
    }

    // Makes one tile: radio, title with an optional badge, subtitle and price in a pressable, with
    // the outline around it. A tile is not changed afterwards; a tap stores its id and rebuilds
    // them all.
    QWidget *offerTile(const CheckoutOffer &offer, QWidget *parent)
    {
        const bool selected = m_shown && m_shown->id == offer.id;
        const bool clickable = !m_paying && offer.eligible;
        // Left empty for a tile that takes no tap. During a payment that is every tile, so the
        // selection cannot move away from what is being paid; otherwise it is only an ineligible
        // offer.
        std::function<void()> onTap;
        if (clickable)
            onTap = [this, id = offer.id] {
                // The id was captured by copy because the offer belongs to a list local to
                // rebuild(), which is gone by the time of a tap.
                m_chosen = id;
                rebuild();
            };
        auto *tile = new VexoPressable(parent);
        tile->setObjectName(QStringLiteral("addon-offer-") + offer.id);
        auto *row = new QHBoxLayout(tile);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        row->addWidget(new AddonRadioIndicator(selected, m_previousShownId == offer.id, tile));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *titleRow = new QHBoxLayout;
        // Isolation keeps a title such as "+10h" in its own order in a right-to-left line.
        titleRow->addWidget(new VexoText(isolatedText(offer.title), {VexoTextVariant::body, VexoTextTone::primary, VexoTextWeight::semibold},
                                         tile));
        if (offer.badge)
            titleRow->addWidget(new VexoText(*offer.badge, {VexoTextVariant::caption, VexoTextTone::accent,
                                                            VexoTextWeight::semibold},
                                             tile));
        titleRow->addStretch(1);
        texts->addLayout(titleRow);
        texts->addWidget(new VexoText(offer.subtitle, {VexoTextVariant::caption, VexoTextTone::secondary}, tile));
        row->addLayout(texts, 1);
        row->addWidget(new VexoText(formatCheckoutAmountMinor(offer.amountMinor, offer.currency) + offer.periodSuffix,
                                    {VexoTextVariant::body, VexoTextTone::primary, VexoTextWeight::semibold}, tile));
        // The labels and the radio cover much of the tile, so the mouse is let through them to the
        // pressable. This has to follow the last child added. Direct children are enough, as the
        // attribute covers what is inside them too.
        for (QWidget *child : tile->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        tile->setOnTap(std::move(onTap));
        // Follows clickable, not eligibility alone, so the tiles also fade while a payment runs.
        if (!clickable)
            tile->setDrawOpacity(0.45);
        auto *frame = new AddonOfferTileFrame(selected, parent);
        frame->layout()->addWidget(tile);
        return frame;
    }

    // Returns a bare layout for the caller to set on the row, which is already the parent of the
    // labels and the button. With nothing selected, the total is a dash and the button has no
    // callback.
    QHBoxLayout *footer(const S &s, QWidget *parent)
    {
        auto *row = new QHBoxLayout;
        auto *total = new QVBoxLayout;
        // The label sits on the price, not at the top of the row.
        total->setSpacing(2);
        total->addStretch(1);
        total->addWidget(new VexoText(s.m16Total(), {VexoTextVariant::caption, VexoTextTone::secondary}, parent));
        auto *price = new VexoText(m_shown ? formatCheckoutAmountMinor(m_shown->amountMinor, m_shown->currency)
                                                 + m_shown->periodSuffix
                                           : QStringLiteral("—"),
                                   {VexoTextVariant::bodyLarge, VexoTextTone::primary, VexoTextWeight::semibold}, parent);
        price->setObjectName(QStringLiteral("addon-total"));
        total->addWidget(price);
        row->addLayout(total, 1);
        // The selection may be an ineligible offer: a chosen one stays selected after it loses
        // eligibility, and the first is taken when none is eligible. Its price is shown, but it
        // cannot be paid.
        const bool payable = m_shown && m_shown->eligible && !m_paying;
        std::function<void()> onPay;
        if (payable)
            onPay = [this] { pay(); };
        auto *button = new VexoButton(s.m16ConfirmPay(), std::move(onPay),
                                      {.variant = VexoButtonVariant::confirm, .loading = m_paying}, parent);
        button->setObjectName(QStringLiteral("addon-pay"));
        row->addWidget(button, 0, Qt::AlignBottom);
        return row;
    }

    // Sets the flag and redraws before the payment starts, so tiles and button are already inert
    // when it begins. The coroutine below then waits for the outcome and clears the flag.
    void pay()
    {
        // A second press finds m_paying set and does nothing, so one press starts one payment.
        if (m_paying || !m_shown || !m_providers)
            return;
        m_paying = true;
        // Copied before rebuild(), which resolves the selection again and may change m_shown. What
        // gets paid is the offer that was on show at the press.
        const CheckoutOffer offer = *m_shown;
        rebuild();
        // State goes in as parameters and not as captures: parameters are copied into the
        // coroutine's frame, while captures would stay in the temporary closure, which is gone
        // after the first suspension.
        [](QPointer<AddonCheckoutBody> self, CheckoutOffer chosen) -> QCoro::Task<> {
            QPointer<QWidget> opener = self->m_opener ? self->m_opener.data() : static_cast<QWidget *>(self.data());
            const S s = self->texts();
            const QString name = self->m_kind == AddonKind::recording ? s.m16RecordingPackPayName(chosen.title)
                                                                      : s.m16CreditsPayName(chosen.title);
            // A copy, because closing the dialog may delete the body, and with it m_close, while
            // the function is still running.
            std::function<void()> close = self->m_close;
            QCoro::Task<SubscriptionPaymentOutcome> payment =
                startSubscriptionPayment(opener, *self->m_providers,
                                         {.amountMinor = chosen.amountMinor,
                                          .currency = chosen.currency,
                                          .productName = name,
                                          .skuCode = chosen.id,
                                          .showSuccessTip = true});
            const SubscriptionPaymentOutcome outcome = co_await std::move(payment);
            // The dialog can be dismissed during the payment and take the body with it, so self is
            // checked before any member is touched.
            if (!self)
                co_return;
            self->m_paying = false;
            // The dialog closes only after a paid outcome with the opener still there. Otherwise
            // it stays and is redrawn, with the same m_chosen and the button live again.
            if (outcome == SubscriptionPaymentOutcome::paid && opener && close) {
                close();
                co_return;
            }
            self->rebuild();
        }(this, offer);
    }

    AddonKind m_kind;
    QPointer<ProviderContainer> m_providers;
    QPointer<QWidget> m_opener;
    std::function<void()> m_close;
    // A child of this widget, deleted along with it.
    BillingHolderWatch *m_watch;
    QWidget *m_content = nullptr;
    QPointer<QWidget> m_footer;
    // The id last tapped; empty until the first tap, while the resolver's default stands.
    std::optional<QString> m_chosen;
    // What the last full draw came to. The total and pay() go by this and not by m_chosen.
    std::optional<CheckoutOffer> m_shown;
    QString m_previousShownId; // the tile selected before this redraw, whose dot shrinks
    // Set from the press on pay until the outcome is known.
    bool m_paying = false;
};

// Opens the dialog and suspends until it is gone. The signal is shared by the close callback, the
// destroyed connection and this coroutine, so it lives until the last of them lets go.
QCoro::Task<> showAddonCheckout(QWidget *context, ProviderContainer &providers, AddonKind kind)
{
    if (!context)
        co_return;
    auto closed = std::make_shared<OneShotSignal>();
    const bool recording = kind == AddonKind::recording;
    VexoDialogRoute *route = showVexoDialog(
        context,
        [context, &providers, kind, recording](VexoDialogRoute *route) {
            const S s = windowTexts(context);
            // The same closer serves the body, which calls it once paid, and the panel's close
            // button below.
            auto *body = new AddonCheckoutBody(kind, providers, context, route->closer());
            return new VexoDesktopDialogPanel({.title = recording ? s.m16RecordingPackTitle() : s.m16CreditsTitle(),
                                               .onClose = route->closer(),
                                               .closeLabel = s.commonClose(),
                                               .body = body,
                                               .footer = body->footerPart(),
                                               .width = VexoDesktopDialogWidth::standard},
                                              route);
        },
        {.barrierDismissible = true, .dialogWidth = VexoDesktopDialogWidth::standard},
        [closed](std::optional<QVariant>) { closed->fire(); });
    // No route means no dialog, so there is no closing to wait for.
    if (!route)
        co_return;
    route->setObjectName(recording ? QStringLiteral("recording-pack-dialog") : QStringLiteral("credits-topup-dialog"));
    // A route can be destroyed without having been closed, for example along with its parent.
    // Firing here as well keeps the coroutine from waiting for ever.
    QObject::connect(route, &QObject::destroyed, closed.get(), [closed] { closed->fire(); });
    // If the signal has fired by now, waiting for it to fire again would not end.
    if (!closed->done())
        co_await nextSignal(closed.get(), &OneShotSignal::fired);
}

} // namespace

// Auto-renewing options go before the preference is applied, so a renewing ALIPAY option loses to
// a WECHAT one bought once. With none left the result is empty, and the add-on gets no tile.
std::optional<BillingPurchaseOption> desktopOptionOf(const BillingAddonItem &addon)
{
    QList<BillingPurchaseOption> once;
    for (const BillingPurchaseOption &option : addon.purchaseOptions) {
        if (!option.autoRenew)
            once << option;
    }
    return preferredOption(once);
}

// Applies the preference to all the package's options; autoRenew is not looked at here.
std::optional<BillingPurchaseOption> desktopOptionOf(const PointsPackage &package)
{
    return preferredOption(package.purchaseOptions);
}

// The first MEETING_RECORDING entitlement decides; later ones are not added to it.
std::optional<qint64> addonRecordingSeconds(const BillingAddonItem &addon)
{
    for (const BillingPlanEntitlement &entitlement : addon.entitlements) {
        if (entitlement.normalizedCode() == QLatin1String("MEETING_RECORDING"))
            return entitlement.quotaValue;
    }
    return std::nullopt;
}

// Keeps the catalogue's order and drops add-ons of another type or without a priced option.
// Ineligible ones stay in and are shown dimmed.
QList<CheckoutOffer> recordingPackOffers(const S &s, const BillingAddonsCatalog &catalog)
{
    QList<CheckoutOffer> offers;
    for (const BillingAddonItem &addon : catalog.addons) {
        if (addon.addonType != BillingAddonType::recording)
            continue;
        const std::optional<BillingPurchaseOption> option = desktopOptionOf(addon);
        if (!option || !option->amountMinor)
            continue;
        CheckoutOffer offer;
        offer.id = addon.skuCode;
        // The title is the recording time the pack adds. Without a quota of at least 1 it falls
        // back to the add-on's own title, and then to the SKU.
        const std::optional<qint64> seconds = addonRecordingSeconds(addon);
        if (seconds && *seconds >= 1)
            offer.title = QStringLiteral("+") + formatRecordingHours(*seconds) + QStringLiteral("h");
        else
            offer.title = addon.title.isEmpty() ? addon.skuCode : addon.title;
        offer.subtitle = s.m16RecordingPackOneTime();
        offer.amountMinor = *option->amountMinor;
        offer.currency = option->currency.value_or(QStringLiteral("CNY"));
        offer.eligible = addon.eligible;
        offer.periodSuffix = s.m16PerPurchase();
        offers << offer;
    }
    return offers;
}

QList<CheckoutOffer> pointsOffers(const S &s, const PointsPackagesCatalog &catalog)
{
    QList<CheckoutOffer> offers;
    for (const PointsPackage &package : catalog.packages) {
        const std::optional<BillingPurchaseOption> option = desktopOptionOf(package);
        if (!option || !option->amountMinor)
            continue;
        // eligible is not set for points, so it keeps its default of true.
        CheckoutOffer offer;
        offer.id = package.skuCode;
        // The bonus is counted in: 500 points with a bonus of 50 read as 550.
        offer.title = formatBillingInt(package.points + package.bonusPoints);
        offer.subtitle = s.m16CreditsNeverExpire();
        offer.amountMinor = *option->amountMinor;
        offer.currency = option->currency.value_or(QStringLiteral("CNY"));
        // The badge goes by the base points alone, so a bonus neither earns nor loses it.
        if (package.points == 500)
            offer.badge = s.m16BestValue();
        offer.periodSuffix = s.m16PerPurchase();
        offers << offer;
    }
    return offers;
}

// A chosen offer wins even when ineligible, so the selection does not jump away when its
// eligibility changes.
std::optional<CheckoutOffer> resolveRecordingPackSelection(const QList<CheckoutOffer> &offers,
                                                         const std::optional<QString> &chosen)
{
    if (offers.isEmpty())
        return std::nullopt;
    for (const CheckoutOffer &offer : offers) {
        if (chosen && offer.id == *chosen)
            return offer;
    }
    for (const CheckoutOffer &offer : offers) {
        if (offer.eligible)
            return offer;
    }
    return offers.front();
}

// Unlike the recording resolver, this one does not look at eligibility. If "POINTS_100" was chosen
// and is listed, the first pass returns it; if it has gone, the second pass looks for
// "POINTS_500".
std::optional<CheckoutOffer> resolvePointsSelection(const QList<CheckoutOffer> &offers, const std::optional<QString> &chosen)
{
    if (offers.isEmpty())
        return std::nullopt;
    // No choice turns into an empty string, which the inner test skips, so it cannot match an
    // offer whose id is empty.
    for (const QString &wanted : {chosen.value_or(QString()), QStringLiteral("POINTS_500")}) {
        for (const CheckoutOffer &offer : offers) {
            if (!wanted.isEmpty() && offer.id == wanted)
                return offer;
        }
    }
    return offers.front();
}

// Relies on formatAmountMinor() ending in a separator and two digits: 3000 in CNY gives "¥30.00"
// and loses its last three characters, while 3050 stays "¥30.50".
QString formatCheckoutAmountMinor(qint64 amountMinor, const QString &currency)
{
    const QString text = formatAmountMinor(amountMinor, currency);
    // Whole units drop their ".00".
    return amountMinor % 100 == 0 ? text.chopped(3) : text;
}

QCoro::Task<> showRecordingPackDialog(QWidget *context, ProviderContainer &providers)
{
    QCoro::Task<> shown = showAddonCheckout(context, providers, AddonKind::recording);
    co_await std::move(shown);
}

QCoro::Task<> showCreditsTopupDialog(QWidget *context, ProviderContainer &providers)
{
    QCoro::Task<> shown = showAddonCheckout(context, providers, AddonKind::points);
    co_await std::move(shown);
}

// For callers that are not coroutines. The task is dropped, but a QCoro task starts at once and
// runs on without an owner.
void openRecordingPackDialog(QWidget *context, ProviderContainer &providers)
{
    showRecordingPackDialog(context, providers);
}

// As openRecordingPackDialog(), for points: the caller does not learn when the dialog closes.
void openCreditsTopupDialog(QWidget *context, ProviderContainer &providers)
{
    showCreditsTopupDialog(context, providers);
}

} // namespace vexo
