/*
 * Shows interpretation blocks as painted rows instead of one widget per block. layRowOut measures
 * a row and builds its Markdown document; painting, hit tests and text selection then read that
 * result back through layoutOf. Its rectangles are relative to the row's top left corner, so
 * viewport points are shifted before they are compared. layoutOf may return null, and each caller
 * has an answer for that. Selection offsets count characters of plainText, not of the Markdown
 * source.
 */
#include "widgets/meeting_detail/meeting_detail_realtime_tab.h"

#include "services/meeting/meeting_server_markdown.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_document_selection.h"
#include "widgets/meeting_detail/meeting_painted_document.h"
#include "widgets/record/meeting_transcript_line_painter.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace vexo {

namespace {

constexpr int kBlockPadStart = 24;
constexpr int kBlockPadEnd = 24;
constexpr int kBlockPadBottom = 32;
constexpr double kCardPadBlock = 12;
constexpr int kBlockLayoutCacheRows = 120;
constexpr int kRealtimeFeedbackGap = 16;

} // namespace

MeetingDetailRealtimeTab::MeetingDetailRealtimeTab(QList<MeetingRealtimeInterpretationBlock> blocks, bool canSeek,
                                                   std::function<void(qint64)> onSeekAndPlay, QWidget *parent)
    : MeetingPaintedRowList(kBlockLayoutCacheRows, parent)
    , m_blocks(std::move(blocks))
    , m_canSeek(canSeek)
    , m_onSeekAndPlay(std::move(onSeekAndPlay))
{
    setObjectName(QStringLiteral("meeting-realtime-interpret-list"));
    setFollowsEnd(false);
    setPadding(kBlockPadStart, kBlockPadEnd, kBlockPadBottom);
    setSelectionReach(VexoListSelectionReach::acrossRows);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends move events only while a button is down, and the hand cursor over
    // a time needs the moves without one.
    viewport()->setMouseTracking(true);
    takeStyle();
}

MeetingDetailRealtimeTab::~MeetingDetailRealtimeTab() = default;

// Keeps the theme values that layRowOut, estimateUnlaid and paintRow share. The inset and the gap
// come from the same metric but serve different places: the text's sides inside the card, and the
// space above the time.
void MeetingDetailRealtimeTab::styleTaken()
{
    m_cardFill = vexo(this).backgroundSurface.toQColor();
    m_cardRadius = vexoShape(this).containerCard();
    const VexoSpaceMetrics space = vexoSpace(this);
    m_inset = space.insetCard();
    m_gap = space.insetCard();
}

// Stacks gap, time, space and card from the top down. With a gap of 16, a line height of 24 and a
// stackRelated of 8, the time covers 16 to 40, the card starts at 48 and its text at 60; one line
// of text makes the card 48 high and the row 96.
std::unique_ptr<MeetingPaintedRow> MeetingDetailRealtimeTab::layRowOut(int row, int width)
{
    const MeetingTranscriptLineStyle &style = lineStyle();
    const MeetingRealtimeInterpretationBlock &block = m_blocks.at(row);
    auto l = std::make_unique<RowLayout>();
    l->width = width;
    const bool rtl = style.direction == Qt::RightToLeft;
    const double lineHeight = style.bodyLineHeight;
    // The cap at the row's width keeps the left edge from going negative in a right-to-left
    // layout, where it is width - timeWidth.
    const double timeWidth = std::min<double>(width, QFontMetricsF(style.bodyFont).horizontalAdvance(block.timeLabel()) + 1);
    l->time = QRectF(rtl ? width - timeWidth : 0, m_gap, timeWidth, lineHeight);
    const double cardTop = l->time.bottom() + style.stackRelated;
    // The floor keeps a usable text width in a very narrow row: a width of 40 with insets of 16
    // would leave 8, and 20 is used.
    const double textWidth = std::max(20.0, width - 2 * m_inset);
    l->document = meetingPaintedDocument(meetingServerMarkdownHtml(block.content.trimmed()), style, textWidth);
    l->plainText = meetingPaintedDocumentText(*l->document);
    // A block with no text still gets a card one line high.
    const double textHeight = std::max(lineHeight, l->document->size().height());
    l->textOrigin = QPointF(m_inset, cardTop + kCardPadBlock);
    l->card = QRectF(0, cardTop, width, textHeight + 2 * kCardPadBlock);
    // Rounded up, as the row height is whole pixels and the card's lower border must fit inside
    // it.
    l->height = int(std::ceil(l->card.bottom()));
    return l;
}

