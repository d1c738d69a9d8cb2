/*
 * Wraps a trigger widget and shows a floating panel next to it, either a menu of actions or built
 * content. Clicks, keys and hover on the trigger, and a controller's changed signal, lead to
 * showOverlay(), which picks the side, builds the panel and watches the whole application for
 * presses elsewhere. Closing ends in removeOverlay(), which undoes all of that. m_open tells
 * whether the popover counts as open, while m_panel is the panel now in place, which a rebuild
 * swaps without closing. Panel and shadow are children of the overlay root, not of the popover, so
 * they must be removed explicitly.
 */
#include "widgets/base/vexo_popover.h"

#include "common/clock.h"
#include "common/guarded_call.h"
#include "generated/l10n.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_accessibility.h"
#include "widgets/base/vexo_anchor_follower.h"
#include "widgets/base/vexo_floating_shadow.h"
#include "widgets/base/vexo_menu_row.h"
#include "widgets/base/vexo_popover_item.h"
#include "widgets/base/window_texts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

template<typename F> void popoverGuarded(const char *what, F &&f)
{
    runGuarded("[VexoPopover]", what, std::forward<F>(f));
}

constexpr double kMenuMaxWidth = 240;

} // namespace

// The floating box: the menu (filled, bordered) or a transparent host of custom content.
class VexoPopoverPanel : public QWidget
{
public:
    VexoPopoverPanel(VexoPopover *owner, bool menu, QWidget *window)
        : QWidget(window), m_owner(owner), m_menu(menu)
    {
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::NoFocus);
        VexoAccessibility::setRole(this, menu ? QAccessible::PopupMenu : QAccessible::Pane);
        VexoThemeScope::follow(this, [this] { update(); });
    }
    [[nodiscard]] bool isMenu() const { return m_menu; }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        QWidget::enterEvent(event);
        if (m_owner)
            m_owner->onPanelHover(true);
    }
    void leaveEvent(QEvent *event) override
    {
        QWidget::leaveEvent(event);
        if (m_owner)
            m_owner->onPanelHover(false);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape && m_owner) {
            // Closing can run code that listens to the controller and may delete the popover, so
            // the owner is checked again before it takes the focus.
            QPointer<VexoPopover> owner(m_owner);
            owner->requestClose();
            if (owner)
                owner->focusTrigger();
            return;
        }
        if (m_menu && moveVexoListFocus(this, event->key()))
            return;
        QWidget::keyPressEvent(event);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept(); // a press on the panel's own padding stays in the panel
    }
    void paintEvent(QPaintEvent *) override
    {
        if (m_menu)
            paintVexoPopoverSurface(this);
    }

private:
    QPointer<VexoPopover> m_owner;
    bool m_menu;
};

void paintVexoPopoverSurface(QWidget *panel)
{
    QPainter p(panel);
    const VexoColors &c = vexo(panel);
    paintVexoPanelBox(p, QRectF(panel->rect()), vexoShape(panel).overlayDialog(), c.backgroundElevated, c.borderDefault);
}

void VexoPopoverController::open()
{
    if (m_open)
        return;
    // The state changes before the signal, so a listener that asks isOpen() gets the new answer. A
    // repeated open() stays silent.
    m_open = true;
    emit changed();
}

void VexoPopoverController::close()
{
    if (!m_open)
        return;
    m_open = false;
    emit changed();
}

// Guesses the height before a panel exists, so the side can be chosen first. For 3 actions with
// control 32, padding 8 and gap 4 it is 3 * 32 + 2 * 8 + 4 = 116, plus 2 gaps between rows = 124.
// No actions count as one; custom content without an estimate counts as 480 plus the gap.
double estimateVexoPopoverPanelHeight(int actionCount, bool customContent, std::optional<double> estimatedContentHeight,
                                      const VexoFoundation &f)
{
    const double gap = f.spaceInlineTight;
    if (customContent)
        return estimatedContentHeight.value_or(480) + gap;
    const int n = std::max(actionCount, 1);
    double height = n * f.geometryControlCompact + 2 * f.spaceStackRelated + gap;
    if (n >= 2)
        height += (n - 1) * gap;
    return height;
}

