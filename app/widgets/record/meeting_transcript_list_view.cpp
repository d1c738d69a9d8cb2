#include "widgets/record/meeting_transcript_list_view.h"

#include "generated/l10n.h"
#include "theme/vexo_theme_scope.h"
#include "utils/display_format.h"
#include "widgets/record/meeting_record_transcript_placeholder.h"
#include "widgets/base/window_texts.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <cmath>

namespace vexo {

namespace {

constexpr int kDotsFrameMs = 60;
constexpr double kDotsCycleMs = 900;
constexpr int kLayoutCacheRows = 400;
constexpr double kNoticePad = 8;

bool transcriptSegmentLooksSame(const MeetingSegment &a, const MeetingSegment &b)
{
    return a.segmentId == b.segmentId && a.fixedText == b.fixedText && a.tmpText == b.tmpText
           && a.speakerName == b.speakerName && a.speakerUnresolved == b.speakerUnresolved
           && a.speakerAvatarInitial == b.speakerAvatarInitial && a.segmentStartTime == b.segmentStartTime
           && a.isMark == b.isMark && a.isComplete == b.isComplete;
}

bool transcriptRowLooksSame(const TranscriptRow &a, const TranscriptRow &b)
{
    if (a.index() != b.index())
        return false;
    if (const auto *notice = std::get_if<TranscriptFooterNotice>(&a))
        return *notice == std::get<TranscriptFooterNotice>(b);
    return transcriptSegmentLooksSame(std::get<MeetingSegment>(a), std::get<MeetingSegment>(b));
}

} // namespace

MeetingTranscriptListView::MeetingTranscriptListView(QWidget *parent) : MeetingColumnListView(parent)
{
    setObjectName(QStringLiteral("meetingTranscriptList"));
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    m_layouts.setMaxCost(kLayoutCacheRows);
    m_dotsTimer.setInterval(kDotsFrameMs);
    connect(&m_dotsTimer, &QTimer::timeout, this, &MeetingTranscriptListView::tickDots);
    m_spinnerTimer.setInterval(30);
    connect(&m_spinnerTimer, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
    m_animationStartMs = QDateTime::currentMSecsSinceEpoch();
    restyle();
    VexoThemeScope::follow(this, [this] { restyle(); });
    followWindowTexts(this, [this] { restyle(); });
}

MeetingTranscriptListView::~MeetingTranscriptListView() = default;

void MeetingTranscriptListView::restyle()
{
    m_painter = MeetingTranscriptLinePainter::forWidget(this);
    m_placeholderTexts = MeetingRecordTranscriptPlaceholderTexts::of(this);
    const VexoTextStyle micro = vexoType(this).supportingMicro();
    m_noticeFont = micro.toFont();
    m_noticeLineHeight = std::ceil(micro.lineHeightPx().value_or(16));
    m_layouts.clear();
    invalidateAllRows();
}

void MeetingTranscriptListView::setRows(QList<TranscriptRow> rows, std::optional<QString> currentTurnId)
{
    const int oldCount = int(m_rows.size());
    const int newCount = int(rows.size());
    const int common = std::min(oldCount, newCount);
    // Most updates append a sentence or change the last one: compare and keep everything else.
    int firstMoved = common; // the first row that is another sentence or notice than before
    for (int i = 0; i < common; ++i) {
        if (transcriptRowLooksSame(m_rows[i], rows[i]))
            continue;
        const auto *before = std::get_if<MeetingSegment>(&m_rows[i]);
        const auto *after = std::get_if<MeetingSegment>(&rows[i]);
        if (before)
            m_layouts.remove(before->segmentId);
        if (firstMoved == common && (!before || !after || before->segmentId != after->segmentId))
            firstMoved = i;
        invalidateRow(i);
    }
    const bool turnChanged = currentTurnId != m_currentTurnId;
    for (int i = firstMoved; i < oldCount; ++i) {
        if (const auto *segment = std::get_if<MeetingSegment>(&m_rows[i]))
            m_rowBySegment.remove(segment->segmentId);
    }
    m_rows = std::move(rows);
    m_currentTurnId = std::move(currentTurnId);
    for (int i = firstMoved; i < newCount; ++i) {
        if (const auto *segment = std::get_if<MeetingSegment>(&m_rows[i]))
            m_rowBySegment.insert(segment->segmentId, i);
    }
    if (newCount != oldCount)
        replaceRows(common, oldCount - common, newCount - common);
    if (turnChanged)
        viewport()->update();

    // A sentence that changed under its selection loses it.
    if (m_selection) {
        const int row = rowOfSegment(m_selection->segmentId);
        const MeetingSegment *segment = segmentAt(row);
        if (!segment || segment->displayText() != m_selection->fullText || !segment->isComplete) {
            const QString id = m_selection->segmentId;
            m_selection.reset();
            reportCleared(id);
        }
    }
    bool recognizing = false;
    if (!m_rows.isEmpty()) {
        if (const MeetingSegment *last = segmentAt(int(m_rows.size()) - 1))
            recognizing = last->isSpeakerRecognizing();
    }
    if (recognizing && !m_dotsTimer.isActive())
        m_dotsTimer.start();
    else if (!recognizing)
        m_dotsTimer.stop();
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

int MeetingTranscriptListView::rowOfSegment(const QString &segmentId) const
{
    return m_rowBySegment.value(segmentId, -1);
}

const MeetingSegment *MeetingTranscriptListView::segmentAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return nullptr;
    return std::get_if<MeetingSegment>(&m_rows[row]);
}

std::shared_ptr<MeetingTranscriptLineLayout> MeetingTranscriptListView::lineLayout(int row)
{
    const MeetingSegment *segment = segmentAt(row);
    if (!segment)
        return nullptr;
    const int width = rowWidth();
    if (auto *cached = m_layouts.object(segment->segmentId); cached && (*cached)->width == width)
        return *cached;
    auto layout = std::make_shared<MeetingTranscriptLineLayout>(m_painter->layout(*segment, width, true));
    m_layouts.insert(segment->segmentId, new std::shared_ptr<MeetingTranscriptLineLayout>(layout)); // the cache owns it
    return layout;
}

int MeetingTranscriptListView::measureRow(int row, int width)
{
    if (const auto *notice = std::get_if<TranscriptFooterNotice>(&m_rows[row])) {
        const double textWidth = std::max(20.0, width * 0.8 - 2 * kNoticePad - m_noticeLineHeight - 4);
        const auto text = m_painter->layoutText(notice->text, m_noticeFont, textWidth, m_noticeLineHeight);
        return int(std::ceil(std::max(1, text->lineCount()) * m_noticeLineHeight + 2 * kNoticePad));
    }
    const MeetingSegment &segment = std::get<MeetingSegment>(m_rows[row]);
    auto layout = std::make_shared<MeetingTranscriptLineLayout>(m_painter->layout(segment, width, true));
    m_layouts.insert(segment.segmentId, new std::shared_ptr<MeetingTranscriptLineLayout>(layout)); // the cache owns it
    return int(std::ceil(layout->height));
}

void MeetingTranscriptListView::paintRow(QPainter &p, int row, const QRect &rect)
{
    const MeetingTranscriptLineStyle &style = m_painter->style();
    if (const auto *notice = std::get_if<TranscriptFooterNotice>(&m_rows[row])) {
        // A rule, the icon and text centred in at most 80 % of the row, another rule.
        const double maxCentre = rect.width() * 0.8;
        const double iconSize = m_noticeFont.pixelSize() + 2;
        const double textWidth = std::max(20.0, maxCentre - 2 * kNoticePad - iconSize - 4);
        const auto text = m_painter->layoutText(notice->text, m_noticeFont, textWidth, m_noticeLineHeight);
        double used = 0;
        for (int i = 0; i < text->lineCount(); ++i)
            used = std::max(used, text->lineAt(i).naturalTextWidth());
        const double centre = std::min(maxCentre, used + iconSize + 4 + 2 * kNoticePad);
        const double left = rect.left() + (rect.width() - centre) / 2;
        const double midY = rect.top() + rect.height() / 2.0;
        const VexoColors &c = vexo(this);
        p.setPen(QPen(c.borderSubtle.toQColor(), 1));
        p.drawLine(QPointF(rect.left(), midY), QPointF(left, midY));
        p.drawLine(QPointF(left + centre, midY), QPointF(rect.right(), midY));
        const QRectF icon(left + kNoticePad, midY - iconSize / 2, iconSize, iconSize);
        if (!notice->iconAsset.isEmpty())
            meetingPaintIcon(p, this, QFileInfo(notice->iconAsset).baseName(), icon,
                             notice->positive ? style.accent : c.statusWarning.toQColor());
        p.setPen(style.textSecondary);
        text->draw(&p, QPointF(icon.right() + 4, rect.top() + kNoticePad));
        return;
    }
    const MeetingSegment &segment = std::get<MeetingSegment>(m_rows[row]);
    const auto layout = lineLayout(row);
    const bool current = m_currentTurnId && *m_currentTurnId == segment.segmentId;
    MeetingTextSpan selection;
    if (m_selection && m_selection->segmentId == segment.segmentId)
        selection = m_selection->span();
    const double t = std::fmod(double(QDateTime::currentMSecsSinceEpoch() - m_animationStartMs), kDotsCycleMs) / kDotsCycleMs;
    m_painter->paint(p, segment, *layout, rect.topLeft(), current, true, selection, t);
    if (layout->dots)
        m_dotRects.append(layout->dots->translated(rect.topLeft()).toAlignedRect().adjusted(-1, -1, 1, 1));
}

void MeetingTranscriptListView::paintEmpty(QPainter &p, const QRect &rect)
{
    const int angle = int((QDateTime::currentMSecsSinceEpoch() - m_animationStartMs) % 1000 * 360 / 1000);
    MeetingRecordTranscriptPlaceholder::paint(p, this, rect, m_phase, m_placeholderTexts, m_statusText, angle);
}

void MeetingTranscriptListView::tickDots()
{
    for (const QRect &rect : std::exchange(m_dotRects, {}))
        viewport()->update(rect);
}

std::optional<std::pair<int, int>> MeetingTranscriptListView::hitText(QPoint viewportPos, bool clampToRow)
{
    const int offset = verticalScrollBar()->value();
    int row = -1;
    if (clampToRow && m_selection) {
        row = rowOfSegment(m_selection->segmentId);
    } else {
        row = rowAtContentY(viewportPos.y() + offset);
        if (row >= 0 && (viewportPos.y() + offset < rowTop(row) || viewportPos.y() + offset >= rowTop(row) + rowHeight(row)))
            row = -1;
    }
    const MeetingSegment *segment = segmentAt(row);
    if (!segment || !segment->isComplete)
        return std::nullopt;
    const auto layout = lineLayout(row);
    const QPointF local = QPointF(viewportPos) - QPointF(rowLeft(), rowTop(row) - offset) - layout->bodyOrigin;
    if (!clampToRow && (local.y() < -2 || local.x() < -layout->bodyOrigin.x()))
        return std::nullopt;
    return std::make_pair(row, MeetingTranscriptLinePainter::positionAt(*layout->body, local));
}

void MeetingTranscriptListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        MeetingColumnListView::mousePressEvent(event);
        return;
    }
    const auto hit = hitText(event->position().toPoint(), false);
    const MeetingSegment *segment = hit ? segmentAt(hit->first) : nullptr;
    if (m_selection && (!segment || segment->segmentId != m_selection->segmentId) && m_onClearSelection)
        m_onClearSelection(); // a tap outside the selected sentence
    if (!segment) {
        if (m_selection) {
            m_selection.reset();
            viewport()->update();
        }
        return;
    }
    m_pointerSelecting = true;
    if (event->modifiers().testFlag(Qt::ShiftModifier) && m_selection && m_selection->segmentId == segment->segmentId)
        m_selection->cursor = hit->second;
    else
        m_selection = Selection{segment->segmentId, hit->second, hit->second, segment->displayText()};
    viewport()->update();
}

