#include "widgets/chat/chat_message_item.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_text.h"

#include <QVBoxLayout>

namespace vexo {

ChatMessageItem::ChatMessageItem(const ChatBubbleInputs &inputs, const ChatBubbleActions &actions, QWidget *parent,
                                 int shownWidth)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-message-item-") + inputs.message.id);
    setAttribute(Qt::WA_StaticContents);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(vexoSpace(this).stackRelated()));
    m_time = new VexoMonoLabel(QString(), VexoTextTone::tertiary, VexoTextWeight::medium, std::nullopt, this);
    m_time->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_time);
    m_bubble = new ChatBubble(inputs, actions, this, shownWidth);
    layout->addWidget(m_bubble);
}

void ChatMessageItem::setTime(const ChatMessageTimeInfo &time)
{
    m_time->setText(time.label);
    m_time->setVisible(time.visible);
}

} // namespace vexo