// Flips only to the opposite side, keeping start or end. A trigger at 500 with height 30 in an
// overlay of 600 has 500 above and 70 below, so a bottom placement needing 124 goes to the top. If
// neither side has room the larger one wins, and a tie keeps the preferred side.
VexoPopoverPlacement resolveVexoPopoverPlacement(VexoPopoverPlacement preferred, double triggerTop, double triggerHeight,
                                                 double overlayTop, double overlayHeight, double needed)
{
    // NaN compares false everywhere, so an undefined measure never flips the placement.
    const double above = triggerTop - overlayTop;
    const double below = overlayHeight - (above + triggerHeight);
    switch (preferred) {
    case VexoPopoverPlacement::bottomStart:
    case VexoPopoverPlacement::bottomEnd:
        if (below < needed && (above >= needed || above > below))
            return preferred == VexoPopoverPlacement::bottomStart ? VexoPopoverPlacement::topStart
                                                                  : VexoPopoverPlacement::topEnd;
        return preferred;
    case VexoPopoverPlacement::topStart:
    case VexoPopoverPlacement::topEnd:
        if (above < needed && (below >= needed || below > above))
            return preferred == VexoPopoverPlacement::topStart ? VexoPopoverPlacement::bottomStart
                                                               : VexoPopoverPlacement::bottomEnd;
        return preferred;
    }
    return preferred;
}

// Placements are physical, start being the left edge and end the right, so a right-to-left
// direction swaps them here.
VexoPopoverPlacement vexoBelowAtEnd(Qt::LayoutDirection direction)
{
    return direction == Qt::RightToLeft ? VexoPopoverPlacement::bottomStart : VexoPopoverPlacement::bottomEnd;
}

VexoPopoverPlacement vexoBelowAtStart(Qt::LayoutDirection direction)
{
    return direction == Qt::RightToLeft ? VexoPopoverPlacement::bottomEnd : VexoPopoverPlacement::bottomStart;
}

QPoint vexoPopoverPanelOrigin(VexoPopoverPlacement placement, const QRect &trigger, QSize panel, int gap)
{
    switch (placement) {
    case VexoPopoverPlacement::bottomStart:
        return {trigger.left(), trigger.top() + trigger.height() + gap};
    case VexoPopoverPlacement::bottomEnd:
        return {trigger.left() + trigger.width() - panel.width(), trigger.top() + trigger.height() + gap};
    case VexoPopoverPlacement::topStart:
        return {trigger.left(), trigger.top() - gap - panel.height()};
    case VexoPopoverPlacement::topEnd:
        return {trigger.left() + trigger.width() - panel.width(), trigger.top() - gap - panel.height()};
    }
    return trigger.bottomLeft();
}

VexoPopover::VexoPopover(QWidget *trigger, Options options, QWidget *parent)
    : QWidget(parent), m_trigger(trigger), m_options(std::move(options)),
      m_follower(std::make_unique<VexoAnchorFollower>(this))
{
    adoptVexoTrigger(this, trigger, this);
    m_placement = m_options.placement;
    // A trigger that cannot take focus leaves the keyboard to this wrapper, which then handles the
    // keys in keyPressEvent().
    if (triggerTakesFocus())
        setFocusPolicy(Qt::StrongFocus);
    VexoAccessibility::setRole(this, hasMenu() ? QAccessible::ButtonMenu : QAccessible::Grouping);
    if (!trigger->accessibleName().isEmpty())
        setAccessibleName(trigger->accessibleName());
    else if (m_options.semanticLabel)
        setAccessibleName(*m_options.semanticLabel);
    VexoAccessibility::setExpanded(this, hasMenu() ? std::optional<bool>(false) : std::nullopt);
    connect(m_follower.get(), &VexoAnchorFollower::anchorMoved, this, [this] { reposition(); });
    connect(m_follower.get(), &VexoAnchorFollower::anchorHidden, this, [this] { requestClose(); });
    // Comes last, because a controller that is already open shows the panel at once and needs the
    // follower and the trigger in place.
    setController(m_options.controller);
}

VexoPopover::~VexoPopover()
{
    // Cut off first so that no signal reaches a popover that is being destroyed; the immediate
    // removal then leaves out the accessibility and repaint steps.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_openTimer.reset();
    m_closeTimer.reset();
    removeOverlay(true);
}

// A content builder outranks the actions. Such a popover has no menu, so clicks, keys and hover do
// not open it; its controller does.
bool VexoPopover::hasMenu() const { return !m_options.contentBuilder && !m_options.actions.isEmpty(); }

bool VexoPopover::triggerTakesFocus() const
{
    return m_options.openOnClick && hasMenu() && m_trigger->focusPolicy() == Qt::NoFocus;
}

QWidget *VexoPopover::panel() const { return m_panel; }

Clock &VexoPopover::clock()
{
    if (m_options.clock)
        return *m_options.clock;
    if (!m_systemClock)
        m_systemClock = std::make_unique<SystemClock>();
    return *m_systemClock;
}

