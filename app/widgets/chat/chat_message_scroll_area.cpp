#include "widgets/chat/chat_message_scroll_area.h"

#include "widgets/base/vexo_selection_area.h"
#include "widgets/chat/markdown/chat_markdown.h"

#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>

namespace vexo {

namespace {

// How long after the last wheel step the user counts as having let go.
constexpr int kWheelIdleMs = 180;
// A page of messages (what a conversation opens with, or an older page) is measured in the turns
// after it comes, so the content soon has its height; only more than that waits at estimates.
constexpr int kMeasuredAhead = 24;

} // namespace

ChatMessageScrollArea::ChatMessageScrollArea(ChatMessageRows &rows, QWidget *parent)
    : VexoWidgetRowList(parent)
    , m_rows(rows)
{
    setObjectName(QStringLiteral("chat-message-scroll"));
    setFollowsEnd(false); // the place the reader sees is kept as rows change; the page follows replies
    setMeasuredAhead(kMeasuredAhead);
    setPadding(0, 0, kBottomMarginPx);

    m_wheelIdle = new QTimer(this);
    m_wheelIdle->setSingleShot(true);
    m_wheelIdle->setInterval(kWheelIdleMs);
    connect(m_wheelIdle, &QTimer::timeout, this, [this] { emit userScrolled(true); });

    QScrollBar *bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        if (!autoScrolling())
            emit offsetChanged();
    });
    connect(bar, &QScrollBar::sliderPressed, this, [this] {
        m_dragging = true;
        emit userScrolled(false);
    });
    connect(bar, &QScrollBar::sliderReleased, this, [this] {
        m_dragging = false;
        emit userScrolled(true);
    });
}

void ChatMessageScrollArea::setLeadingWidget(QWidget *widget)
{
    if (m_leading || !widget)
        return;
    m_leading = widget;
    widget->setParent(viewport());
    replaceWidgetRows(0, 0, 1);
    buildRowWidget(0);
}

void ChatMessageScrollArea::leadingChanged()
{
    if (m_leading)
        rowChanged(0);
}

void ChatMessageScrollArea::replaceMessages(int first, int removed, int inserted)
{
    replaceWidgetRows(first + firstMessageRow(), removed, inserted);
}

void ChatMessageScrollArea::messageChanged(int index)
{
    rowChanged(index + firstMessageRow());
}

QWidget *ChatMessageScrollArea::messageWidget(int index) const
{
    return index < 0 ? nullptr : rowWidget(index + firstMessageRow());
}

int ChatMessageScrollArea::rowCount() const
{
    return firstMessageRow() + m_rows.messageCount();
}

QWidget *ChatMessageScrollArea::createRowWidget(int row, QWidget *parent)
{
    if (m_leading && row == 0)
        return m_leading;
    return m_rows.createMessageRow(row - firstMessageRow(), parent, rowWidth());
}

int ChatMessageScrollArea::estimateRowHeight(int row, int width) const
{
    if (m_leading && row == 0)
        return 0;
    return m_rows.estimateMessageRow(row - firstMessageRow(), width);
}

std::optional<int> ChatMessageScrollArea::knownRowHeight(int row, int width) const
{
    if (m_leading && row == 0)
        return std::nullopt;
    return m_rows.knownMessageRowHeight(row - firstMessageRow(), width);
}

void ChatMessageScrollArea::releaseRowWidget(QWidget *widget)
{
    if (widget && widget != m_leading)
        m_rows.releaseMessageRow(widget);
}

bool ChatMessageScrollArea::keepsRowWidget(int row) const
{
    // A row holding part of the selection keeps its texts, so a copy still has them all; with
    // everything selected a row's text comes from its message, built or not.
    if ((m_leading && row == 0) || m_rows.messageStreams(row - firstMessageRow()))
        return true;
    const VexoSelectionArea *area = VexoSelectionArea::of(this);
    return !(area && area->selectsEverything()) && holdsSelectedText(rowWidget(row));
}

std::optional<QString> ChatMessageScrollArea::copiedRowText(int row) const
{
    if (row < firstMessageRow())
        return std::nullopt;
    if (const QWidget *widget = rowWidget(row)) {
        // A long reply builds its blocks over the turns after it comes (and lets far ones go).
        const QList<ChatMarkdown *> texts = widget->findChildren<ChatMarkdown *>();
        const bool whole = std::none_of(texts.cbegin(), texts.cend(), [widget](const ChatMarkdown *text) {
            return text->isVisibleTo(widget) && (text->pendingBlockCount() > 0 || text->isParsing());
        });
        if (whole)
            return std::nullopt;
    }
    return m_rows.messageCopiedText(row - firstMessageRow());
}

bool ChatMessageScrollArea::growsAtItsEnd(int row) const
{
    return row >= firstMessageRow() && m_rows.messageStreams(row - firstMessageRow());
}

QString ChatMessageScrollArea::rowKey(int row) const
{
    // The leading slot keeps no place: what stands under it does.
    return row < firstMessageRow() ? QString() : m_rows.messageKey(row - firstMessageRow());
}

int ChatMessageScrollArea::rowOfKey(const QString &key) const
{
    const int index = key.isEmpty() ? -1 : m_rows.messageIndexOf(key);
    return index < 0 ? -1 : index + firstMessageRow();
}

bool ChatMessageScrollArea::isAttached() const
{
    return isVisible();
}

double ChatMessageScrollArea::pixels() const
{
    const QScrollBar *bar = verticalScrollBar();
    return bar->maximum() - bar->value();
}

double ChatMessageScrollArea::maxExtent() const
{
    return verticalScrollBar()->maximum();
}

bool ChatMessageScrollArea::isUserScrolling() const
{
    return m_dragging || m_wheelIdle->isActive();
}

void ChatMessageScrollArea::jumpTo(double pixels)
{
    if (m_animation)
        m_animation->stop();
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->maximum() - int(std::clamp(pixels, 0.0, double(bar->maximum()))));
}

void ChatMessageScrollArea::animateTo(double pixels, int durationMs, std::function<void()> done)
{
    if (m_animation)
        m_animation->stop();
    auto *animation = new QVariantAnimation(this); // deletes itself when it stops
    m_animation = animation;
    animation->setStartValue(this->pixels());
    animation->setEndValue(pixels);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        QScrollBar *bar = verticalScrollBar();
        bar->setValue(bar->maximum() - int(value.toDouble()));
    });
    // Deleted whenever it stops, at its end or cut short by a jump.
    connect(animation, &QObject::destroyed, this, [done = std::move(done)] {
        if (done)
            done();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ChatMessageScrollArea::wheelEvent(QWheelEvent *event)
{
    emit userScrolled(false);
    m_wheelIdle->start();
    VexoWidgetRowList::wheelEvent(event);
}

void ChatMessageScrollArea::resizeEvent(QResizeEvent *event)
{
    // The column is centred, at most kContentMaxWidth wide; the scrollbar runs in its end margin,
    // so its showing or hiding never re-wraps the messages.
    const int side = std::max(0, (width() - kContentMaxWidth) / 2);
    const int bar = verticalScrollBar()->sizeHint().width();
    setPadding(side, std::max(side, bar), kBottomMarginPx);
    VexoWidgetRowList::resizeEvent(event);
}

} // namespace vexo