void MeetingTranscriptListView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pointerSelecting || !m_selection)
        return;
    // The drag stays inside its sentence, wherever the pointer goes.
    if (const auto hit = hitText(event->position().toPoint(), true)) {
        m_selection->cursor = hit->second;
        viewport()->update();
    }
}

void MeetingTranscriptListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pointerSelecting)
        return;
    m_pointerSelecting = false;
    if (const auto hit = hitText(event->position().toPoint(), true); hit && m_selection)
        m_selection->cursor = hit->second;
    report();
}

void MeetingTranscriptListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const auto hit = hitText(event->position().toPoint(), false);
    const MeetingSegment *segment = hit ? segmentAt(hit->first) : nullptr;
    if (!segment)
        return;
    const QString text = segment->displayText();
    int start = hit->second;
    int end = hit->second;
    while (start > 0 && text.at(start - 1).isLetterOrNumber())
        --start;
    while (end < text.size() && text.at(end).isLetterOrNumber())
        ++end;
    m_pointerSelecting = false;
    m_selection = Selection{segment->segmentId, start, end, text};
    report();
}

void MeetingTranscriptListView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (!m_selection) {
        MeetingColumnListView::keyPressEvent(event);
        return;
    }
    const int length = int(m_selection->fullText.size());
    if (event->matches(QKeySequence::SelectAll)) {
        m_selection->anchor = 0;
        m_selection->cursor = length;
    } else if (event->matches(QKeySequence::SelectNextChar)) {
        m_selection->cursor = std::min(length, m_selection->cursor + 1);
    } else if (event->matches(QKeySequence::SelectPreviousChar)) {
        m_selection->cursor = std::max(0, m_selection->cursor - 1);
    } else if (event->matches(QKeySequence::SelectEndOfLine) || event->matches(QKeySequence::SelectEndOfDocument)) {
        m_selection->cursor = length;
    } else if (event->matches(QKeySequence::SelectStartOfLine) || event->matches(QKeySequence::SelectStartOfDocument)) {
        m_selection->cursor = 0;
    } else {
        MeetingColumnListView::keyPressEvent(event);
        return;
    }
    viewport()->update();
    report(); // the keyboard reports at once
}