// Repeats the sum of layRowOut without building a document, so a change to the spacing there
// belongs here too. Line breaks are added to the estimated lines: 3 estimated lines and 2 breaks
// count as 5. The raw content is measured, Markdown marks included, so the result is only
// approximate.
int MeetingDetailRealtimeTab::estimateUnlaid(int row, int width)
{
    const MeetingTranscriptLineStyle &style = lineStyle();
    const QString &content = m_blocks.at(row).content;
    const double textWidth = std::max(20.0, width - 2 * m_inset);
    const int lines = estimatedLines(content, textWidth) + int(content.count(QLatin1Char('\n')));
    return int(std::ceil(m_gap + style.bodyLineHeight + style.stackRelated + 2 * kCardPadBlock + lines * style.bodyLineHeight));
}

void MeetingDetailRealtimeTab::paintRow(QPainter &p, int row, const QRect &rect)
{
    RowLayout *l = layoutOf(row);
    if (!l)
        return;
    const MeetingTranscriptLineStyle &s = lineStyle();
    p.save();
    p.translate(rect.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(s.bodyFont);
    p.setPen(m_canSeek ? s.accent : s.textTertiary);
    // The time's rectangle is already mirrored by hand; AlignAbsolute keeps Qt from swapping left
    // and right a second time.
    p.drawText(l->time, Qt::AlignVCenter | Qt::AlignAbsolute | (s.direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft),
               m_blocks.at(row).timeLabel());
    QPainterPath card;
    // A 1 px pen is centred on its path, so moving the path in by half a pixel keeps the border
    // inside the card's rectangle and sharp.
    card.addRoundedRect(l->card.adjusted(0.5, 0.5, -0.5, -0.5), m_cardRadius, m_cardRadius);
    p.fillPath(card, m_cardFill);
    p.setPen(QPen(s.border, 1.0));
    p.drawPath(card);
    p.translate(l->textOrigin);
    paintMeetingDocument(p, *l->document, palette(), s, selectedSpanIn(row, 0, int(l->plainText.size())));
    p.restore();
    // Drawn after the restore, because the painter was last moved to the text's origin and the
    // ring is measured from the row's corner. The ring stands 4 px outside the time and card, and
    // its radius grows by the same 4 to run parallel to the card's corners.
    if (showsFocusRing(row)) {
        p.save();
        p.translate(rect.topLeft());
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(s.accent, 2));
        p.setBrush(Qt::NoBrush);
        const QRectF ring = l->time.united(l->card).adjusted(-4, -4, 4, 4);
        p.drawRoundedRect(ring, m_cardRadius + 4, m_cardRadius + 4);
        p.restore();
    }
}

void MeetingDetailRealtimeTab::setFeedback(QWidget *feedback)
{
    setTrailingWidget(feedback, kRealtimeFeedbackGap);
}

// The laid-out text is preferred because it has no Markdown marks; the raw content serves when
// there is no layout.
QString MeetingDetailRealtimeTab::rowAccessibleName(int row)
{
    RowLayout *l = layoutOf(row);
    return m_blocks.at(row).timeLabel() + QLatin1Char(' ') + (l ? l->plainText : m_blocks.at(row).content);
}

void MeetingDetailRealtimeTab::activateRow(int row, bool other)
{
    if (!other && m_canSeek && m_onSeekAndPlay)
        m_onSeekAndPlay(m_blocks.at(row).offsetMs);
}

