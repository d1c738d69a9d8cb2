/*
 * Builds the calendar objects of a window and wires them to each other. An agenda query runs
 * through the family's fetch function, which prefers the override and otherwise loads through the
 * calendar service. The sync notifier gets its own repository and listens to the protocol bridge
 * for callback addresses. The lunar flag is derived from the display preferences and the locale
 * and follows both. Callbacks that may run later hold the container through a QPointer, since it
 * can be gone by then.
 */
#include "providers/calendar_providers.h"

#include "app/app_context.h"
#include "providers/app_providers.h"
#include "providers/cache/window_cache_context.h"
#include "providers/provider_container.h"
#include "services/calendar/calendar_sync_repository.h"
#include "services/core/connectivity_monitor.h"
#include "services/core/desktop_custom_protocol.h"
#include "services/core/desktop_protocol_bridge.h"
#include "services/core/window_core_services.h"
#include "utils/calendar_lunar_locale.h"

#include <QPointer>

namespace vexo {

namespace {

// The family together with the cache it reads, both released with the last reference.
struct AgendaFamilyWithCache
{
    // Declared before the family on purpose: members are destroyed in reverse order, so the family
    // goes first and its pointer to this cache stays valid until then.
    LocalDataCache cache;
    std::shared_ptr<CalendarAgendaFamily> family;
};

bool calendarEffectiveShowLunarNow(ProviderContainer &container)
{
    // Both conditions must hold. With the preference off the locale is not even read, and a
    // missing holder of either kind counts as off.
    const auto preferences = container.read(calendarDisplayPreferencesProvider);
    if (!preferences || !preferences->state().showLunarCalendar)
        return false;
    const auto locale = container.read(localeProvider);
    return locale && calendarLocaleTagSupportsLunarDisplay(locale->state());
}

} // namespace

QCoro::Task<CalendarAgendaSnapshot> fetchCalendarAgendaSnapshot(std::shared_ptr<CalendarService> service,
                                                                 CalendarAgendaQuery query)
{
    // No service ends as a session-expired failure without any request being made.
    if (!service)
        co_return CalendarAgendaSnapshot::fromResult(CalendarAgendaResult::failure(CalendarService::kSessionExpired));
    // The loader is built on a reference to the service; the service parameter in this coroutine's
    // frame keeps it alive until the fetch is done.
    CalendarAgendaLoader loader(*service, query.view, query.anchorDate, query.firstWeekday);
    const CalendarAgendaResult result = co_await loader.fetchAgenda();
    co_return CalendarAgendaSnapshot::fromResult(result);
}

const Provider<CalendarService> calendarServiceProvider{
    QStringLiteral("calendarServiceProvider"), [](ProviderContainer &container) -> std::shared_ptr<CalendarService> {
        AppContext *context = container.context();
        if (!context)
            return nullptr;
        QString error;
        const std::shared_ptr<AuthService> auth = container.read(authServiceProvider, &error);
        return std::make_shared<CalendarService>(context->http(), calendarSessionOf(auth), context->sharedPrefs());
    },
    ProviderScope::session};

const Provider<CalendarAgendaFetchOverride> calendarAgendaFetchOverrideProvider{
    QStringLiteral("calendarAgendaFetchOverrideProvider"),
    [](ProviderContainer &) { return std::make_shared<CalendarAgendaFetchOverride>(); }};

const Provider<CalendarAgendaFamily> calendarAgendaProvider{
    QStringLiteral("calendarAgendaProvider"),
    [](ProviderContainer &container) -> std::shared_ptr<CalendarAgendaFamily> {
        // Allocated on the heap first, so the cache has a fixed address to hand to the family
        // below.
        auto owner = std::make_shared<AgendaFamilyWithCache>();
        QPointer<ProviderContainer> guard(&container);
        CalendarAgendaFetch fetch = [guard](CalendarAgendaQuery query) -> QCoro::Task<CalendarAgendaSnapshot> {
            if (guard) {
                // Looked up on every fetch, so an override set after the family was built still
                // takes effect.
                const auto replacement = guard->read(calendarAgendaFetchOverrideProvider);
                if (replacement && replacement->fetch)
                    return replacement->fetch(std::move(query));
            }
            // The service is also read per fetch. When the container is gone a null service is
            // passed, which gives the failure snapshot.
            return fetchCalendarAgendaSnapshot(guard ? guard->read(calendarServiceProvider) : nullptr, std::move(query));
        };
        owner->family = std::make_shared<CalendarAgendaFamily>(windowCachedDataContext(container, &owner->cache), fetch);
        // An aliasing pointer: callers see the family, but the reference count belongs to the
        // owner. Returning owner->family itself would let the cache be destroyed while the family
        // still uses it.
        return std::shared_ptr<CalendarAgendaFamily>(owner, owner->family.get());
    },
    ProviderScope::session};

const Provider<CalendarDisplayPreferencesNotifier> calendarDisplayPreferencesProvider{
    QStringLiteral("calendarDisplayPreferencesProvider"),
    [](ProviderContainer &container) {
        return std::make_shared<CalendarDisplayPreferencesNotifier>(container.read(calendarServiceProvider));
    },
    ProviderScope::session};

const Provider<ExternalUrlLauncher> calendarSyncLauncherProvider{QStringLiteral("calendarSyncLauncherProvider")};

const Provider<CalendarSyncNotifier> calendarSyncProvider{
    QStringLiteral("calendarSyncProvider"),
    [](ProviderContainer &container) -> std::shared_ptr<CalendarSyncNotifier> {
        AppContext *context = container.context();
        if (!context)
            return nullptr;
        QString error;
        const std::shared_ptr<AuthService> auth = container.read(authServiceProvider, &error);
        // The repository and the notifier get the same session source, so both act for the same
        // user.
        const CalendarService::SessionSource session = calendarSessionOf(auth);
        const std::shared_ptr<ExternalUrlLauncher> launcher = container.read(calendarSyncLauncherProvider);
        CalendarSyncNotifier::Deps deps;
        deps.repository = std::make_shared<CalendarSyncRepository>(context->http(), session, context->sharedPrefs());
        deps.session = session;
        deps.prefs = context->sharedPrefs();
        // An unset launcher provider becomes an empty function rather than a null dereference.
        deps.launcher = launcher ? *launcher : ExternalUrlLauncher{};
        deps.schemeTemplate = DesktopCustomProtocol::calendarOAuthSchemeTemplate();
        auto notifier = std::make_shared<CalendarSyncNotifier>(std::move(deps));
        DesktopProtocolBridge &bridge = DesktopProtocolBridge::of(*context);
        bridge.ensureBound();
        // The notifier is the receiver, so Qt drops the connection when it is destroyed and the
        // raw pointer is not used afterwards. Capturing the shared_ptr would let the connection
        // keep the notifier alive.
        QObject::connect(&bridge, &DesktopProtocolBridge::urlOpened, notifier.get(),
                         [raw = notifier.get()](const QUrl &url) { raw->handleCallbackUrl(url); });
        return notifier;
    },
    ProviderScope::session,
    {&calendarSyncLauncherProvider}};

const Provider<StateHolder<bool>> calendarEffectiveShowLunarProvider{
    QStringLiteral("calendarEffectiveShowLunarProvider"),
    [](ProviderContainer &container) {
        // The starting value is computed here, because the connections below only react to later
        // changes.
        auto holder = std::make_shared<StateHolder<bool>>(calendarEffectiveShowLunarNow(container));
        QPointer<ProviderContainer> guard(&container);
        // Raw for the same reason as a receiver: a shared_ptr inside its own connections would
        // keep the holder from being released.
        StateHolder<bool> *raw = holder.get();
        const auto recompute = [guard, raw] {
            if (guard)
                raw->setState(calendarEffectiveShowLunarNow(*guard));
        };
        // Either signal recomputes from both sources. For example, with a supported locale,
        // switching the preference off turns true into false, and a later locale change leaves it
        // false.
        if (const auto preferences = container.read(calendarDisplayPreferencesProvider))
            QObject::connect(preferences.get(), &StateHolderBase::changed, raw, recompute);
        if (const auto locale = container.read(localeProvider))
            QObject::connect(locale.get(), &StateHolderBase::changed, raw, recompute);
        return holder;
    },
    ProviderScope::session,
    {&calendarDisplayPreferencesProvider, &localeProvider}};

} // namespace vexo
