#include "widgets/calendar/calendar_timeline_scroll_view.h"

#include "services/calendar/calendar_timeline_layout.h"

#include <QPointer>
#include <QScrollBar>
#include <QTimer>

namespace vexo {

CalendarTimelineScrollView::CalendarTimelineScrollView(QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The timeline takes the whole usable width, so a bar would stand over its right-hand events
    // (and, beside the detail pane, in the middle of the page); the wheel and the touchpad scroll.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
}

void CalendarTimelineScrollView::showDay(const QDateTime &day, double initialOffset)
{
    const bool first = !m_day.isValid();
    const bool otherDate = !first && !calendarSameDate(m_day, day);
    m_day = day;
    if (!first && !otherDate)
        return;
    // After the frame: the new content has its height first. A later change supersedes this one.
    const quint64 generation = ++m_generation;
    QPointer<CalendarTimelineScrollView> self(this);
    QTimer::singleShot(0, this, [self, generation, initialOffset] {
        if (self && self->m_generation == generation)
            self->jumpTo(initialOffset);
    });
}

int CalendarTimelineScrollView::offset() const
{
    return verticalScrollBar()->value();
}

void CalendarTimelineScrollView::jumpTo(double offset)
{
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(std::clamp(int(std::lround(offset)), bar->minimum(), bar->maximum()));
}

} // namespace vexo
