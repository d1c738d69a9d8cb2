/*
 * Paints a menu row's background and focus ring, turns an accessibility press into the row's own
 * key handling, and fits a trigger widget into its host.
 */
#include "widgets/base/vexo_menu_row.h"

#include "theme/vexo_theme_scope.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace vexo {

VexoMenuRow::VexoMenuRow(QWidget *parent) : VexoPressable(parent) {}

void VexoMenuRow::accessiblePress()
{
    if (isInteractive()) {
        // The press goes in as a Return key, so it takes the same path as a keyboard press.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        keyPressEvent(&press);
    }
}

void VexoMenuRow::focusInEvent(QFocusEvent *event)
{
    VexoPressable::focusInEvent(event);
    update();
}

void VexoMenuRow::focusOutEvent(QFocusEvent *event)
{
    VexoPressable::focusOutEvent(event);
    update();
}

void VexoMenuRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = vexoShape(this).controlDefault();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), r, r);
    p.fillPath(path, backgroundColor().toQColor());
    if (hasFocus()) {
        // The rectangle shrinks by 0.75, half the 1.5 pen, so the stroke is not cut off at the
        // widget's edge.
        p.setPen(QPen(vexo(this).borderFocus.toQColor(), 1.5));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), r, r);
    }
}

void adoptVexoTrigger(QWidget *host, QWidget *trigger, QObject *filter)
{
    // host must not have a layout yet, as Qt refuses a second one.
    auto *l = new QHBoxLayout(host); // owned by host
    l->setContentsMargins(0, 0, 0, 0);
    trigger->setParent(host);
    l->addWidget(trigger);
    trigger->installEventFilter(filter);
}

} // namespace vexo
