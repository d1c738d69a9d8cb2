#pragma once

#include "widgets/base/vexo_list_text_selection.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QPointF>

class QTextDocument;

namespace vexo {

// The colour selected text is drawn in: none (invalid) where the theme's is transparent, so the
// text keeps its own colours.
[[nodiscard]] QColor vexoSelectedTextColour(const QColor &text);

// A span of a painted document drawn selected: the selection background, and the selection's
// text colour unless it is transparent (the text then keeps its own colours).
[[nodiscard]] QAbstractTextDocumentLayout::Selection vexoDocumentSelection(QTextDocument &document, VexoTextSpan span,
                                                                           const QColor &background, const QColor &text);
// The text offset under a point relative to the document's origin, within length: above the
// text its start, below it its end.
[[nodiscard]] int vexoDocumentOffsetAt(const QTextDocument &document, QPointF at, int length);

} // namespace vexo
