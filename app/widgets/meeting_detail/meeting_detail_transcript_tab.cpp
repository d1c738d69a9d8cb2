/*
 * Shows a meeting transcript as a list of painted rows, one per segment, each with a header line
 * of time, speaker and optional badge above the text. A row is laid out once in its own
 * coordinates, and painting, hit testing and text selection all read that same layout. Presses on
 * the time or speaker become callbacks; other presses go on to the base list. Audio state lights
 * the rows being spoken and scrolls to a new one. Per-row state lives in vectors indexed by row,
 * sized once in the constructor, so the segments must not change afterwards.
 */
#include "widgets/meeting_detail/meeting_detail_transcript_tab.h"

#include "services/meeting/meeting_detail_rules.h"
#include "theme/vexo_icon_cache.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_empty_state.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_transcript_line_painter.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

constexpr int kPadTop = 16;
constexpr int kPadSide = 24;
constexpr int kPadBottom = 24;
constexpr int kRowGap = 12;       // on each side of the divider between two rows
constexpr int kFeedbackGap = 24;  // between the last row and the feedback view
constexpr double kItemGap = 8;    // between the parts of the header line
constexpr double kBodyGap = 4;    // between the header line and the text
constexpr double kPencilSize = 12;
constexpr double kPencilGap = 4;
constexpr double kFlagSize = 12;
constexpr double kBadgePadX = 8;
constexpr double kBadgePadY = 2;
constexpr double kTimePadX = 4;
// Handed to the base list as its limit for cached row layouts.
constexpr int kLayoutCacheRows = 400;

// The device pixel ratio goes along so icons stay sharp on scaled screens. The pixmap shares its
// data by reference count, so one taken from the local cache outlives that cache.
QPixmap iconPixmap(QWidget *widget, const QString &asset, double size, const QColor &color)
{
    const qreal dpr = widget->devicePixelRatioF();
    if (VexoThemeScope *scope = VexoThemeScope::of(widget))
        return scope->iconCache().pixmap(asset, size, color, dpr, false);
    VexoIconCache local; // outside any window scope (tests)
    return local.pixmap(asset, size, color, dpr, false);
}

} // namespace

MeetingDetailTranscriptTab::MeetingDetailTranscriptTab(Inputs inputs, QWidget *parent)
    : MeetingPaintedRowList(kLayoutCacheRows, parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("meeting-transcript-list"));
    setFollowsEnd(false);
    setPadding(kPadSide, kPadSide, kPadBottom);
    setSelectionReach(VexoListSelectionReach::acrossRows);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    const int count = segmentCount();
    // End times are worked out once, since every audio update compares the position with each row.
    m_rowEnds.resize(std::size_t(count));
    m_active.assign(std::size_t(count), 0);
    m_restyles.assign(std::size_t(count), 0);
    QStringList keys;
    keys.reserve(count);
    for (int i = 0; i < count; ++i) {
        keys.append(m_inputs.segments.at(i).segmentId);
        m_rowEnds[std::size_t(i)] = transcriptRowEnd(m_inputs.segments, i, m_inputs.duration);
    }
    // Segment ids serve as row keys, which lets setSpeakerOverrides get from an id to its row.
    setRowKeys(std::move(keys));
    m_timeEnabled = m_inputs.canPlay;
    takeStyle();
    followWindowTexts(this, [this] { takeStyle(); });
    // The pointer is moved out of the inputs, so no second copy stays behind that could dangle
    // after the widget is replaced.
    setFeedback(std::exchange(m_inputs.feedback, nullptr));
}

MeetingDetailTranscriptTab::~MeetingDetailTranscriptTab() = default;

