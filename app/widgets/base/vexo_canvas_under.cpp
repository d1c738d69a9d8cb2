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
    if (watched)
        watched->removeEventFilter(&watcher);
    watched = source;
    if (source)
        source->installEventFilter(&watcher);
}

} // namespace vexo