void MeetingTranscriptListView::contextMenuEvent(QContextMenuEvent *event)
{
    // The usual menu of selectable text.
    QMenu menu(this);
    const S s = windowTexts(this);
    QAction *copy = menu.addAction(s.msgCopy(), this, &MeetingTranscriptListView::copySelection);
    copy->setEnabled(m_selection && !m_selection->span().isEmpty());
    if (m_selection) {
        menu.addAction(s.meetingSelectAll(), this, [this] {
            if (!m_selection)
                return;
            m_selection->anchor = 0;
            m_selection->cursor = int(m_selection->fullText.size());
            viewport()->update();
            report();
        });
    }
    menu.exec(event->globalPos());
}

void MeetingTranscriptListView::copySelection()
{
    if (!m_selection || m_selection->span().isEmpty())
        return;
    const MeetingTextSpan span = m_selection->span();
    QApplication::clipboard()->setText(m_selection->fullText.mid(span.start, span.end - span.start));
}

void MeetingTranscriptListView::changeEvent(QEvent *event)
{
    MeetingColumnListView::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        restyle(); // the line painter lays out in the widget's direction
}

void MeetingTranscriptListView::scrollContentsBy(int dx, int dy)
{
    MeetingColumnListView::scrollContentsBy(dx, dy);
    if (m_selection && !m_pointerSelecting)
        reanchor();
}

