/*
 * Works out what lies beneath a widget that paints no background, and what lies on top of it. The
 * colour lookup goes up the parents to the ancestor that fills the area and reads its palette; the
 * watch helper moves an event filter when that ancestor changes. The cover lookup climbs the same
 * chain but gathers later siblings at each level.
 */
#include "widgets/base/vexo_canvas_under.h"

#include <QBrush>
#include <QPalette>
#include <QWidget>

namespace vexo {

QWidget *vexoCanvasSourceOf(const QWidget &widget)
{
    for (QWidget *w = widget.parentWidget(); w; w = w->parentWidget()) {
        if (w->testAttribute(Qt::WA_StyledBackground))
            return nullptr; // a style sheet draws it
        // A window ends the search even without autoFillBackground, as Qt fills its background
        // itself.
        if (!w->autoFillBackground() && !w->isWindow())
            continue;
        if (w->isWindow() && (w->testAttribute(Qt::WA_TranslucentBackground) || w->testAttribute(Qt::WA_NoSystemBackground)))
            return nullptr;
        return w;
    }
    return nullptr;
}

QColor vexoOpaqueCanvasUnder(const QWidget &widget)
{
    const QWidget *source = vexoCanvasSourceOf(widget);
    if (!source)
        return {};
    const QBrush brush = source->palette().brush(source->backgroundRole());
    return brush.style() == Qt::SolidPattern && brush.color().alpha() == 255 ? brush.color() : QColor();
}

void vexoWatchCanvasSource(QObject &watcher, QPointer<QWidget> &watched, QWidget *source)
{
    if (source == watched)
        return;
    // A destroyed source has already cleared the pointer, so there is nothing to remove.
    if (watched)
        watched->removeEventFilter(&watcher);
    watched = source;
    if (source)
        source->installEventFilter(&watcher);
}

QRegion vexoCoveredFromAbove(const QWidget &widget)
{
    QRegion covered;
    const QRect own = widget.rect();
    for (const QWidget *w = &widget; w && !w->isWindow(); w = w->parentWidget()) {
        const QWidget *parent = w->parentWidget();
        if (!parent)
            break;
        // Children are stacked in their order: those after w lie above it.
        const QObjectList &siblings = parent->children();
        // If w is not found, indexOf gives -1, i starts at 0 and the loop does not run.
        for (qsizetype i = siblings.indexOf(w) + 1; i > 0 && i < siblings.size(); ++i) {
            const auto *sibling = qobject_cast<const QWidget *>(siblings[i]);
            if (!sibling || sibling->isWindow() || !sibling->isVisible())
                continue;
            // A 40x40 button at (90,90) over a 100x100 widget at (10,10) maps to (80,80) and is
            // clipped to 20x20.
            const QRect box(widget.mapFrom(parent, sibling->geometry().topLeft()), sibling->size());
            covered += box & own;
        }
    }
    return covered;
}

} // namespace vexo
