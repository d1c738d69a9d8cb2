/*
 * Routes the process's RTC calls to a platform object that is chosen late and can be swapped while
 * calls are running. setPlatformFactory stores a host and a recipe, platform() builds from that
 * recipe when nothing is cached, and the forwarding methods look the platform up again at every
 * call. The asynchronous ones wrap their task in a small coroutine that shares ownership of the
 * platform, so dropping the cached pointer does not destroy an object with a call in flight.
 */
#include "services/speech/ding_rtc_bridge.h"

#include "services/speech/method_channel_ding_rtc_bridge.h"

#include <QObject>

namespace vexo {

namespace {

// A call keeps the platform it went to until it ends, even when its host window goes meanwhile.
template <typename T>
QCoro::Task<T> keeping(std::shared_ptr<DingRtcBridgePlatform> platform, QCoro::Task<T> call)
{
    // Moved from the parameter into a local: parameters live as long as the coroutine frame, while
    // a local is released as soon as the body ends.
    const std::shared_ptr<DingRtcBridgePlatform> kept = std::move(platform);
    co_return co_await std::move(call);
}

QCoro::Task<> keepingVoid(std::shared_ptr<DingRtcBridgePlatform> platform, QCoro::Task<> call)
{
    const std::shared_ptr<DingRtcBridgePlatform> kept = std::move(platform);
    co_await std::move(call);
}

} // namespace

DingRtcBridge &DingRtcBridge::instance()
{
    static DingRtcBridge bridge;
    return bridge;
}

std::shared_ptr<DingRtcBridgePlatform> DingRtcBridge::shared()
{
    // Aliasing constructor over an empty owner: the pointer is not null, yet there is no control
    // block, so no copy can delete the static bridge. A weak_ptr made from it counts as expired at
    // once.
    return std::shared_ptr<DingRtcBridgePlatform>(std::shared_ptr<void>(), &instance());
}

void DingRtcBridge::setPlatformFactory(QObject *host, PlatformFactory factory)
{
    m_host = host;
    m_factory = std::move(factory);
    // The next call builds from the new factory; calls still running hold the old platform through
    // their wrapper.
    m_platform.reset();
    if (!host)
        return;
    // The platform talks over the host's channels: it goes with the host.
    QObject::connect(host, &QObject::destroyed, host, [host] {
        DingRtcBridge &bridge = instance();
        // A QPointer already reads null while destroyed() is emitted, so the second test covers
        // the current host. An earlier host that dies while a later one lives matches neither
        // test, and the later registration stays.
        if (bridge.m_host == host || bridge.m_host.isNull()) {
            bridge.m_factory = {};
            bridge.m_platform.reset();
        }
    });
}

std::shared_ptr<DingRtcBridgePlatform> DingRtcBridge::platform()
{
    if (!m_platform) {
        if (m_host && m_factory)
            m_platform = m_factory();
        // Reached with no live host, no factory, or a factory that returned null. The null
        // messenger gives an object whose calls answer with their fallback, and it is cached like
        // any other until the next reset.
        if (!m_platform)
            m_platform = std::make_shared<MethodChannelDingRtcBridge>(nullptr);
    }
    return m_platform;
}

QCoro::Task<> DingRtcBridge::initEngine()
{
    const auto target = platform();
    // `target` is copied, not moved: the order in which arguments are evaluated is unspecified,
    // and the second one still needs it.
    return keepingVoid(target, target->initEngine());
}

QCoro::Task<> DingRtcBridge::destroyEngine()
{
    const auto target = platform();
    return keepingVoid(target, target->destroyEngine());
}

QCoro::Task<bool> DingRtcBridge::isInCall()
{
    const auto target = platform();
    return keeping(target, target->isInCall());
}

QCoro::Task<qint64> DingRtcBridge::joinChannel(const DingRtcAuthInfoParams &params, const QString &userName)
{
    const auto target = platform();
    return keeping(target, target->joinChannel(params, userName));
}

QCoro::Task<qint64> DingRtcBridge::leaveChannel()
{
    const auto target = platform();
    return keeping(target, target->leaveChannel());
}

QCoro::Task<qint64> DingRtcBridge::publishLocalAudioStream(bool enabled)
{
    const auto target = platform();
    return keeping(target, target->publishLocalAudioStream(enabled));
}

QCoro::Task<qint64> DingRtcBridge::publishLocalVideoStream(bool enabled)
{
    const auto target = platform();
    return keeping(target, target->publishLocalVideoStream(enabled));
}

QCoro::Task<qint64> DingRtcBridge::subscribeAllRemoteAudioStreams(bool subscribe)
{
    const auto target = platform();
    return keeping(target, target->subscribeAllRemoteAudioStreams(subscribe));
}

QCoro::Task<qint64> DingRtcBridge::subscribeAllRemoteVideoStreams(bool subscribe)
{
    const auto target = platform();
    return keeping(target, target->subscribeAllRemoteVideoStreams(subscribe));
}

QCoro::Task<qint64> DingRtcBridge::setAudioProfile(DingRtcAudioProfile profile, DingRtcAudioScenario scenario)
{
    const auto target = platform();
    return keeping(target, target->setAudioProfile(profile, scenario));
}

QCoro::Task<qint64> DingRtcBridge::setAudioDenoise(DingRtcAudioDenoiseMode mode)
{
    const auto target = platform();
    return keeping(target, target->setAudioDenoise(mode));
}

QCoro::Task<qint64> DingRtcBridge::enableAudioVolumeIndication(int intervalMs, int smooth, int reportVad)
{
    const auto target = platform();
    return keeping(target, target->enableAudioVolumeIndication(intervalMs, smooth, reportVad));
}

void DingRtcBridge::setEngineCallback(DingRtcEngineCallbacks callbacks)
{
    // The bridge keeps no copy of the callbacks, so it does not hand them on to a platform made
    // later.
    platform()->setEngineCallback(std::move(callbacks));
}

void DingRtcBridge::clearEngineCallbacks()
{
    platform()->clearEngineCallbacks();
}

void DingRtcBridge::clearAudioFrameCallbacks()
{
    platform()->clearAudioFrameCallbacks();
}

} // namespace vexo
