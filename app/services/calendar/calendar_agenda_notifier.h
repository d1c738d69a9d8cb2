#pragma once

#include "providers/cache/cached_async_notifier.h"
#include "services/calendar/calendar_agenda_loader.h"
#include "services/calendar/calendar_agenda_snapshot.h"

#include <QHash>

#include <functional>
#include <memory>

namespace vexo {

// How a query's snapshot is fetched: the agenda loader in the app, a replacement in tests.
using CalendarAgendaFetch = std::function<QCoro::Task<CalendarAgendaSnapshot>(CalendarAgendaQuery)>;

// The agenda of one view request: the user's disk copy at once, then the loader's snapshot, which
// replaces the disk copy when it differs (a failed load included: the page keeps what it shows and
// warns). UI thread only.
class CalendarAgendaNotifier : public CachedAsyncNotifier<CalendarAgendaSnapshot>
{
public:
    CalendarAgendaNotifier(CalendarAgendaQuery query, CachedDataContext context, CalendarAgendaFetch fetch,
                           QObject *parent = nullptr);

    [[nodiscard]] const CalendarAgendaQuery &query() const { return m_query; }

    // A schedule deleted elsewhere: true when the snapshot held it and the smaller one is now
    // shown and stored; false (nothing written) when there is no snapshot yet or it lacked it.
    bool applySilentScheduleDeleted(const QString &scheduleId);

protected:
    [[nodiscard]] QString cacheKey() const override { return m_query.diskKey(); }
    [[nodiscard]] std::optional<CalendarAgendaSnapshot> decodePayload(const QCborMap &payload) const override;
    [[nodiscard]] QCborMap encodePayload(const CalendarAgendaSnapshot &value) const override;
    [[nodiscard]] bool dataEquals(const std::optional<CalendarAgendaSnapshot> &shown,
                                  const CalendarAgendaSnapshot &fresh) const override;
    QCoro::Task<CacheFetchResult<CalendarAgendaSnapshot>> fetchRemote() override;
    // A failed load is shown (the page keeps its data and warns) but never replaces a good copy.
    [[nodiscard]] bool keepsOnDisk(const CalendarAgendaSnapshot &snapshot) const override;

private:
    CalendarAgendaQuery m_query;
    CalendarAgendaFetch m_fetch;
};

// The family of agenda holders of one window, one per query, each kept until the family goes
// (it is rebuilt for every user and dropped with the other list caches).
class CalendarAgendaFamily
{
public:
    CalendarAgendaFamily(CachedDataContext context, CalendarAgendaFetch fetch);

    [[nodiscard]] bool exists(const CalendarAgendaQuery &query) const { return m_entries.contains(query); }
    // Creates (and starts building) the entry on first read.
    CalendarAgendaNotifier &read(const CalendarAgendaQuery &query);

private:
    CachedDataContext m_context;
    CalendarAgendaFetch m_fetch;
    QHash<CalendarAgendaQuery, std::shared_ptr<CalendarAgendaNotifier>> m_entries;
};

} // namespace vexo
