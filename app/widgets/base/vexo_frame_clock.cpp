/*
 * Repaints a window's animated widgets from one shared timer. A link finds or creates the clock
 * among the direct children of the top-level widget and subscribes its widget; the timer starts
 * with the first subscriber and stops when the list is empty. The clock holds its widgets, and the
 * link its clock, through guarded pointers that turn null on destruction.
 */
#include "widgets/base/vexo_frame_clock.h"

#include <QWidget>

#include <algorithm>

namespace vexo {

namespace {

constexpr const char *kClockName = "vexoFrameClock";

} // namespace

VexoFrameClock::VexoFrameClock(QWidget *window) : QObject(window)
{
    setObjectName(QString::fromLatin1(kClockName));
    m_timer.setInterval(kFrameMs);
    connect(&m_timer, &QTimer::timeout, this, &VexoFrameClock::tick);
}

VexoFrameClock *VexoFrameClock::existingOf(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    return widget->window()->findChild<VexoFrameClock *>(QString::fromLatin1(kClockName),
                                                           Qt::FindDirectChildrenOnly);
}

VexoFrameClock *VexoFrameClock::of(QWidget *widget)
{
    if (VexoFrameClock *clock = existingOf(widget))
        return clock;
    return new VexoFrameClock(widget->window()); // owned by the window
}

void VexoFrameClock::subscribe(QWidget *animated)
{
    if (std::find(m_animated.begin(), m_animated.end(), animated) == m_animated.end())
        m_animated.emplace_back(animated);
    if (!m_timer.isActive())
        m_timer.start();
}

void VexoFrameClock::unsubscribe(QWidget *animated)
{
    std::erase_if(m_animated, [animated](const QPointer<QWidget> &s) { return !s || s == animated; });
    if (m_animated.empty())
        m_timer.stop();
}

void VexoFrameClockLink::attach()
{
    VexoFrameClock *clock = VexoFrameClock::of(m_animated);
    if (clock == m_clock)
        return;
    detach();
    m_clock = clock;
    m_clock->subscribe(m_animated);
}

void VexoFrameClockLink::detach()
{
    if (m_clock)
        m_clock->unsubscribe(m_animated);
    m_clock = nullptr;
}

void VexoFrameClockLink::follow()
{
    // The clock's parent is the window it was made for, so a differing window() means the widget
    // has moved and must switch clocks.
    if (m_animated->isVisible() && (!m_clock || m_clock->parent() != m_animated->window()))
        attach();
}

void VexoFrameClock::tick()
{
    // Clearing dead entries first lets the loop below dereference each one; update() only
    // schedules the paint, so no paint code runs while the list is being walked.
    std::erase_if(m_animated, [](const QPointer<QWidget> &s) { return !s; });
    if (m_animated.empty()) {
        m_timer.stop();
        return;
    }
    for (const QPointer<QWidget> &s : m_animated)
        s->update();
}

} // namespace vexo
