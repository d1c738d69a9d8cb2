/*
 * Builds two vertical stacks of controls: a popup menu on an elevated surface and a centred bar of
 * action buttons. Both take their spacing from the theme while being constructed, and their
 * layouts own the widgets through a column widget. The menu also turns key presses into focus
 * moves between its entries.
 */
#include "widgets/base/vexo_menu.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_accessibility.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_popover.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <cmath>

namespace vexo {

namespace {

// Takes the parent because the options are needed for the base class, before the menu itself
// exists.
VexoSurface::Options menuSurface(const QWidget *parent)
{
    const int inset = rounded(vexoSpace(parent).stackRelated());
    VexoSurface::Options o;
    o.variant = VexoSurfaceVariant::elevated;
    o.padding = QMargins(inset, inset, inset, inset);
    o.shadowMargin = VexoMenu::kShadowMargin;
    return o;
}

} // namespace

VexoMenu::VexoMenu(const QList<QWidget *> &children, double width, QWidget *parent)
    : VexoSurface(menuSurface(parent), parent)
{
    VexoAccessibility::setRole(this, QAccessible::PopupMenu);
    // The shadow is drawn inside the widget's own bounds, so its margin is added on both sides to
    // leave the surface the requested width.
    setFixedWidth(rounded(width) + 2 * kShadowMargin);
    auto *column = new QWidget(this);
    auto *l = new QVBoxLayout(column); // owned by column
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(rounded(vexoSpace(parent ? parent : this).inlineTight()));
    for (QWidget *child : children) {
        // The menu takes over the given widgets: they are destroyed with the column.
        child->setParent(column);
        l->addWidget(child);
    }
    setChild(column);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
}

void VexoMenu::keyPressEvent(QKeyEvent *event)
{
    // Keys that move the focus stop here; the rest go on to the surface.
    if (moveVexoListFocus(this, event->key()))
        return;
    VexoSurface::keyPressEvent(event);
}

VexoBottomActionBar::VexoBottomActionBar(const QList<VexoDesktopDialogAction> &actions, double maxWidth,
                                         QWidget *parent)
    : QWidget(parent)
{
    const auto space = vexoSpace(parent ? parent : this);
    auto *outer = new QHBoxLayout(this); // owned by this
    outer->setContentsMargins(rounded(space.overlayInset()), rounded(space.stackRelated()),
                              rounded(space.overlayInset()), rounded(space.overlayInset()));
    auto *column = new QWidget(this);
    column->setMaximumWidth(rounded(maxWidth));
    auto *l = new QVBoxLayout(column); // owned by column
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(rounded(space.inlineTight()));
    for (const VexoDesktopDialogAction &a : actions) {
        auto *button = createVexoActionButton(a, true, "[VexoBottomActionBar]", column); // owned by column
        l->addWidget(button);
        m_buttons.append(button);
    }
    outer->addStretch(1);
    // The large stretch gives the column nearly all the width until it reaches its maximum; the
    // two equal stretches then share the rest, which centres it.
    outer->addWidget(column, 1000);
    outer->addStretch(1);
}

} // namespace vexo
