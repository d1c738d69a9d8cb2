/*
 * Stacks an optional time label over a message bubble without a layout. The size methods add up
 * the label, the gap and the bubble for a given width, and place() applies the same sum to the
 * real geometry, so the two must agree. A new time, a resize or a child's layout request places
 * the children again.
 */
#include "widgets/chat/chat_message_item.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_text.h"

#include <QEvent>

#include <algorithm>

namespace vexo {

ChatMessageItem::ChatMessageItem(const ChatBubbleInputs &inputs, const ChatBubbleActions &actions, QWidget *parent,
                                 int shownWidth)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-message-item-") + inputs.message.id);
    // Content stays anchored to the top left, so growing repaints only the newly exposed area.
    setAttribute(Qt::WA_StaticContents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_bubble = new ChatBubble(inputs, actions, this, shownWidth);
}

void ChatMessageItem::setTime(const ChatMessageTimeInfo &time)
{
    if (!time.visible && !m_time)
        return;
    // Once made, the label is kept and only hidden or shown again.
    if (!m_time) {
        m_time = new VexoMonoLabel(QString(), VexoTextTone::tertiary, VexoTextWeight::medium, std::nullopt, this);
        m_time->setAlignment(Qt::AlignHCenter);
    }
    m_time->setText(time.label);
    m_time->setVisible(time.visible);
    // Must follow setVisible(), as place() reads the label's visibility.
    place();
    updateGeometry();
}

bool ChatMessageItem::timeShown() const
{
    // isHidden() and not isVisible(), so that measuring is right before the item itself is on
    // screen.
    return m_time && !m_time->isHidden();
}

int ChatMessageItem::timeHeight() const
{
    if (!timeShown())
        return 0;
    return heightAtWidth(*m_time, width()) + int(vexoSpace(this).stackRelated());
}

int ChatMessageItem::heightForWidth(int width) const
{
    // With a label of 16, a gap of 8 and a bubble of 100, the result is 124.
    const int time = timeShown() ? heightAtWidth(*m_time, width) + int(vexoSpace(this).stackRelated()) : 0;
    return time + heightAtWidth(*m_bubble, width);
}

QSize ChatMessageItem::sizeHint() const
{
    const QSize bubble = m_bubble->sizeHint();
    const int width = std::max(bubble.width(), timeShown() ? m_time->sizeHint().width() : 0);
    return {width, heightForWidth(width)};
}

QSize ChatMessageItem::minimumSizeHint() const
{
    const QSize bubble = m_bubble->minimumSizeHint();
    const int width = std::max(bubble.width(), timeShown() ? m_time->minimumSizeHint().width() : 0);
    return {width, heightForWidth(width)};
}

void ChatMessageItem::place()
{
    int top = 0;
    if (timeShown()) {
        m_time->setGeometry(0, 0, width(), heightAtWidth(*m_time, width()));
        top = timeHeight();
    }
    // An item shorter than its label area gives the bubble height 0, not a negative one.
    m_bubble->setGeometry(0, top, width(), std::max(0, height() - top));
}

bool ChatMessageItem::event(QEvent *event)
{
    // A child asked for another size: placed again at once, and the list is asked to measure the
    // row, as the layout did.
    if (event->type() == QEvent::LayoutRequest) {
        place();
        updateGeometry();
    }
    return QWidget::event(event);
}

void ChatMessageItem::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

} // namespace vexo
