/*
 * Shows message cards at the top of a window and controls how long they live. showVexoToast finds
 * the window's registry, takes the layer of the most recently mounted host that has one, or else
 * the root layer, and puts a card there. The closure it returns is the single way out: the timer,
 * the card's action, batch dismissal and the caller all go through it. When the last active toast
 * goes outside a batch, the registry raises its epoch and the mounted hosts replace their layers.
 */
#include "widgets/base/vexo_toast.h"
#include "common/guarded_call.h"
#include "common/clock.h"
#include "theme/vexo_shadow_painter.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <exception>

namespace vexo {

namespace {

template<typename F> void toastGuarded(const char *what, F &&f)
{
    runGuarded("[VexoToast]", what, std::forward<F>(f));
}

// The toast's text action.
class ToastAction : public VexoPressable
{
public:
    ToastAction(const QString &label, VexoText *text, QWidget *parent) : VexoPressable(parent), m_text(text)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSemanticLabel(label);
        auto *l = new QHBoxLayout(this); // owned by this
        l->setContentsMargins(0, 0, 0, 0);
        // The label arrives without a parent, so this is where the action takes ownership of it.
        text->setParent(this);
        l->addWidget(text);
    }

protected:
    void onPressableStateChanged() override
    {
        setDrawOpacity(pressed() ? kVexoOpacityPressed : 1.0);
        update();
    }

private:
    VexoText *m_text;
};

// Band kept on every side of the card's box inside its widget. Sizes and positions of the widget
// include it and cardRect takes it off again: a widget 300 wide has a box 252 wide.
constexpr int kShadowMargin = 24;

} // namespace

// ---- card ----

VexoToast::VexoToast(const QString &message, std::optional<VexoTone> tone, const QString &iconAsset,
                     const QString &actionLabel, std::function<void()> onAction, QWidget *parent)
    : QWidget(parent), m_tone(tone), m_shadows(std::make_unique<VexoShadowPainter>())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(message);
    auto *row = new QHBoxLayout(this); // owned by this
    // Keeps the layout from imposing its own minimum size, since restyle sets the minimum height
    // and placeCard has to be able to make the card narrower than its content.
    row->setSizeConstraint(QLayout::SetNoConstraint);
    if (!iconAsset.isEmpty()) {
        auto *icon = new VexoIcon(iconAsset, this);
        m_icon = icon;
        row->addWidget(icon);
    }
    m_message = new VexoText(message, {VexoTextVariant::body, VexoTextTone::primary, VexoTextWeight::semibold,
                                       std::nullopt, std::nullopt, 1, true}, this);
    m_message->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_message->setMinimumWidth(1); // the only item that shrinks; it elides
    row->addWidget(m_message, 1);
    // The action needs both a label and a callback; with one missing, m_action and m_actionText
    // are left unset here and the card has no button.
    if (!actionLabel.isEmpty() && onAction) {
        m_actionText = new VexoText(actionLabel, {VexoTextVariant::label, VexoTextTone::primary,
                                                  VexoTextWeight::semibold}, nullptr);
        auto *action = new ToastAction(actionLabel, m_actionText, this);
        action->setOnTap(std::move(onAction));
        m_action = action;
        row->addWidget(action);
    }
    VexoThemeScope::follow(this, [this] { restyle(); });
    // Margins, font colours and minimum height must be in place before addCard measures the card
    // through sizeHint.
    restyle();
}

VexoToast::~VexoToast() = default;

int VexoToast::shadowMargin() { return kShadowMargin; }

QRect VexoToast::cardRect() const
{
    return rect().adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
}

VexoColor VexoToast::fillColor() const
{
    // Without a tone the card inverts the theme: the primary text colour becomes the fill and
    // foregroundColor returns the inverse text colour.
    return m_tone ? VexoToneColors::resolve(vexo(this), *m_tone).background : vexo(this).textPrimary;
}

VexoColor VexoToast::foregroundColor() const
{
    return m_tone ? VexoToneColors::resolve(vexo(this), *m_tone).foreground : vexo(this).textInverse;
}

std::optional<VexoColor> VexoToast::outlineColor() const
{
    if (!m_tone)
        return std::nullopt;
    return VexoToneColors::resolve(vexo(this), *m_tone).border;
}

VexoColor VexoToast::actionColor() const { return m_tone ? foregroundColor() : vexo(this).actionAccent; }

