#include "widgets/meeting_detail/meeting_template_note_block_list.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_document_selection.h"
#include "widgets/meeting_detail/meeting_painted_document.h"
#include "widgets/record/meeting_transcript_line_painter.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

constexpr int kNotePadStart = 24;
constexpr int kNotePadEnd = 24;
constexpr int kNotePadBottom = 32;
constexpr int kNoteLayoutCacheRows = 160;

// A block's own margins differ by kind (none for a paragraph, some for a list or a heading); the
// blocks stand one even gap apart instead.
void trimOuterMargins(QTextDocument &document)
{
    QTextCursor cursor(&document);
    QTextBlockFormat first = document.begin().blockFormat();
    first.setTopMargin(0);
    cursor.setBlockFormat(first);
    cursor.movePosition(QTextCursor::End);
    QTextBlockFormat last = cursor.blockFormat();
    last.setBottomMargin(0);
    cursor.setBlockFormat(last);
}

// The pieces of a cut table line their columns up: each column takes its share of the whole
// table's width, whatever the piece's own cells hold.
void shareNoteTableColumns(QTextDocument &document, const QList<double> &shares)
{
    if (shares.isEmpty())
        return;
    for (QTextFrame *frame : document.rootFrame()->childFrames()) {
        auto *table = qobject_cast<QTextTable *>(frame);
        if (!table || table->columns() != shares.size())
            continue;
        QTextTableFormat format = table->format();
        QList<QTextLength> widths;
        for (const double share : shares)
            widths.append(QTextLength(QTextLength::PercentageLength, share * 100));
        format.setColumnWidthConstraints(widths);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        table->setFormat(format);
    }
}

} // namespace

MeetingTemplateNoteBlockList::MeetingTemplateNoteBlockList(const QString &markdown, QWidget *parent)
    : MeetingPaintedRowList(kNoteLayoutCacheRows, parent)
{
    setObjectName(QStringLiteral("meeting-template-note-blocks"));
    setFollowsEnd(false);
    setPadding(kNotePadStart, kNotePadEnd, kNotePadBottom);
    setSelectionReach(VexoListSelectionReach::acrossRows);
    setFocusPolicy(Qt::StrongFocus);
    if (markdown.size() > kParsedAsideChars) {
        // The parser's extensions are registered here, so never by two threads at a time.
        (void)meetingServerMarkdownBlocks(QString());
        m_parse = new QFutureWatcher<QList<MeetingServerMarkdownBlock>>(this);
        connect(m_parse, &QFutureWatcherBase::finished, this, [this] { takeParse(); });
        m_parse->setFuture(QtConcurrent::run([markdown] { return meetingServerMarkdownBlocks(markdown); }));
    } else {
        m_blocks = meetingServerMarkdownBlocks(markdown);
    }
    takeStyle();
}

void MeetingTemplateNoteBlockList::takeParse()
{
    if (!m_parse)
        return;
    m_blocks = m_parse->result();
    m_parse->deleteLater();
    m_parse = nullptr;
    landSome();
}

void MeetingTemplateNoteBlockList::scheduleLanding()
{
    if (m_landingScheduled || m_parse || blocksShown())
        return;
    m_landingScheduled = true;
    // A timer, as the rows settling while idle: the loop's own timers run between the steps.
    QTimer::singleShot(1, this, [this] {
        m_landingScheduled = false;
        landSome();
    });
}

void MeetingTemplateNoteBlockList::landSome()
{
    if (m_parse || blocksShown())
        return;
    // Until the list stands at its size in the window it is not known which blocks fill it.
    if (!isVisible() || !testAttribute(Qt::WA_Resized))
        return; // its show or resize goes on
    const int width = rowWidth();
    if (width != m_landingWidth) {
        m_landingWidth = width;
        m_landedRows = 0;
        m_landedHeight = 0;
    }
    // Laying the whole first screen out in the turn that shows it (a few pieces of a long table or
    // list, several milliseconds each) held the window for a frame and more.
    QElapsedTimer clock;
    clock.start();
    qint64 slowest = 0;
    const int screen = viewport()->height() + m_landingInto;
    for (int laid = 0; m_landedHeight < screen && m_landedRows < m_blocks.size(); ++laid) {
        const qint64 before = clock.nsecsElapsed();
        if (laid > 0 && before + slowest > kLandingBudgetNs) {
            scheduleLanding();
            return;
        }
        m_landedHeight += layOutAhead(landingRow(m_landedRows++));
        slowest = std::max(slowest, clock.nsecsElapsed() - before);
    }
    m_shownBlocks = m_blocks.size();
    replaceRows(0, 0, int(m_shownBlocks));
    // The scroll range before the first paint: a bar that showed after it would draw the note twice.
    (void)contentHeight();
}

int MeetingTemplateNoteBlockList::landingRow(int step) const
{
    const int from = std::clamp(m_landingRow, 0, std::max(0, int(m_blocks.size()) - 1));
    const int below = int(m_blocks.size()) - from;
    return step < below ? from + step : from - 1 - (step - below);
}

void MeetingTemplateNoteBlockList::willLandAt(int row, int intoRow)
{
    if (blocksShown() || row < 0)
        return;
    m_landingRow = row;
    m_landingInto = std::max(0, intoRow);
    m_landingWidth = -1; // start the landing again there
}

// The first step runs as the list gets its place, so a short note shows in its first frame.
void MeetingTemplateNoteBlockList::showEvent(QShowEvent *event)
{
    MeetingPaintedRowList::showEvent(event);
    landSome();
}

