/*
 * Finds the device position through a source that is handed over or made on first use, and keeps
 * the last fix taken in m_cached. start() checks permission, fills an empty cache from the last
 * known position or a single fix, then attaches the stream; after init(), application state
 * changes call start() and stop(). Source events arrive in onPosition() and onError(), which
 * answer the coroutines waiting in singleFix() before they serve the stream. m_subscribed keeps a
 * second attach or stop from reaching the source.
 */
#include "services/location/location_service.h"

#include "common/engine_plugin.h"
#include "common/next_signal.h"
#include "common/one_shot_signal.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaMethod>

#include <utility>


namespace vexo {

namespace {

// Coordinates in logs stop at two decimals (about a kilometre).
QString degreesForLog(double value)
{
    return QString::number(value, 'f', 2);
}

} // namespace

LocationService::LocationService(std::unique_ptr<Source> source, PermissionCheck permitted,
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

LocationService::Source *LocationService::source()
{
    if (!m_source && m_makeSource) {
        // The factory is emptied before it is called, so it runs at most once: if it returns null,
        // later calls get null without another try.
        m_source = std::exchange(m_makeSource, {})();
        adoptSource();
    }
    return m_source.get();
}

void LocationService::adoptSource()
{
    if (!m_source)
        return;
    // The source dies with this service, so its events never find it gone.
    m_source->setEvents({[this](const std::optional<Fix> &fix) { onPosition(fix); },
                         [this](int error) { onError(error); }});
}

void LocationService::onPosition(const std::optional<Fix> &fix)
{
    // Answers are written before anyone is woken, since a woken singleFix() goes on to read its
    // answer. One event serves every waiter.
    for (FixWaiter &waiter : m_waiters)
        *waiter.answer = fix;
    wakeWaiters();
    // Without a subscription the cache is left alone here; the caller of singleFix() takes the fix
    // itself.
    if (m_subscribed && fix)
        take(*fix, "stream");
}

void LocationService::onError(int error)
{
    if (!m_waiters.empty())
        qWarning("[LocationService] single fix failed: %d", error);
    // No answer was written, so each waiter wakes to the empty optional it began with.
    wakeWaiters();
    // Time-outs included; the subscription stays.
    if (m_subscribed)
        qWarning("[LocationService] [stream] error: %d", error);
}

void LocationService::wakeWaiters()
{
    // A woken fix may ask for the next one at once: it then waits anew.
    const std::vector<FixWaiter> woken = std::exchange(m_waiters, {});
    // The signal lives in the singleFix() coroutine; if that is gone, the QPointer is null and the
    // waiter is skipped.
    for (const FixWaiter &waiter : woken) {
        if (waiter.finished)
            waiter.finished->fire();
    }
}

LocationService::~LocationService()
{
    stop();
}

std::unique_ptr<LocationService::Source> LocationService::createDefaultSource()
{
    const auto create = reinterpret_cast<location::CreatePositionSource>(
        engine_plugin::resolve(location::kLocationLibrary, location::kCreatePositionSourceEntry));
    if (!create)
        return nullptr;
    return std::unique_ptr<Source>(create(QString(), QVariantMap()));
}

void LocationService::followApplicationState()
{
    // The foreground state is a QGuiApplication signal; it is found by name so this stays free of GUI
    // code. A plain QCoreApplication has none: the stream then runs until stopped.
    QObject *app = QCoreApplication::instance();
    if (!app)
        return;
    // The text must match the normalized signature, without parameter names; otherwise the index
    // is -1 and nothing is connected.
    const int signal = app->metaObject()->indexOfSignal("applicationStateChanged(Qt::ApplicationState)");
    const int slot = metaObject()->indexOfSlot("onApplicationStateChanged(Qt::ApplicationState)");
    if (signal < 0 || slot < 0)
        return;
    connect(app, app->metaObject()->method(signal), this, metaObject()->method(slot));
}

void LocationService::onApplicationStateChanged(Qt::ApplicationState state)
{
    // Inactive, hidden and suspended all count as not active and stop the stream.
    setApplicationActive(state == Qt::ApplicationActive);
}

void LocationService::take(const Fix &fix, const char *tag)
{
    m_cached = fix;
    qInfo().noquote() << QStringLiteral("[LocationService] [%1] lat=%2, lng=%3")
                             .arg(QLatin1String(tag), degreesForLog(fix.latitude), degreesForLog(fix.longitude));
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
    Source *const positions = source();
    bool permitted = positions && !positions->accessRefused();
    if (m_permitted)
        permitted = co_await m_permitted();
    if (!permitted || !positions) {
        qInfo("[LocationService] [start] 无定位权限");
        co_return;
    }
    // Tested after the await, because another start() may have attached the stream while the check
    // ran.
    if (m_subscribed)
        co_return;
    if (!m_cached) {
        const std::optional<Fix> last = m_source->lastKnownPosition();
        if (last) {
            take(*last, "prime/cache");
        } else {
            qInfo("[LocationService] [prime] 无系统缓存，尝试单次定位");
            const std::optional<Fix> fix = co_await singleFix();
            if (fix)
                take(*fix, "prime/current");
            else
                qInfo("[LocationService] [prime] 未获取到坐标");
        }
    }
    // Reached even when priming found nothing, so the stream can still fill the cache later.
    attachStream();
}

void LocationService::attachStream()
{
    if (m_subscribed || !source())
        return;
    qInfo("[LocationService] [start] attach position stream");
    // Set before startUpdates(), so a fix delivered inside that call is already taken as a stream
    // fix.
    m_subscribed = true;
    m_source->startUpdates();
}

void LocationService::stop()
{
    if (!m_subscribed || !m_source)
        return;
    m_subscribed = false;
    m_source->stopUpdates();
}

QCoro::Task<std::optional<LocationService::Fix>> LocationService::singleFix()
{
    if (!source())
        co_return std::nullopt;
    if (!m_source->canPosition()) {
        qInfo("[LocationService] 系统定位服务未开启");
        co_return std::nullopt;
    }
    // Shared with the waiter, which wakeWaiters() discards while this coroutine still has to read
    // the answer.
    auto answer = std::make_shared<std::optional<Fix>>();
    OneShotSignal finished;
    // Registered before the request, so a source that answers inside requestUpdate() finds the
    // waiter.
    m_waiters.push_back({answer, &finished});
    m_source->requestUpdate(kSingleFixTimeoutMs);
    // If the answer came during requestUpdate(), the signal has already fired and must not be
    // waited for.
    if (!finished.done())
        co_await nextSignal(&finished, &OneShotSignal::fired);
    co_return *answer;
}

QCoro::Task<std::optional<CoordResult>> LocationService::getLastKnownPosition()
{
    qInfo("[LocationService] [getLastKnownPosition] assumeGranted=true，跳过二次 TCC 校验");
    if (m_cached) {
        // A cached fix is returned whatever its age, without asking the source. CoordResult takes
        // longitude first: latitude 31.2 and longitude 121.5 give {121.5, 31.2}.
        take(*m_cached, "getLastKnownPosition/memory");
        co_return CoordResult{m_cached->longitude, m_cached->latitude};
    }
    if (!source())
        co_return std::nullopt;
    const std::optional<Fix> last = m_source->lastKnownPosition();
    if (last) {
        take(*last, "getLastKnownPosition/cache");
        attachStream();
        co_return CoordResult{last->longitude, last->latitude};
    }
    qInfo("[LocationService] [getLastKnownPosition] 无系统缓存，尝试单次定位");
    const std::optional<Fix> fix = co_await singleFix();
    // Attached before the result is examined, so a failed single fix still leaves a stream
    // running.
    attachStream();
    if (!fix) {
        qInfo("[LocationService] [getLastKnownPosition] 仍无法获取坐标");
        co_return std::nullopt;
    }
    take(*fix, "getLastKnownPosition/current");
    co_return CoordResult{fix->longitude, fix->latitude};
}

} // namespace vexo