void VexoToast::restyle()
{
    const auto space = vexoSpace(this);
    auto *row = static_cast<QHBoxLayout *>(layout());
    const int pad = rounded(space.insetCard());
    row->setContentsMargins(kShadowMargin + pad, kShadowMargin, kShadowMargin + pad, kShadowMargin);
    row->setSpacing(rounded(space.insetControl()));
    // The box alone has to reach the minimum target, so both margins are added: a target of 44
    // gives a widget height of 92.
    setMinimumHeight(rounded(vexoGeometry(this).minimumTarget()) + 2 * kShadowMargin);
    VexoText::Options mo = m_message->options();
    mo.color = foregroundColor();
    m_message->setOptions(mo);
    if (auto *icon = qobject_cast<VexoIcon *>(m_icon)) {
        icon->setSize(vexoIconSize(this).control());
        icon->setColor(foregroundColor());
    }
    if (m_actionText) {
        VexoText::Options ao = m_actionText->options();
        ao.color = actionColor();
        m_actionText->setOptions(ao);
    }
    update();
}

void VexoToast::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(cardRect());
    // Capped at half the height so the corners never overlap: a radius of 30 on a box 44 high
    // becomes 22. updateMask uses the same formula, and the two must stay equal for the mask to
    // follow the painted edge.
    const double radius = std::min(vexoShape(this).controlDefault(), box.height() / 2);
    m_shadows->paint(p, box, radius, vexoEffects(this).floating);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    p.fillPath(path, fillColor().toQColor());
    if (const auto outline = outlineColor()) {
        p.setPen(QPen(outline->toQColor(), 1.0));
        p.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so a half-pixel inset keeps the 1 pixel outline inside
        // the box.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
}

// ---- layer ----

VexoToastLayer::VexoToastLayer(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    // The parent must not be null. Its events tell the layer when to resize and when to come back
    // to the front.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    updateMask();
    raise();
    show();
}

QList<VexoToast *> VexoToastLayer::cards() const
{
    return findChildren<VexoToast *>(QString(), Qt::FindDirectChildrenOnly);
}

// Takes the card over and makes it visible. The mask is updated after show because updateMask
// skips hidden cards, and without that update the new card would be clipped away.
void VexoToastLayer::addCard(VexoToast *card)
{
    card->setParent(this);
    placeCard(card);
    card->show();
    card->raise(); // newer toasts are drawn over older ones
    raise();
    updateMask();
    QAccessibleEvent shown(card, QAccessible::Alert); // announced like a live region
    QAccessible::updateAccessibility(&shown);
}

// Takes the card out of this layer without deleting it. Afterwards the card has no parent, so the
// caller must free it; a card that belongs elsewhere is left alone.
void VexoToastLayer::removeCard(VexoToast *card)
{
    if (card->parentWidget() != this)
        return;
    card->hide();
    card->setParent(nullptr);
    updateMask();
    update();
}

// Centres the card and limits its box to the layer's width less both insets. With width 400 and
// inset 16 the box may take 368 and the widget 416; a wider hint is cut to 416, x becomes -8, and
// the box starts at -8 + 24 = 16.
void VexoToastLayer::placeCard(VexoToast *card)
{
    const auto space = vexoSpace(this);
    const int sideInset = rounded(space.insetCard());
    const int maxCard = std::max(0, width() - 2 * sideInset);
    const int m = VexoToast::shadowMargin();
    card->setMaximumWidth(maxCard + 2 * m);
    const QSize hint = card->sizeHint();
    const int w = std::min(hint.width(), maxCard + 2 * m);
    const int h = std::max(hint.height(), card->minimumHeight());
    // The margin is subtracted so that the box, not the widget, sits at the gutter: a gutter of 20
    // gives top -4.
    const int top = rounded(space.pageGutter()) - m;
    card->setGeometry((width() - w) / 2, top, w, h);
}

void VexoToastLayer::relayout()
{
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    for (VexoToast *card : cards())
        placeCard(card);
    updateMask();
}

// Limits the layer to the boxes of its cards, so that the rest of the window stays clickable
// although the layer covers it. It must run after any change to the cards or their geometry.
void VexoToastLayer::updateMask()
{
    QRegion region;
    for (VexoToast *card : cards()) {
        // Visibility is asked relative to the layer, so cards count even while the window itself
        // is hidden.
        if (!card->isVisibleTo(this))
            continue;
        // The card's rounded box: a square mask would show the shadow's dark corners inside it.
        const QRectF box = QRectF(card->cardRect().translated(card->pos()));
        const double radius = std::min(vexoShape(this).controlDefault(), box.height() / 2);
        QPainterPath path;
        path.addRoundedRect(box, radius, radius);
        region += QRegion(path.toFillPolygon().toPolygon());
    }
    // An empty mask would mean "no mask"; keep one invisible pixel instead so clicks pass through.
    setMask(region.isEmpty() ? QRegion(-1, -1, 1, 1) : region);
}