void MeetingTemplateNoteBlockList::resizeEvent(QResizeEvent *event)
{
    MeetingPaintedRowList::resizeEvent(event);
    landSome();
}

MeetingTemplateNoteBlockList::~MeetingTemplateNoteBlockList() = default;

void MeetingTemplateNoteBlockList::styleTaken()
{
    m_cardFill = vexo(this).backgroundSurface.toQColor();
    m_cardRadius = vexoShape(this).containerCard();
    m_inset = vexoSpace(this).insetCard();
    m_blockGap = lineStyle().bodyLineHeight / 2;
    m_landingWidth = -1; // what was laid out ahead went with the old style
}

std::unique_ptr<MeetingPaintedRow> MeetingTemplateNoteBlockList::layRowOut(int row, int width)
{
    const MeetingTranscriptLineStyle &style = lineStyle();
    auto l = std::make_unique<RowLayout>();
    l->width = width;
    const double textWidth = std::max(20.0, width - 2 * m_inset);
    l->document = meetingPaintedDocument(m_blocks.at(row).html, style, textWidth);
    shareNoteTableColumns(*l->document, m_blocks.at(row).columnShares);
    trimOuterMargins(*l->document);
    l->plainText = meetingPaintedDocumentText(*l->document);
    l->textOrigin = QPointF(m_inset, padAbove(row));
    l->height = int(std::ceil(padAbove(row) + l->document->size().height() + padBelow(row)));
    return l;
}

int MeetingTemplateNoteBlockList::estimateUnlaid(int row, int width)
{
    const MeetingTranscriptLineStyle &style = lineStyle();
    const QString &source = m_blocks.at(row).source;
    const double textWidth = std::max(20.0, width - 2 * m_inset);
    const int lines = estimatedLines(source, textWidth) + int(source.count(QLatin1Char('\n')));
    return int(std::ceil(padAbove(row) + padBelow(row) + (lines + 1) * style.bodyLineHeight));
}

void MeetingTemplateNoteBlockList::paintRow(QPainter &p, int row, const QRect &rect)
{
    RowLayout *l = layoutOf(row);
    if (!l)
        return;
    const MeetingTranscriptLineStyle &s = lineStyle();
    p.save();
    p.translate(rect.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    // The card spans every block: each row paints its slice, rounded only at the note's ends.
    const double reach = m_cardRadius + 2;
    const double top = row == 0 ? 0.5 : -reach;
    const double bottom = row == m_blocks.size() - 1 ? rect.height() - 0.5 : rect.height() + reach;
    p.setClipRect(QRectF(0, 0, rect.width(), rect.height()));
    QPainterPath card;
    card.addRoundedRect(QRectF(0.5, top, rect.width() - 1, bottom - top), m_cardRadius, m_cardRadius);
    p.fillPath(card, m_cardFill);
    p.setPen(QPen(s.border, 1.0));
    p.drawPath(card);
    p.setClipping(false);
    p.translate(l->textOrigin);
    // A piece of a long list or table stands partly off screen: its hidden lines are not drawn.
    const QRectF shown = QRectF(rect).intersected(QRectF(viewport()->rect())).translated(-rect.topLeft() - l->textOrigin);
    paintMeetingDocument(p, *l->document, palette(), s, selectedSpanIn(row, 0, int(l->plainText.size())), shown);
    p.restore();
    if (showsFocusRing(row)) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(s.accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect).adjusted(3, 1, -3, -1), 4, 4);
        p.restore();
    }
}

QString MeetingTemplateNoteBlockList::shownText(int row)
{
    RowLayout *l = row >= 0 && row < rowCount() ? layoutOf(row) : nullptr;
    return l ? l->plainText : QString();
}

QString MeetingTemplateNoteBlockList::rowAccessibleName(int row)
{
    RowLayout *l = layoutOf(row);
    return l ? l->plainText : m_blocks.at(row).source;
}

int MeetingTemplateNoteBlockList::selectableLaneAt(int row, QPointF point)
{
    RowLayout *l = layoutOf(row);
    return l && point.x() >= 0 && point.x() <= l->width ? 0 : -1;
}

int MeetingTemplateNoteBlockList::selectableLength(int row, int lane)
{
    RowLayout *l = lane == 0 ? layoutOf(row) : nullptr;
    return l && !l->plainText.isEmpty() ? int(l->plainText.size()) : -1;
}

int MeetingTemplateNoteBlockList::selectableOffsetAt(int row, int lane, QPointF point)
{
    RowLayout *l = lane == 0 ? layoutOf(row) : nullptr;
    return l ? vexoDocumentOffsetAt(*l->document, point - l->textOrigin, int(l->plainText.size())) : 0;
}

QString MeetingTemplateNoteBlockList::selectableText(int row, int lane, VexoTextSpan span)
{
    RowLayout *l = lane == 0 ? layoutOf(row) : nullptr;
    return l ? l->plainText.mid(span.start, span.end - span.start) : QString();
}

std::optional<QPointF> MeetingTemplateNoteBlockList::selectableCaretPoint(int row, int lane, int offset)
{
    RowLayout *l = lane == 0 ? layoutOf(row) : nullptr;
    if (!l)
        return std::nullopt;
    const std::optional<QPointF> caret = meetingDocumentCaretPoint(*l->document, offset);
    return caret ? std::optional<QPointF>(*caret + l->textOrigin) : std::nullopt;
}

} // namespace vexo
