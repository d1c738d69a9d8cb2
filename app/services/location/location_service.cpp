#include "services/location/location_service.h"

#include "common/next_signal.h"
#include "common/one_shot_signal.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGeoPositionInfoSource>
#include <QMetaMethod>
#include <QPointer>

#include <utility>


namespace vexo {

namespace {

// Coordinates in logs stop at two decimals (about a kilometre).
QString degreesForLog(double value)
{
    return QString::number(value, 'f', 2);
}

} // namespace

LocationService::LocationService(std::unique_ptr<QGeoPositionInfoSource> source, PermissionCheck permitted,
                                 QObject *parent)
    : QObject(parent), m_source(std::move(source)), m_permitted(std::move(permitted))
{
    followApplicationState();
    adoptSource();
}

LocationService::LocationService(SourceFactory makeSource, PermissionCheck permitted, QObject *parent)
    : QObject(parent), m_makeSource(std::move(makeSource)), m_permitted(std::move(permitted))
{
    followApplicationState();
}

QGeoPositionInfoSource *LocationService::source()
{
    if (!m_source && m_makeSource) {
        m_source = std::exchange(m_makeSource, {})();
        adoptSource();
    }
    return m_source.get();
}

void LocationService::adoptSource()
{
    if (!m_source)
        return;
    m_source->setParent(nullptr); // owned here, not by a Qt parent
    m_source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
    connect(m_source.get(), &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo &info) {
        if (m_subscribed)
            take(info, "stream");
    });
    connect(m_source.get(), &QGeoPositionInfoSource::errorOccurred, this, [this](QGeoPositionInfoSource::Error error) {
        // Time-outs included; the subscription stays.
        if (m_subscribed)
            qWarning("[LocationService] [stream] error: %d", static_cast<int>(error));
    });
}

LocationService::~LocationService()
{
    stop();
}

std::unique_ptr<QGeoPositionInfoSource> LocationService::createDefaultSource()
{
    return std::unique_ptr<QGeoPositionInfoSource>(QGeoPositionInfoSource::createDefaultSource(nullptr));
}

void LocationService::followApplicationState()
{
    // The foreground state is a QGuiApplication signal; it is found by name so this stays free of GUI
    // code. A plain QCoreApplication has none: the stream then runs until stopped.
    QObject *app = QCoreApplication::instance();
    if (!app)
        return;
    const int signal = app->metaObject()->indexOfSignal("applicationStateChanged(Qt::ApplicationState)");
    const int slot = metaObject()->indexOfSlot("onApplicationStateChanged(Qt::ApplicationState)");
    if (signal < 0 || slot < 0)
        return;
    connect(app, app->metaObject()->method(signal), this, metaObject()->method(slot));
}

void LocationService::onApplicationStateChanged(Qt::ApplicationState state)
{
    setApplicationActive(state == Qt::ApplicationActive);
}

void LocationService::take(const QGeoPositionInfo &info, const char *tag)
{
    m_cached = info;
    qInfo().noquote() << QStringLiteral("[LocationService] [%1] lat=%2, lng=%3")
                             .arg(QLatin1String(tag), degreesForLog(info.coordinate().latitude()),
                                  degreesForLog(info.coordinate().longitude()));
}

QCoro::Task<void> LocationService::init()
{
    m_observing = true;
    co_await start();
}

void LocationService::setApplicationActive(bool active)
{
    if (!m_observing)
        return;
    if (active)
        start();
    else
        stop();
}

QCoro::Task<void> LocationService::start()
{
    // Without a check of its own, a source that has not refused access counts as permitted.
    QGeoPositionInfoSource *const positions = source();
    bool permitted = positions && positions->error() != QGeoPositionInfoSource::AccessError;
    if (m_permitted)
        permitted = co_await m_permitted();
    if (!permitted || !positions) {
        qInfo("[LocationService] [start] 无定位权限");
        co_return;
    }
    if (m_subscribed)
        co_return;
    if (!m_cached) {
        const QGeoPositionInfo last = m_source->lastKnownPosition();
        if (last.isValid()) {
            take(last, "prime/cache");
        } else {
            qInfo("[LocationService] [prime] 无系统缓存，尝试单次定位");
            const std::optional<QGeoPositionInfo> fix = co_await singleFix();
            if (fix)
                take(*fix, "prime/current");
            else
                qInfo("[LocationService] [prime] 未获取到坐标");
        }
    }
    attachStream();
}

void LocationService::attachStream()
{
    if (m_subscribed || !source())
        return;
    qInfo("[LocationService] [start] attach position stream");
    m_subscribed = true;
    // Low accuracy is all the chat needs; positions come as the source has them.
    m_source->setUpdateInterval(0);
    m_source->startUpdates();
}

void LocationService::stop()
{
    if (!m_subscribed || !m_source)
        return;
    m_subscribed = false;
    m_source->stopUpdates();
}

QCoro::Task<std::optional<QGeoPositionInfo>> LocationService::singleFix()
{
    if (!source())
        co_return std::nullopt;
    if (m_source->supportedPositioningMethods() == QGeoPositionInfoSource::NoPositioningMethods) {
        qInfo("[LocationService] 系统定位服务未开启");
        co_return std::nullopt;
    }
    auto answer = std::make_shared<std::optional<QGeoPositionInfo>>();
    OneShotSignal finished;
    QPointer<OneShotSignal> guard(&finished);
    const auto onPosition = connect(m_source.get(), &QGeoPositionInfoSource::positionUpdated, &finished,
                                    [answer, guard](const QGeoPositionInfo &info) {
                                        *answer = info;
                                        if (guard)
                                            guard->fire();
                                    });
    const auto onError = connect(m_source.get(), &QGeoPositionInfoSource::errorOccurred, &finished,
                                 [guard](QGeoPositionInfoSource::Error error) {
                                     qWarning("[LocationService] single fix failed: %d", static_cast<int>(error));
                                     if (guard)
                                         guard->fire();
                                 });
    m_source->requestUpdate(kSingleFixTimeoutMs);
    if (!finished.done())
        co_await nextSignal(&finished, &OneShotSignal::fired);
    disconnect(onPosition);
    disconnect(onError);
    if (*answer && !(*answer)->isValid())
        answer->reset();
    co_return *answer;
}

QCoro::Task<std::optional<CoordResult>> LocationService::getLastKnownPosition()
{
    qInfo("[LocationService] [getLastKnownPosition] assumeGranted=true，跳过二次 TCC 校验");
    if (m_cached) {
        take(*m_cached, "getLastKnownPosition/memory");
        co_return CoordResult{m_cached->coordinate().longitude(), m_cached->coordinate().latitude()};
    }
    if (!source())
        co_return std::nullopt;
    const QGeoPositionInfo last = m_source->lastKnownPosition();
    if (last.isValid()) {
        take(last, "getLastKnownPosition/cache");
        attachStream();
        co_return CoordResult{last.coordinate().longitude(), last.coordinate().latitude()};
    }
    qInfo("[LocationService] [getLastKnownPosition] 无系统缓存，尝试单次定位");
    const std::optional<QGeoPositionInfo> fix = co_await singleFix();
    attachStream();
    if (!fix) {
        qInfo("[LocationService] [getLastKnownPosition] 仍无法获取坐标");
        co_return std::nullopt;
    }
    take(*fix, "getLastKnownPosition/current");
    co_return CoordResult{fix->coordinate().longitude(), fix->coordinate().latitude()};
}

} // namespace vexo
