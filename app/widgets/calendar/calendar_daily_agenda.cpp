/*
 * Splits one day's schedules into an all-day strip and a scrolling timeline. The timeline and its
 * scroll view live as long as the view, while the strip is replaced on each setAgenda. Taps from
 * both parts go through one callback that looks up the open operation at the moment of the tap, so
 * setOnOpenSchedule takes effect without a rebuild.
 */
#include "widgets/calendar/calendar_daily_agenda.h"

#include "services/calendar/calendar_timeline_layout.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_see_through_scroll.h"
#include "widgets/calendar/calendar_day_all_day_strip.h"
#include "widgets/calendar/calendar_timeline.h"
#include "widgets/calendar/calendar_timeline_scroll_view.h"

#include <QVBoxLayout>

namespace vexo {

// The initialisers build on each other: the scroll view needs the box and the timeline needs the
// scroll view, so the members must stay declared in this order.
CalendarDailyAgenda::CalendarDailyAgenda(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_box(new QWidget(this))
    , m_scroll(new CalendarTimelineScrollView(m_box))
    , m_timeline(new CalendarTimeline(m_scroll)) // a parent from the start: it reads its texts as it is built
{
    m_box->setObjectName(QStringLiteral("calendar-timeline"));
    m_scroll->setObjectName(QStringLiteral("calendar-timeline-scroll"));
    auto *boxLayout = new QVBoxLayout(m_box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->addWidget(m_scroll);
    m_scroll->setWidget(m_timeline);
    makeScrollAreaSeeThrough(m_scroll);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_box, 1);
    VexoThemeScope::follow(this, [this] { applyMargins(); });
    applyMargins();
}

void CalendarDailyAgenda::setOnCreateAt(std::function<void(const QDateTime &start)> onCreateAt)
{
    m_timeline->setOnCreateAt(std::move(onCreateAt));
}

void CalendarDailyAgenda::setOnOpenSchedule(std::function<void(const CalendarSchedule &)> onOpenSchedule)
{
    m_onOpenSchedule = std::move(onOpenSchedule);
}

// Runs on a theme change and after a new strip is made, since a fresh strip has no bottom margin
// yet. Without a strip only the outer margins are set.
void CalendarDailyAgenda::applyMargins()
{
    const VexoSpaceMetrics space = vexoSpace(this);
    const int side = int(std::lround(space.insetCard()));
    m_layout->setContentsMargins(side, int(std::lround(space.stackRelated())), side, side);
    if (m_strip)
        m_strip->setContentsMargins(0, 0, 0, int(std::lround(space.stackRelated())));
}

void CalendarDailyAgenda::setAgenda(const CalendarAgenda &agenda, const QDateTime &day, const QDateTime &now)
{
    const QList<CalendarSchedule> allDay = calendarDayAllDaySchedules(agenda, day);
    const QList<CalendarSchedule> timed = calendarDayTimedSchedules(agenda, day);
    auto open = [this](const CalendarSchedule &schedule) {
        // A copy: the page may replace the operation inside the call.
        if (auto call = m_onOpenSchedule)
            call(schedule);
    };
    // Later, not now: a tap on one of its chips may be what rebuilds the view.
    if (m_strip) {
        // The strip leaves the layout and the screen at once, though its deletion waits for the
        // event loop. Clearing the pointer keeps applyMargins and allDayStrip() off the dying
        // widget.
        m_layout->removeWidget(m_strip);
        m_strip->hide();
        m_strip->deleteLater();
        m_strip = nullptr;
    }
    if (!allDay.isEmpty()) {
        m_strip = new CalendarDayAllDayStrip(allDay, open, this);
        // Index 0 keeps the strip above the timeline box, which is in the layout from the
        // constructor on.
        m_layout->insertWidget(0, m_strip);
        applyMargins();
    }
    m_timeline->setSchedules(timed, day, now, calendarSameDate(day, now), open);
    m_scroll->showDay(day, CalendarTimeline::initialOffsetFor(now, timed, day));
}

} // namespace vexo
