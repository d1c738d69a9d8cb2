#include "widgets/chat/markdown/chat_markdown_frame.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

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
    const QRectF outer = QRectF(rect());
    const double border = m_look.border ? m_look.borderWidth : 0.0;
    const QRectF inner = outer.adjusted(border, border, -border, -border);
    const double innerRadius = std::max(0.0, m_look.radius - border / 2.0);
    if (m_look.background) {
        QPainterPath path;
        path.addRoundedRect(outer.adjusted(border / 2, border / 2, -border / 2, -border / 2), m_look.radius, m_look.radius);
        painter.fillPath(path, m_look.background->toQColor());
    }
    // The border as a filled ring: the raster engine strokes a curved outline far more slowly than
    // it fills one, and code blocks and tables are redrawn on every streamed chunk.
    if (m_look.border) {
        QPainterPath ring;
        ring.setFillRule(Qt::OddEvenFill);
        ring.addRoundedRect(outer, m_look.radius + border / 2, m_look.radius + border / 2);
        ring.addRoundedRect(inner, innerRadius, innerRadius);
        painter.fillPath(ring, m_look.border->toQColor());
    }
    if (m_look.sideLine) {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const double x = rtl ? width() - m_look.sideLineWidth : 0.0;
        painter.fillRect(QRectF(x, 0, m_look.sideLineWidth, height()), m_look.sideLine->toQColor());
    }
}

} // namespace vexo
