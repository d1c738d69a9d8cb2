#pragma once

#include "providers/provider.h"
#include "services/calendar/calendar_agenda_notifier.h"
#include "services/calendar/calendar_display_preferences.h"
#include "services/calendar/calendar_service.h"
#include "services/calendar/calendar_sync_notifier.h"
#include "utils/external_url.h"

namespace vexo {

// A replacement for how agenda snapshots are fetched; its fetch is empty in the app, where the
// agenda loader is used.
struct CalendarAgendaFetchOverride
{
    CalendarAgendaFetch fetch;
};

// The schedule calls of this window's HTTP client as the signed-in user; containers without a
// context need an override.
extern const Provider<CalendarService> calendarServiceProvider;
extern const Provider<CalendarAgendaFetchOverride> calendarAgendaFetchOverrideProvider;
// One CalendarAgendaNotifier per CalendarAgendaQuery (read(query)), kept alive; rebuilt for every
// user and dropped with the other list caches.
extern const Provider<CalendarAgendaFamily> calendarAgendaProvider;
// Rebuilt for every user (defaults, then that user's values).
extern const Provider<CalendarDisplayPreferencesNotifier> calendarDisplayPreferencesProvider;
// Lunar labels on: the preference is on and the interface language is Chinese. Follows both.
extern const Provider<StateHolder<bool>> calendarEffectiveShowLunarProvider;
// How the calendar's browser sign-ins open the browser; set by the screens (this layer knows no
// desktop services) before the first read of calendarSyncProvider. Unset: nothing opens.
extern const Provider<ExternalUrlLauncher> calendarSyncLauncherProvider;
// The user's external calendar connections, rebuilt for every user; it hears the app's calendar
// callback addresses.
extern const Provider<CalendarSyncNotifier> calendarSyncProvider;

// The snapshot of a query as the app fetches it: the override when one is set, else the agenda
// loader over calendarServiceProvider (an error-only snapshot without a service).
QCoro::Task<CalendarAgendaSnapshot> fetchCalendarAgendaSnapshot(std::shared_ptr<CalendarService> service,
                                                                 CalendarAgendaQuery query);

} // namespace vexo
