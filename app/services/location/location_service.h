#pragma once

#include "services/core/user_location.h"

#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>


namespace vexo {

// The device position (WGS-84) from a Qt Positioning source: the last known position, a single fix
// when there is none, and a low-accuracy stream while the application is in the foreground. Every
// failure gives no position. UI thread only.
class LocationService : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSingleFixTimeoutMs = 15000;
    static constexpr int kStreamIntervalLimitMs = 120000;

    // Whether the source may be used now; empty: the source's own access state decides.
    using PermissionCheck = std::function<QCoro::Task<bool>()>;

    // Makes the source; called once, when a position is first wanted.
    using SourceFactory = std::function<std::unique_ptr<QGeoPositionInfoSource>()>;
    // No source: nothing is ever found (the platform has no positioning).
    LocationService(std::unique_ptr<QGeoPositionInfoSource> source, PermissionCheck permitted, QObject *parent = nullptr);
    // The platform's source loads a plug-in and reaches the system bus: made on first use only.
    LocationService(SourceFactory makeSource, PermissionCheck permitted, QObject *parent = nullptr);
    ~LocationService() override;

    // The platform's default source, or none where there is none.
    [[nodiscard]] static std::unique_ptr<QGeoPositionInfoSource> createDefaultSource();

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
    void followApplicationState();
    void adoptSource();
    QGeoPositionInfoSource *source();
    QCoro::Task<std::optional<QGeoPositionInfo>> singleFix();
    void attachStream();
    void take(const QGeoPositionInfo &info, const char *tag);

    std::unique_ptr<QGeoPositionInfoSource> m_source;
    SourceFactory m_makeSource;
    PermissionCheck m_permitted;
    std::optional<QGeoPositionInfo> m_cached;
    bool m_subscribed = false;
    bool m_observing = false;
};

} // namespace vexo