void VexoPopover::setController(VexoPopoverController *controller)
{
    if (m_controller == controller)
        return;
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    m_options.controller = controller;
    if (m_controller)
        connect(m_controller, &VexoPopoverController::changed, this, [this] { syncWithController(); });
    // Adopts the new controller's state at once: an open one shows the panel, and a closed or null
    // one removes it.
    syncWithController();
}

void VexoPopover::setActions(QList<VexoPopoverAction> actions)
{
    m_options.actions = std::move(actions);
    scheduleOverlayRebuild();
}

void VexoPopover::syncWithController()
{
    // Acts only on a difference, so a signal that the popover caused itself, with m_open already
    // set, does nothing.
    const bool wanted = m_controller && m_controller->isOpen();
    if (wanted && !m_open)
        showOverlay(FocusOnOpen::none);
    else if (!wanted && m_open)
        removeOverlay();
}

void VexoPopover::scheduleOpen()
{
    if (!m_options.openOnHover || !hasMenu())
        return;
    // Dropped even when the popover is open: coming back to the trigger within the close delay
    // keeps it open.
    m_closeTimer.reset();
    if (m_open)
        return;
    m_openTimer = clock().createTimer();
    m_openTimer->start(m_options.openDelayMs, false, [this] { showOverlay(FocusOnOpen::none); });
}

void VexoPopover::scheduleClose()
{
    if (!m_options.openOnHover)
        return;
    m_openTimer.reset();
    m_closeTimer = clock().createTimer();
    m_closeTimer->start(m_options.closeDelayMs, false, [this] {
        if (!m_pointerInPanel)
            removeOverlay();
    });
}

// Leaving the trigger starts the close delay and arriving in the panel cancels it, which gives the
// pointer time to cross the gap between them.
void VexoPopover::onPanelHover(bool inside)
{
    if (inside) {
        m_pointerInPanel = true;
        m_closeTimer.reset();
    } else {
        m_pointerInPanel = false;
        scheduleClose();
    }
}

void VexoPopover::toggleByClick(FocusOnOpen focus)
{
    if (!m_options.openOnClick || !hasMenu())
        return;
    if (m_open)
        removeOverlay();
    else
        showOverlay(focus);
}

void VexoPopover::focusTrigger()
{
    if (triggerTakesFocus())
        setFocus(Qt::OtherFocusReason);
    else
        m_trigger->setFocus(Qt::OtherFocusReason);
}

void VexoPopover::accessiblePress() { toggleByClick(FocusOnOpen::first); }

void VexoPopover::showOverlay(FocusOnOpen focus)
{
    // The panel sits in the window's overlay root: inside its theme scope, below its toasts.
    QWidget *win = VexoOverlayRoot::of(this);
    if (m_open || !win || win == this)
        return;
    const QRect trigger = m_follower->triggerRectIn(win);
    const double needed = estimateVexoPopoverPanelHeight(int(m_options.actions.size()), bool(m_options.contentBuilder),
                                                         m_options.estimatedContentHeight, vexoFoundation(this));
    // A hidden or zero-height trigger gives no useful measure, so the preferred side stays.
    m_placement = isVisible() && trigger.height() > 0
                      ? resolveVexoPopoverPlacement(m_options.placement, trigger.top(), trigger.height(), 0,
                                                    win->height(), needed)
                      : m_options.placement;
    // Set before the panel is built and the controller is opened, so calls that come back in find
    // the popover open and do not start a second panel.
    m_open = true;
    buildPanel();
    m_follower->setActive(true);
    if (!m_filteringApp) {
        // Presses elsewhere go to other widgets, so it takes a filter on the application to see
        // them. The flag pairs this with one removal in removeOverlay().
        qApp->installEventFilter(this);
        m_filteringApp = true;
    }
    VexoAccessibility::setExpanded(this, hasMenu() ? std::optional<bool>(true) : std::nullopt);
    update();
    // Keyboard users land on the first row; a click puts focus on the panel, so arrows still work.
    if (focus == FocusOnOpen::first && m_panel)
        moveVexoListFocus(m_panel, Qt::Key_Home);
    else if (focus == FocusOnOpen::panel && m_panel)
        m_panel->setFocus(Qt::MouseFocusReason);
    // Told last: its signal comes back to syncWithController(), which finds m_open set and leaves
    // the panel alone.
    if (m_controller && !m_controller->isOpen())
        m_controller->open();
}

