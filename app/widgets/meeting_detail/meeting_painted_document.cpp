/*
 * Turns HTML into a laid-out text document, paints it with an optional selection, and finds caret
 * positions in it. The functions keep no state between calls: the caller owns the document and
 * passes it back for painting and for caret lookups. Offsets are character positions counted from
 * the document's start, and points are in the document's own coordinates.
 */
#include "widgets/meeting_detail/meeting_painted_document.h"

#include "utils/text_direction.h"
#include "widgets/base/vexo_document_selection.h"
#include "widgets/record/meeting_transcript_line_painter.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>

namespace vexo {

namespace {

// Server Markdown never reaches for a resource: pictures are already their alternative text.
class ServerMarkdownDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    // An empty answer here keeps QTextDocument from its default handling, which would try to read
    // the URL as a local file.
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

} // namespace

std::unique_ptr<QTextDocument> meetingPaintedDocument(const QString &html, const MeetingTranscriptLineStyle &style, double width)
{
    auto document = std::make_unique<ServerMarkdownDocument>();
    document->setDocumentMargin(0);
    document->setDefaultFont(style.bodyFont);
    document->setHtml(html);
    const bool rtl = style.direction == Qt::RightToLeft;
    // Each paragraph reads in its own language's direction; all stand at the window's start edge,
    // so the text forms one column.
    const Qt::Alignment startEdge = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    QTextCursor cursor(document.get());
    for (QTextBlock paragraph = document->begin(); paragraph.isValid(); paragraph = paragraph.next()) {
        QTextBlockFormat format = paragraph.blockFormat();
        // Text that gives no direction of its own takes the window's.
        format.setLayoutDirection(textReadingDirection(paragraph.text()).value_or(style.direction));
        // Without AlignAbsolute Qt mirrors left and right in a right-to-left paragraph. In a
        // left-to-right window such a paragraph would then move to the right edge; with it, left
        // stays left.
        format.setAlignment(startEdge);
        cursor.setPosition(paragraph.position());
        // Replaces the block's whole format, so it starts from a copy of the present one;
        // headings, margins and indents would be lost otherwise.
        cursor.setBlockFormat(format);
    }
    // Tables stand at the same edge and read in the window's direction, their columns apart.
    for (QTextFrame *frame : document->rootFrame()->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(frame)) {
            QTextTableFormat format = table->format();
            format.setAlignment(startEdge);
            format.setLayoutDirection(style.direction);
            // Raises small paddings and keeps larger ones: 1 becomes 4, 6 stays 6.
            format.setCellPadding(std::max(format.cellPadding(), 4.0));
            table->setFormat(format);
        }
    }
    document->setTextWidth(width);
    return document;
}

// Trims the end only, so offsets counted from the start still meet the same characters: "a b"
// followed by two line breaks gives "a b".
QString meetingPaintedDocumentText(const QTextDocument &document)
{
    QString text = document.toPlainText();
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

void paintMeetingDocument(QPainter &p, QTextDocument &document, const QPalette &palette, const MeetingTranscriptLineStyle &style,
                          VexoTextSpan selected, const QRectF &shown)
{
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = shown;
    context.palette = palette;
    context.palette.setColor(QPalette::Text, style.textPrimary);
    context.palette.setColor(QPalette::Link, style.accent);
    // An empty or reversed span adds no selection, so the text is drawn plain.
    if (selected.end > selected.start)
        context.selections.append(vexoDocumentSelection(document, selected, style.selection, style.selectionText));
    document.documentLayout()->draw(&p, context);
}

// The point is at half the line's height, so it falls inside the line and not on the border
// between two. Offset 12 in a block that begins at 10 is position 2 of that block. An offset
// outside the document, or a block without laid-out lines, gives nothing.
std::optional<QPointF> meetingDocumentCaretPoint(const QTextDocument &document, int offset)
{
    const QTextBlock block = document.findBlock(offset);
    const QTextLayout *layout = block.isValid() ? block.layout() : nullptr;
    if (!layout)
        return std::nullopt;
    const int inBlock = offset - block.position();
    const QTextLine line = layout->lineForTextPosition(inBlock);
    if (!line.isValid())
        return std::nullopt;
    return layout->position() + QPointF(line.cursorToX(inBlock), line.y() + line.height() / 2);
}

} // namespace vexo
