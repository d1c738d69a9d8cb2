#pragma once

#include "widgets/base/vexo_virtual_list.h"

#include <QPointF>
#include <QString>

#include <memory>
#include <optional>

class QPainter;
class QPalette;
class QTextDocument;

namespace vexo {

struct MeetingTranscriptLineStyle;

// Server Markdown's HTML as a document at a width, in the painted lists' body font, each paragraph
// in its own language's direction and all at the window's start edge. It never loads a resource.
[[nodiscard]] std::unique_ptr<QTextDocument> meetingPaintedDocument(const QString &html, const MeetingTranscriptLineStyle &style,
                                                                     double width);
// The document's text as a copy takes it: without trailing blanks.
[[nodiscard]] QString meetingPaintedDocumentText(const QTextDocument &document);
// Paints the document at the painter's origin, with the span of its text selected; only the lines
// within shown (in the document's coordinates) when it is given.
void paintMeetingDocument(QPainter &p, QTextDocument &document, const QPalette &palette, const MeetingTranscriptLineStyle &style,
                          VexoTextSpan selected, const QRectF &shown = QRectF());
// Where the caret at an offset stands, relative to the document's origin.
[[nodiscard]] std::optional<QPointF> meetingDocumentCaretPoint(const QTextDocument &document, int offset);

} // namespace vexo
