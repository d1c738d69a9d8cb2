/*
 * Draws a round 36 px button with a chevron icon that runs the given callback on a tap; the icon
 * is a child widget, and paintEvent draws the circle and its hover fill behind it.
 */
#include "widgets/chat/chat_scroll_to_bottom_button.h"

#include "generated/l10n.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QPainter>

namespace vexo {

ChatScrollToBottomButton::ChatScrollToBottomButton(std::function<void()> onTap, QWidget *parent)
    : VexoPressable(parent)
{
    setFixedSize(36, 36);
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *icon = new VexoIcon(QStringLiteral("assets/icons/vexo/chevron-down.svg"), this);
    icon->setSize(16);
    icon->setColor(vexo(this).textSecondary);
    layout->addWidget(icon, 0, Qt::AlignCenter);
    setOnTap(std::move(onTap));
    bindWindowTexts(this, [this](const S &s) {
        setToolTip(s.chatScrollToLatest());
        setSemanticLabel(s.chatScrollToLatest());
    });
    // Repaints on a state change because paintEvent picks its fill from hovered(). QWidget::update
    // is overloaded, so qOverload<> selects the form without arguments.
    connect(this, &VexoPressable::stateChanged, this, qOverload<>(&QWidget::update));
}

void ChatScrollToBottomButton::paintEvent(QPaintEvent *event)
{
    (void)event;
    const VexoColors &colors = vexo(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors.borderDefault.toQColor(), 1));
    painter.setBrush((hovered() ? colors.backgroundSubtle : colors.backgroundSurface).toQColor());
    // The half-pixel inset centres the 1 px outline at 0.5 and 35.5, so the stroke covers 0 to 36
    // and is not clipped at the widget's edge.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace vexo
