#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace vexo {

class HttpManager;

// Where HTTP answers report that the gateway is reachable, and the TCP probes. The connectivity
// monitor installs its callback; without one the reports go nowhere. One per engine instance.
class NetworkReachability
{
public:
    using Listener = std::function<void()>;
    // True when the gateway can be reached.
    using Probe = std::function<QCoro::Task<bool>()>;
    static constexpr int kCheckTimeoutMs = 3000;

    void setHttpSuccessListener(Listener listener) { m_listener = std::move(listener); }
    [[nodiscard]] bool hasHttpSuccessListener() const { return bool(m_listener); }
    void clearHttpSuccessListener() { m_listener = nullptr; }
    void reportHttpSuccessEvidence() const
    {
        if (m_listener)
            m_listener();
    }
    // Where requests that failed without an answer are reported (the connectivity monitor's probe).
    void setTransportFailureListener(Listener listener) { m_failureListener = std::move(listener); }
    void reportTransportFailure() const
    {
        if (m_failureListener)
            m_failureListener();
    }

    // True when a TCP connection to the URL's host opens within the time-out; an unparsable URL or
    // one without a host counts as reachable. Port: explicit, else 80 for http, else 443. Never throws.
    static QCoro::Task<bool> check(QString url, int timeoutMs = kCheckTimeoutMs);
    // One TCP connect, closed at once.
    static QCoro::Task<bool> connectTcp(QString host, int port, int timeoutMs);
    // A check() of the HTTP client's gateway, building the client first when there is none yet.
    // The manager must outlive the probe.
    [[nodiscard]] static Probe gatewayProbe(HttpManager &http);

private:
    Listener m_listener;
    Listener m_failureListener;
};

} // namespace vexo