// Derives the fonts and heights that layRowOut, headerHeight and estimateUnlaid build on, so they
// have to be current before rows are measured.
void MeetingDetailTranscriptTab::styleTaken()
{
    const VexoTypeScale &type = vexoType(this);
    VexoTextStyle label = type.forVariant(QStringLiteral("label"));
    // Without a line height in the style it is 1.4 times the font size: 13 gives 18.2, rounded up
    // to 19.
    m_labelLineHeight = std::ceil(label.lineHeightPx().value_or(label.fontSize.value_or(13) * 1.4));
    m_speakerFont = label.toFont();
    m_speakerFont.setWeight(QFont::DemiBold);
    VexoTextStyle time = label;
    time.fontFamily = type.monoFamily;
    time.fontFamilyFallback = VexoFontFallbacks::mono();
    m_timeFont = time.toFont();
    m_markedFont = type.forVariant(QStringLiteral("caption")).toFont();
    m_markedFont.setWeight(QFont::DemiBold);
    // The badge must hold the taller of flag and text plus padding: text 15 high gives 15 + 4 =
    // 19, text 10 high gives 12 + 4 = 16.
    m_markedHeight = std::max(kFlagSize, QFontMetricsF(m_markedFont).height()) + 2 * kBadgePadY;
    if (m_empty)
        placeEmptyState();
}

