#include "widgets/meetings/recording_list_view.h"

#include "services/meeting/recording_list_time.h"
#include "theme/vexo_icon_cache.h"
#include "theme/vexo_theme_scope.h"
#include "theme/vexo_type_scale.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_text.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QTextOption>
#include <QTextLayout>
#include <QWheelEvent>

#include <utility>

namespace vexo {

namespace {

constexpr int kSide = 8;
constexpr int kPad = 12;
constexpr int kMark = 24;
constexpr int kGap = 10;
constexpr int kLabelHeight = 28;
constexpr int kFooterHeight = 44;
constexpr int kActionHeight = 36;
constexpr int kCardGap = 6;
constexpr double kRadius = 10;
constexpr int kRecordingPullMark = 24;
constexpr int kRecordingPullMarkTop = 8;
constexpr int kRecordingPullSettleMs = 400;

QFont recordingTitleFont()
{
    QFont font = VexoTypography::label().toFont();
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont recordingCaptionFont()
{
    return VexoTypography::caption().toFont();
}

QFont recordingMicroFont()
{
    return VexoTypography::micro().toFont();
}

// At most maxLines lines of text wrapped to width, the last one cut with an ellipsis when more follows.
QStringList recordingWrapLines(const QString &text, const QFont &font, int width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    int consumed = 0;
    int lastStart = 0;
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        lastStart = line.textStart();
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // The last line runs on into the rest from where it starts, its break space kept ("Platform
    // Teams", not "PlatformTeams").
    if (consumed < text.size() && !lines.isEmpty())
        lines.last() = keepingEllipsisWithItsRun(QFontMetrics(font).elidedText(text.mid(lastStart).trimmed(), Qt::ElideRight, width),
                                                 text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    return lines;
}

// A title reads in its own text's direction, so a Latin title cut short keeps its ellipsis at its
// end in a right-to-left window; its lines still start at the window's reading edge.
Qt::LayoutDirection recordingReadingDirection(const QStringList &lines)
{
    return lines.join(QString()).isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

void recordingDrawTitleLine(QPainter &p, const QRect &box, const QString &line, Qt::LayoutDirection reading,
                            Qt::LayoutDirection window)
{
    QTextOption option(QStyle::visualAlignment(window, Qt::AlignLeft | Qt::AlignVCenter) | Qt::AlignAbsolute);
    option.setTextDirection(reading);
    option.setWrapMode(QTextOption::NoWrap);
    p.drawText(QRectF(box), line, option);
}

QColor recordingStatusColor(const VexoColors &c, const QString &status)
{
    if (status == QLatin1String("Completed"))
        return c.statusSuccess.toQColor();
    if (status == QLatin1String("Analyzing"))
        return c.statusWarning.toQColor();
    if (status == QLatin1String("UploadFailed") || status == QLatin1String("TranscriptFailed")
        || status == QLatin1String("MinutesFailed") || status == QLatin1String("Failed") || status == QLatin1String("Error"))
        return c.statusDanger.toQColor();
    if (status == QLatin1String("Unsorted"))
        return c.textTertiary.toQColor();
    return c.actionAccent.toQColor();
}

// From the window's icon cache: parsing the SVG for every card would dominate a repaint.
void recordingPaintIcon(QPainter &p, const QWidget *widget, const QString &name, const QRectF &rect, const QColor &color)
{
    VexoThemeScope *scope = VexoThemeScope::of(widget);
    VexoIconCache local;
    VexoIconCache &cache = scope ? scope->iconCache() : local;
    p.drawPixmap(rect.topLeft(), cache.pixmap(VexoIcons::assetPath(name), rect.width(), color, p.device()->devicePixelRatioF(), false));
}

} // namespace

RecordingListView::RecordingListView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("meeting-list"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    VexoThemeScope::follow(this, [this] { viewport()->update(); });
    m_refreshSpinner = new VexoSpinner(viewport());
    m_refreshSpinner->setObjectName(QStringLiteral("meeting-list-refreshing"));
    m_refreshSpinner->setSize(kRecordingPullMark);
    m_refreshSpinner->hide();
    m_pullSettle.setSingleShot(true);
    m_pullSettle.setInterval(kRecordingPullSettleMs);
    connect(&m_pullSettle, &QTimer::timeout, this, [this] {
        m_pull.reset();
        viewport()->update();
    });
}

void RecordingListView::setTexts(RecordingRowTexts texts)
{
    m_texts = std::move(texts);
    m_layouts.clear();
    relayout();
}

void RecordingListView::setEntries(QList<RecordingListEntry> entries)
{
    m_entries = std::move(entries);
    relayout();
}

RecordingListView::LayoutInputs RecordingListView::inputsOf(const RecordingListEntry &entry, int width) const
{
    const MeetingListItem &item = entry.item;
    return {item.title, item.status, entry.dateText, item.totalDuration, !entry.actionLabel.isEmpty() && !entry.selectionMode,
            width};
}

int RecordingListView::measure(const RecordingListEntry &entry, int index)
{
    const int width = viewport()->width();
    Layout &layout = m_entryLayouts[index];
    switch (entry.kind) {
    case RecordingListEntry::Kind::label:
        return kLabelHeight;
    case RecordingListEntry::Kind::footer:
        return kFooterHeight;
    case RecordingListEntry::Kind::upload: {
        const int textWidth = width - 2 * kSide - 2 * kPad - kMark - kGap;
        layout.titleLines = recordingWrapLines(entry.task.fileName, recordingTitleFont(), textWidth, 2);
        const int lineTitle = QFontMetrics(recordingTitleFont()).height();
        const int lineCaption = QFontMetrics(recordingCaptionFont()).height();
        const bool actions = entry.task.phase != RecordingUploadPhase::done;
        return 2 * kPad + int(layout.titleLines.size()) * lineTitle + 4 + lineCaption
               + (entry.dateText.isEmpty() ? 0 : 2 + lineCaption) + (actions ? kActionHeight : 0) + kCardGap;
    }
    case RecordingListEntry::Kind::meeting:
        break;
    }
    LayoutInputs inputs = inputsOf(entry, width);
    const auto cached = m_layouts.constFind(entry.item.meetingId);
    if (cached != m_layouts.constEnd() && cached->inputs == inputs) {
        layout = *cached;
        return layout.height;
    }
    const int textWidth = width - 2 * kSide - 2 * kPad - kMark - kGap;
    const QString title = entry.item.title.trimmed().isEmpty() ? m_texts.untitled : entry.item.title.trimmed();
    layout.titleLines = recordingWrapLines(title, recordingTitleFont(), textWidth, 2);
    layout.statusLine = m_texts.statusLine ? m_texts.statusLine(entry.item.status) : QString();
    QStringList meta;
    if (!entry.dateText.isEmpty())
        meta << entry.dateText;
    if (entry.item.status == QLatin1String("Analyzing") || entry.item.status == QLatin1String("Completed"))
        meta << formatRecordingListDurationMs(entry.item.totalDuration);
    layout.meta = meta.join(QStringLiteral(" | "));
    const int lineTitle = QFontMetrics(recordingTitleFont()).height();
    const int lineCaption = QFontMetrics(recordingCaptionFont()).height();
    int height = 2 * kPad + int(layout.titleLines.size()) * lineTitle;
    if (!layout.statusLine.isEmpty())
        height += 2 + lineCaption;
    if (!layout.meta.isEmpty())
        height += 4 + lineCaption;
    height = std::max(height, 2 * kPad + kMark);
    if (!entry.selectionMode && !entry.actionLabel.isEmpty())
        height += kActionHeight;
    layout.height = height + kCardGap;
    layout.inputs = std::move(inputs);
    m_layouts.insert(entry.item.meetingId, layout);
    return layout.height;
}

void RecordingListView::relayout()
{
    m_tops.resize(m_entries.size());
    m_entryLayouts.resize(m_entries.size());
    m_parts.clear();
    m_parts.reserve(m_entries.size());
    const int width = viewport()->width();
    int y = 4;
    for (int i = 0; i < m_entries.size(); ++i) {
        const RecordingListEntry &entry = m_entries.at(i);
        m_tops[i] = y;
        const int height = measure(entry, i);
        const QRect card(kSide, y, width - 2 * kSide, height - kCardGap);
        switch (entry.kind) {
        case RecordingListEntry::Kind::meeting:
            m_parts.append({PartKind::meetingCard, card, i});
            if (!entry.selectionMode && !entry.actionLabel.isEmpty())
                m_parts.append({PartKind::processingAction,
                                QRect(card.left() + 4, card.bottom() - kActionHeight + 4, card.width() - 8, kActionHeight - 8), i});
            break;
        case RecordingListEntry::Kind::upload: {
            m_parts.append({PartKind::uploadRow, card, i});
            const QRect actions(card.left() + 4, card.bottom() - kActionHeight + 4, card.width() - 8, kActionHeight - 8);
            if (entry.task.phase == RecordingUploadPhase::failed) {
                const int half = actions.width() / 2;
                m_parts.append({PartKind::uploadRetry, QRect(actions.left(), actions.top(), half, actions.height()), i});
                m_parts.append({PartKind::uploadCancel,
                                QRect(actions.left() + half, actions.top(), actions.width() - half, actions.height()), i});
            } else if (entry.task.phase != RecordingUploadPhase::done) {
                m_parts.append({PartKind::uploadCancel, actions, i});
            }
            break;
        }
        case RecordingListEntry::Kind::footer:
            if (!entry.loadingMore && entry.loadMoreError)
                m_parts.append({PartKind::loadMoreRetry, QRect(kSide, y + 6, width - 2 * kSide, kFooterHeight - 12), i});
            break;
        case RecordingListEntry::Kind::label:
            break;
        }
        y += height;
    }
    m_contentHeight = y + 4;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(40);
    verticalScrollBar()->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
    viewport()->update();
    emitScrolled();
}

std::optional<QRect> RecordingListView::keyRect(const QString &key) const
{
    for (const Part &part : m_parts) {
        if (keyOf(part) == key)
            return part.rect.translated(0, -verticalScrollBar()->value());
    }
    return std::nullopt;
}

QStringList RecordingListView::keys() const
{
    QStringList keys;
    for (const Part &part : m_parts)
        keys << keyOf(part);
    return keys;
}

int RecordingListView::entryAt(int contentY) const
{
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), contentY);
    return it == m_tops.begin() ? -1 : int(it - m_tops.begin()) - 1;
}

std::optional<RecordingListView::Part> RecordingListView::partAt(const QPoint &viewportPos) const
{
    const QPoint content = viewportPos + QPoint(0, verticalScrollBar()->value());
    std::optional<Part> found;
    for (const Part &part : m_parts) {
        // Later parts of an entry (its buttons) lie inside its card and win.
        if (part.rect.contains(content))
            found = part;
    }
    return found;
}

QString RecordingListView::keyOf(const Part &part) const
{
    const RecordingListEntry &entry = m_entries.at(part.entry);
    switch (part.kind) {
    case PartKind::meetingCard:
        return QStringLiteral("meeting-card-") + entry.item.meetingId;
    case PartKind::processingAction:
        return QStringLiteral("meeting-processing-action-") + entry.item.meetingId;
    case PartKind::uploadRow:
        return QStringLiteral("meeting-upload-row-") + entry.task.id;
    case PartKind::uploadRetry:
        return QStringLiteral("meeting-upload-retry-") + entry.task.id;
    case PartKind::uploadCancel:
        return QStringLiteral("meeting-upload-cancel-") + entry.task.id;
    case PartKind::loadMoreRetry:
        return QStringLiteral("meeting-list-load-more-retry");
    }
    return {};
}

void RecordingListView::activate(const Part &part)
{
    // A copy: a slot may rebuild the entries.
    const RecordingListEntry entry = m_entries.at(part.entry);
    switch (part.kind) {
    case PartKind::processingAction:
        if (!entry.actionBusy)
            emit meetingActionTapped(entry.item.meetingId);
        break;
    case PartKind::meetingCard:
        if (entry.selectionMode || entry.opensDetail)
            emit meetingTapped(entry.item);
        break;
    case PartKind::uploadRetry:
        emit uploadRetryTapped(entry.task.id);
        break;
    case PartKind::uploadCancel:
        emit uploadCancelTapped(entry.task.id);
        break;
    case PartKind::loadMoreRetry:
        emit loadMoreRetryTapped();
        break;
    case PartKind::uploadRow:
        break;
    }
}

void RecordingListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    m_pull.pressed(event->position().y(), !m_refreshing && atTop());
    // A part is tapped on release: a press that turns into a drag (a pull) opens nothing.
    m_pressPos = event->position().toPoint();
    const auto part = partAt(m_pressPos);
    m_pressedKey = part ? keyOf(*part) : QString();
}

void RecordingListView::mouseMoveEvent(QMouseEvent *event)
{
    const int hovered = entryAt(event->position().toPoint().y() + verticalScrollBar()->value());
    if (hovered != m_hovered) {
        m_hovered = hovered;
        viewport()->update();
    }
    if (event->buttons() & Qt::LeftButton) {
        m_pull.moved(event->position().y());
        if ((event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance())
            m_pressedKey.clear();
        viewport()->update();
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void RecordingListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QString pressed = std::exchange(m_pressedKey, QString());
        if (m_pull.released()) {
            startRefresh();
        } else if (!pressed.isEmpty()) {
            const auto part = partAt(event->position().toPoint());
            if (part && keyOf(*part) == pressed)
                activate(*part);
        }
    }
    viewport()->update();
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void RecordingListView::wheelEvent(QWheelEvent *event)
{
    // Wheels give eighths of a degree, 120 a notch; trackpads give pixels.
    const double pixels = !event->pixelDelta().isNull() ? event->pixelDelta().y()
                                                        : event->angleDelta().y() / 120.0 * verticalScrollBar()->singleStep();
    if (m_refreshing || pixels <= 0 || !atTop()) {
        m_pull.reset();
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    if (m_pull.wheel(pixels, true))
        startRefresh();
    else
        m_pullSettle.start();
    viewport()->update();
    event->accept();
}

bool RecordingListView::atTop() const
{
    return verticalScrollBar()->value() <= verticalScrollBar()->minimum();
}

void RecordingListView::startRefresh()
{
    m_pull.reset();
    setRefreshing(true);
    emit refreshRequested();
}

void RecordingListView::setRefreshing(bool refreshing)
{
    m_refreshing = refreshing;
    m_refreshSpinner->move((viewport()->width() - m_refreshSpinner->width()) / 2, kRecordingPullMarkTop);
    m_refreshSpinner->setVisible(refreshing);
    viewport()->update();
}

// The pull's progress: an arc that closes into a ring as the pull reaches the threshold.
void RecordingListView::paintPull(QPainter &p)
{
    if (m_refreshing || m_pull.distance() <= 0)
        return;
    const VexoColors &c = vexo(this);
    const QRectF ring((viewport()->width() - kRecordingPullMark) / 2.0, kRecordingPullMarkTop, kRecordingPullMark, kRecordingPullMark);
    p.setPen(QPen(c.actionAccent.toQColor(), 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(ring.adjusted(3, 3, -3, -3), 90 * 16, -int(360 * 16 * m_pull.progress()));
}

void RecordingListView::leaveEvent(QEvent *event)
{
    m_hovered = -1;
    viewport()->update();
    QAbstractScrollArea::leaveEvent(event);
}

void RecordingListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void RecordingListView::scrollContentsBy(int, int)
{
    viewport()->update();
    emitScrolled();
}

void RecordingListView::emitScrolled()
{
    emit scrolled(double(verticalScrollBar()->maximum() - verticalScrollBar()->value()));
}

void RecordingListView::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const int offset = verticalScrollBar()->value();
    const QRect visible = event->rect().translated(0, offset);
    const int width = viewport()->width();
    const VexoColors &c = vexo(this);
    for (int i = std::max(entryAt(visible.top()), 0); i < m_entries.size(); ++i) {
        const int top = m_tops.at(i);
        if (top > visible.bottom())
            break;
        const RecordingListEntry &entry = m_entries.at(i);
        const int height = (i + 1 < m_tops.size() ? m_tops.at(i + 1) : m_contentHeight - 4) - top;
        const QRect rect(kSide, top - offset, width - 2 * kSide, height - kCardGap);
        switch (entry.kind) {
        case RecordingListEntry::Kind::label:
            p.setFont(recordingMicroFont());
            p.setPen(c.textTertiary.toQColor());
            p.drawText(QRect(kSide + 4, top - offset, width - 2 * kSide, kLabelHeight), Qt::AlignLeft | Qt::AlignVCenter, entry.label);
            break;
        case RecordingListEntry::Kind::meeting:
            paintMeeting(p, entry, m_entryLayouts.at(i), rect, i == m_hovered && (entry.selectionMode || entry.opensDetail));
            break;
        case RecordingListEntry::Kind::upload:
            paintUpload(p, entry, rect);
            break;
        case RecordingListEntry::Kind::footer:
            paintFooter(p, entry, QRect(kSide, top - offset, width - 2 * kSide, kFooterHeight));
            break;
        }
    }
    paintPull(p);
}

QStringList RecordingListView::titleLinesOf(int entry) const
{
    if (entry < 0 || entry >= m_entries.size() || entry >= m_entryLayouts.size()
        || m_entries.at(entry).kind != RecordingListEntry::Kind::meeting)
        return {};
    return m_entryLayouts.at(entry).titleLines;
}

void RecordingListView::paintMeeting(QPainter &p, const RecordingListEntry &entry, const Layout &layout, const QRect &rect,
                                     bool hovered)
{
    const VexoColors &c = vexo(this);
    const bool soft = entry.active || hovered;
    p.setPen(entry.active ? QPen(c.actionAccent.toQColor(), 1) : Qt::NoPen);
    p.setBrush((soft ? c.actionAccentSoft : c.backgroundSurface).toQColor());
    p.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);

    // Laid out from the left, then mirrored: in right-to-left text the mark stands at the right.
    const auto visual = [&](const QRect &logical) { return QStyle::visualRect(layoutDirection(), rect, logical); };
    const QRectF mark(visual(QRect(rect.left() + kPad, rect.top() + kPad, kMark, kMark)));
    if (entry.selectionMode) {
        p.setPen(QPen((entry.checked ? c.actionAccent : c.borderStrong).toQColor(), 1.5));
        p.setBrush(entry.checked ? c.actionAccent.toQColor() : QColor(Qt::transparent));
        p.drawEllipse(mark.adjusted(1, 1, -1, -1));
        if (entry.checked)
            recordingPaintIcon(p, this, QStringLiteral("check"), mark.adjusted(4, 4, -4, -4), c.textInverse.toQColor());
    } else {
        recordingPaintIcon(p, this, entry.item.isDeviceRecordingDevice() ? QStringLiteral("recording-device") : QStringLiteral("nav-waveform"),
                           mark.adjusted(4, 4, -4, -4), c.textTertiary.toQColor());
    }
    const int left = rect.left() + kPad + kMark + kGap;
    const int textWidth = rect.right() - kPad - left;
    int y = rect.top() + kPad;
    p.setFont(recordingTitleFont());
    p.setPen(c.textPrimary.toQColor());
    const int lineTitle = QFontMetrics(recordingTitleFont()).height();
    const Qt::LayoutDirection titleReading = recordingReadingDirection(layout.titleLines);
    for (const QString &line : layout.titleLines) {
        recordingDrawTitleLine(p, visual(QRect(left, y, textWidth, lineTitle)), line, titleReading, layoutDirection());
        y += lineTitle;
    }
    p.setFont(recordingCaptionFont());
    const int lineCaption = QFontMetrics(recordingCaptionFont()).height();
    if (!layout.statusLine.isEmpty()) {
        y += 2;
        p.setPen(recordingStatusColor(c, entry.item.status));
        p.drawText(visual(QRect(left, y, textWidth, lineCaption)), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(recordingCaptionFont()).elidedText(layout.statusLine, Qt::ElideRight, textWidth));
        y += lineCaption;
    }
    if (!layout.meta.isEmpty()) {
        y += 4;
        p.setPen(c.textTertiary.toQColor());
        p.drawText(visual(QRect(left, y, textWidth, lineCaption)), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(recordingCaptionFont()).elidedText(layout.meta, Qt::ElideRight, textWidth));
    }
    if (!entry.selectionMode && !entry.actionLabel.isEmpty()) {
        const int divider = rect.bottom() - kActionHeight;
        p.setPen(QPen(c.borderSubtle.toQColor(), 1));
        p.drawLine(rect.left() + kPad, divider, rect.right() - kPad, divider);
        p.setPen((entry.actionBusy ? c.textTertiary : c.actionAccent).toQColor());
        p.drawText(QRect(rect.left(), divider, rect.width(), kActionHeight), Qt::AlignCenter,
                   entry.actionBusy ? entry.actionLabel + QStringLiteral(" …") : entry.actionLabel);
    }
}

void RecordingListView::paintUpload(QPainter &p, const RecordingListEntry &entry, const QRect &rect)
{
    const VexoColors &c = vexo(this);
    const bool failed = entry.task.phase == RecordingUploadPhase::failed;
    const bool inProgress = entry.task.phase == RecordingUploadPhase::uploading || entry.task.phase == RecordingUploadPhase::registering;
    p.setPen(QPen(c.borderSubtle.toQColor(), 1));
    p.setBrush(c.backgroundSurface.toQColor());
    p.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    const auto visual = [&](const QRect &logical) { return QStyle::visualRect(layoutDirection(), rect, logical); };
    recordingPaintIcon(p, this, QStringLiteral("nav-waveform"), QRectF(visual(QRect(rect.left() + kPad + 4, rect.top() + kPad + 4, 16, 16))),
                       (failed ? c.statusDanger : c.textTertiary).toQColor());
    const int left = rect.left() + kPad + kMark + kGap;
    const int textWidth = rect.right() - kPad - left;
    int y = rect.top() + kPad;
    const int lineTitle = QFontMetrics(recordingTitleFont()).height();
    const int lineCaption = QFontMetrics(recordingCaptionFont()).height();
    p.setFont(recordingTitleFont());
    p.setPen(c.textPrimary.toQColor());
    const QStringList titleLines = recordingWrapLines(entry.task.fileName, recordingTitleFont(), textWidth, 2);
    const Qt::LayoutDirection titleReading = recordingReadingDirection(titleLines);
    for (const QString &line : titleLines) {
        recordingDrawTitleLine(p, visual(QRect(left, y, textWidth, lineTitle)), line, titleReading, layoutDirection());
        y += lineTitle;
    }
    y += 4;
    QString status = failed ? m_texts.uploadFailed : m_texts.uploading;
    if (inProgress)
        status += QStringLiteral(" · %1%").arg(recordingUploadPercent(entry.task.progress));
    p.setFont(recordingCaptionFont());
    p.setPen((failed ? c.statusDanger : c.actionAccent).toQColor());
    const QFontMetrics caption(recordingCaptionFont());
    const QRect captionBox = visual(QRect(left, y, textWidth, lineCaption));
    p.drawText(captionBox, Qt::AlignLeft | Qt::AlignVCenter, status);
    // The source follows the status in reading order: to its left when the row reads right to left.
    const int statusWidth = caption.horizontalAdvance(status);
    const int sourceWidth = std::max(0, textWidth - statusWidth);
    const int sourceLeft = layoutDirection() == Qt::RightToLeft ? captionBox.left() : captionBox.left() + statusWidth;
    p.setPen(c.textTertiary.toQColor());
    p.drawText(QRect(sourceLeft, y, sourceWidth, lineCaption), Qt::AlignLeft | Qt::AlignVCenter,
               caption.elidedText(QStringLiteral(" · ") + m_texts.uploadSource, Qt::ElideRight, sourceWidth));
    y += lineCaption;
    if (!entry.dateText.isEmpty()) {
        y += 2;
        p.drawText(visual(QRect(left, y, textWidth, lineCaption)), Qt::AlignLeft | Qt::AlignVCenter, entry.dateText);
    }
    if (!inProgress && !failed)
        return;
    const int divider = rect.bottom() - kActionHeight;
    p.setPen(QPen(c.borderSubtle.toQColor(), 1));
    p.drawLine(rect.left() + kPad, divider, rect.right() - kPad, divider);
    p.setPen(c.textPrimary.toQColor());
    const QRect actions(rect.left(), divider, rect.width(), kActionHeight);
    if (failed) {
        p.drawText(actions.adjusted(0, 0, -actions.width() / 2, 0), Qt::AlignCenter, m_texts.retry);
        p.drawText(actions.adjusted(actions.width() / 2, 0, 0, 0), Qt::AlignCenter, m_texts.cancel);
    } else {
        p.drawText(actions, Qt::AlignCenter, m_texts.cancel);
    }
}

void RecordingListView::paintFooter(QPainter &p, const RecordingListEntry &entry, const QRect &rect)
{
    const VexoColors &c = vexo(this);
    if (entry.loadingMore) {
        const QRectF spinner(rect.center().x() - 11, rect.center().y() - 11, 22, 22);
        p.setPen(QPen(c.actionAccent.toQColor(), 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(spinner.adjusted(1, 1, -1, -1), 90 * 16, -270 * 16);
        return;
    }
    if (entry.loadMoreError && m_texts.loadMoreFailed) {
        p.setFont(recordingCaptionFont());
        p.setPen(c.textSecondary.toQColor());
        p.drawText(rect, Qt::AlignCenter, m_texts.loadMoreFailed(*entry.loadMoreError));
    }
}

} // namespace vexo
