/*
 * Converts a text span into a selection that a document layout can paint, and a point into a text
 * offset.
 */
#include "widgets/base/vexo_document_selection.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace vexo {

QColor vexoSelectedTextColour(const QColor &text)
{
    // Alpha 0 yields an invalid colour, which makes the selection leave the foreground unset so
    // the text keeps its own colours.
    return text.alpha() != 0 ? text : QColor();
}

QAbstractTextDocumentLayout::Selection vexoDocumentSelection(QTextDocument &document, VexoTextSpan span,
                                                             const QColor &background, const QColor &text)
{
    QTextCursor cursor(&document);
    cursor.setPosition(span.start);
    // KeepAnchor holds the anchor at span.start; without it the cursor would just move and select
    // nothing.
    cursor.setPosition(span.end, QTextCursor::KeepAnchor);
    QAbstractTextDocumentLayout::Selection selection;
    selection.cursor = cursor;
    selection.format.setBackground(background);
    if (const QColor colour = vexoSelectedTextColour(text); colour.isValid())
        selection.format.setForeground(colour);
    return selection;
}

int vexoDocumentOffsetAt(const QTextDocument &document, QPointF at, int length)
{
    if (at.y() < 0)
        return 0;
    if (at.y() > document.size().height())
        return length;
    // hitTest may return -1, which becomes 0; with length 10, a hit at 12 becomes 10.
    return std::clamp(document.documentLayout()->hitTest(at, Qt::FuzzyHit), 0, length);
}

} // namespace vexo