void VexoPopover::buildPanel()
{
    QWidget *win = VexoOverlayRoot::of(this);
    const bool menu = !m_options.contentBuilder;
    // For a rebuild, focus is read before the old panel is replaced. One flag is for focus on
    // something inside it, the other for the panel itself, since isAncestorOf() is false for the
    // widget itself.
    const bool hadFocus = m_panel && m_panel->isAncestorOf(QApplication::focusWidget());
    const bool panelHadFocus = m_panel && m_panel->hasFocus();
    if (m_panel)
        m_panel->deleteLater();
    if (!m_shadow && menu)
        m_shadow = new VexoFloatingShadow(win); // owned by the overlay root, removed with the panel
    auto *panel = new VexoPopoverPanel(this, menu, win); // owned by the overlay root, removed on close
    m_panel = panel;
    panel->setAccessibleName(m_options.semanticLabel.value_or(menu ? windowTexts(this).commonMoreActions() : QString()));
    auto *column = new QVBoxLayout(panel); // owned by panel
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    int width = 0;
    if (menu) {
        const auto space = vexoSpace(this);
        const int inset = rounded(space.stackRelated());
        column->setContentsMargins(inset, inset, inset, inset);
        column->setSpacing(rounded(space.inlineTight()));
        for (int i = 0; i < m_options.actions.size(); ++i) {
            // Rows know their action by index; choose() checks the range, because setActions()
            // swaps the list at once while the old rows stay until the rebuild.
            auto *item = new VexoPopoverItem(m_options.actions[i], [this, i] { choose(i); }, panel); // owned by panel
            column->addWidget(item);
        }
        // The upper limit is raised to the minimum when that is larger, as std::clamp needs low <=
        // high. A hint of 280 with a minimum of 180 gives 240; a minimum of 300 gives 300.
        width = std::clamp(panel->sizeHint().width(), rounded(m_options.minWidth),
                           std::max(rounded(m_options.minWidth), rounded(kMenuMaxWidth)));
    } else {
        // The content may keep the close callback longer than the popover lives, so the callback
        // holds a guarded pointer.
        QPointer<VexoPopover> self(this);
        QWidget *content = nullptr;
        popoverGuarded("content builder", [&] {
            content = m_options.contentBuilder([self] {
                if (self)
                    self->requestClose();
            });
        });
        if (content) {
            content->setParent(panel);
            column->addWidget(content);
        }
        const int maxWidth = m_options.contentMaxWidth ? rounded(*m_options.contentMaxWidth) : QWIDGETSIZE_MAX;
        width = std::clamp(panel->sizeHint().width(), rounded(m_options.minWidth),
                           std::max(rounded(m_options.minWidth), maxWidth));
    }
    // Height comes after width: clamping may have narrowed the panel, and text that wraps then
    // needs more lines than the size hint assumed.
    const int height = column->hasHeightForWidth() ? column->totalHeightForWidth(width) : panel->sizeHint().height();
    panel->resize(width, height);
    if (m_shadow)
        m_shadow->raise();
    panel->raise();
    // Needs the final size, as top and end placements subtract it, and runs before show() so the
    // panel does not appear in the wrong place first.
    reposition();
    if (m_shadow)
        m_shadow->show();
    panel->show();
    if (hadFocus)
        moveVexoListFocus(panel, Qt::Key_Home);
    else if (panelHadFocus)
        panel->setFocus(Qt::MouseFocusReason);
}

void VexoPopover::reposition()
{
    if (!m_panel)
        return;
    const QRect trigger = m_follower->triggerRectIn(m_panel->parentWidget());
    const int gap = rounded(vexoSpace(this).inlineTight());
    // Uses the side chosen at opening, so a moving trigger takes the panel along without flipping
    // it.
    m_panel->move(vexoPopoverPanelOrigin(m_placement, trigger, m_panel->size(), gap));
    if (m_shadow)
        m_shadow->follow(m_panel->geometry(), vexoShape(this).overlayDialog());
}

void VexoPopover::scheduleOverlayRebuild()
{
    // A closed popover needs no rebuild, since opening reads the current actions. The flag folds
    // several setActions() calls in a row into one rebuild.
    if (!m_open || !m_panel || m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildScheduled = false;
        if (m_open)
            buildPanel();
    });
}

void VexoPopover::choose(int index)
{
    if (index < 0 || index >= m_options.actions.size())
        return;
    // A copy, because closing may run code that changes the action list before the handler is
    // called.
    const VexoPopoverAction action = m_options.actions[index];
    if (action.loading || !action.enabled)
        return;
    if (action.closeOnTap) {
        const bool hadFocus = m_panel && (m_panel->hasFocus() || m_panel->isAncestorOf(QApplication::focusWidget()));
        requestClose();
        // The focus returns to the trigger before the action runs, so an action that moves the
        // focus elsewhere, say into a dialog, keeps it.
        if (hadFocus)
            focusTrigger();
        if (action.onTap)
            popoverGuarded("action", action.onTap);
        return;
    }
    // The row stays; its handler runs once the press has unwound, while the popover still exists.
    QTimer::singleShot(0, this, [onTap = action.onTap] {
        if (onTap)
            popoverGuarded("action", onTap);
    });
}

