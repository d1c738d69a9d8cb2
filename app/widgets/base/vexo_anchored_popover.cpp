/*
 * Wraps a trigger widget and, on a click or key press, opens a panel beside it in the window's
 * overlay root, above a barrier and a shadow. Opening picks side, alignment and height limit once
 * from the free room, builds the content, then shows and places the pieces; the follower's signals
 * later move or close them. Every way of closing ends in removeOverlay(), which also gives focus
 * back. The overlay root owns the three pieces, so this class holds them by QPointer and must
 * remove them itself.
 */
#include "widgets/base/vexo_common.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_anchored_popover.h"

#include "common/guarded_call.h"
#include "generated/l10n.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_accessibility.h"
#include "widgets/base/vexo_anchor_follower.h"
#include "widgets/base/vexo_floating_shadow.h"
#include "widgets/base/vexo_menu_row.h"
#include "widgets/base/vexo_popover.h"
#include "widgets/base/vexo_tap_barrier.h"
#include "widgets/base/window_texts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

// The panel's box; its content is clipped to the rounded shape inside the border.
class Panel : public QWidget
{
public:
    explicit Panel(QWidget *window) : QWidget(window)
    {
        VexoAccessibility::setRole(this, QAccessible::Dialog);
        m_clip = new QWidget(this);
        auto *l = new QVBoxLayout(m_clip); // owned by m_clip
        l->setContentsMargins(0, 0, 0, 0);
        auto *outer = new QVBoxLayout(this); // owned by this
        // One pixel on each side stays free for the border that paintEvent() draws.
        outer->setContentsMargins(1, 1, 1, 1);
        outer->addWidget(m_clip);
        VexoThemeScope::follow(this, [this] { update(); });
    }
    [[nodiscard]] QWidget *clip() const { return m_clip; }
    void setContent(QWidget *content)
    {
        // The clip widget becomes the owner, so the content is deleted with the panel.
        content->setParent(m_clip);
        m_clip->layout()->addWidget(content);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The clip lies one pixel inside the border, so its radius is one less than the panel's:
        // 12 outside gives 11 inside. The size shrinks by 2 for the same reason.
        const double r = std::max(0.0, vexoShape(this).overlayDialog() - 1);
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, width() - 2, height() - 2), r, r);
        m_clip->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const VexoColors &c = vexo(this);
        paintVexoPanelBox(p, QRectF(rect()), vexoShape(this).overlayDialog(), c.backgroundSurface, c.borderDefault);
    }
    // Keeps a press on a bare part of the panel from passing on to its parent.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    bool focusNextPrevChild(bool next) override
    {
        // Tab stays in the panel while the barrier covers the rest.
        return cycleVexoFocusWithin(this, next) || QWidget::focusNextPrevChild(next);
    }

private:
    QWidget *m_clip;
};

} // namespace

VexoAnchoredPopoverLayout resolveVexoAnchoredPopoverLayout(const QRectF &anchor, QSizeF overlay, double margin,
                                                           double gap, double panelWidth, double maxHeight,
                                                           double minHeight)
{
    // Example: an anchor at (600, 400) sized 100 by 32, in a 1000 by 700 overlay with margin 12
    // and gap 8, has 248 below and 380 above. With a height limit of 392 the panel opens above and
    // may be 380 high. At width 392 it would end at 992, past 988, so the right edges line up.
    const double below = overlay.height() - margin - (anchor.bottom() + gap);
    const double above = anchor.top() - margin - gap;
    VexoAnchoredPopoverLayout layout;
    // Below wins when it holds the full height, even if there is more room above, and also wins a
    // tie.
    const bool opensBelow = below >= maxHeight || below >= above;
    layout.vertical = opensBelow ? VexoAnchoredPopoverVertical::below : VexoAnchoredPopoverVertical::above;
    const double available = opensBelow ? below : above;
    layout.alignLeft = anchor.left() + panelWidth <= overlay.width() - margin;
    // minHeight is applied last and so beats the free room: with 100 available and a minimum of
    // 220 the result is 220.
    layout.maxHeight = std::max(minHeight, std::min(available, maxHeight));
    return layout;
}