// The list has one trailing place. With segments it holds the feedback itself; without any it
// holds a box with the empty state, and the feedback goes inside that box.
void MeetingDetailTranscriptTab::setFeedback(QWidget *feedback)
{
    if (segmentCount() > 0) {
        m_empty = nullptr;
        setTrailingWidget(feedback, kFeedbackGap);
        return;
    }
    // No segment: the empty state stands centred in the viewport, the feedback under it.
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("meeting-transcript-empty-box"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    auto *empty = new VexoEmptyState({ .icon = VexoIcons::assetPath(QStringLiteral("doc")),
                                       .title = windowTexts(this).meetingNoTranscript() }, nullptr, box);
    empty->setObjectName(QStringLiteral("meeting-transcript-empty"));
    column->addWidget(empty);
    column->addStretch(1);
    if (feedback)
        column->addWidget(feedback);
    // Set before placeEmptyState, which does nothing while this is null.
    m_empty = box;
    setTrailingWidget(box, kPadTop);
    placeEmptyState();
}

// Stretches the box to fill the viewport so its two stretches can centre the empty state: a
// viewport 600 high gives 600 - 16 - 24 = 560. A very low viewport gives zero rather than a
// negative height.
void MeetingDetailTranscriptTab::placeEmptyState()
{
    if (m_empty)
        m_empty->setMinimumHeight(std::max(0, viewport()->height() - kPadTop - kPadBottom));
}

void MeetingDetailTranscriptTab::resizeEvent(QResizeEvent *event)
{
    // The box gets its new height before the base class handles the resize, so the base already
    // works with it.
    placeEmptyState();
    VexoVirtualList::resizeEvent(event);
}

// Does not check the row; callers pass one within the segments.
qint64 MeetingDetailTranscriptTab::rowEnd(int row) const
{
    return m_rowEnds[std::size_t(row)];
}

// A speaker override counts only if its name has more than blanks in it; otherwise the segment's
// own label stands. Rows out of range give an empty string.
QString MeetingDetailTranscriptTab::speakerText(int row) const
{
    if (row < 0 || row >= segmentCount())
        return {};
    const MeetingTranscriptSegment &segment = m_inputs.segments.at(row);
    const auto override = m_inputs.speakerOverrides.constFind(segment.segmentId);
    if (override != m_inputs.speakerOverrides.cend() && !override->speakerName.trimmed().isEmpty())
        return override->speakerName.trimmed();
    return segment.speakerLabel();
}

// Boxes are measured from the row's own top left corner and do not depend on the scroll position,
// so a cached layout stays good while the list scrolls. Everything is placed left to right first
// and mirrored at the end.
std::unique_ptr<MeetingPaintedRow> MeetingDetailTranscriptTab::layRowOut(int row, int width)
{
    const MeetingTranscriptSegment &segment = m_inputs.segments.at(row);
    const MeetingTranscriptLineStyle &style = lineStyle();
    auto l = std::make_unique<RowLayout>();
    l->width = width;
    double y = bandTop(row);
    l->bandTop = y;
    const QFontMetricsF timeMetrics(m_timeFont);
    const QFontMetricsF speakerMetrics(m_speakerFont);
    const QFontMetricsF markedMetrics(m_markedFont);
    const QString time = formatMeetingOffset(segment.startTime);
    const double timeWidth = timeMetrics.horizontalAdvance(time) + 2 * kTimePadX;
    const double header = headerHeight(row);
    double markedWidth = 0;
    if (segment.marked) {
        const QString marked = windowTexts(this).meetingMarkedLabel();
        // With text 40 wide the badge takes 8 + 12 + 4 + 40 + 8 = 72, and ends flush with the
        // row's right edge.
        markedWidth = kBadgePadX + kFlagSize + kPencilGap + markedMetrics.horizontalAdvance(marked) + kBadgePadX;
        l->marked = QRectF(width - markedWidth, y + (header - m_markedHeight) / 2, markedWidth, m_markedHeight);
        l->markedText = MeetingTranscriptLinePainter::preparedText(marked, m_markedFont);
    }
    l->time = QRectF(0, y + (header - m_labelLineHeight) / 2, timeWidth, m_labelLineHeight);
    l->timeText = MeetingTranscriptLinePainter::preparedText(time, m_timeFont);
    // The name gives way (with an ellipsis) to the time, the pencil and the badge.
    const QString speaker = speakerText(row);
    // For a row 400 wide with a time box of 48 the name may take 400 - 48 - 8 - 4 - 12 = 328; a
    // badge of 72 and its gap lower that to 248. On very narrow rows the room stops at zero.
    const double room = std::max(0.0, width - timeWidth - kItemGap - kPencilGap - kPencilSize
                                          - (segment.marked ? markedWidth + kItemGap : 0));
    const QString shown = speakerMetrics.elidedText(speaker, Qt::ElideRight, room);
    // Capped again because the ellipsis alone can be wider than a tiny room, and the pencil would
    // be pushed out with it.
    const double nameWidth = std::min(room, speakerMetrics.horizontalAdvance(shown));
    l->speakerText = MeetingTranscriptLinePainter::preparedText(shown, m_speakerFont);
    const double speakerLeft = timeWidth + kItemGap;
    // The box covers the pencil as well, so a press on the pencil counts as one on the name.
    l->speaker = QRectF(speakerLeft, l->time.top(), nameWidth + kPencilGap + kPencilSize, m_labelLineHeight);
    l->pencil = QRectF(speakerLeft + nameWidth + kPencilGap, l->time.top() + (m_labelLineHeight - kPencilSize) / 2,
                       kPencilSize, kPencilSize);
    y += header + kBodyGap;
    l->bodyOrigin = QPointF(0, y);
    l->body = linePainter().layoutText(segment.text, style.bodyFont, width, style.bodyLineHeight);
    // A segment without text still takes the height of one line.
    y += std::max<double>(style.bodyLineHeight, l->body->lineCount() * style.bodyLineHeight);
    l->height = int(std::ceil(y));
    // A box is moved so that its distance from the right edge becomes what it had from the left:
    // in a row 400 wide a time box from 0 to 48 ends up from 352 to 400. The body is left alone,
    // as it spans the full width.
    if (style.direction == Qt::RightToLeft) {
        // Laid out from the left edge above; mirrored, the line starts at the right edge.
        const auto mirrored = [width](QRectF &box) { box.moveLeft(width - box.right()); };
        for (QRectF *box : {&l->time, &l->speaker, &l->pencil})
            mirrored(*box);
        if (l->marked)
            mirrored(*l->marked);
        // The pencil follows the name: in right-to-left it stands at the name's left end.
        l->pencil.moveLeft(l->speaker.left());
    }
    return l;
}

// Space above the header line. Every row but the first carries the gap, the divider and the gap
// again, 12 + 1 + 12 = 25, so a row's divider belongs to the row below it.
double MeetingDetailTranscriptTab::bandTop(int row) const
{
    return row == 0 ? kPadTop : 2 * kRowGap + 1;
}

// Shared by the real layout and the estimate, so a marked row is given the same header height in
// both.
double MeetingDetailTranscriptTab::headerHeight(int row) const
{
    return m_inputs.segments.at(row).marked ? std::max(m_labelLineHeight, m_markedHeight) : m_labelLineHeight;
}

// Adds up the same parts as layRowOut, with a guessed line count, and has to follow any change
// there or rows will shift when they are laid out. An unmarked later row with a header of 19 and
// two lines of 22 gives 25 + 19 + 4 + 44 = 92.
int MeetingDetailTranscriptTab::estimateUnlaid(int row, int width)
{
    const double lineHeight = lineStyle().bodyLineHeight;
    const int lines = estimatedLines(m_inputs.segments.at(row).text, width);
    return int(std::ceil(bandTop(row) + headerHeight(row) + kBodyGap + lines * lineHeight));
}

void MeetingDetailTranscriptTab::paintRow(QPainter &p, int row, const QRect &rect)
{
    RowLayout *l = layoutOf(row);
    if (!l)
        return;
    const MeetingTranscriptLineStyle &s = lineStyle();
    const bool active = isRowActive(row);
    p.save();
    // From here on the painter works in row coordinates, the ones the layout was made in.
    p.translate(rect.topLeft());
    if (row > 0)
        p.fillRect(QRectF(0, kRowGap, l->width, 1), s.border);
    const auto leftCentred = [](const QRectF &box, const QStaticText &text) {
        return QPointF(box.left(), box.top() + (box.height() - text.size().height()) / 2);
    };
    // Takes the pencil's part off the speaker box, on the left in right-to-left and on the right
    // otherwise, so the name starts where its text was measured.
    const QRectF name = s.direction == Qt::RightToLeft ? l->speaker.adjusted(kPencilSize + kPencilGap, 0, 0, 0)
                                                       : l->speaker.adjusted(0, 0, -(kPencilSize + kPencilGap), 0);
    const QPointF timeAt = leftCentred(l->time.adjusted(kTimePadX, 0, -kTimePadX, 0), l->timeText);
    const QPointF nameAt = leftCentred(name, l->speakerText);
    // A selection running over the line takes the time and the name, drawn as one selected stretch,
    // and the badge's text at the line's far end.
    const bool headerSelected = headingSelectedIn(row, 0);
    // Uniting both text boxes also fills the gap between them. This comes before the texts, which
    // would otherwise be covered.
    if (headerSelected)
        p.fillRect(QRectF(timeAt, l->timeText.size()).united(QRectF(nameAt, l->speakerText.size())), s.selection);
    // A fully transparent selection text colour means the theme sets none, and the text keeps its
    // usual colour.
    const auto headerPen = [&](const QColor &color) {
        return headerSelected && s.selectionText.alpha() != 0 ? s.selectionText : color;
    };
    p.setFont(m_timeFont);
    QColor timeColor = active ? s.accent : s.textTertiary;
    // Halves whichever colour was chosen, so an active row's time also looks faded while it cannot
    // be pressed.
    if (!m_timeEnabled)
        timeColor.setAlphaF(timeColor.alphaF() * 0.5f);
    p.setPen(headerPen(timeColor));
    p.drawStaticText(timeAt, l->timeText);
    p.setFont(m_speakerFont);
    p.setPen(headerPen(active ? s.accent : s.textSecondary));
    p.drawStaticText(nameAt, l->speakerText);
    p.drawPixmap(l->pencil.topLeft(), iconPixmap(this, VexoIcons::assetPath(QStringLiteral("pencil")), kPencilSize, s.textTertiary));
    if (l->marked) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(s.accentSoft);
        p.drawRoundedRect(*l->marked, l->marked->height() / 2, l->marked->height() / 2);
        const bool rtl = s.direction == Qt::RightToLeft;
        // The badge box was mirrored as a whole, but its inside was not: in right-to-left the flag
        // is placed from the right end and the text from the left.
        const double flagLeft = rtl ? l->marked->right() - kBadgePadX - kFlagSize : l->marked->left() + kBadgePadX;
        p.drawPixmap(QPointF(flagLeft, l->marked->center().y() - kFlagSize / 2),
                     iconPixmap(this, VexoIcons::assetPath(QStringLiteral("flag")), kFlagSize, s.accent));
        const double textLeft = rtl ? l->marked->left() + kBadgePadX : flagLeft + kFlagSize + kPencilGap;
        const QPointF markedAt(textLeft, l->marked->center().y() - l->markedText.size().height() / 2);
        if (headerSelected)
            p.fillRect(QRectF(markedAt, l->markedText.size()), s.selection);
        p.setFont(m_markedFont);
        p.setPen(headerPen(s.accent));
        p.drawStaticText(markedAt, l->markedText);
    }
    const QColor textColor = active ? s.accent : s.textPrimary;
    const int length = int(m_inputs.segments.at(row).text.size());
    // The selected span is given its colours as a format over the text, so the shared layout
    // itself is not altered by a selection.
    const QList<QTextLayout::FormatRange> formats = MeetingTranscriptLinePainter::withSelection(
        {}, selectedSpanIn(row, 0, length), length, s.selection, s.selectionText.alpha() == 0 ? textColor : s.selectionText);
    p.setPen(textColor);
    l->body->draw(&p, l->bodyOrigin, formats.toVector());
    if (showsFocusRing(row)) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(s.accent, 2));
        p.setBrush(Qt::NoBrush);
        // The ring reaches 6 beyond the text at the sides and above the header. Its lower edge
        // lies at the row's height plus 4, which is still above the next row's divider at 12.
        p.drawRoundedRect(QRectF(-6, l->bandTop - 6, l->width + 12, l->height - l->bandTop + 10), 6, 6);
    }
    p.restore();
}

