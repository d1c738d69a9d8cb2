/*
 * Paints a small rounded bar whose opacity a looping animation drives: each new value is stored in
 * m_opacity and triggers the repaint that uses it.
 */
#include "widgets/chat/chat_streaming_cursor.h"

#include "theme/vexo_theme_scope.h"

#include <QPainter>
#include <QVariantAnimation>

namespace vexo {

ChatStreamingCursor::ChatStreamingCursor(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-streaming-cursor"));
    setFixedSize(8, 18);
    m_controller = new QVariantAnimation(this); // owned by this
    m_controller->setStartValue(1.0);
    // The low point sits halfway, so opacity runs from 1.0 to 0.2 and back; at 300 ms it is 0.6.
    m_controller->setKeyValueAt(0.5, 0.2);
    m_controller->setEndValue(1.0);
    m_controller->setDuration(1200); // 600 ms forward, 600 ms back
    // Loops without end; equal start and end values keep the restart from showing a jump.
    m_controller->setLoopCount(-1);
    connect(m_controller, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_opacity = v.toDouble();
        update();
    });
    m_controller->start();
}

void ChatStreamingCursor::paintEvent(QPaintEvent *event)
{
    (void)event;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(vexo(this).actionAccent.toQColor());
    painter.drawRoundedRect(QRectF(rect()), 3, 3);
}

} // namespace vexo
