#include "theme/vexo_popup_owner_follower.h"

#include "theme/vexo_style.h"
#include "theme/vexo_theme_scope.h"
#include "theme/window_scope_lookup.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QToolTip>
#include <QWidget>

namespace vexo {

namespace {

// What the follower gave a popup. A popup whose direction differs from it set its own and keeps
// it; a popup that had a palette or font of its own before the follower came keeps that.
constexpr char kFollowedDirection[] = "vexoFollowedDirection";
constexpr char kFollowsStyle[] = "vexoFollowsStyle";

bool isPopupKind(const QWidget *widget)
{
    switch (widget->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

// A widget that carries a theme of its own: a window root, or a part of a window drawn in another
// style.
bool isStyleRoot(const QWidget *widget)
{
    // Every widget of a window hears of a palette change: the few live scopes are cheaper to ask
    // than each widget's children.
    for (const VexoThemeScope *scope : liveWindowScopes<VexoThemeScope>()) {
        if (scope->parent() == widget)
            return true;
    }
    return false;
}

// Qt sizes a tip to its text only as it shows it; a tip on screen whose font or margins changed
// takes the size Qt would give it now (its hint, a pixel wider, and a pixel taller for a font of
// small descent), or its words are cut off or float in space.
void fitShownTip(QWidget *tip)
{
    if (!tip->inherits("QTipLabel") || !tip->isVisible())
        return;
    const QFontMetrics metrics(tip->font());
    QSize extra(1, 0);
    if (metrics.descent() == 2 && metrics.ascent() >= 11)
        ++extra.rheight();
    const QSize fitted = tip->sizeHint() + extra;
    if (tip->size() != fitted)
        tip->resize(fitted);
}

void followOwner(QWidget *popup)
{
    const QWidget *owner = VexoPopupOwnerFollower::ownerWindow(popup);
    if (!owner)
        return;
    const QVariant direction = popup->property(kFollowedDirection);
    if (!popup->testAttribute(Qt::WA_SetLayoutDirection)
        || (direction.isValid() && direction.toInt() == int(popup->layoutDirection()))) {
        popup->setLayoutDirection(owner->layoutDirection());
        popup->setProperty(kFollowedDirection, int(popup->layoutDirection()));
    }
    // Menus and tooltips wear the look the app's style gives them in their window's theme; an
    // open one is drawn again in it.
    if (VexoStyle::restylePopup(popup, owner->palette(), owner->font())) {
        fitShownTip(popup);
        popup->update();
        return;
    }
    // The window's style sits on its root as palette and font, which Qt hands to no new window.
    // The style sheet's repolish puts back the palette a popup had before, so it follows again.
    if (popup->property(kFollowsStyle).toBool()
        || (!popup->testAttribute(Qt::WA_SetPalette) && !popup->testAttribute(Qt::WA_SetFont))) {
        popup->setProperty(kFollowsStyle, true);
        const QPalette before = popup->palette();
        if (before != owner->palette())
            popup->setPalette(owner->palette());
        // Under the window's style sheet a child takes the application's palette rather than its
        // parent's, so the children follow one by one: those without colours of their own, and
        // those still holding exactly the palette the popup had before.
        for (QWidget *child : popup->findChildren<QWidget *>()) {
            if (!child->isWindow() && child->palette() != owner->palette()
                && (!child->testAttribute(Qt::WA_SetPalette) || child->palette() == before))
                child->setPalette(owner->palette());
        }
        if (popup->font() != owner->font())
            popup->setFont(owner->font());
    }
}

// A tip Qt shows keeps the text it was given; when its widget's tip is worded anew (the window
// switched language) while it shows, it shows the new words where it stands.
void rewordShownTip(QWidget *widget)
{
    QPointer<QWidget> tip;
    for (QObject *child : widget->children()) {
        if (child->isWidgetType() && child->inherits("QTipLabel") && static_cast<QWidget *>(child)->isVisible())
            tip = static_cast<QWidget *>(child);
    }
    const auto *label = qobject_cast<QLabel *>(tip.data());
    if (!label || label->text() == widget->toolTip())
        return;
    const QPoint at = tip->pos();
    QToolTip::showText(at, widget->toolTip(), widget);
    if (tip && tip->isVisible())
        tip->move(at);
}

} // namespace

void VexoPopupOwnerFollower::ensureInstalled()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->findChild<VexoPopupOwnerFollower *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new VexoPopupOwnerFollower(app)); // owned by the application
}

QWidget *VexoPopupOwnerFollower::ownerWindow(const QWidget *popup)
{
    if (!popup->isWindow() || !isPopupKind(popup) || !popup->parentWidget())
        return nullptr;
    // The window's style and direction sit on its root, which may be shown inside a plain
    // top-level window (the engine's) that has neither.
    for (QWidget *w = popup->parentWidget(); w; w = w->parentWidget()) {
        if (isStyleRoot(w))
            return w;
        if (w->isWindow()) {
            // A popup opened over that plain window (a file dialog given the page's window)
            // belongs to the root it shows.
            const VexoThemeScope *inside = window_scope_detail::scopeInside<VexoThemeScope>(w);
            return inside && inside->host() ? inside->host() : w;
        }
    }
    return nullptr;
}

bool VexoPopupOwnerFollower::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ToolTipChange) {
        if (QToolTip::isVisible() && watched->isWidgetType())
            rewordShownTip(static_cast<QWidget *>(watched));
        return false;
    }
    const bool opens = type == QEvent::Polish || type == QEvent::Show || type == QEvent::ParentChange
                       || type == QEvent::StyleChange;
    const bool restyles =
        type == QEvent::LayoutDirectionChange || type == QEvent::PaletteChange || type == QEvent::FontChange;
    if ((!opens && !restyles) || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (opens) {
        if (widget->isWindow())
            followOwner(widget);
        return false;
    }
    if (!widget->isWindow() && !isStyleRoot(widget))
        return false;
    followFrom(widget);
    return false;
}

void VexoPopupOwnerFollower::followFrom(QWidget *owner)
{
    // Its popups, however deep their owners sit, follow it, and so do those opened over the plain
    // window it shows in.
    for (QWidget *child : owner->window()->findChildren<QWidget *>()) {
        if (child->isWindow() && ownerWindow(child) == owner)
            followOwner(child);
    }
}

} // namespace vexo
