#pragma once

#include "widgets/minutes/minutes_text_document_adapter.h"

#include <QString>

class QMargins;
class QPainter;
class QScrollArea;
class QTextDocument;
class QWidget;

namespace vexo {

// The minutes look in the theme the widget sees: body font, colours, cell padding and gutters.
[[nodiscard]] MinutesTextDocumentStyle minutesTextDocumentStyle(const QWidget *widget);

// The interface locale of the widget's window (zh_CN outside any window, as its texts are).
[[nodiscard]] QString minutesLocaleName(const QWidget *widget);
// A horizontal line of one pixel in the default border colour, between sections or bars.
[[nodiscard]] QWidget *minutesDividerLine(QWidget *parent);
// The scrolling body of the minutes editor dialogs around column: the column at the top, as wide
// as the body allows up to maxWidth and centred, inside the margins; the dialog's surface shows
// through behind it.
[[nodiscard]] QScrollArea *minutesEditorBody(QWidget *column, int maxWidth, const QMargins &margins, QWidget *parent);
// The thin line under a task row.
void paintMinutesRowDivider(QWidget *row);

// The bar in front of every quote of the document and of what the quotes hold, scrolled up by
// scrollY.
void paintMinutesQuoteBars(QPainter &painter, const QTextDocument &document, const MinutesTextDocumentStyle &style, int scrollY = 0);

} // namespace vexo
