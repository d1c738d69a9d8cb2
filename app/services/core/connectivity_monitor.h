#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace vexo {

class Clock;
class ClockTimer;
class ConnectivityService;

enum class NetworkConnectivityStatus { unknown, online, offline };

// The window's one verdict whether the gateway can be reached: the platform's report only leads to a
// probe, and every HTTP answer counts as proof. changed() follows every change of a public value.
class ConnectivityMonitor : public QObject
{
    Q_OBJECT

public:
    using Probe = std::function<QCoro::Task<bool>()>;
    static constexpr qint64 kOfflineRecheckMs = 5000;
    // While requests fail without an answer but the probe still reaches the gateway.
    static constexpr qint64 kFailureRecheckMs = 15000;

    // The service and clock must outlive the monitor.
    ConnectivityMonitor(ConnectivityService &service, Probe probe, Clock &clock, QObject *parent = nullptr);
    ~ConnectivityMonitor() override;

    [[nodiscard]] NetworkConnectivityStatus status() const { return m_status; }
    [[nodiscard]] bool offlineBannerDismissed() const { return m_bannerDismissed; }
    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] bool isVerifying() const { return m_verifying; }

    void start();
    void stop();
    // Re-evaluates now (the offline banner's retry).
    void refresh();
    // An HTTP answer arrived: online at once, when running. Ends a run of transport failures.
    void reportReachable();
    // A request failed without any answer (refused, timed out, cut off): probe now, and keep probing
    // on a slow timer until an answer arrives, so a gateway that went away is noticed within seconds.
    void reportTransportFailure();
    [[nodiscard]] bool isTransportFailing() const { return m_transportFailing; }
    void dismissOfflineBanner();

signals:
    void changed();

private:
    QCoro::Task<void> evaluateFromSystem();
    void handleChange(const QStringList &kinds);
    QCoro::Task<void> verifyReachability();
    void setStatus(NetworkConnectivityStatus status);
    void syncRecheckTimer();

    ConnectivityService &m_service;
    Probe m_probe;
    Clock &m_clock;
    std::unique_ptr<ClockTimer> m_recheck;
    std::unique_ptr<ClockTimer> m_failureRecheck;
    NetworkConnectivityStatus m_status = NetworkConnectivityStatus::unknown;
    bool m_bannerDismissed = false;
    bool m_running = false;
    bool m_verifying = false;
    bool m_verifyAgain = false;
    bool m_transportFailing = false;
    // Start and stop bump it, so work begun under an earlier run has no effect.
    quint64 m_generation = 0;
    QList<QMetaObject::Connection> m_subscription;
};

[[nodiscard]] QString toString(NetworkConnectivityStatus status);

} // namespace vexo
