/*
 * Turns a press inside a scroll area into a drag of its content. A behaviour carries a set of
 * pointer kinds, and applyTo() passes that set to a scroller that becomes a child of the area and
 * filters the events of the viewport and the widgets below it. A press records the widget, the
 * pointer position and both scroll bar values; moves are measured against that record, and the
 * release clears it. The filter consumes nothing, so the widgets still receive their own events.
 */
#include "widgets/base/vexo_scroll_behavior.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QScrollBar>
#include <QTextEdit>

#include <algorithm>
#include <utility>

namespace vexo {

VexoPointerKind vexoPointerKindOf(const QPointingDevice *device)
{
    if (!device)
        return VexoPointerKind::unknown;
    switch (device->type()) {
    case QInputDevice::DeviceType::Mouse: return VexoPointerKind::mouse;
    case QInputDevice::DeviceType::TouchScreen: return VexoPointerKind::touch;
    case QInputDevice::DeviceType::TouchPad: return VexoPointerKind::trackpad;
    // Both ends of a pen can report the same device type, so the pointer type tells the eraser
    // from the tip.
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush:
    case QInputDevice::DeviceType::Puck:
        return device->pointerType() == QPointingDevice::PointerType::Eraser ? VexoPointerKind::invertedStylus
                                                                            : VexoPointerKind::stylus;
    default: return VexoPointerKind::unknown;
    }
}

bool VexoScrollBehavior::dragsWith(const QPointingDevice *device) const
{
    return m_dragDevices.testFlag(vexoPointerKindOf(device));
}

VexoDragScroller *VexoScrollBehavior::applyTo(QAbstractScrollArea *area) const
{
    return new VexoDragScroller(area, m_dragDevices);
}

VexoDesktopScrollBehavior::VexoDesktopScrollBehavior()
    : VexoScrollBehavior(VexoPointerKind::touch | VexoPointerKind::stylus | VexoPointerKind::invertedStylus
                         | VexoPointerKind::trackpad | VexoPointerKind::unknown | VexoPointerKind::mouse)
{
}

const VexoDesktopScrollBehavior &VexoDesktopScrollBehavior::instance()
{
    static const VexoDesktopScrollBehavior behavior;
    return behavior;
}

VexoDragScroller::VexoDragScroller(QAbstractScrollArea *area, VexoPointerKinds dragDevices)
    : QObject(area)
    , m_area(area)
    , m_dragDevices(dragDevices)
{
    setObjectName(QStringLiteral("vexo-drag-scroller"));
    // The area's own scroll bars are not below the viewport, so their events never come through
    // here.
    watch(area->viewport());
}

void VexoDragScroller::watch(QWidget *widget)
{
    // Qt moves a filter that is installed twice instead of calling it twice, so watching a subtree
    // again does no harm.
    widget->installEventFilter(this);
    for (QWidget *child : widget->findChildren<QWidget *>())
        child->installEventFilter(this);
}

bool VexoDragScroller::keepsDrag(QWidget *widget) const
{
    // The walk goes up, so a mark or an editor holds for all widgets inside it. It stops before
    // the area, so an area that is itself a text edit does not block its own drags.
    for (QWidget *w = widget; w && w != m_area; w = w->parentWidget()) {
        if (w->property(VexoScrollBehavior::keepsDragProperty).toBool())
            return true;
        if (qobject_cast<QAbstractSlider *>(w) || qobject_cast<QLineEdit *>(w) || qobject_cast<QTextEdit *>(w)
            || qobject_cast<QPlainTextEdit *>(w))
            return true;
        if (const auto *label = qobject_cast<QLabel *>(w); label && (label->textInteractionFlags() & Qt::TextSelectableByMouse))
            return true;
    }
    return false;
}

void VexoDragScroller::cancelPress()
{
    QWidget *target = m_target;
    if (!target || target == m_area->viewport())
        return;
    // Straight to the widget, past every filter: a release away from it is a press taken back.
    const QPointF away(-1e6, -1e6);
    QMouseEvent release(QEvent::MouseButtonRelease, away, target->mapToGlobal(away), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // The call goes through QObject because event() is protected in QWidget. If this release
    // passed through eventFilter(), its release branch would clear m_target and end the drag just
    // begun.
    static_cast<QObject *>(target)->event(&release);
}

bool VexoDragScroller::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child && child->isWidgetType())
            watch(static_cast<QWidget *>(child));
        break;
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !watched->isWidgetType())
            break;
        auto *widget = static_cast<QWidget *>(watched);
        m_dragging = false;
        m_target = nullptr;
        if (!m_dragDevices.testFlag(vexoPointerKindOf(mouse->pointingDevice())) || keepsDrag(widget))
            break;
        // A press that a child ignores goes on to its parent and passes here again, so m_target
        // ends up as the last widget to get it.
        m_target = widget;
        m_pressGlobal = mouse->globalPosition().toPoint();
        m_startH = m_area->horizontalScrollBar()->value();
        m_startV = m_area->verticalScrollBar()->value();
        break;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_target || watched != m_target || !(mouse->buttons() & Qt::LeftButton))
            break;
        const QPoint moved = mouse->globalPosition().toPoint() - m_pressGlobal;
        if (!m_dragging) {
            // With a drag distance of 10, a move of (6, 3) measures 9 and is still a click, while
            // (6, 4) measures 10 and starts the drag.
            if (moved.manhattanLength() < QApplication::startDragDistance())
                break;
            m_dragging = true;
            cancelPress();
            emit dragStarted();
        }
        QScrollBar *vertical = m_area->verticalScrollBar();
        // Counted from the value at the press, not from the last move: from 200, a pointer 30
        // pixels higher gives 230, and bringing it back gives 200 again.
        vertical->setValue(std::clamp(m_startV - moved.y(), vertical->minimum(), vertical->maximum()));
        QScrollBar *horizontal = m_area->horizontalScrollBar();
        // In a right-to-left layout the horizontal bar counts from the right edge, so the sign
        // turns round.
        const int dx = m_area->isRightToLeft() ? moved.x() : -moved.x();
        horizontal->setValue(std::clamp(m_startH + dx, horizontal->minimum(), horizontal->maximum()));
        break;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && m_target && watched == m_target) {
            // Both fields are reset before the signal, so a slot sees isDragging() false. A plain
            // click emits nothing.
            m_target = nullptr;
            // The release goes on: the press it ends was taken back already.
            if (std::exchange(m_dragging, false))
                emit dragFinished();
        }
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vexo