QRect MeetingDetailRealtimeTab::timeRect(int row)
{
    RowLayout *l = layoutOf(row);
    const QRect box = rowRect(row);
    // toAlignedRect rounds outwards, so the whole rectangle covers the fractional one.
    return l && !box.isEmpty() ? l->time.translated(box.topLeft()).toAlignedRect() : QRect();
}

QRect MeetingDetailRealtimeTab::cardRect(int row)
{
    RowLayout *l = layoutOf(row);
    const QRect box = rowRect(row);
    return l && !box.isEmpty() ? l->card.translated(box.topLeft()).toAlignedRect() : QRect();
}

// Adds the scroll offset to find the row, then returns to row coordinates for the test: a point at
// y = 30 with the list scrolled by 500 looks up content position 530. Gives -1 when the point is
// not on a time.
int MeetingDetailRealtimeTab::timeRowAt(QPoint viewportPos)
{
    const int row = rowAtContentY(viewportPos.y() + verticalScrollBar()->value());
    RowLayout *l = layoutOf(row);
    return l && l->time.contains(QPointF(viewportPos - rowRect(row).topLeft())) ? row : -1;
}

void MeetingDetailRealtimeTab::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_canSeek && m_onSeekAndPlay) {
        // A press on a time seeks at once and is not passed to the base class; other presses go on
        // to it.
        if (const int row = timeRowAt(event->position().toPoint()); row >= 0) {
            m_onSeekAndPlay(m_blocks.at(row).offsetMs);
            event->accept();
            return;
        }
    }
    MeetingPaintedRowList::mousePressEvent(event);
}

void MeetingDetailRealtimeTab::mouseMoveEvent(QMouseEvent *event)
{
    // The hand is offered only with no button held, so it does not appear when a drag passes over
    // a time.
    if (m_canSeek && event->buttons() == Qt::NoButton && timeRowAt(event->position().toPoint()) >= 0)
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
    VexoVirtualList::mouseMoveEvent(event);
}

// Each row has one lane, number 0, covering the whole card with its padding; the time above it
// cannot be selected.
int MeetingDetailRealtimeTab::selectableLaneAt(int row, QPointF point)
{
    RowLayout *l = layoutOf(row);
    return l && l->card.contains(point) ? 0 : -1;
}

// A block without text reports -1 like an unknown lane, not a length of 0.
int MeetingDetailRealtimeTab::selectableLength(int row, int lane)
{
    RowLayout *l = lane == 0 ? layoutOf(row) : nullptr;
    return l && !l->plainText.isEmpty() ? int(l->plainText.size()) : -1;
}

int MeetingDetailRealtimeTab::selectableOffsetAt(int row, int lane, QPointF point)
{
    RowLayout *l = lane == 0 ? layoutOf(row) : nullptr;
    if (!l)
        return 0;
    // Subtracting textOrigin turns the row point into a document point; selectableCaretPoint adds
    // it back for the opposite direction.
    return vexoDocumentOffsetAt(*l->document, point - l->textOrigin, int(l->plainText.size()));
}

QString MeetingDetailRealtimeTab::selectableText(int row, int lane, VexoTextSpan span)
{
    RowLayout *l = lane == 0 ? layoutOf(row) : nullptr;
    // The span's end is exclusive: 3 to 8 takes five characters.
    return l ? l->plainText.mid(span.start, span.end - span.start) : QString();
}

std::optional<QPointF> MeetingDetailRealtimeTab::selectableCaretPoint(int row, int lane, int offset)
{
    RowLayout *l = lane == 0 ? layoutOf(row) : nullptr;
    if (!l)
        return std::nullopt;
    const std::optional<QPointF> caret = meetingDocumentCaretPoint(*l->document, offset);
    return caret ? std::optional<QPointF>(*caret + l->textOrigin) : std::nullopt;
}

} // namespace vexo
