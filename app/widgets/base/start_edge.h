#pragma once

#include <Qt>

namespace vexo {

// The absolute alignment of a text's start edge in a widget of this direction: the right edge in
// a right-to-left window. Qt's own text layouts otherwise place a line by its first letters'
// direction (Latin or Chinese text goes left), or leave a painter's alignment unmirrored.
[[nodiscard]] inline Qt::Alignment startEdgeAlignment(Qt::LayoutDirection direction)
{
    return Qt::AlignAbsolute | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
}

} // namespace vexo