bool VexoToastLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        relayout();
    // A child newly added to the parent would otherwise be stacked above the toasts.
    if (watched == parentWidget() && event->type() == QEvent::ChildPolished)
        raise();
    return QWidget::eventFilter(watched, event);
}

// ---- registry ----

VexoToastRegistry::VexoToastRegistry(QWidget *window) : QObject(window), m_window(window)
{
    setObjectName(QStringLiteral("vexoToastRegistry"));
}

VexoToastRegistry::~VexoToastRegistry() = default;

// Finds the window's registry by object name among its direct children and creates it on first
// use, so a window has one registry. The name must match the one set in the constructor.
VexoToastRegistry &VexoToastRegistry::of(QWidget *window)
{
    auto *existing = window->findChild<VexoToastRegistry *>(QStringLiteral("vexoToastRegistry"),
                                                            Qt::FindDirectChildrenOnly);
    if (existing)
        return *existing;
    return *new VexoToastRegistry(window); // owned by window
}

// The clock is not owned and must outlive its use here; null goes back to the system clock, which
// is created on demand.
void VexoToastRegistry::setClock(Clock *clock) { m_clock = clock; }

Clock &VexoToastRegistry::clock()
{
    if (m_clock)
        return *m_clock;
    if (!m_systemClock)
        m_systemClock = std::make_unique<SystemClock>();
    return *m_systemClock;
}

void VexoToastRegistry::bumpEpoch()
{
    ++m_epoch;
    emit epochChanged(m_epoch);
}

VexoToastLayer *VexoToastRegistry::currentLayer()
{
    for (auto it = m_mounted.crbegin(); it != m_mounted.crend(); ++it) {
        if (*it && (*it)->layer())
            return (*it)->layer();
    }
    if (!m_rootLayer)
        m_rootLayer = new VexoToastLayer(m_window); // owned by the window
    return m_rootLayer;
}

// Dismisses the active toasts, or just the timed ones. While the flag is set, remove does not
// report an emptied list, so a batch raises no epoch by itself and the caller decides about that.
void VexoToastRegistry::dismissBatch(bool timedOnly)
{
    const auto copy = m_active; // every dismissal removes its record from the live list
    m_batchDismissing = true;
    for (const auto &a : copy) {
        if (timedOnly && !a->timed)
            continue;
        const auto dismiss = a->dismiss; // the call clears the record's own copy
        if (dismiss)
            dismiss();
    }
    m_batchDismissing = false;
}

// Returns true if the list is now empty and no batch is running, which tells the dismiss closure
// to raise the epoch.
bool VexoToastRegistry::remove(const std::shared_ptr<Active> &active)
{
    m_active.removeAll(active);
    return !m_batchDismissing && m_active.isEmpty();
}

void VexoToastRegistry::mount(VexoToastOverlayHost *host) { m_mounted.append(host); }

void VexoToastRegistry::unmount(VexoToastOverlayHost *host)
{
    m_mounted.removeIf([host](const QPointer<VexoToastOverlayHost> &h) { return !h || h == host; });
}

// ---- host ----

VexoToastOverlayHost::VexoToastOverlayHost(QWidget *parent) : QWidget(parent)
{
    // A marker without area: its layer is a sibling covering the whole parent, so the host
    // itself never stands between the pointer and the cards.
    setFixedSize(0, 0);
    m_registry = &VexoToastRegistry::of(VexoOverlayRoot::of(parent));
    // Epochs raised before this host existed do not concern it, since its layer is new.
    m_seenEpoch = m_registry->epoch();
    m_layer = new VexoToastLayer(parent); // owned by parent, deleted with this host
    m_registry->mount(this);
    connect(m_registry, &VexoToastRegistry::epochChanged, this, [this](int e) { onEpoch(e); });
}

VexoToastOverlayHost::~VexoToastOverlayHost()
{
    if (m_registry)
        m_registry->unmount(this);
    // The layer is a child of the host's parent, so it would outlive the host without this.
    delete m_layer.data();
}