// Row coordinates become viewport coordinates by adding the row's place in the content and taking
// off the scroll value. The result is rounded outwards to whole pixels, so it covers the box
// fully.
QRect MeetingDetailTranscriptTab::inViewport(int row, const QRectF &box)
{
    return box.translated(rowLeft(), rowTop(row) - verticalScrollBar()->value()).toAlignedRect();
}

QRect MeetingDetailTranscriptTab::timeRect(int row)
{
    RowLayout *l = layoutOf(row);
    return l ? inViewport(row, l->time) : QRect();
}

QRect MeetingDetailTranscriptTab::speakerRect(int row)
{
    RowLayout *l = layoutOf(row);
    return l ? inViewport(row, l->speaker) : QRect();
}

QRect MeetingDetailTranscriptTab::pencilRect(int row)
{
    RowLayout *l = layoutOf(row);
    return l ? inViewport(row, l->pencil) : QRect();
}

// Empty for an unmarked row as well as for one without a layout.
QRect MeetingDetailTranscriptTab::markedRect(int row)
{
    RowLayout *l = layoutOf(row);
    return l && l->marked ? inViewport(row, *l->marked) : QRect();
}

// Lane 0, the segment text, is the one lane of a row; -1 means no selection can start at this
// point. The point is in row coordinates.
int MeetingDetailTranscriptTab::selectableLaneAt(int row, QPointF point)
{
    RowLayout *l = layoutOf(row);
    // The time and the speaker are links: a press there plays or names, it selects nothing.
    if (!l || l->time.contains(point) || l->speaker.contains(point))
        return -1;
    return 0;
}