VexoAnchoredPopover::VexoAnchoredPopover(QWidget *trigger, Options options, QWidget *parent)
    : QWidget(parent), m_trigger(trigger), m_options(std::move(options)),
      m_follower(std::make_unique<VexoAnchorFollower>(this))
{
    adoptVexoTrigger(this, trigger, this);
    // A trigger that can't take focus would leave no way in by keyboard, so the wrapper takes
    // focus and keyPressEvent() handles the keys.
    if (trigger->focusPolicy() == Qt::NoFocus)
        setFocusPolicy(Qt::StrongFocus);
    VexoAccessibility::setRole(this, QAccessible::ButtonDropDown);
    setAccessibleName(trigger->accessibleName().isEmpty() ? m_options.semanticLabel : trigger->accessibleName());
    VexoAccessibility::setExpanded(this, false);
    connect(m_follower.get(), &VexoAnchorFollower::anchorMoved, this, [this] { reposition(); });
    connect(m_follower.get(), &VexoAnchorFollower::anchorHidden, this, [this] { removeOverlay(); });
}

// The pieces belong to the overlay root and would outlive this object. Immediate skips the state
// and focus updates, which make no sense on a widget being destroyed.
VexoAnchoredPopover::~VexoAnchoredPopover() { removeOverlay(true); }

VexoAnchoredPopover *VexoAnchoredPopover::openIn(const QWidget *window)
{
    if (!window)
        return nullptr;
    // The open one is always a descendant of its window, so no shared record is needed.
    for (VexoAnchoredPopover *p : window->findChildren<VexoAnchoredPopover *>()) {
        if (p->isOpen())
            return p;
    }
    return nullptr;
}

void VexoAnchoredPopover::toggle()
{
    if (m_open)
        removeOverlay();
    else
        showOverlay();
}

void VexoAnchoredPopover::close() { removeOverlay(); }

void VexoAnchoredPopover::showOverlay()
{
    if (m_open)
        return;
    QWidget *win = window();
    // The overlay goes into the window's overlay root: inside its theme scope, below its toasts.
    QWidget *host = VexoOverlayRoot::of(this);
    // Without an overlay root apart from this widget, or without a visible box to anchor to, there
    // is nowhere to open, and the call does nothing.
    if (!win || win == this || !host || host == this || !isVisible() || width() <= 0 || height() <= 0)
        return;
    // Closed first, so any focus the other popover hands back is then taken over by the new panel.
    if (VexoAnchoredPopover *other = openIn(win); other && other != this)
        other->removeOverlay();

    const auto space = vexoSpace(this);
    const QRect anchor = m_follower->triggerRectIn(host);
    // Resolved only here: reposition() reuses the result, so the panel keeps its side and height
    // limit while open, even when the window is resized.
    m_layout = resolveVexoAnchoredPopoverLayout(QRectF(anchor), QSizeF(host->size()), space.insetControl(),
                                                space.inlineTight(), m_options.panelWidth, m_options.maxPanelHeight,
                                                m_options.minPanelHeight);
    m_open = true;

    // The barrier's callback holds a guarded pointer, because the barrier belongs to the overlay
    // root and may still exist when the popover is gone.
    QPointer<VexoAnchoredPopover> self(this);
    m_barrier = new VexoTapBarrier([self] { if (self) self->removeOverlay(); }, windowTexts(this).commonClosePopover(m_options.semanticLabel),
                            host); // owned by the overlay root, removed on close
    m_barrier->setGeometry(host->rect());
    m_shadow = new VexoFloatingShadow(host); // owned by the overlay root, removed on close
    auto *panel = new Panel(host);           // owned by the overlay root, removed on close
    m_panel = panel;
    panel->setAccessibleName(m_options.semanticLabel);
    panel->setFocusPolicy(Qt::StrongFocus);
    panel->installEventFilter(this);
    QWidget *content = nullptr;
    // The builder gets the resolved limit, not the configured maximum. If content stays null, the
    // panel opens empty.
    if (m_options.contentBuilder)
        runGuarded("[VexoAnchoredPopover]", "content builder", [&] { content = m_options.contentBuilder(m_layout.maxHeight); });
    if (content)
        panel->setContent(content);
    const int width = rounded(m_options.panelWidth);
    // Wrapping content needs its height worked out for the fixed width, which the plain size hint
    // doesn't do. The result is then capped: 500 wanted under a limit of 380 gives 380.
    const int wanted = panel->layout()->hasHeightForWidth() ? panel->layout()->totalHeightForWidth(width)
                                                            : panel->sizeHint().height();
    panel->resize(width, std::min(wanted, rounded(m_layout.maxHeight)));
    m_barrier->show();
    // The raising order is the stacking order: barrier, shadow, panel. With the barrier on top, a
    // click into the panel would close it.
    m_barrier->raise();
    m_shadow->show();
    m_shadow->raise();
    panel->show();
    panel->raise();
    // Comes after the resize, since a panel placed above or aligned right is positioned from its
    // own size.
    reposition();
    m_follower->setActive(true);
    // An Esc that the focused widget leaves unhandled travels up to the window, where
    // eventFilter() closes the popover.
    win->installEventFilter(this);
    VexoAccessibility::setExpanded(this, true);
    // Focus goes into the content when it can take it, else onto the panel so Esc works.
    QWidget *first = panel->nextInFocusChain();
    if (first && panel->isAncestorOf(first) && (first->focusPolicy() & Qt::TabFocus))
        first->setFocus(Qt::TabFocusReason);
    else
        panel->setFocus(Qt::OtherFocusReason);
}

