#pragma once

#include "platform/location/position_source.h"
#include "services/core/user_location.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>


namespace vexo {

class OneShotSignal;

// The device position (WGS-84) from a position source: the last known position, a single fix
// when there is none, and a low-accuracy stream while the application is in the foreground. Every
// failure gives no position. UI thread only.
class LocationService : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSingleFixTimeoutMs = 15000;
    static constexpr int kStreamIntervalLimitMs = 120000;

    using Source = location::PositionSource;
    using Fix = location::PositionFix;

    // Whether the source may be used now; empty: the source's own access state decides.
    using PermissionCheck = std::function<QCoro::Task<bool>()>;

    // Makes the source; called once, when a position is first wanted.
    using SourceFactory = std::function<std::unique_ptr<Source>()>;
    // No source: nothing is ever found (the platform has no positioning).
    LocationService(std::unique_ptr<Source> source, PermissionCheck permitted, QObject *parent = nullptr);
    // The platform's source loads plug-ins and reaches the system bus: made on first use only.
    LocationService(SourceFactory makeSource, PermissionCheck permitted, QObject *parent = nullptr);
    ~LocationService() override;

    // The platform's default source from the location plug-in (opened by this call), or none where
    // there is none or the plug-in is missing.
    [[nodiscard]] static std::unique_ptr<Source> createDefaultSource();

    // Once: follows the application's foreground state (see setApplicationActive), then start().
    QCoro::Task<void> init();
    // Follows the position when permitted: primes the cache, then attaches the stream.
    QCoro::Task<void> start();
    void stop();
    // Resumed: start(); paused: stop(). Fed by the GUI application's state changes.
    void setApplicationActive(bool active);

    // The best position now, or none: the cached one, the source's last known one, else a single fix.
    QCoro::Task<std::optional<CoordResult>> getLastKnownPosition();

    [[nodiscard]] bool isSubscribed() const { return m_subscribed; }
    [[nodiscard]] bool isObservingLifecycle() const { return m_observing; }

private slots:
    void onApplicationStateChanged(Qt::ApplicationState state);

private:
    // A single fix in flight: where its answer goes and what it wakes.
    struct FixWaiter
    {
        std::shared_ptr<std::optional<Fix>> answer;
        QPointer<OneShotSignal> finished;
    };

    void followApplicationState();
    void adoptSource();
    Source *source();
    QCoro::Task<std::optional<Fix>> singleFix();
    void attachStream();
    void take(const Fix &fix, const char *tag);
    void onPosition(const std::optional<Fix> &fix);
    void onError(int error);
    void wakeWaiters();

    std::unique_ptr<Source> m_source;
    SourceFactory m_makeSource;
    PermissionCheck m_permitted;
    std::optional<Fix> m_cached;
    std::vector<FixWaiter> m_waiters;
    bool m_subscribed = false;
    bool m_observing = false;
};

} // namespace vexo
