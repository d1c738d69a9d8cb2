/*
 * Builds the caption, card and scroll area that the subscription views put together, each returned
 * as a plain QWidget owned by the given parent.
 */
#include "pages/settings/subscription_panel_parts.h"

#include "widgets/base/vexo_see_through_scroll.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"

#include <QScrollArea>

namespace vexo {

QWidget *subscriptionSectionLabel(const QString &text, QWidget *parent)
{
    auto *label = new VexoText(text, {.variant = VexoTextVariant::caption, .tone = VexoTextTone::meta,
                                      .weight = VexoTextWeight::medium},
                               parent);
    label->setWordWrap(true);
    label->setContentsMargins(4, 8, 4, 0);
    return label;
}

QWidget *subscriptionCard(QWidget *child, const QString &name, QWidget *parent)
{
    auto *surface = new VexoSurface({.variant = VexoSurfaceVariant::card}, parent);
    surface->setObjectName(name);
    surface->setChild(child);
    return surface;
}

QWidget *subscriptionScrollingColumn(QWidget *column, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the column follow the width of the viewport, which the missing horizontal bar depends
    // on: a wider column could not be scrolled sideways. setWidget() below also makes the scroll
    // area the column's owner.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(column);
    makeScrollAreaSeeThrough(scroll);
    return scroll;
}

} // namespace vexo
