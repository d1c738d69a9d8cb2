/*
 * Shows a meeting's turns as painted rows, the source text in one column and its translation in
 * the other. The constructor hands the base list a key per turn and takes the style; layRowOut
 * then measures a row into a RowLayout, and painting, hit testing and laneLayout read that layout
 * instead of measuring again. Lengths, copied text and headings come from the turns themselves, so
 * they can be answered for a row with no layout. After construction a turn changes through
 * setTranslation alone, which decides whether a repaint is enough or the row's layout has to go.
 */
#include "widgets/meeting_detail/meeting_detail_translation_bilingual_body.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_avatar.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_transcript_line_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <cmath>

namespace vexo {

namespace {

constexpr double kTurnHeaderHeight = 34;
constexpr double kTurnAvatarSize = 24;
constexpr int kTurnPadEnd = 16; // the scrollbar's room: the tab's own margins stand around the list
constexpr int kTurnPadBottom = 24;
constexpr int kTurnLayoutCacheRows = 200;

} // namespace

MeetingDetailTranslationBilingualBody::MeetingDetailTranslationBilingualBody(QList<MeetingTranslationTurnRow> rows, QWidget *parent)
    : MeetingPaintedRowList(kTurnLayoutCacheRows, parent)
    , m_rows(std::move(rows))
{
    setObjectName(QStringLiteral("meeting-detail-translation"));
    setFollowsEnd(false);
    setPadding(0, kTurnPadEnd, kTurnPadBottom);
    setSelectionReach(VexoListSelectionReach::acrossRows);
    setFocusPolicy(Qt::StrongFocus);
    QStringList keys;
    keys.reserve(m_rows.size());
    // Read from m_rows, as the parameter has been moved from. The keys keep the order of the
    // turns, so a row number means the same in both lists.
    for (const MeetingTranslationTurnRow &turn : std::as_const(m_rows))
        keys.append(turn.segmentId);
    setRowKeys(std::move(keys));
    // By now the object is of this class, so a virtual call reaches the styleTaken below; from the
    // base's constructor it would not.
    takeStyle();
}

MeetingDetailTranslationBilingualBody::~MeetingDetailTranslationBilingualBody() = default;

// Keeps the fonts and spacings that layRowOut measures with. paintRow draws with these same fonts,
// so a change to one here moves both the measured boxes and the drawn text.
void MeetingDetailTranslationBilingualBody::styleTaken()
{
    m_nameFont = lineStyle().bodyFont;
    m_nameFont.setWeight(QFont::Medium);
    m_initialFont = lineStyle().badgeFont;
    m_initialFont.setPixelSize(11);
    const VexoSpaceMetrics space = vexoSpace(this);
    m_columnGap = space.insetCard();
    m_stack = space.stackRelated();
    m_tight = space.inlineTight();
}

// A row out of range is ignored, and so is an update that changes nothing, so a stream may repeat
// itself without cost.
void MeetingDetailTranslationBilingualBody::setTranslation(int row, const QString &text, bool translated)
{
    if (row < 0 || row >= m_rows.size())
        return;
    MeetingTranslationTurnRow &turn = m_rows[row];
    if (turn.translation == text && turn.translated == translated)
        return;
    // Compared before the new text is stored. When just the flag changes, say from placeholder to
    // translated with equal text, the line breaks stay as they are and paintRow picks the other
    // colour, so a repaint of the row will do.
    const bool relayout = turn.translation != text;
    turn.translation = text;
    turn.translated = translated;
    if (!relayout) {
        viewport()->update(rowRect(row));
        return;
    }
    forgetRow(row);
}

// Measures everything relative to the row's top left; paintRow moves the painter there. With a
// width of 616 and a gap of 16 each column is 300 wide: left to right the source starts at 0 and
// the translation at 316, right to left they trade places.
std::unique_ptr<MeetingPaintedRow> MeetingDetailTranslationBilingualBody::layRowOut(int row, int width)
{
    const MeetingTranslationTurnRow &turn = m_rows.at(row);
    const MeetingTranscriptLineStyle &style = lineStyle();
    auto l = std::make_unique<RowLayout>();
    l->width = width;
    // Two equal columns, the source at the start edge.
    const double column = columnWidth(width);
    const bool rtl = style.direction == Qt::RightToLeft;
    const double sourceX = rtl ? width - column : 0;
    const double translationX = rtl ? 0 : width - column;
    const double top = m_stack;
    // Centred in the header band: 34 less 24 leaves 5 above the circle and 5 below. Right to left
    // it sits at the far end of the source column, and the name grows away from it.
    l->avatar = QRectF(rtl ? sourceX + column - kTurnAvatarSize : sourceX, top + (kTurnHeaderHeight - kTurnAvatarSize) / 2, kTurnAvatarSize, kTurnAvatarSize);
    const QFontMetricsF nameMetrics(m_nameFont);
    // At the smallest column, 20, the avatar and its gap leave less than nothing, so the room
    // stops at 0.
    const double nameRoom = std::max(0.0, column - kTurnAvatarSize - m_stack);
    const QString name = nameMetrics.elidedText(turn.speaker, Qt::ElideRight, nameRoom);
    const double nameWidth = std::min(nameRoom, nameMetrics.horizontalAdvance(name));
    l->speaker = QRectF(rtl ? l->avatar.left() - m_stack - nameWidth : l->avatar.right() + m_stack, top, nameWidth, kTurnHeaderHeight);
    l->speakerText = MeetingTranscriptLinePainter::preparedText(name, m_nameFont);
    // Taken from the full name, not the elided one, so a narrow column does not change the
    // initial.
    l->initialText = MeetingTranscriptLinePainter::preparedText(avatarInitialOf(turn.speaker), m_initialFont);
    const QString label = nameMetrics.elidedText(turn.label, Qt::ElideRight, column);
    const double labelWidth = std::min(column, nameMetrics.horizontalAdvance(label));
    l->label = QRectF(rtl ? translationX + column - labelWidth : translationX, top, labelWidth, kTurnHeaderHeight);
    l->labelText = MeetingTranscriptLinePainter::preparedText(label, m_nameFont);
    const double textTop = top + kTurnHeaderHeight + m_tight;
    l->source = linePainter().layoutText(turn.source, style.bodyFont, column, style.bodyLineHeight);
    l->translation = linePainter().layoutText(turn.translation, style.bodyFont, column, style.bodyLineHeight);
    l->sourceOrigin = QPointF(sourceX, textTop);
    l->translationOrigin = QPointF(translationX, textTop);
    // The longer text sets the height of both columns: 3 source lines beside 5 translated ones
    // make a row of 5. An empty turn still gets one line.
    l->height = heightFor(std::max({1, l->source->lineCount(), l->translation->lineCount()}));
    return l;
}

// The floor of 20 keeps a very narrow list from asking for a text layout of zero or negative
// width.
double MeetingDetailTranslationBilingualBody::columnWidth(int width) const
{
    return std::max(20.0, (width - m_columnGap) / 2);
}

// Shared by the real layout and the estimate, so the two can differ in their line count but not in
// their spacing. With spacings of 8 and 4 and lines of 20, two lines give 8 + 34 + 4 + 40 + 8 + 1
// = 95; the last 1 is the divider that paintRow draws at height - 1. Rounding up keeps a
// fractional line height from cutting into it.
int MeetingDetailTranslationBilingualBody::heightFor(int lines) const
{
    return int(std::ceil(m_stack + kTurnHeaderHeight + m_tight + lines * lineStyle().bodyLineHeight + m_stack + 1));
}

int MeetingDetailTranslationBilingualBody::estimateUnlaid(int row, int width)
{
    const MeetingTranslationTurnRow &turn = m_rows.at(row);
    const double column = columnWidth(width);
    return heightFor(std::max(estimatedLines(turn.source, column), estimatedLines(turn.translation, column)));
}

void MeetingDetailTranslationBilingualBody::paintRow(QPainter &p, int row, const QRect &rect)
{
    RowLayout *l = layoutOf(row);
    if (!l)
        return;
    const MeetingTranscriptLineStyle &s = lineStyle();
    const MeetingTranslationTurnRow &turn = m_rows.at(row);
    p.save();
    p.translate(rect.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(s.accentSoft);
    p.drawEllipse(l->avatar);
    const auto centredIn = [](const QRectF &box, const QStaticText &text) {
        return QPointF(box.left() + (box.width() - text.size().width()) / 2, box.top() + (box.height() - text.size().height()) / 2);
    };
    p.setFont(m_initialFont);
    p.setPen(s.accent);
    p.drawStaticText(centredIn(l->avatar, l->initialText), l->initialText);
    p.setFont(m_nameFont);
    // A heading a selection runs over is drawn selected, as its text is.
    const auto drawHeading = [&](int lane, const QRectF &box, const QStaticText &text, const QColor &color) {
        const QPointF at = centredIn(box, text);
        const bool selected = headingSelectedIn(row, lane);
        // The fill covers the text's own size, not the whole header band, so it looks like the
        // selection in the text below.
        if (selected)
            p.fillRect(QRectF(at, text.size()), s.selection);
        // A selection text colour with zero alpha means there is none, and the heading keeps its
        // own colour.
        p.setPen(selected && s.selectionText.alpha() != 0 ? s.selectionText : color);
        p.drawStaticText(at, text);
    };
    drawHeading(kSourceLane, l->speaker, l->speakerText, s.textPrimary);
    drawHeading(kTranslationLane, l->label, l->labelText, s.textSecondary);
    const auto drawLane = [&](int lane, const QTextLayout &text, QPointF origin, const QColor &color) {
        const int length = int(text.text().size());
        const QList<QTextLayout::FormatRange> formats = MeetingTranscriptLinePainter::withSelection(
            {}, selectedSpanIn(row, lane, length), length, s.selection, s.selectionText.alpha() == 0 ? color : s.selectionText);
        // The pen colours the characters that no selection format covers.
        p.setPen(color);
        text.draw(&p, origin, formats.toVector());
    };
    drawLane(kSourceLane, *l->source, l->sourceOrigin, s.textPrimary);
    drawLane(kTranslationLane, *l->translation, l->translationOrigin, turn.translated ? s.textPrimary : s.textTertiary);
    p.fillRect(QRectF(0, l->height - 1, l->width, 1), s.border);
    if (showsFocusRing(row)) {
        p.setPen(QPen(s.accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(-4, 2, l->width + 8, l->height - 4), 6, 6);
    }
    p.restore();
}

QString MeetingDetailTranslationBilingualBody::rowAccessibleName(int row)
{
    const MeetingTranslationTurnRow &turn = m_rows.at(row);
    return turn.speaker + QLatin1Char(' ') + turn.source + QLatin1Char(' ') + turn.translation;
}

const QString &MeetingDetailTranslationBilingualBody::laneString(int row, int lane) const
{
    const MeetingTranslationTurnRow &turn = m_rows.at(row);
    return lane == kSourceLane ? turn.source : turn.translation;
}

// The returned pointer belongs to the row's layout and must not be kept: a new translation text
// makes setTranslation forget that layout.
std::pair<const QTextLayout *, QPointF> MeetingDetailTranslationBilingualBody::laneLayout(int row, int lane)
{
    RowLayout *l = layoutOf(row);
    if (!l)
        return { nullptr, {} };
    if (lane == kSourceLane)
        return { l->source.get(), l->sourceOrigin };
    return { l->translation.get(), l->translationOrigin };
}

// The row is split down its middle, with no regard to height, so the gap and the headings count
// too. At a width of 616, x = 305 lies in the gap and still picks the source when reading left to
// right. A row without a layout gives -1.
int MeetingDetailTranslationBilingualBody::selectableLaneAt(int row, QPointF point)
{
    RowLayout *l = layoutOf(row);
    if (!l)
        return -1;
    const double mid = l->width / 2.0;
    const bool startHalf = layoutDirection() == Qt::RightToLeft ? point.x() >= mid : point.x() < mid;
    return startHalf ? kSourceLane : kTranslationLane;
}

// An empty text answers -1, the same as a row or lane that does not exist, not 0.
int MeetingDetailTranslationBilingualBody::selectableLength(int row, int lane)
{
    if (row < 0 || row >= m_rows.size() || (lane != kSourceLane && lane != kTranslationLane))
        return -1;
    const QString &text = laneString(row, lane);
    return text.isEmpty() ? -1 : int(text.size());
}

// The span's end is exclusive while mid takes a length: 3 to 8 copies five characters.
QString MeetingDetailTranslationBilingualBody::selectableText(int row, int lane, VexoTextSpan span)
{
    return laneString(row, lane).mid(span.start, span.end - span.start);
}

QString MeetingDetailTranslationBilingualBody::selectableHeading(int row, int lane)
{
    if (row < 0 || row >= m_rows.size())
        return {};
    const MeetingTranslationTurnRow &turn = m_rows.at(row);
    return lane == kSourceLane ? turn.speaker : lane == kTranslationLane ? turn.label : QString();
}

} // namespace vexo