int MeetingDetailTranscriptTab::selectableLength(int row, int lane)
{
    if (lane != 0 || row < 0 || row >= segmentCount())
        return -1;
    return int(m_inputs.segments.at(row).text.size());
}

// The pointer is borrowed from the row's cached layout and must not be kept beyond it.
std::pair<const QTextLayout *, QPointF> MeetingDetailTranscriptTab::laneLayout(int row, int)
{
    RowLayout *l = layoutOf(row);
    return l ? std::pair<const QTextLayout *, QPointF> { l->body.get(), l->bodyOrigin } : std::pair<const QTextLayout *, QPointF> {};
}

// The span is half open: 3 to 7 gives the four characters from index 3.
QString MeetingDetailTranscriptTab::selectableText(int row, int, VexoTextSpan span)
{
    const QString &text = m_inputs.segments.at(row).text;
    return text.mid(span.start, span.end - span.start);
}

QString MeetingDetailTranscriptTab::selectableHeading(int row, int lane)
{
    return lane == 0 && row >= 0 && row < segmentCount() ? headerText(row) : QString();
}

// Built from the full speaker name, so it is complete even where the painted name is cut with an
// ellipsis.
QString MeetingDetailTranscriptTab::headerText(int row) const
{
    const MeetingTranscriptSegment &segment = m_inputs.segments.at(row);
    QString line = formatMeetingOffset(segment.startTime) + QLatin1Char(' ') + speakerText(row);
    if (segment.marked)
        line += QLatin1Char(' ') + windowTexts(this).meetingMarkedLabel();
    return line;
}

