#include "widgets/chat/markdown/chat_markdown_frame.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vexo {

void makeChatMarkdownScrollSeeThrough(QScrollArea &scroll)
{
    scroll.setFrameShape(QFrame::NoFrame);
    scroll.setAutoFillBackground(false);
    scroll.viewport()->setAutoFillBackground(false);
    // setWidget switched the widget's own fill on.
    if (QWidget *content = scroll.widget())
        content->setAutoFillBackground(false);
}

ChatMarkdownFrame::ChatMarkdownFrame(const ChatMarkdownFrameLook &look, QWidget *parent)
    : QWidget(parent)
    , m_look(look)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(look.padding);
    layout->setSpacing(0);
}

void ChatMarkdownFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double inset = m_look.border ? m_look.borderWidth / 2.0 : 0.0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (m_look.background) {
        QPainterPath path;
        path.addRoundedRect(box, m_look.radius, m_look.radius);
        painter.fillPath(path, m_look.background->toQColor());
    }
    if (m_look.border) {
        painter.setPen(QPen(m_look.border->toQColor(), m_look.borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, m_look.radius, m_look.radius);
    }
    if (m_look.sideLine) {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const double x = rtl ? width() - m_look.sideLineWidth : 0.0;
        painter.fillRect(QRectF(x, 0, m_look.sideLineWidth, height()), m_look.sideLine->toQColor());
    }
}

} // namespace vexo