std::optional<QPointF> MeetingTranscriptListView::anchorOf(const Selection &selection, bool requireVisible)
{
    const int row = rowOfSegment(selection.segmentId);
    if (row < 0)
        return std::nullopt;
    const auto layout = lineLayout(row);
    const QList<QRectF> boxes = MeetingTranscriptLinePainter::spanBoxes(*layout->body, selection.span());
    if (boxes.isEmpty())
        return std::nullopt;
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
    return QPointF(viewport()->mapTo(window(), local.toPoint())) + (local - local.toPoint());
}

void MeetingTranscriptListView::report()
{
    if (!m_selection)
        return;
    const int row = rowOfSegment(m_selection->segmentId);
    const MeetingSegment *segment = segmentAt(row);
    const QString id = m_selection->segmentId;
    if (!segment) {
        m_selection.reset();
        reportCleared(id);
        return;
    }
    const QString full = segment->displayText();
    const MeetingTextSpan span{std::clamp(m_selection->span().start, 0, int(full.size())),
                               std::clamp(m_selection->span().end, 0, int(full.size()))};
    const QString text = full.mid(span.start, span.end - span.start);
    const std::optional<QPointF> anchor = span.isEmpty() || text.trimmed().isEmpty() ? std::nullopt : anchorOf(*m_selection, false);
    if (!anchor) {
        if (text.trimmed().isEmpty() && !span.isEmpty()) {
            // Blanks only: nothing to explain, and no selection either.
            m_selection.reset();
            viewport()->update();
        }
        reportCleared(id);
        return;
    }
    m_selection->fullText = full;
    DesktopTranscriptSelectionChange change;
    change.segmentId = id;
    change.selectedText = text;
    change.segmentStartMs = parseSegmentStartMs(segment->segmentStartTime);
    change.toolbarAnchor = anchor;
    change.selectionGeneration = m_generation;
    if (m_onSelectionChanged)
        m_onSelectionChanged(change);
}

