/*
 * Turns a view request into calendar service calls and joins the answers when the displayed week
 * straddles two server weeks. CalendarAgendaQuery identifies a request by its period start, which
 * equality, hash and disk key share. CalendarAgendaLoader chooses the call by view: day, month and
 * year go straight to the service, while a week first passes through serverWeekStarts and, when
 * that gives two starts, ends in mergeWeeklyAgendaResults. Errors travel inside
 * CalendarAgendaResult, so a failed half can be dropped without losing the other.
 */
#include "services/calendar/calendar_agenda_loader.h"

#include "models/calendar_event_state.h"

#include <QHash>
#include <QHashFunctions>
#include <QSet>

#include <algorithm>

namespace vexo {

namespace {

// Kept once by id, the first met winning, in the order met.
template<class T, class IdOf>
void keepFirstAgendaEntryById(QList<T> &kept, QSet<QString> &seen, const T &item, IdOf idOf)
{
    const QString id = idOf(item);
    if (seen.contains(id))
        return;
    seen.insert(id);
    kept.append(item);
}

} // namespace

QDate CalendarAgendaQuery::periodStart() const
{
    const QDate day = anchorDay();
    switch (view) {
    case CalendarRangeView::day:
        return day;
    case CalendarRangeView::week:
        // The week depends on firstWeekday as well as on the anchor, which is why the key, the
        // hash and equality include that number.
        return calendarWeekStart(anchorDate, firstWeekday).date();
    case CalendarRangeView::month:
        return QDate(day.year(), day.month(), 1);
    case CalendarRangeView::year:
        return QDate(day.year(), 1, 1);
    }
    return day;
}

QString CalendarAgendaQuery::diskKey() const
{
    const QDate day = periodStart();
    // Month and day are padded to two digits and the year to four, so 4 March 2024 is written
    // 2024-03-04.
    return QStringLiteral("calendar/agenda/%1_%2-%3-%4_%5")
        .arg(calendarRangeViewName(view))
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(firstWeekday);
}

size_t qHash(const CalendarAgendaQuery &query, size_t seed)
{
    // Hashes the period start and not the anchor, because equal queries must hash alike: month
    // queries anchored on 3 and 20 March are equal and have to land on the same entry.
    const QDate day = query.periodStart();
    return qHashMulti(seed, int(query.view), day.year(), day.month(), day.day(), query.firstWeekday);
}

int calendarFirstWeekdayOf(qint64 firstDayOfWeek)
{
    return firstDayOfWeek == 0 ? 7 : 1;
}

CalendarAgendaResult mergeWeeklyAgendaResults(const QList<CalendarAgendaResult> &results, const QDateTime &first,
                                              const QDateTime &last)
{
    if (results.isEmpty())
        return CalendarAgendaResult::failure(CalendarService::kWeeklyFailed);
    QList<const CalendarAgendaResult *> usable;
    for (const CalendarAgendaResult &result : results) {
        // A result counts as usable when it has no error and carries some data; one holding just
        // month or year data passes here but adds nothing to the merge below.
        if (!result.errorMessage && (result.agenda || result.monthDays || result.yearBusy))
            usable.append(&result);
    }
    // Returning the first result unchanged lets its own error message reach the caller.
    if (usable.isEmpty())
        return results.front();

    const QDateTime rangeStart = calendarDayStart(first);
    const QDate firstDay = rangeStart.date();
    const QDate lastDay = calendarDayStart(last).date();
    // The next day's midnight, not 24 hours on: on a 23-hour day those reach into the next week.
    const QDateTime rangeEnd(lastDay.addDays(1), QTime(0, 0), Qt::LocalTime);
    // Half-open test: a schedule ending exactly at the range's first midnight is out, and so is
    // one starting exactly at rangeEnd, while one that began earlier and runs into the range is
    // kept.
    const auto overlaps = [&](const CalendarSchedule &s) { return s.startTime < rangeEnd && s.endTime > rangeStart; };
    const auto scheduleId = [](const CalendarSchedule &s) { return s.scheduleId; };

    CalendarAgenda merged;
    // One set per list, so an id found among the timed schedules does not suppress the same id
    // among the all-day ones. The sets live across the results, which is what removes a schedule
    // reported by both server weeks.
    QSet<QString> seenTimed;
    QSet<QString> seenDaily;
    QSet<QString> seenTasks;
    for (const CalendarAgendaResult *result : usable) {
        if (!result->agenda)
            continue;
        const CalendarAgenda &agenda = *result->agenda;
        if (!merged.briefing && agenda.briefing)
            merged.briefing = agenda.briefing;
        for (const CalendarSchedule &s : agenda.scheduleList) {
            if (overlaps(s))
                keepFirstAgendaEntryById(merged.scheduleList, seenTimed, s, scheduleId);
        }
        for (const CalendarSchedule &s : agenda.dailyScheduleList) {
            if (overlaps(s))
                keepFirstAgendaEntryById(merged.dailyScheduleList, seenDaily, s, scheduleId);
        }
        for (const CalendarTask &t : agenda.taskList) {
            const QDate endDay = calendarDayStart(t.endTime).date();
            // Tasks are placed by the day they end, with both limits included, so one due late on
            // the last day still belongs to the week.
            if (endDay >= firstDay && endDay <= lastDay)
                keepFirstAgendaEntryById(merged.taskList, seenTasks, t, [](const CalendarTask &task) { return task.taskId; });
        }
    }
    const auto byStart = [](const CalendarSchedule &a, const CalendarSchedule &b) { return a.startTime < b.startTime; };
    // The lists were filled result by result, so they need sorting by time; the stable sort leaves
    // entries with equal times in the order they were met.
    std::stable_sort(merged.scheduleList.begin(), merged.scheduleList.end(), byStart);
    std::stable_sort(merged.dailyScheduleList.begin(), merged.dailyScheduleList.end(), byStart);
    std::stable_sort(merged.taskList.begin(), merged.taskList.end(),
                     [](const CalendarTask &a, const CalendarTask &b) { return a.endTime < b.endTime; });
    CalendarAgendaResult result;
    result.agenda = std::move(merged);
    return result;
}

CalendarAgendaLoader::CalendarAgendaLoader(CalendarService &service, CalendarRangeView view, QDateTime anchorDate,
                                           int firstWeekday)
    : m_service(service)
    , m_view(view)
    , m_anchorDate(std::move(anchorDate))
    , m_firstWeekday(firstWeekday)
{
}

QList<QDateTime> CalendarAgendaLoader::serverWeekStarts(const QDateTime &anchor, int firstWeekday)
{
    const QList<QDateTime> days = calendarWeekDays(anchor, firstWeekday);
    // The 7 asks for Sunday-based weeks whatever the display uses. For the display week from
    // Monday 4 to Sunday 10 March 2024, the first day falls in the server week of 3 March and the
    // last day in that of 10 March, so both starts are returned.
    const QDateTime firstStart = calendarWeekStart(days.front(), 7);
    const QDateTime lastStart = calendarWeekStart(days.back(), 7);
    if (firstStart == lastStart)
        return {firstStart};
    return {firstStart, lastStart};
}

QCoro::Task<CalendarAgendaResult> CalendarAgendaLoader::fetchAgenda()
{
    // Month and year are taken from the local date, the same day that CalendarAgendaQuery counts
    // by.
    const QDate day = m_anchorDate.toLocalTime().date();
    switch (m_view) {
    case CalendarRangeView::day: {
        CalendarAgendaResult result = co_await m_service.fetchDaily(m_anchorDate);
        co_return result;
    }
    case CalendarRangeView::week: {
        CalendarAgendaResult result = co_await fetchDisplayWeek();
        co_return result;
    }
    case CalendarRangeView::month: {
        CalendarAgendaResult result = co_await m_service.fetchMonthView(day.year(), day.month());
        co_return result;
    }
    case CalendarRangeView::year: {
        CalendarAgendaResult result = co_await m_service.fetchYearView(day.year());
        co_return result;
    }
    }
    // Reached only if the view holds a value outside the enumeration; it yields a failed result
    // instead of running off the end of the coroutine.
    co_return CalendarAgendaResult::failure(CalendarService::kDailyFailed);
}

QCoro::Task<CalendarAgendaResult> CalendarAgendaLoader::fetchDisplayWeek()
{
    const QList<QDateTime> days = calendarWeekDays(m_anchorDate, m_firstWeekday);
    const QList<QDateTime> starts = serverWeekStarts(m_anchorDate, m_firstWeekday);
    // One server week covers the whole display week, so its answer is returned without merging.
    if (starts.size() == 1) {
        CalendarAgendaResult result = co_await m_service.fetchWeekly(starts.front());
        co_return result;
    }
    // Both halves are asked for at once; one failing never cancels the other.
    QCoro::Task<CalendarAgendaResult> firstHalf = m_service.fetchWeekly(starts[0]);
    // A QCoro task starts running when it is called, so this request goes out before the first is
    // awaited; awaiting each task where it is created would run them one after the other.
    QCoro::Task<CalendarAgendaResult> secondHalf = m_service.fetchWeekly(starts[1]);
    CalendarAgendaResult first = co_await firstHalf;
    CalendarAgendaResult second = co_await secondHalf;
    // The first and last display days cut the two server weeks back to the seven days shown.
    co_return mergeWeeklyAgendaResults({first, second}, days.front(), days.back());
}

} // namespace vexo
