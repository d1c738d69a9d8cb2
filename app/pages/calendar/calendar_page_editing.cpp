// The calendar page's create and edit road through the quick composer.
#include "pages/calendar/calendar_page.h"

#include "pages/calendar/calendar_event_composer.h"
#include "providers/calendar_providers.h"
#include "providers/provider_container.h"
#include "utils/calendar_view_range.h"

#include <QPointer>
#include <QScopeGuard>

namespace vexo {

QCoro::Task<void> CalendarPage::openComposer(std::optional<QDateTime> start)
{
    // The dialog, the reload and the sync each suspend this coroutine, and the page may be
    // destroyed meanwhile; self is tested after each wait that is followed by member access.
    QPointer<CalendarPage> self(this);
    const std::shared_ptr<CalendarService> service = m_providers.read(calendarServiceProvider);
    if (!service)
        co_return;
    auto composing = showCalendarEventComposerDialog(this, {.service = service,
                                                            .initialDate = m_selectedDate.date(),
                                                            .initialStart = start,
                                                            .now = m_options.now,
                                                            .firstWeekday = firstWeekday()});
    const std::optional<CalendarComposerSaved> saved = co_await composing;
    if (!self || !saved)
        co_return;
    // A schedule created outside the period on screen would be saved out of sight: the page moves
    // to its day, so the new schedule is found and shown (and not made a second time).
    if (saved->start.isValid() &&
        !calendarTimeRangeIntersectsView(saved->start.addSecs(1), saved->start, firstWeekday(), m_view, m_selectedDate))
        chooseDate(saved->start);
    // Comes after chooseDate so that the load asks for the period the page has moved to, and the
    // search below looks in the agenda of the new schedule's day.
    auto reloading = load(true);
    co_await reloading;
    if (!self)
        co_return;
    // The save hands back a rule id, not a schedule id, so the new schedule is found by its rule.
    // If several entries share the rule, the first match wins, with dailyScheduleList searched
    // before scheduleList. Without a match the selection stays as it was and the sync still runs.
    if (m_agenda && saved->result.createdRuleId) {
        for (const CalendarSchedule &schedule : m_agenda->dailyScheduleList + m_agenda->scheduleList) {
            if (schedule.scheduleRuleId == *saved->result.createdRuleId) {
                m_selectedSchedule = schedule;
                // Marked as the user's own selection, so that a later agenda without it does not
                // simply put an automatic pick in its place.
                m_selectionAutomatic = false;
                ++m_detailRevision;
                if (m_view == CalendarRangeView::day)
                    m_drawerOpen = true;
                rebuildInspector();
                refresh();
                break;
            }
        }
    }
    auto syncing = syncAfterSave();
    co_await syncing;
}

QCoro::Task<void> CalendarPage::editSelectedInComposer()
{
    if (m_editingInComposer || !m_selectedSchedule || m_selectedSchedule->isReadOnly)
        co_return;
    const std::shared_ptr<CalendarService> service = m_providers.read(calendarServiceProvider);
    if (!service)
        co_return;
    QPointer<CalendarPage> self(this);
    // Two quick clicks while the schedule is read would open two composers.
    m_editingInComposer = true;
    // Lowers the flag on each way out, early returns included. It goes through self because the
    // page may be gone when the coroutine frame ends.
    const auto done = qScopeGuard([self] {
        if (self)
            self->m_editingInComposer = false;
    });
    // Both copies are taken before the first wait, since the selection can change or be cleared
    // while the schedule is read.
    const QString id = m_selectedSchedule->scheduleId;
    CalendarSchedule editing = *m_selectedSchedule;
    auto reading = service->fetchScheduleDetail(id);
    // If the read brings no schedule, the composer opens on the copy that was selected.
    if (const CalendarScheduleResult fresh = co_await reading; fresh.schedule)
        editing = *fresh.schedule;
    if (!self)
        co_return;
    auto composing = showCalendarEventComposerDialog(this, {.service = service,
                                                            .editingSchedule = editing,
                                                            .initialDate = m_selectedDate.date(),
                                                            .now = m_options.now,
                                                            .firstWeekday = firstWeekday()});
    const std::optional<CalendarComposerSaved> saved = co_await composing;
    if (!self || !saved || !saved->result.ok)
        co_return;
    // Read before the reload but applied after it, so a selection change made by the reload cannot
    // replace the saved schedule.
    auto rereading = service->fetchScheduleDetail(id);
    const CalendarScheduleResult fresh = co_await rereading;
    if (!self)
        co_return;
    auto reloading = load();
    co_await reloading;
    if (!self)
        co_return;
    std::optional<CalendarSchedule> shown = fresh.schedule;
    if (!shown && m_agenda) {
        // Not read back: the period's copy, a timed one before an all-day one.
        for (const CalendarSchedule &schedule : m_agenda->scheduleList + m_agenda->dailyScheduleList) {
            if (schedule.scheduleId == id) {
                shown = schedule;
                break;
            }
        }
    }
    // The last resort, when neither the read nor the agenda has the schedule, is the copy the
    // composer was opened with.
    m_selectedSchedule = shown ? *shown : editing;
    m_selectionAutomatic = false;
    // The raised revision tells this showing apart from an earlier one of the same schedule id.
    ++m_detailRevision;
    rebuildInspector();
    refresh();
}

} // namespace vexo