void MeetingTranscriptListView::reportCleared(const QString &segmentId)
{
    if (m_onSelectionChanged)
        m_onSelectionChanged(DesktopTranscriptSelectionChange::cleared(segmentId));
}

void MeetingTranscriptListView::reanchor()
{
    if (!m_selection || m_selection->span().isEmpty())
        return;
    if (!anchorOf(*m_selection, true)) {
        const QString id = m_selection->segmentId;
        m_selection.reset();
        viewport()->update();
        reportCleared(id);
        return;
    }
    report();
}

void MeetingTranscriptListView::dropSelection(const QString &segmentId)
{
    if (!m_selection || m_selection->segmentId != segmentId)
        return;
    m_selection.reset();
    m_pointerSelecting = false;
    viewport()->update();
}

void MeetingTranscriptListView::selectSpan(const QString &segmentId, int start, int end)
{
    const MeetingSegment *segment = segmentAt(rowOfSegment(segmentId));
    if (!segment || !segment->isComplete)
        return;
    m_pointerSelecting = false;
    m_selection = Selection{segmentId, start, end, segment->displayText()};
    viewport()->update();
    report();
}

std::optional<QString> MeetingTranscriptListView::selectedSegmentId() const
{
    return m_selection ? std::optional<QString>(m_selection->segmentId) : std::nullopt;
}

QString MeetingTranscriptListView::selectedText() const
{
    if (!m_selection)
        return {};
    const MeetingTextSpan span = m_selection->span();
    return m_selection->fullText.mid(span.start, span.end - span.start);
}

std::optional<QRect> MeetingTranscriptListView::segmentRect(const QString &segmentId)
{
    const int row = rowOfSegment(segmentId);
    if (row < 0)
        return std::nullopt;
    return QRect(rowLeft(), rowTop(row) - verticalScrollBar()->value(), rowWidth(), rowHeight(row));
}

std::optional<QPoint> MeetingTranscriptListView::textPoint(const QString &segmentId, int position)
{
    const int row = rowOfSegment(segmentId);
    if (row < 0)
        return std::nullopt;
    const auto layout = lineLayout(row);
    const QTextLine line = layout->body->lineForTextPosition(position);
    if (!line.isValid())
        return std::nullopt;
    const QPointF origin = QPointF(rowLeft(), rowTop(row) - verticalScrollBar()->value()) + layout->bodyOrigin;
    return (origin + QPointF(line.cursorToX(position), line.y() + line.height() / 2)).toPoint();
}

} // namespace vexo
