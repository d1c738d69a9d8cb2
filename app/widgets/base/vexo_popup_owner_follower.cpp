#include "widgets/base/vexo_popup_owner_follower.h"

#include "theme/vexo_theme_scope.h"

#include <QApplication>
#include <QEvent>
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
    return widget->findChild<VexoThemeScope *>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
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
        if (isStyleRoot(w) || w->isWindow())
            return w;
    }
    return nullptr;
}

bool VexoPopupOwnerFollower::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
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
    // A window switched language or style: its popups, however deep their owners sit, follow it.
    for (QWidget *child : widget->findChildren<QWidget *>()) {
        if (child->isWindow() && ownerWindow(child) == widget)
            followOwner(child);
    }
    return false;
}

} // namespace vexo
