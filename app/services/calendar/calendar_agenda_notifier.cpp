/*
 * Keeps agenda snapshots for the calendar views, one notifier per query, on top of the cached
 * notifier base. CalendarAgendaFamily creates and builds a notifier on the first read of a query
 * and hands back the same one later. The overrides supply the base with the payload format, the
 * comparison, the disk rule and the fetch. A deletion made elsewhere bypasses the fetch and edits
 * the current snapshot directly.
 */
#include "services/calendar/calendar_agenda_notifier.h"

namespace vexo {

CalendarAgendaNotifier::CalendarAgendaNotifier(CalendarAgendaQuery query, CachedDataContext context,
                                               CalendarAgendaFetch fetch, QObject *parent)
    : CachedAsyncNotifier<CalendarAgendaSnapshot>(std::move(context), parent)
    , m_query(std::move(query))
    , m_fetch(std::move(fetch))
{
}

bool CalendarAgendaNotifier::applySilentScheduleDeleted(const QString &scheduleId)
{
    const std::optional<CalendarAgendaSnapshot> &current = state().value;
    if (!current)
        return false;
    std::optional<CalendarAgendaSnapshot> smaller = calendarAgendaSnapshotRemovingSchedule(*current, scheduleId);
    if (!smaller)
        return false;
    // Storing has to come before the next line, which moves the smaller snapshot into the state.
    controller().persistCurrent(*smaller);
    setState(AsyncState<CalendarAgendaSnapshot>::data(std::move(*smaller)));
    return true;
}

std::optional<CalendarAgendaSnapshot> CalendarAgendaNotifier::decodePayload(const QCborMap &payload) const
{
    return CalendarAgendaSnapshot::fromJson(payload);
}

QCborMap CalendarAgendaNotifier::encodePayload(const CalendarAgendaSnapshot &value) const
{
    return value.toJson();
}

bool CalendarAgendaNotifier::dataEquals(const std::optional<CalendarAgendaSnapshot> &shown,
                                        const CalendarAgendaSnapshot &fresh) const
{
    return calendarAgendaSnapshotEquals(shown, fresh);
}

bool CalendarAgendaNotifier::keepsOnDisk(const CalendarAgendaSnapshot &snapshot) const
{
    // A snapshot with an error message came from a failed load and stays off the disk.
    return !snapshot.errorMessage;
}

QCoro::Task<CacheFetchResult<CalendarAgendaSnapshot>> CalendarAgendaNotifier::fetchRemote()
{
    // Calling an empty std::function would throw, so a missing fetch is reported as a failure
    // instead.
    if (!m_fetch)
        co_return CacheFetchResult<CalendarAgendaSnapshot>::failure({QStringLiteral("no agenda fetch"), false});
    // The loader never fails: an error is a snapshot too.
    CalendarAgendaSnapshot snapshot = co_await m_fetch(m_query);
    co_return CacheFetchResult<CalendarAgendaSnapshot>::success(std::move(snapshot));
}

CalendarAgendaFamily::CalendarAgendaFamily(CachedDataContext context, CalendarAgendaFetch fetch)
    : m_context(std::move(context))
    , m_fetch(std::move(fetch))
{
}

CalendarAgendaNotifier &CalendarAgendaFamily::read(const CalendarAgendaQuery &query)
{
    auto found = m_entries.find(query);
    if (found == m_entries.end()) {
        auto entry = std::make_shared<CalendarAgendaNotifier>(query, m_context, m_fetch);
        // Inserted before build(), so a read of the same query made while it builds would find
        // this entry. The hash holds shared pointers, so the notifier stays at its address when
        // the hash grows.
        found = m_entries.insert(query, entry);
        entry->build();
    }
    return **found;
}

} // namespace vexo