void VexoPopover::requestClose()
{
    // With an open controller the close goes through its state, and the signal leads by way of
    // syncWithController() to removeOverlay().
    if (m_controller && m_controller->isOpen()) {
        m_controller->close(); // its notification removes the panel
        return;
    }
    if (m_open)
        removeOverlay();
}

void VexoPopover::removeOverlay(bool immediate)
{
    m_openTimer.reset();
    m_closeTimer.reset();
    // Left at true by a panel that is gone, this would stop the close timer of the next opening
    // from removing its panel.
    m_pointerInPanel = false;
    if (m_filteringApp) {
        qApp->removeEventFilter(this);
        m_filteringApp = false;
    }
    m_follower->setActive(false);
    if (m_panel) {
        // Hidden at once but deleted later, because the call can come from the panel's own key or
        // row handler, which is still running.
        m_panel->hide();
        m_panel->deleteLater();
        m_panel = nullptr;
    }
    if (m_shadow) {
        m_shadow->hide();
        m_shadow->deleteLater();
        m_shadow = nullptr;
    }
    const bool wasOpen = m_open;
    m_open = false;
    if (!immediate && wasOpen) {
        VexoAccessibility::setExpanded(this, hasMenu() ? std::optional<bool>(false) : std::nullopt);
        update();
    }
}

bool VexoPopover::handlesTriggerKey(const QKeyEvent *event) const
{
    if (!m_options.openOnClick || !hasMenu())
        return false;
    const int k = event->key();
    // Down opens a closed popover but is not taken while it is open, so it cannot close it.
    return k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space || (k == Qt::Key_Down && !m_open);
}

// Installed on the trigger for good and on the application while open. Trigger events are dealt
// with in the first block and return there; the rest judges presses elsewhere in the window.
bool VexoPopover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_trigger) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: // a quick second click arrives as a double click
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                m_triggerPressed = true;
            break;
        case QEvent::MouseButtonRelease: {
            auto *e = static_cast<QMouseEvent *>(event);
            // Only a release after a press on the trigger counts. While the popover is open the
            // event arrives twice, through the application's filter and then the trigger's;
            // clearing the flag the first time keeps the second from toggling back.
            if (e->button() == Qt::LeftButton && m_triggerPressed) {
                m_triggerPressed = false;
                if (m_trigger->rect().contains(e->position().toPoint()))
                    toggleByClick(FocusOnOpen::panel);
            }
            break;
        }
        case QEvent::KeyPress:
            if (handlesTriggerKey(static_cast<QKeyEvent *>(event))) {
                toggleByClick(FocusOnOpen::first);
                return true;
            }
            if (m_open && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
                requestClose();
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }
    // While open: a press anywhere else in this window closes the popover and goes on to its target.
    // Judged by where it lands, since a press the target ignores visits its ancestors as well.
    const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    if (m_open && press && watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == window()) {
        const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        const bool inPanel = m_panel && m_panel->rect().contains(m_panel->mapFromGlobal(global));
        // A press on the trigger is left to its release. Closing here would let that release open
        // the popover again at once.
        const bool onTrigger = rect().contains(mapFromGlobal(global));
        if (!inPanel && !onTrigger)
            requestClose();
    }
    return false;
}

void VexoPopover::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    scheduleOpen();
}

void VexoPopover::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    scheduleClose();
}

void VexoPopover::keyPressEvent(QKeyEvent *event)
{
    if (handlesTriggerKey(event)) {
        toggleByClick(FocusOnOpen::first);
        return;
    }
    if (event->key() == Qt::Key_Escape && m_open) {
        requestClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VexoPopover::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void VexoPopover::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void VexoPopover::paintEvent(QPaintEvent *)
{
    // A trigger that cannot take focus itself gets the focus ring of its wrapper.
    if (!hasFocus())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The ring is moved in by half its width, so a 2-pixel stroke stays fully inside the widget.
    const double w = vexoStroke(this).focusRing();
    p.setPen(QPen(vexo(this).borderFocus.toQColor(), w));
    const double r = vexoShape(this).controlDefault();
    p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), r, r);
}

} // namespace vexo