// Goes the opposite way to inViewport, from the viewport into the row. The time is reported even
// while it is disabled; mouseMoveEvent and activateRow check that themselves.
MeetingDetailTranscriptTab::LinkHit MeetingDetailTranscriptTab::linkAt(QPoint viewportPos)
{
    const int row = rowAtContentY(viewportPos.y() + verticalScrollBar()->value());
    RowLayout *l = layoutOf(row);
    if (!l)
        return {};
    const QPointF at = QPointF(viewportPos) - QPointF(rowLeft(), rowTop(row) - verticalScrollBar()->value());
    if (l->time.contains(at))
        return { row, Link::time };
    if (l->speaker.contains(at))
        return { row, Link::speaker };
    return {};
}

// A press on a link is held back from the base list, so no text selection starts from it, and the
// old selection is cleared. Every other press goes on to the base.
void MeetingDetailTranscriptTab::mousePressEvent(QMouseEvent *event)
{
    const LinkHit hit = event->button() == Qt::LeftButton ? linkAt(event->position().toPoint()) : LinkHit {};
    if (hit.link == Link::none) {
        m_pressed = {};
        MeetingPaintedRowList::mousePressEvent(event);
        return;
    }
    m_pressed = hit;
    clearTextSelection();
    event->accept();
}

void MeetingDetailTranscriptTab::mouseMoveEvent(QMouseEvent *event)
{
    // The cursor stays as it is while a link is held or text is being selected. A time that cannot
    // be played shows the text cursor like the rest of the row.
    if (m_pressed.link == Link::none && !pointerSelecting()) {
        const LinkHit hover = linkAt(event->position().toPoint());
        const bool pointing = hover.link == Link::speaker || (hover.link == Link::time && m_timeEnabled);
        viewport()->setCursor(pointing ? Qt::PointingHandCursor : Qt::IBeamCursor);
    }
    VexoVirtualList::mouseMoveEvent(event);
}

// A link is activated on release, and only if the pointer is still on the same link of the same
// row; dragging off it cancels the press.
void MeetingDetailTranscriptTab::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressed.link == Link::none) {
        VexoVirtualList::mouseReleaseEvent(event);
        return;
    }
    // The press is cleared before the callback can run, so no half-finished press is left whatever
    // the callback does.
    const LinkHit pressed = std::exchange(m_pressed, {});
    const LinkHit released = linkAt(event->position().toPoint());
    if (released.row != pressed.row || released.link != pressed.link)
        return;
    activateRow(pressed.row, pressed.link == Link::speaker);
}

// A row out of range, a disabled time or an unset callback makes this do nothing.
void MeetingDetailTranscriptTab::activateRow(int row, bool speaker)
{
    if (row < 0 || row >= segmentCount())
        return;
    const MeetingTranscriptSegment segment = m_inputs.segments.at(row); // the callback may replace this view
    if (!speaker) {
        if (m_timeEnabled && m_inputs.onTogglePlayback)
            m_inputs.onTogglePlayback(segment.startTime, rowEnd(row));
    } else if (m_inputs.onEditSpeaker) {
        m_inputs.onEditSpeaker(segment);
    }
}

QString MeetingDetailTranscriptTab::rowAccessibleName(int row)
{
    return headerText(row) + QLatin1Char(' ') + m_inputs.segments.at(row).text;
}

bool MeetingDetailTranscriptTab::isRowActive(int row) const
{
    return row >= 0 && row < segmentCount() && m_active[std::size_t(row)] != 0;
}

