#pragma once

#include <QObject>

#include <memory>

namespace vexo {

class AcceptLanguage;
class AppContext;
class Clock;
class ConnectivityMonitor;
class ConnectivityService;
class SystemProxyResolver;
class TimezoneService;

// The core services one window owns beside its HTTP client: language tag, time zone, system
// proxy and the connectivity verdict. A child of its AppContext that lives as long as it; fills the context's
// HTTP hooks.
class WindowCoreServices : public QObject
{
    Q_OBJECT

public:
    // The window's services, created (and hooked into its HTTP layer) on first use.
    static WindowCoreServices &ensure(AppContext &context);
    // Asks the host for the system proxy now, before the services exist; their proxy's first
    // refresh takes this answer. Does nothing once they exist. UI thread.
    static void askSystemProxyAhead(AppContext &context);

    [[nodiscard]] AcceptLanguage &language() { return *m_language; }
    [[nodiscard]] TimezoneService &timezone() { return *m_timezone; }
    // Started on creation; HTTP answers of the window report to it.
    [[nodiscard]] ConnectivityMonitor &connectivity() { return *m_connectivity; }
    // The window's system proxy; every network manager of its HTTP client gets its proxy factory.
    [[nodiscard]] SystemProxyResolver &systemProxy() { return *m_systemProxy; }

    ~WindowCoreServices() override;

private:
    explicit WindowCoreServices(AppContext &context);
    void applyProxyFactory();

    AppContext &m_context;
    std::unique_ptr<AcceptLanguage> m_language;
    std::unique_ptr<TimezoneService> m_timezone;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<ConnectivityService> m_connectivityService;
    std::unique_ptr<ConnectivityMonitor> m_connectivity;
    std::unique_ptr<SystemProxyResolver> m_systemProxy;
};

} // namespace vexo
