#pragma once

#include "services/speech/ding_rtc_bridge_platform.h"

#include <QPointer>

#include <functional>
#include <memory>

class QObject;

namespace vexo {

// The process's one RTC bridge: every caller reaches the one engine through it, whichever window it
// sits in. It forwards each call to its platform side, made on first use from the factory the
// hosting window gave and kept until that window goes; with no factory the platform answers every
// call with its fallback. Event-loop thread only.
class DingRtcBridge final : public DingRtcBridgePlatform
{
public:
    using PlatformFactory = std::function<std::shared_ptr<DingRtcBridgePlatform>()>;

    [[nodiscard]] static DingRtcBridge &instance();
    // The bridge as a platform for holders of shared platforms; it is never deleted through it.
    [[nodiscard]] static std::shared_ptr<DingRtcBridgePlatform> shared();

    // Where the platform side comes from, for as long as `host` lives; a later host replaces it and
    // the platform made from the earlier one.
    void setPlatformFactory(QObject *host, PlatformFactory factory);
    // The platform side, made now when there is none.
    [[nodiscard]] std::shared_ptr<DingRtcBridgePlatform> platform();
    [[nodiscard]] bool hasHost() const { return !m_host.isNull(); }

    QCoro::Task<> initEngine() override;
    QCoro::Task<> destroyEngine() override;
    QCoro::Task<bool> isInCall() override;
    QCoro::Task<qint64> joinChannel(const DingRtcAuthInfoParams &params, const QString &userName) override;
    QCoro::Task<qint64> leaveChannel() override;
    QCoro::Task<qint64> publishLocalAudioStream(bool enabled) override;
    QCoro::Task<qint64> publishLocalVideoStream(bool enabled) override;
    QCoro::Task<qint64> subscribeAllRemoteAudioStreams(bool subscribe) override;
    QCoro::Task<qint64> subscribeAllRemoteVideoStreams(bool subscribe) override;
    QCoro::Task<qint64> setAudioProfile(DingRtcAudioProfile profile, DingRtcAudioScenario scenario) override;
    QCoro::Task<qint64> setAudioDenoise(DingRtcAudioDenoiseMode mode) override;
    QCoro::Task<qint64> enableAudioVolumeIndication(int intervalMs, int smooth, int reportVad) override;
    void setEngineCallback(DingRtcEngineCallbacks callbacks) override;
    void clearEngineCallbacks() override;
    void clearAudioFrameCallbacks() override;

private:
    DingRtcBridge() = default;

    QPointer<QObject> m_host;
    PlatformFactory m_factory;
    std::shared_ptr<DingRtcBridgePlatform> m_platform;
};

} // namespace vexo
