/*
 * Swallows barrier clicks and Escape at the route through an event filter, as long as a callback
 * asked anew for each event says so.
 */
#include "widgets/minutes/minutes_dialog_close_guard.h"

#include "widgets/base/vexo_dialog.h"

#include <QEvent>
#include <QKeyEvent>

namespace vexo {

MinutesDialogCloseGuard::MinutesDialogCloseGuard(VexoDialogRoute *route, std::function<bool()> blocked)
    : QObject(route)
    , m_route(route)
    , m_blocked(std::move(blocked))
{
    route->installEventFilter(this);
}

bool MinutesDialogCloseGuard::eventFilter(QObject *watched, QEvent *event)
{
    // An empty callback blocks nothing. Other events, such as painting and other keys, pass
    // through even while blocked.
    if (watched == m_route && m_blocked && m_blocked()) {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
            return true;
        if (type == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vexo
