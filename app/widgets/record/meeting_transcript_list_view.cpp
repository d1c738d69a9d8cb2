/*
 * Shows a meeting transcript in a virtual list whose rows are either a sentence or a footer
 * notice. New rows enter through replaceRowsFrom, which compares them with the shown ones and has
 * the base list measure and paint only what differs. The row list, the map from sentence id to row
 * and the layout cache keyed by the same id have to stay in step, so they are updated together
 * there. The base list holds the text selection by sentence id; report turns it into a callback
 * with the selected text and a toolbar position, again after each scroll that leaves it visible.
 * Avatars and animations repaint from their own callbacks and timers.
 */
#include "widgets/record/meeting_transcript_list_view.h"

#include "generated/l10n.h"
#include "theme/vexo_theme_scope.h"
#include "utils/display_format.h"
#include "widgets/base/vexo_image_cache.h"
#include "widgets/base/vexo_stable_network_image.h"
#include "widgets/record/meeting_record_transcript_placeholder.h"
#include "widgets/base/window_texts.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <cmath>

namespace vexo {

namespace {

constexpr int kDotsFrameMs = 60;
// At 60 ms a frame, one cycle of the dots takes 15 frames.
constexpr double kDotsCycleMs = 900;
// Each layout is inserted at the cache's default cost of 1, so this limit is a number of
// sentences.
constexpr int kLayoutCacheRows = 400;
constexpr double kNoticePad = 8;

// Rows handed in again are mostly copies of the shown ones and share their strings: comparing
// the characters of thousands of sentences on every append is what the pointer check saves.
bool transcriptSameText(const QString &a, const QString &b)
{
    // The size is checked with the pointer, because two strings can begin at the same address and
    // still differ in length. Equal strings built separately fall through to the character
    // comparison.
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

bool transcriptSameText(const std::optional<QString> &a, const std::optional<QString> &b)
{
    // A missing text and an empty one count as different. Once both flags agree, an empty a means
    // b is empty too, so neither is dereferenced without a value.
    return a.has_value() == b.has_value() && (!a || transcriptSameText(*a, *b));
}

// A row judged equal here keeps its cached layout and its measured height. The flags come first,
// so a sentence that has just been completed is told apart without reading its text.
bool transcriptSegmentLooksSame(const MeetingSegment &a, const MeetingSegment &b)
{
    return a.speakerUnresolved == b.speakerUnresolved && a.isMark == b.isMark && a.isComplete == b.isComplete
           && transcriptSameText(a.segmentId, b.segmentId) && transcriptSameText(a.fixedText, b.fixedText)
           && transcriptSameText(a.tmpText, b.tmpText) && transcriptSameText(a.speakerName, b.speakerName)
           && transcriptSameText(a.speakerAvatarInitial, b.speakerAvatarInitial)
           && transcriptSameText(a.segmentStartTime, b.segmentStartTime);
}

bool transcriptRowLooksSame(const TranscriptRow &a, const TranscriptRow &b)
{
    // With the same alternative in both rows, the std::get calls below cannot throw.
    if (a.index() != b.index())
        return false;
    if (const auto *notice = std::get_if<TranscriptFooterNotice>(&a))
        return *notice == std::get<TranscriptFooterNotice>(b);
    return transcriptSegmentLooksSame(std::get<MeetingSegment>(a), std::get<MeetingSegment>(b));
}

} // namespace

MeetingTranscriptListView::MeetingTranscriptListView(QWidget *parent) : VexoVirtualList(parent)
{
    setObjectName(QStringLiteral("meetingTranscriptList"));
    // One text at a time: anchorOf and report look at a single row of the selection and rely on
    // this.
    setSelectionReach(VexoListSelectionReach::oneText);
    m_layouts.setMaxCost(kLayoutCacheRows);
    m_dotsTimer.setInterval(kDotsFrameMs);
    connect(&m_dotsTimer, &QTimer::timeout, this, &MeetingTranscriptListView::tickDots);
    m_spinnerTimer.setInterval(30);
    // The tick only asks for a repaint; paintEmpty takes the angle from the clock, so a late tick
    // does not slow the rotation.
    connect(&m_spinnerTimer, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
    m_animationStartMs = QDateTime::currentMSecsSinceEpoch();
    // This creates m_painter, which measuring and painting dereference unchecked, so it has to
    // happen before the first row is laid out.
    restyle();
    VexoThemeScope::follow(this, [this] { restyle(); });
    followWindowTexts(this, [this] { restyle(); });
}

MeetingTranscriptListView::~MeetingTranscriptListView() = default;

// Rebuilds everything derived from the theme, the window's texts and the layout direction, then
// has all rows measured again.
void MeetingTranscriptListView::restyle()
{
    m_painter = MeetingTranscriptLinePainter::forWidget(this);
    m_placeholderTexts = MeetingRecordTranscriptPlaceholderTexts::of(this);
    const VexoTextStyle micro = vexoType(this).supportingMicro();
    m_noticeFont = micro.toFont();
    m_noticeLineHeight = std::ceil(micro.lineHeightPx().value_or(16));
    // A cache hit is checked by id and width only, so layouts made with the old fonts would still
    // be served if they stayed.
    m_layouts.clear();
    m_roundPictures.clear(); // the avatar's size may have changed
    invalidateAllRows();
}

void MeetingTranscriptListView::setRows(QList<TranscriptRow> rows, std::optional<QString> currentTurnId)
{
    replaceRowsFrom(0, std::move(rows), std::move(currentTurnId));
}

// Replaces the tail of the list from firstRow on and leaves the rows before it alone. With 5 rows,
// firstRow 3 and 3 new rows, the old tail is 2 and the new one 3: the 2 common rows are compared
// one by one, and the base list is told of 1 row inserted at 5.
void MeetingTranscriptListView::replaceRowsFrom(int firstRow, QList<TranscriptRow> rows, std::optional<QString> currentTurnId)
{
    const int oldCount = int(m_rows.size());
    // A firstRow past the end becomes an append: 9 with 5 rows shown turns into 5, with an old
    // tail of 0.
    firstRow = std::clamp(firstRow, 0, oldCount);
    const int oldTail = oldCount - firstRow;
    const int newTail = int(rows.size());
    const int common = std::min(oldTail, newTail);
    // Most updates append a sentence or change the last one: compare and keep everything else.
    int firstMoved = common; // within the tail, the first row that is another sentence or notice than before
    for (int k = 0; k < common; ++k) {
        const int i = firstRow + k;
        if (transcriptRowLooksSame(m_rows[i], rows[k]))
            continue;
        const auto *before = std::get_if<MeetingSegment>(&m_rows[i]);
        const auto *after = std::get_if<MeetingSegment>(&rows[k]);
        // The cached layout was made from the old text, and its id and width may both still match.
        if (before)
            m_layouts.remove(before->segmentId);
        // firstMoved equal to common means none found yet. A sentence that only got longer keeps
        // its id and its row, so it does not count, and its map entry can stay.
        if (firstMoved == common && (!before || !after || before->segmentId != after->segmentId))
            firstMoved = k;
        invalidateRow(i);
    }
    // All old ids leave the map before any new one enters. Done the other way round, a sentence
    // that moved to another row would lose its fresh entry. It also has to run while m_rows still
    // holds the old tail.
    for (int i = firstRow + firstMoved; i < oldCount; ++i) {
        if (const auto *segment = std::get_if<MeetingSegment>(&m_rows[i]))
            m_rowBySegment.remove(segment->segmentId);
    }
    // Rows that compared equal are exchanged too, so the list holds the values handed in last.
    m_rows.remove(firstRow, oldTail);
    m_rows.append(std::move(rows));
    for (int i = firstRow + firstMoved; i < m_rows.size(); ++i) {
        if (const auto *segment = std::get_if<MeetingSegment>(&m_rows[i]))
            m_rowBySegment.insert(segment->segmentId, i);
    }
    // The common rows were invalidated singly above; only the surplus at the end is removed or
    // inserted here.
    if (newTail != oldTail)
        replaceRows(firstRow + common, oldTail - common, newTail - common);
    // Both calls look rows up by id, so they come after the list and the map are complete.
    setCurrentTurn(std::move(currentTurnId));
    rowsChanged();
}

void MeetingTranscriptListView::setCurrentTurn(std::optional<QString> currentTurnId)
{
    // replaceRowsFrom calls this on every update, mostly with the same turn, and that must not
    // cost a repaint.
    if (currentTurnId == m_currentTurnId)
        return;
    // The old and the new current sentence change colour; nothing else does.
    const std::optional<QString> previous = std::exchange(m_currentTurnId, std::move(currentTurnId));
    for (const std::optional<QString> &turn : {previous, m_currentTurnId})
        if (turn)
            repaintRow(rowOfSegment(*turn));
}

// Brings the selection and both timers in line with the rows now held.
void MeetingTranscriptListView::rowsChanged()
{
    // A sentence that changed under its selection loses it.
    if (const std::optional<QString> id = selectedSegmentId()) {
        const MeetingSegment *segment = segmentAt(rowOfSegment(*id));
        // The selection goes when its sentence has left the list, is streaming again, or no longer
        // reads as it did when last reported. An empty m_reportedFullText means there is no
        // reported text to compare with.
        if (!segment || !segment->isComplete || (!m_reportedFullText.isEmpty() && segment->displayText() != m_reportedFullText))
            dropOwnSelection();
    }
    // Only the last row decides. If it is a notice, segmentAt gives null and the dots stop.
    bool recognizing = false;
    if (!m_rows.isEmpty()) {
        if (const MeetingSegment *last = segmentAt(int(m_rows.size()) - 1))
            recognizing = last->isSpeakerRecognizing();
    }
    // Starting a running QTimer begins its interval anew, so rapid updates would keep pushing the
    // next frame back.
    if (recognizing && !m_dotsTimer.isActive())
        m_dotsTimer.start();
    else if (!recognizing)
        m_dotsTimer.stop();
    // The spinner belongs to the placeholder: with rows in the list it stays off even while
    // connecting.
    const bool connecting = m_rows.isEmpty() && m_phase == MeetingRecordPhase::connecting;
    if (connecting != m_spinnerTimer.isActive())
        connecting ? m_spinnerTimer.start() : m_spinnerTimer.stop();
}

void MeetingTranscriptListView::setPlaceholder(MeetingRecordPhase phase, QString statusText)
{
    if (phase == m_phase && statusText == m_statusText)
        return;
    m_phase = phase;
    m_statusText = std::move(statusText);
    // The same condition as in rowsChanged, because either the phase or the rows can change first.
    const bool connecting = m_rows.isEmpty() && m_phase == MeetingRecordPhase::connecting;
    if (connecting != m_spinnerTimer.isActive())
        connecting ? m_spinnerTimer.start() : m_spinnerTimer.stop();
    viewport()->update();
}

QString MeetingTranscriptListView::placeholderText() const
{
    return MeetingRecordTranscriptPlaceholder::text(m_phase, m_placeholderTexts, m_statusText);
}

void MeetingTranscriptListView::setOnSelectionChanged(std::function<void(const DesktopTranscriptSelectionChange &)> callback)
{
    m_onSelectionChanged = std::move(callback);
}

void MeetingTranscriptListView::setOnClearSelection(std::function<void()> callback)
{
    m_onClearSelection = std::move(callback);
}

// Gives -1 for an unknown id; segmentAt accepts that and answers null, so the two can be chained.
int MeetingTranscriptListView::rowOfSegment(const QString &segmentId) const
{
    return m_rowBySegment.value(segmentId, -1);
}

// Null for a row out of range and also for a notice, so callers need no separate check of the
// row's kind.
const MeetingSegment *MeetingTranscriptListView::segmentAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return nullptr;
    return std::get_if<MeetingSegment>(&m_rows[row]);
}

// Returns the sentence's layout at the current row width, made on demand; null for a notice. The
// caller shares ownership, so its layout outlives an eviction from the cache.
std::shared_ptr<MeetingTranscriptLineLayout> MeetingTranscriptListView::lineLayout(int row)
{
    const MeetingSegment *segment = segmentAt(row);
    if (!segment)
        return nullptr;
    const int width = rowWidth();
    // The width is part of the hit: after a resize the old layout misses and is replaced under the
    // same id.
    if (auto *cached = m_layouts.object(segment->segmentId); cached && (*cached)->width == width)
        return *cached;
    auto layout = std::make_shared<MeetingTranscriptLineLayout>(m_painter->layout(*segment, width, true));
    m_layouts.insert(segment->segmentId, new std::shared_ptr<MeetingTranscriptLineLayout>(layout)); // the cache owns it
    return layout;
}

// Always lays the row out afresh and stores the result, so that painting at the same width finds
// it. Heights are rounded up to whole pixels, 51.2 to 52, so the last line is not cut.
int MeetingTranscriptListView::measureRow(int row, int width)
{
    if (const auto *notice = std::get_if<TranscriptFooterNotice>(&m_rows[row])) {
        const double textWidth = std::max(20.0, width * 0.8 - 2 * kNoticePad - m_noticeLineHeight - 4);
        const auto text = m_painter->layoutText(notice->text, m_noticeFont, textWidth, m_noticeLineHeight);
        // An empty notice still counts as one line. With a line height of 16 the row is 16 + 2 * 8
        // = 32 high.
        return int(std::ceil(std::max(1, text->lineCount()) * m_noticeLineHeight + 2 * kNoticePad));
    }
    const MeetingSegment &segment = std::get<MeetingSegment>(m_rows[row]);
    auto layout = std::make_shared<MeetingTranscriptLineLayout>(m_painter->layout(segment, width, true));
    m_layouts.insert(segment.segmentId, new std::shared_ptr<MeetingTranscriptLineLayout>(layout)); // the cache owns it
    return int(std::ceil(layout->height));
}

// Draws a notice directly and hands a sentence to the line painter, recording where its dots were
// drawn for tickDots.
void MeetingTranscriptListView::paintRow(QPainter &p, int row, const QRect &rect)
{
    const MeetingTranscriptLineStyle &style = m_painter->style();
    if (const auto *notice = std::get_if<TranscriptFooterNotice>(&m_rows[row])) {
        // A rule, the icon and text centred in at most 80 % of the row, another rule.
        const double maxCentre = rect.width() * 0.8;
        const double iconSize = m_noticeFont.pixelSize() + 2;
        const double textWidth = std::max(20.0, maxCentre - 2 * kNoticePad - iconSize - 4);
        const auto text = m_painter->layoutText(notice->text, m_noticeFont, textWidth, m_noticeLineHeight);
        // The lines are aligned to the window's start edge within textWidth: where their ink
        // begins and how wide it is, so the block is placed by its ink, not by its box.
        double used = 0;
        // Starts at the far edge so that the first line's left always lowers it.
        double inkLeft = textWidth;
        for (int i = 0; i < text->lineCount(); ++i) {
            const QRectF ink = text->lineAt(i).naturalTextRect();
            used = std::max(used, ink.width());
            inkLeft = std::min(inkLeft, ink.left());
        }
        // Without lines the start value would remain and shift the drawing by the whole text
        // width.
        if (text->lineCount() == 0)
            inkLeft = 0;
        // In a row 500 wide at x 0, with ink 100 wide and an icon of 14, the block is 100 + 14 + 4
        // + 16 = 134 wide and starts at 183. The rules fill the space on both sides of it.
        const double centre = std::min(maxCentre, used + iconSize + 4 + 2 * kNoticePad);
        const double left = rect.left() + (rect.width() - centre) / 2;
        const double midY = rect.top() + rect.height() / 2.0;
        const VexoColors &c = vexo(this);
        p.setPen(QPen(c.borderSubtle.toQColor(), 1));
        p.drawLine(QPointF(rect.left(), midY), QPointF(left, midY));
        p.drawLine(QPointF(left + centre, midY), QPointF(rect.right(), midY));
        // The icon leads the text: at the start edge of the window's direction.
        const bool rightToLeft = style.direction == Qt::RightToLeft;
        // Right to left, the same block puts its icon at 183 + 134 - 8 - 14 = 295, and the ink
        // then starts at 295 - 4 - 100 = 191, again one padding in from the block's left edge.
        const QRectF icon(rightToLeft ? left + centre - kNoticePad - iconSize : left + kNoticePad, midY - iconSize / 2,
                          iconSize, iconSize);
        // The asset is a path, while the icon is asked for by its bare name: folder and extension
        // are stripped. A notice without an asset keeps the icon's space empty.
        if (!notice->iconAsset.isEmpty())
            meetingPaintIcon(p, this, QFileInfo(notice->iconAsset).baseName(), icon,
                             notice->positive ? style.accent : c.statusWarning.toQColor());
        p.setPen(style.textSecondary);
        const double inkStart = rightToLeft ? icon.left() - 4 - used : icon.right() + 4;
        // draw places the layout's box, not its ink, so the ink's own offset is taken off. If the
        // ink starts at 266 within the box and belongs at 191, the box is drawn at -75.
        text->draw(&p, QPointF(inkStart - inkLeft, rect.top() + kNoticePad));
        return;
    }
    const MeetingSegment &segment = std::get<MeetingSegment>(m_rows[row]);
    const auto layout = lineLayout(row);
    const bool current = m_currentTurnId && *m_currentTurnId == segment.segmentId;
    const VexoTextSpan selection = selectedSpanIn(row, 0, int(segment.displayText().size()));
    // The phase comes from the time elapsed, not from counted ticks: 1350 ms gives 450 / 900 =
    // 0.5. Repaints for other reasons therefore do not speed the dots up.
    const double t = std::fmod(double(QDateTime::currentMSecsSinceEpoch() - m_animationStartMs), kDotsCycleMs) / kDotsCycleMs;
    m_painter->paint(p, segment, *layout, rect.topLeft(), current, true, selection, t, speakerPicture(segment));
    // The dots' next frame repaints only them; without their timer nothing takes the boxes.
    if (layout->dots && m_dotsTimer.isActive())
        m_dotRects.append(layout->dots->translated(rect.topLeft()).toAlignedRect().adjusted(-1, -1, 1, 1));
}

void MeetingTranscriptListView::paintEmpty(QPainter &p, const QRect &rect)
{
    // One turn a second: 250 ms into it gives 250 * 360 / 1000 = 90 degrees.
    const int angle = int((QDateTime::currentMSecsSinceEpoch() - m_animationStartMs) % 1000 * 360 / 1000);
    MeetingRecordTranscriptPlaceholder::paint(p, this, rect, m_phase, m_placeholderTexts, m_statusText, angle);
}

// Takes the recorded boxes and leaves the list empty; the repaint it asks for records them again
// in paintRow. A row scrolled out of view is not painted and so drops out by itself.
void MeetingTranscriptListView::tickDots()
{
    for (const QRect &rect : std::exchange(m_dotRects, {}))
        viewport()->update(rect);
}

// Gives the rounded picture if its image has arrived, otherwise starts loading it and returns
// null, which leaves the letter disc. The pointer leads into m_roundPictures, so it is meant for
// immediate use, before the next insertion or restyle.
const QPixmap *MeetingTranscriptListView::speakerPicture(const MeetingSegment &segment)
{
    const QString url = segment.speakerAvatar.value_or(QString()).trimmed();
    if (url.isEmpty())
        return nullptr;
    if (const auto picture = m_pictures.constFind(url); picture != m_pictures.constEnd()) {
        const qreal dpr = viewport()->devicePixelRatioF();
        auto round = m_roundPictures.find(url);
        // A picture rounded for another pixel ratio is made again, as when the window moves to a
        // different screen.
        if (round == m_roundPictures.end() || round->devicePixelRatio() != dpr)
            round = m_roundPictures.insert(url, m_painter->roundPicture(*picture, dpr));
        return &*round;
    }
    // Each address is requested once, however often its rows are painted, and a failed load is not
    // repeated. It is noted only when a cache exists, so without one a later paint tries again.
    if (!m_requestedPictures.contains(url)) {
        if (VexoImageCache *cache = VexoImageCache::of(this)) {
            m_requestedPictures.insert(url);
            cache->load(VexoStableNetworkImage(url), this, [this, url](const VexoImageResult &result) {
                if (!result.ok())
                    return; // the letter stays
                // The unrounded image is kept, so a new avatar size or pixel ratio needs no second
                // load.
                m_pictures.insert(url, result.image);
                repaintSpeaker(url);
            });
        }
    }
    return nullptr;
}

// Repaints the avatars of one speaker in the rows on screen; rows further away pick the picture up
// when they are next painted.
void MeetingTranscriptListView::repaintSpeaker(const QString &url)
{
    if (m_rows.isEmpty())
        return;
    const int top = verticalScrollBar()->value();
    const int last = rowAtContentY(top + viewport()->height());
    for (int row = std::max(0, rowAtContentY(top)); row <= last; ++row) {
        const MeetingSegment *segment = segmentAt(row);
        if (!segment || segment->speakerAvatar.value_or(QString()).trimmed() != url)
            continue;
        if (const auto layout = lineLayout(row))
            viewport()->update(layout->avatar.translated(rowRect(row).topLeft()).toAlignedRect().adjusted(-1, -1, 1, 1));
    }
}

// The base list remembers a selection by this key, so it stays with its sentence when rows are
// inserted above. Notices have an empty key.
QString MeetingTranscriptListView::rowKey(int row) const
{
    const MeetingSegment *segment = segmentAt(row);
    return segment ? segment->segmentId : QString();
}

int MeetingTranscriptListView::rowOfKey(const QString &key) const
{
    return rowOfSegment(key);
}

int MeetingTranscriptListView::selectableLaneAt(int row, QPointF point)
{
    // This check also rules out notices, so the layout used below is not null. The body has 2
    // pixels of tolerance at its top: starting at y 30, it takes a press at 28 but not at 27.
    if (selectableLength(row, 0) < 0)
        return -1;
    // Only the sentence itself, not its header, starts a selection.
    return point.y() - lineLayout(row)->bodyOrigin.y() < -2 ? -1 : 0;
}

// -1 means the row cannot be selected in, while 0 is a complete sentence without text.
int MeetingTranscriptListView::selectableLength(int row, int lane)
{
    const MeetingSegment *segment = segmentAt(row);
    if (lane != 0 || !segment || !segment->isComplete)
        return -1; // a sentence still streaming is drawn, not selectable
    return int(segment->displayText().size());
}

int MeetingTranscriptListView::selectableOffsetAt(int row, int, QPointF point)
{
    // The point is relative to the row; subtracting bodyOrigin makes it relative to the text, as
    // positionAt expects. selectableCaretPoint adds the same offset back.
    const auto layout = lineLayout(row);
    return layout ? MeetingTranscriptLinePainter::positionAt(*layout->body, point - layout->bodyOrigin) : 0;
}

QString MeetingTranscriptListView::selectableText(int row, int, VexoTextSpan span)
{
    const MeetingSegment *segment = segmentAt(row);
    return segment ? segment->displayText().mid(span.start, span.end - span.start) : QString();
}

std::optional<QPointF> MeetingTranscriptListView::selectableCaretPoint(int row, int, int offset)
{
    const auto layout = lineLayout(row);
    if (!layout)
        return std::nullopt;
    const auto point = MeetingTranscriptLinePainter::caretPoint(*layout->body, offset);
    return point ? std::optional<QPointF>(*point + layout->bodyOrigin) : std::nullopt;
}

void MeetingTranscriptListView::selectionSettled()
{
    report();
}

void MeetingTranscriptListView::pressedOutsideSelection()
{
    if (m_onClearSelection)
        m_onClearSelection(); // a tap outside the selected sentence
}

void MeetingTranscriptListView::scrollContentsBy(int dx, int dy)
{
    // The base class scrolls first, because the new anchor is computed from the scroll bar's
    // value. While the pointer is still selecting, nothing is reported from here.
    VexoVirtualList::scrollContentsBy(dx, dy);
    if (textSelection() && !pointerSelecting())
        reanchor();
}

// Finds where a toolbar for the selection belongs: just past the end of its last box, with the top
// of its first box alongside, both in window coordinates. None if there is no selection or it has
// no boxes; with requireVisible, also none once it is scrolled out of view.
std::optional<MeetingTranscriptListView::SelectionAnchor> MeetingTranscriptListView::anchorOf(bool requireVisible)
{
    const auto range = selectionRange();
    if (!range)
        return std::nullopt;
    const int row = range->firstRow;
    const auto layout = lineLayout(row);
    const VexoTextSpan span = range->spanIn(row, 0, selectableLength(row, 0));
    const QList<QRectF> boxes = MeetingTranscriptLinePainter::spanBoxes(*layout->body, span);
    if (boxes.isEmpty())
        return std::nullopt;
    // Content to viewport coordinates: a row at 900 with the list scrolled by 700 stands at 200.
    const QPointF origin = QPointF(rowLeft(), rowTop(row) - verticalScrollBar()->value()) + layout->bodyOrigin;
    if (requireVisible) {
        QRectF united;
        for (const QRectF &box : boxes)
            united = united.united(box.translated(origin));
        const QRectF view = viewport()->rect();
        // Touching edges do not count as visible.
        if (!(united.left() < view.right() && united.right() > view.left() && united.top() < view.bottom()
              && united.bottom() > view.top()))
            return std::nullopt;
    }
    const QRectF last = boxes.last().translated(origin);
    const QPointF local(last.right() + m_painter->style().inlineTight, last.bottom());
    const QPoint toWindow = viewport()->mapTo(window(), QPoint(0, 0));
    // The end is clear if the selection is a single box reaching the end of the sentence, so no
    // text follows it. In a one-line sentence of 12 characters, 5 to 12 qualifies and 5 to 9 does
    // not.
    return SelectionAnchor{local + toWindow, boxes.first().translated(origin).top() + toWindow.y(),
                           boxes.size() == 1 && span.end >= selectableLength(row, 0)};
}

void MeetingTranscriptListView::dropOwnSelection()
{
    // Read first, since the id is part of the selection that the next call clears.
    const std::optional<QString> id = selectedSegmentId();
    clearTextSelection();
    m_reportedFullText.clear();
    if (id)
        reportCleared(*id);
}

// Ends in one of three ways: the selection is sent with its anchor, it is reported as cleared, or
// it is dropped because its sentence is gone or it covers only blanks.
void MeetingTranscriptListView::report()
{
    const std::optional<QString> id = selectedSegmentId();
    if (!id)
        return;
    const int row = rowOfSegment(*id);
    const MeetingSegment *segment = segmentAt(row);
    const auto range = selectionRange();
    if (!segment || !range) {
        dropOwnSelection();
        return;
    }
    const QString full = segment->displayText();
    const VexoTextSpan span = range->spanIn(row, 0, int(full.size()));
    const QString text = full.mid(span.start, span.end - span.start);
    const std::optional<SelectionAnchor> anchor = span.isEmpty() || text.trimmed().isEmpty() ? std::nullopt : anchorOf(false);
    if (!anchor) {
        // An empty span is reported as cleared but left in the list, whereas a span of blanks is
        // taken away as well.
        if (!span.isEmpty() && text.trimmed().isEmpty()) {
            // Blanks only: nothing to explain, and no selection either.
            dropOwnSelection();
            return;
        }
        m_reportedFullText.clear();
        reportCleared(*id);
        return;
    }
    // Kept so that rowsChanged can notice when the sentence changes under the selection.
    m_reportedFullText = full;
    DesktopTranscriptSelectionChange change;
    change.segmentId = *id;
    change.selectedText = text;
    change.segmentStartMs = parseSegmentStartMs(segment->segmentStartTime);
    change.toolbarAnchor = anchor->point;
    change.selectionTop = anchor->top;
    change.endIsClear = anchor->endIsClear;
    change.selectionGeneration = m_generation;
    if (m_onSelectionChanged)
        m_onSelectionChanged(change);
}

void MeetingTranscriptListView::reportCleared(const QString &segmentId)
{
    if (m_onSelectionChanged)
        m_onSelectionChanged(DesktopTranscriptSelectionChange::cleared(segmentId));
}

// Sends the selection again with its new position after a scroll, or drops it once none of it is
// visible.
void MeetingTranscriptListView::reanchor()
{
    const auto range = selectionRange();
    if (!range || range->isCollapsed())
        return;
    if (!anchorOf(true)) {
        dropOwnSelection();
        return;
    }
    report();
}

// Clears the selection without calling back, unlike dropOwnSelection. If another sentence has been
// selected meanwhile, that selection stays.
void MeetingTranscriptListView::dropSelection(const QString &segmentId)
{
    if (selectedSegmentId() != segmentId)
        return;
    clearTextSelection();
    m_reportedFullText.clear();
}

void MeetingTranscriptListView::selectSpan(const QString &segmentId, int start, int end)
{
    selectText({segmentId, 0, start}, {segmentId, 0, end});
}

std::optional<QString> MeetingTranscriptListView::selectedSegmentId() const
{
    return textSelection() ? std::optional<QString>(textSelection()->anchor.rowKey) : std::nullopt;
}

// The row's box in viewport coordinates, which may lie outside the visible area; none if the
// sentence is not in the list.
std::optional<QRect> MeetingTranscriptListView::segmentRect(const QString &segmentId)
{
    const int row = rowOfSegment(segmentId);
    if (row < 0)
        return std::nullopt;
    return QRect(rowLeft(), rowTop(row) - verticalScrollBar()->value(), rowWidth(), rowHeight(row));
}

std::optional<QPoint> MeetingTranscriptListView::textPoint(const QString &segmentId, int position)
{
    return VexoVirtualList::textPoint(VexoListTextPoint{segmentId, 0, position});
}

void MeetingTranscriptListView::changeEvent(QEvent *event)
{
    VexoVirtualList::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        restyle(); // the line painter lays out in the widget's direction
}

} // namespace vexo
