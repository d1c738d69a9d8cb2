#include "services/core/window_core_services.h"

#include "app/app_context.h"
#include "common/clock.h"
#include "network/network_reachability.h"
#include "network/system_proxy_resolver.h"
#include "services/core/accept_language.h"
#include "services/core/connectivity_monitor.h"
#include "services/core/connectivity_service.h"
#include "services/core/timezone_service.h"

#include <QPointer>

namespace vexo {

namespace {

// The host's proxy answer asked ahead of the window's services, until they take it.
class SystemProxyAskedAhead : public QObject
{
    Q_OBJECT

public:
    SystemProxyAskedAhead(SystemProxyResolver::Fetch fetch, QObject *parent) : QObject(parent), fetch(std::move(fetch)) {}
    SystemProxyResolver::Fetch fetch;
};

} // namespace

void WindowCoreServices::askSystemProxyAhead(AppContext &context)
{
    if (context.findChild<WindowCoreServices *>(QString(), Qt::FindDirectChildrenOnly)
        || context.findChild<SystemProxyAskedAhead *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new SystemProxyAskedAhead(SystemProxyBridge::askedAhead(context.messenger()), &context); // owned by the context
}

WindowCoreServices &WindowCoreServices::ensure(AppContext &context)
{
    if (auto *existing = context.findChild<WindowCoreServices *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    // Owned by the context through its children.
    return *new WindowCoreServices(context);
}

WindowCoreServices::WindowCoreServices(AppContext &context)
    : QObject(&context)
    , m_context(context)
    , m_language(std::make_unique<AcceptLanguage>(context.sharedPrefs()))
    , m_timezone(std::make_unique<TimezoneService>())
    , m_clock(std::make_unique<SystemClock>())
    // A child as well (see the monitor below); the member deletes it first.
    , m_connectivityService(std::make_unique<SystemConnectivityService>(this))
{
    auto &hooks = context.httpHooks();
    hooks.headers.languageTag = [this] { return m_language->current(); };
    hooks.headers.timeZone = [this] { return m_timezone->current(); };
    hooks.refreshLanguageFromPrefs = [this] { m_language->refreshFromPrefs(); };

    SystemProxyResolver::Fetch fetch;
    if (auto *ahead = context.findChild<SystemProxyAskedAhead *>(QString(), Qt::FindDirectChildrenOnly)) {
        fetch = std::move(ahead->fetch);
        delete ahead;
    } else {
        fetch = SystemProxyBridge::fetcher(context.messenger());
    }
    m_systemProxy = std::make_unique<SystemProxyResolver>(std::move(fetch), *m_clock);
    hooks.refreshSystemProxy = [this]() -> QCoro::Task<void> { return m_systemProxy->refresh(false); };
    hooks.proxyFor = [this](const QUrl &url) { return m_systemProxy->proxyFor(url); };
    connect(&context.http(), &HttpManager::clientRebuilt, this, &WindowCoreServices::applyProxyFactory);
    applyProxyFactory();

    // A child as well, so it counts among the window's objects; the member deletes it first.
    m_connectivity = std::make_unique<ConnectivityMonitor>(*m_connectivityService,
                                                           NetworkReachability::gatewayProbe(context.http()), *m_clock, this);
    context.reachability().setHttpSuccessListener([this] { m_connectivity->reportReachable(); });
    context.reachability().setTransportFailureListener([this] { m_connectivity->reportTransportFailure(); });
    m_connectivity->start();
}

void WindowCoreServices::applyProxyFactory()
{
    // A client (and its stream managers) may outlive this window's resolver.
    m_context.http().setProxyFactorySource([resolver = QPointer<SystemProxyResolver>(m_systemProxy.get())]() -> QNetworkProxyFactory * {
        return resolver ? resolver->createProxyFactory().release() : nullptr;
    });
}

// The context's members (hooks, reachability slot) are gone by the time its children are deleted,
// so nothing of the context is touched here.
WindowCoreServices::~WindowCoreServices() = default;

} // namespace vexo

#include "window_core_services.moc"
