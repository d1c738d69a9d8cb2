/*
 * Numbers the focus pushes for the calendar and works out from a push's params which schedule it
 * names and whether the visible period needs a refresh. The notifier only stores and announces the
 * event; the free functions read the params on their own and keep no state. Times pass through
 * focusPushTime and focusPushSpan, which fill in or correct the edges before they are compared
 * with the view.
 */
#include "services/push/calendar_focus_silent_push.h"

#include "common/json_calendar_coercion.h"
#include "common/json_date_time.h"
#include "common/json_read.h"
#include "models/calendar_event_state.h"
#include "utils/calendar_view_range.h"

#include <QCborValue>

namespace vexo {

namespace {

// As returned by focusPushSpan, both edges are set and the end is later than the start.
struct FocusPushSpan
{
    QDateTime start;
    QDateTime end;
};

std::optional<QDateTime> focusPushTime(const QJsonObject &params, QLatin1StringView key)
{
    // A value that is no whole number, or gives no local time, counts as a missing edge rather
    // than an error.
    const auto ms = json::calendar::asWholeNumber(QCborValue::fromJsonValue(params.value(key)));
    return ms ? json::localTimeFromEpochMs(*ms) : std::nullopt;
}

// The pushed schedule's span; a missing edge is guessed from the other one (an hour, or the whole
// day for an all-day schedule).
std::optional<FocusPushSpan> focusPushSpan(const QJsonObject &params)
{
    const std::optional<QDateTime> start = focusPushTime(params, QLatin1StringView("startTime"));
    const std::optional<QDateTime> end = focusPushTime(params, QLatin1StringView("endTime"));
    if (!start && !end)
        return std::nullopt;
    const bool allDay = json::calendar::asBool(QCborValue::fromJsonValue(params.value(QLatin1StringView("allDay"))));
    FocusPushSpan span;
    // At least one edge exists here, so the one dereferenced in place of the other is present. An
    // end of 10:00 alone gives a start of 09:00, or the start of that day when all-day.
    span.start = start ? *start : (allDay ? calendarDayStart(*end) : end->addSecs(-3600));
    span.end = end ? *end : (allDay ? calendarDayStartAfter(*start) : start->addSecs(3600));
    // An empty or reversed span is stretched to a minute: 10:00 to 09:30 becomes 10:00 to 10:01.
    if (span.end <= span.start)
        span.end = span.start.addSecs(60);
    return span;
}

} // namespace

void CalendarFocusSilentPushSignalNotifier::notifyCalendarFocusSilentPush(SilentPushEvent event)
{
    const quint64 sequence = m_state ? m_state->sequence + 1 : 1;
    // The whole signal is replaced before changed() goes out, so listeners reading state() find
    // the new number and event together.
    m_state = CalendarFocusSilentPushSignal{sequence, std::move(event)};
    emit changed();
}

std::optional<QString> focusScheduleIdFromParams(const QJsonObject &params)
{
    if (params.isEmpty())
        return std::nullopt;
    return json::trimmedTextOrNone(QCborValue::fromJsonValue(params.value(QLatin1StringView("scheduleId"))));
}

bool shouldRefreshCalendarAgendaForFocusSilentPush(int firstWeekday, const QJsonObject &params, CalendarRangeView view,
                                                   bool fallback, const QDateTime &anchor)
{
    const std::optional<FocusPushSpan> span = focusPushSpan(params);
    // Neither edge could be read, so the params say nothing about the period and the caller's
    // answer stands.
    if (!span)
        return fallback;
    return calendarTimeRangeIntersectsView(span->end, span->start, firstWeekday, view, anchor);
}

} // namespace vexo
