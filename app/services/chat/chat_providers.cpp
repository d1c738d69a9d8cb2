/*
 * Wires the chat services to one window: its HTTP client, session, connectivity, location and time
 * zone. The session-scoped providers build shared objects, with the conversation service feeding
 * both kinds of first page, while the two create functions return a separate service to each
 * caller. Most inputs are passed as callbacks that read the current value when called, so a
 * service doesn't hold a stale session or network status.
 */
#include "services/chat/chat_providers.h"

#include "app/app_context.h"
#include "common/clock.h"
#include "network/network_reachability.h"
#include "providers/app_providers.h"
#include "providers/desktop_service_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/core/connectivity_monitor.h"
#include "services/core/timezone_service.h"
#include "services/core/user_location.h"
#include "services/core/window_core_services.h"
#include "services/settings/model_settings_notifier.h"

namespace vexo {

namespace {

// The returned callback holds the auth service weakly, so it doesn't prolong that service's life.
// Once the service is gone, the callback reports no session, the same as when nobody is signed in.
ConversationService::SessionSource sessionOf(ProviderContainer &providers)
{
    const std::shared_ptr<AuthService> auth = providers.read(authServiceProvider);
    std::weak_ptr<AuthService> weak = auth;
    return [weak]() -> std::optional<UserSession> {
        const std::shared_ptr<AuthService> auth = weak.lock();
        return auth ? auth->session() : std::nullopt;
    };
}

// The window's cache folder as a first page reads it: the signed-in user, offline per the monitor.
CachedDataContext cacheContextOf(ProviderContainer &container, AppContext &context, LocalDataCache *cache)
{
    // The monitor is captured as a raw pointer, so it must outlive every context made here. Its
    // status is read on each call, not fixed at creation.
    ConnectivityMonitor *connectivity = &WindowCoreServices::ensure(context).connectivity();
    CachedDataContext cacheContext;
    // Stored as a plain pointer; the caller has to keep the cache alive as long as the context is
    // in use.
    cacheContext.cache = cache;
    cacheContext.userId = signedInUserIdReader(container);
    cacheContext.isOffline = [connectivity] { return connectivity->status() == NetworkConnectivityStatus::offline; };
    return cacheContext;
}

// A holder together with the cache it reads, both released with the last reference.
template<class Holder>
struct WithCache
{
    // Declared before the holder because members are destroyed in reverse order: the holder's
    // reference is released first, while the cache it points to still exists.
    LocalDataCache cache;
    std::shared_ptr<Holder> holder;
};

} // namespace

const Provider<ConversationService> conversationServiceProvider{
    QStringLiteral("conversationServiceProvider"),
    [](ProviderContainer &container) -> std::shared_ptr<ConversationService> {
        AppContext *context = container.context();
        // Without an app context there is no HTTP client, so the provider yields null, and the
        // first-page providers that read it yield null in turn.
        if (!context)
            return nullptr;
        return std::make_shared<ConversationService>(context->http(), sessionOf(container));
    },
    ProviderScope::session};

const Provider<ChatMessagesFirstPages> chatMessagesFirstPagesProvider{
    QStringLiteral("chatMessagesFirstPagesProvider"),
    [](ProviderContainer &container) -> std::shared_ptr<ChatMessagesFirstPages> {
        AppContext *context = container.context();
        const std::shared_ptr<ConversationService> service = container.read(conversationServiceProvider);
        if (!context || !service)
            return nullptr;
        // Allocated before the holder, so that the cache has its final address when
        // cacheContextOf() stores a pointer to it.
        auto owner = std::make_shared<WithCache<ChatMessagesFirstPages>>();
        owner->holder =
            std::make_shared<ChatMessagesFirstPages>(cacheContextOf(container, *context, &owner->cache), service);
        // An aliasing pointer: it points to the holder but shares ownership of the owner.
        // Returning owner->holder itself would free the cache when this function ends and leave
        // the holder with a dangling pointer.
        return std::shared_ptr<ChatMessagesFirstPages>(owner, owner->holder.get());
    },
    ProviderScope::session};

const Provider<SidebarConversationsFirstPageNotifier> sidebarConversationsFirstPageProvider{
    QStringLiteral("sidebarConversationsFirstPageProvider"),
    [](ProviderContainer &container) -> std::shared_ptr<SidebarConversationsFirstPageNotifier> {
        AppContext *context = container.context();
        const std::shared_ptr<ConversationService> service = container.read(conversationServiceProvider);
        if (!context || !service)
            return nullptr;
        auto owner = std::make_shared<WithCache<SidebarConversationsFirstPageNotifier>>();
        owner->holder = std::make_shared<SidebarConversationsFirstPageNotifier>(
            service, cacheContextOf(container, *context, &owner->cache));
        // Aliased for the same reason as the first pages above, so cache and notifier live equally
        // long.
        return std::shared_ptr<SidebarConversationsFirstPageNotifier>(owner, owner->holder.get());
    },
    ProviderScope::session};

const Provider<ChatModelCatalogNotifier> chatModelCatalogProvider{
    QStringLiteral("chatModelCatalogProvider"),
    [](ProviderContainer &container) -> std::shared_ptr<ChatModelCatalogNotifier> {
        const std::shared_ptr<ModelSettingsNotifier> settings = container.read(modelSettingsProvider);
        // No loader is passed, so the catalogue follows the model settings. Null settings give a
        // null notifier.
        return settings ? std::make_shared<ChatModelCatalogNotifier>(settings) : nullptr;
    },
    ProviderScope::session};

std::unique_ptr<ChatService> createWindowChatService(AppContext &context, ProviderContainer &providers, QObject *parent)
{
    WindowCoreServices &core = WindowCoreServices::ensure(context);
    const std::shared_ptr<UserLocationService> location = providers.read(userLocationServiceProvider);
    ChatService::Sources sources;
    sources.session = sessionOf(providers);
    // Without a location service both location callbacks stay unset.
    if (location) {
        // Both callbacks hold the service weakly, so a chat service that outlives it simply gets
        // no location.
        std::weak_ptr<UserLocationService> weak = location;
        sources.cachedLocation = [weak]() -> std::optional<UserLocation> {
            const auto service = weak.lock();
            return service ? service->loadCached() : std::nullopt;
        };
        sources.resolveLocation = [weak]() -> QCoro::Task<std::optional<UserLocation>> {
            // The locked pointer lives in the coroutine's frame and keeps the location service
            // alive until the awaited lookup is done.
            const auto service = weak.lock();
            if (!service)
                co_return std::nullopt;
            co_return co_await service->ensureForChatSession();
        };
    }
    // A raw pointer into the window's core services, which must outlive the chat service. The zone
    // is asked for on each call, so a later change is picked up.
    TimezoneService *timezone = &core.timezone();
    sources.timeZoneId = [timezone] { return timezone->current(); };
    sources.probeReachable = NetworkReachability::gatewayProbe(context.http());
    return std::make_unique<ChatService>(context.http(), std::make_unique<SystemClock>(), std::move(sources), parent);
}

std::unique_ptr<FocusCardService> createWindowFocusCardService(AppContext &context, ProviderContainer &providers)
{
    return std::make_unique<FocusCardService>(context.http(), sessionOf(providers));
}

} // namespace vexo
