#pragma once

#include <QColor>
#include <QPointer>
#include <QRegion>

class QObject;
class QWidget;

namespace vexo {

// What shows under a widget that fills no background of its own is what the nearest ancestor that
// fills its background fills it with (the window's root, or a top-level window itself). None where
// a style sheet draws it or a see-through window leaves it unknown.
[[nodiscard]] QWidget *vexoCanvasSourceOf(const QWidget &widget);
// That ancestor's fill, when it is one opaque colour; invalid otherwise (a picture, a gradient, a
// see-through colour), where a widget painting its own canvas would hide what it shows.
[[nodiscard]] QColor vexoOpaqueCanvasUnder(const QWidget &widget);
// The palette of what lies under a widget can change without the widget's own changing, so the
// source is watched: moves watcher's event filter from the source watched so far to source.
void vexoWatchCanvasSource(QObject &watcher, QPointer<QWidget> &watched, QWidget *source);
// The part of widget (in its own coordinates) that shown widgets stacked above it or above one of
// its ancestors cover, up to its window: a floating button over a list, say.
[[nodiscard]] QRegion vexoCoveredFromAbove(const QWidget &widget);

} // namespace vexo