// Counts the visual state changes of a row, its highlight and whether its time is enabled, not its
// actual paints.
int MeetingDetailTranscriptTab::rowRestyleCount(int row) const
{
    return row >= 0 && row < segmentCount() ? m_restyles[std::size_t(row)] : 0;
}

// The count rises even for a row scrolled out of view, while an update is requested only if part
// of the row is visible.
void MeetingDetailTranscriptTab::repaintRow(int row)
{
    ++m_restyles[std::size_t(row)];
    const QRect box = rowRect(row);
    if (box.intersects(viewport()->rect()))
        viewport()->update(box);
}

// Compares the new state with the one stored per row and repaints just the rows whose highlight
// changed, so frequent position updates stay cheap.
void MeetingDetailTranscriptTab::setAudioState(const MeetingAudioState &state)
{
    m_audioState = state;
    const bool playing = state.phase == MeetingAudioPhase::playing;
    for (int i = 0; i < segmentCount(); ++i) {
        // The start belongs to the row and the end does not: with 5000 to 8000, position 5000
        // lights it and 8000 no longer does. Rows that meet at 8000 are therefore not lit
        // together.
        const bool active = playing && m_inputs.segments.at(i).startTime <= state.positionMs && state.positionMs < rowEnd(i);
        if (active != (m_active[std::size_t(i)] != 0)) {
            m_active[std::size_t(i)] = active;
            repaintRow(i);
        }
    }
    const bool enabled = m_inputs.canPlay && state.phase != MeetingAudioPhase::loading && state.phase != MeetingAudioPhase::error;
    if (enabled != m_timeEnabled) {
        m_timeEnabled = enabled;
        // The counts are raised directly because the single viewport update below covers all rows
        // at once.
        for (int i = 0; i < segmentCount(); ++i)
            ++m_restyles[std::size_t(i)];
        viewport()->update();
    }
    if (playing)
        follow(state.positionMs);
    else
        m_followed.reset(); // the next playback scrolls again
}

// Runs the last audio state through setAudioState again, where playability and phase are combined,
// so that rule stays in one place.
void MeetingDetailTranscriptTab::setCanPlay(bool canPlay)
{
    if (canPlay == m_inputs.canPlay)
        return;
    m_inputs.canPlay = canPlay;
    setAudioState(m_audioState);
}

// Both the old and the new ids are gathered, since a removed override changes a name just as an
// added one does. Ids without a row are skipped.
void MeetingDetailTranscriptTab::setSpeakerOverrides(QHash<QString, MeetingSpeakerCandidate> overrides)
{
    QHash<QString, MeetingSpeakerCandidate> before = std::exchange(m_inputs.speakerOverrides, std::move(overrides));
    QSet<QString> touched;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        touched.insert(it.key());
    for (auto it = m_inputs.speakerOverrides.cbegin(); it != m_inputs.speakerOverrides.cend(); ++it)
        touched.insert(it.key());
    for (const QString &id : std::as_const(touched)) {
        const int row = rowOfKey(id);
        if (row < 0)
            continue;
        const auto was = before.constFind(id);
        // Follows the same rule as speakerText, but on the old overrides. An override changed from
        // "Speaker 2" to "Speaker 2 " trims to the same name and leaves the row alone.
        const QString old = was != before.cend() && !was->speakerName.trimmed().isEmpty() ? was->speakerName.trimmed()
                                                                                          : m_inputs.segments.at(row).speakerLabel();
        if (old == speakerText(row))
            continue;
        // The layout is dropped rather than repainted, because the name's width, its ellipsis and
        // the pencil's place are fixed in it.
        forgetRow(row);
    }
}

// Scrolls once per segment, when the position enters a new one. Until then the list stays where
// the user has scrolled it.
void MeetingDetailTranscriptTab::follow(qint64 positionMs)
{
    const std::optional<qsizetype> index = activeTranscriptIndex(m_inputs.duration, positionMs, m_inputs.segments);
    if (!index || m_inputs.segments.at(*index).segmentId == m_followed)
        return;
    m_followed = m_inputs.segments.at(*index).segmentId;
    // The row at three tenths of the viewport's height.
    scrollRowTo(int(*index), 0.3);
}

} // namespace vexo