void VexoToastOverlayHost::onEpoch(int epoch)
{
    if (epoch == m_seenEpoch || !parentWidget())
        return;
    m_seenEpoch = epoch;
    // A fresh, empty layer; whatever was left in the old one goes with it.
    delete m_layer.data();
    m_layer = new VexoToastLayer(parentWidget()); // owned by parent
}

// ---- entry points ----

namespace {

// What one toast shares between its dismiss closure, timer and card. It owns the active record,
// whose dismiss function in turn holds this state; that deliberate cycle lasts until dismissal
// clears the function.
struct ToastState
{
    bool dismissed = false;
    std::unique_ptr<ClockTimer> autoTimer;
    QPointer<VexoToast> card;
    QPointer<VexoToastLayer> layer;
    std::function<void()> onDismissed;
    std::shared_ptr<VexoToastRegistry::Active> active;
};

} // namespace

std::function<void()> showVexoToast(QWidget *context, const QString &message, VexoToastOptions options)
{
    QWidget *window = VexoOverlayRoot::of(context);
    // The caller gets a callable that does nothing, so it can call the result without checking it.
    if (!window)
        return [] {};
    QPointer<VexoToastRegistry> registry = &VexoToastRegistry::of(window);
    const bool timed = options.duration.count() > 0;
    // A new timed toast replaces earlier timed ones, while untimed ones stay. This comes before
    // the layer is chosen, because the dismissed toasts' callbacks run here and may change which
    // hosts are mounted.
    if (timed)
        registry->dismissBatch(true);
    VexoToastLayer *layer = registry->currentLayer();

    auto state = std::make_shared<ToastState>();
    state->onDismissed = std::move(options.onDismissed);
    state->active = std::make_shared<VexoToastRegistry::Active>();
    state->active->timed = timed;
    std::weak_ptr<ToastState> weak = state;
    // Holds the state weakly, so a caller that keeps the returned closure does not keep the
    // toast's state alive. Calling it again is harmless: either the lock fails or dismissed is
    // already set.
    auto dismiss = [weak, registry] {
        const auto st = weak.lock();
        if (!st || st->dismissed)
            return;
        // Set before any callback runs, so a callback that dismisses the same toast again returns
        // at once.
        st->dismissed = true;
        if (st->autoTimer) {
            // Expiry may be running inside this timer's callback: stop it now, free it later.
            st->autoTimer->stop();
            std::shared_ptr<ClockTimer> timer(std::move(st->autoTimer));
            QTimer::singleShot(0, qApp, [timer] {});
        }
        const auto keepAlive = st; // the registry's record holds the only other reference
        const bool emptied = registry ? registry->remove(st->active) : false;
        if (st->card) {
            if (st->layer)
                st->layer->removeCard(st->card);
            // Freed later because the tap that caused the dismissal may still be running inside
            // the card.
            st->card->deleteLater();
        }
        if (st->onDismissed)
            toastGuarded("onDismissed", st->onDismissed);
        if (emptied && registry)
            registry->bumpEpoch();
        st->active->dismiss = nullptr; // breaks the record's hold on this state
    };
    // The record keeps the state alive while the toast is up.
    state->active->dismiss = [state, dismiss] { dismiss(); };

    std::function<void()> onAction;
    if (!options.actionLabel.isEmpty() && options.onAction) {
        onAction = [dismiss, action = std::move(options.onAction)] {
            // The toast goes first, so the action already finds it dismissed. The card is freed
            // later, which keeps this closure alive through its own dismiss call.
            dismiss();
            toastGuarded("onAction", action);
        };
    }
    auto *card = new VexoToast(message, options.tone, options.iconAsset, options.actionLabel, std::move(onAction),
                               layer); // owned by the layer
    state->card = card;
    state->layer = layer;
    registry->append(state->active);
    layer->addCard(card);
    // A duration of zero or less starts no timer, and the toast stays until something else
    // dismisses it.
    if (timed) {
        state->autoTimer = registry->clock().createTimer();
        state->autoTimer->start(options.duration.count(), false, [dismiss] { dismiss(); });
    }
    return dismiss;
}

void dismissAllVexoToasts(QWidget *context)
{
    QWidget *window = VexoOverlayRoot::of(context);
    if (!window)
        return;
    VexoToastRegistry &registry = VexoToastRegistry::of(window);
    // The batch raises no epoch, so it is raised once afterwards, even when no toast was up.
    registry.dismissBatch(false);
    registry.bumpEpoch();
}

} // namespace vexo
