/*
 * Watches a trigger and its ancestors through event filters and turns their move, resize,
 * re-parenting and hide events into two signals. The filters are installed only while the follower
 * is active, and the rectangle getters compute the trigger's place afresh at each call. A separate
 * function moves Tab focus round inside one widget.
 */
#include "widgets/base/vexo_anchor_follower.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace vexo {

VexoAnchorFollower::VexoAnchorFollower(QWidget *trigger, QObject *parent) : QObject(parent), m_trigger(trigger) {}

VexoAnchorFollower::~VexoAnchorFollower() { unwatch(); }

void VexoAnchorFollower::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    if (active)
        watch();
    else
        unwatch();
}

QRect VexoAnchorFollower::triggerRectInWindow() const
{
    if (!m_trigger)
        return {};
    QWidget *window = m_trigger->window();
    return QRect(m_trigger->mapTo(window, QPoint(0, 0)), m_trigger->size());
}

QRect VexoAnchorFollower::triggerRectIn(const QWidget *host) const
{
    if (!m_trigger)
        return {};
    // mapTo() needs the trigger itself or one of its ancestors as target, so any other host gets
    // window coordinates instead.
    if (!host || (host != m_trigger && !host->isAncestorOf(m_trigger)))
        return triggerRectInWindow();
    return QRect(m_trigger->mapTo(host, QPoint(0, 0)), m_trigger->size());
}

void VexoAnchorFollower::watch()
{
    // Drops the old chain first, so a second call while active can't leave filters on former
    // ancestors.
    unwatch();
    for (QWidget *w = m_trigger; w; w = w->parentWidget()) {
        w->installEventFilter(this);
        m_watched.append(w);
        if (w->isWindow())
            break;
    }
}

void VexoAnchorFollower::unwatch()
{
    for (const QPointer<QWidget> &w : std::as_const(m_watched)) {
        // A watched widget may have been deleted meanwhile; its QPointer is then null.
        if (w)
            w->removeEventFilter(this);
    }
    m_watched.clear();
}

bool VexoAnchorFollower::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_active)
        return false;
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        emit anchorMoved();
        break;
    case QEvent::ParentChange:
        // The chain of ancestors changed: watch the new one.
        watch();
        emit anchorMoved();
        break;
    case QEvent::Hide:
        // A window being minimised hides nothing we follow.
        if (!static_cast<QWidget *>(watched)->isWindow())
            emit anchorHidden();
        break;
    default:
        break;
    }
    return false;
}

bool cycleVexoFocusWithin(QWidget *root, bool next)
{
    QList<QWidget *> stops;
    // The focus chain is a ring through the whole window, so the walk ends back at root and has to
    // skip widgets outside it.
    for (QWidget *w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain()) {
        if (root->isAncestorOf(w) && w->isVisibleTo(root) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            stops.append(w);
    }
    if (root->focusPolicy() & Qt::TabFocus)
        stops.prepend(root);
    if (stops.isEmpty())
        return false;
    const int current = int(stops.indexOf(QApplication::focusWidget()));
    const int count = int(stops.size());
    // With 3 stops, next from index 2 gives 6 % 3 = 0 and back from index 0 gives 2 % 3 = 2. When
    // focus is on none of them, it enters at the first or the last.
    const int target = current < 0 ? (next ? 0 : count - 1) : (current + (next ? 1 : -1) + count) % count;
    stops[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace vexo