void VexoAnchoredPopover::reposition()
{
    if (!m_panel)
        return;
    QWidget *host = m_panel->parentWidget();
    // The overlay root may have been resized together with the window, and the barrier has to go
    // on covering all of it.
    if (m_barrier)
        m_barrier->setGeometry(host->rect());
    const QRect t = m_follower->triggerRectIn(host);
    const int gap = rounded(vexoSpace(this).inlineTight());
    const bool below = m_layout.vertical == VexoAnchoredPopoverVertical::below;
    const VexoPopoverPlacement placement =
        below ? (m_layout.alignLeft ? VexoPopoverPlacement::bottomStart : VexoPopoverPlacement::bottomEnd)
              : (m_layout.alignLeft ? VexoPopoverPlacement::topStart : VexoPopoverPlacement::topEnd);
    m_panel->move(vexoPopoverPanelOrigin(placement, t, m_panel->size(), gap));
    if (m_shadow)
        m_shadow->follow(m_panel->geometry(), vexoShape(this).overlayDialog());
}

void VexoAnchoredPopover::removeOverlay(bool immediate)
{
    // Read before hiding, because hiding the panel moves focus away from it.
    const bool hadFocus = m_panel && (m_panel->hasFocus() || m_panel->isAncestorOf(QApplication::focusWidget()));
    const bool wasOpen = m_open;
    // Cleared before the pieces are hidden, so a nested call finds the popover closed and doesn't
    // restore focus a second time.
    m_open = false;
    m_follower->setActive(false);
    if (QWidget *win = window(); win && win != this)
        win->removeEventFilter(this);
    for (QWidget *w : {static_cast<QWidget *>(m_panel), static_cast<QWidget *>(m_shadow),
                       static_cast<QWidget *>(m_barrier)}) {
        if (w) {
            w->hide();
            // Deletion waits for the event loop, because this call can come from the barrier's own
            // callback or from a key event of the panel that is still being delivered.
            w->deleteLater();
        }
    }
    m_panel = nullptr;
    m_shadow = nullptr;
    m_barrier = nullptr;
    // Pieces are cleaned up in any case, but closing an already closed popover announces nothing
    // and leaves focus alone.
    if (!wasOpen || immediate)
        return;
    VexoAccessibility::setExpanded(this, false);
    // Focus returns to whichever of the two takes the keys, and only if the panel held it;
    // otherwise it would be pulled from where the user has gone.
    if (hadFocus)
        (focusPolicy() == Qt::NoFocus ? m_trigger : static_cast<QWidget *>(this))->setFocus(Qt::OtherFocusReason);
}

bool VexoAnchoredPopover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_trigger) {
        // Qt sends a double click in place of the second press, so it counts as a press and two
        // fast clicks toggle twice.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            m_triggerPressed = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        } else if (event->type() == QEvent::MouseButtonRelease && m_triggerPressed) {
            m_triggerPressed = false;
            // Releasing outside the trigger cancels the click. The mouse events are not consumed,
            // so the trigger still shows its own pressed look.
            if (m_trigger->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
                toggle();
        } else if (event->type() == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent *>(event)->key();
            if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space) {
                toggle();
                // Consumed, so the trigger doesn't also act on the key itself.
                return true;
            }
        }
        return false;
    }
    if (watched == m_panel && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        removeOverlay();
        return true;
    }
    if (m_open && watched == window() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        removeOverlay();
        return true;
    }
    return false;
}

void VexoAnchoredPopover::keyPressEvent(QKeyEvent *event)
{
    const int k = event->key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space) {
        // Skipping the base call leaves the event accepted, so the key doesn't go on to the
        // parent.
        toggle();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace vexo
