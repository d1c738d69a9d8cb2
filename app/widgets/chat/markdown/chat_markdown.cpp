#include "widgets/chat/markdown/chat_markdown.h"

#include <QLabel>
#include <QLayoutItem>
#include <QVBoxLayout>

namespace vexo {

ChatMarkdown::ChatMarkdown(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

ChatMarkdown::ChatMarkdown(const QString &data, bool softLineBreaks, QWidget *parent)
    : ChatMarkdown(parent)
{
    m_data = data;
    m_softLineBreaks = softLineBreaks;
    rebuild();
}

void ChatMarkdown::setData(const QString &data)
{
    if (data == m_data)
        return;
    m_data = data;
    rebuild();
}

void ChatMarkdown::setSoftLineBreaks(bool on)
{
    if (on == m_softLineBreaks)
        return;
    m_softLineBreaks = on;
    rebuild();
}

void ChatMarkdown::rebuild()
{
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_data.isEmpty())
        return;
    // Plain text until the block renderer lands: never interpreted as markup.
    auto *label = new QLabel(this);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setText(m_data);
    m_layout->addWidget(label);
}

} // namespace vexo
