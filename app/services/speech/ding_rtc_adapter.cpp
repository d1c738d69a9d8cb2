/*
 * Forwards to a shared DingRtcBridgePlatform, adding the stored application id to each join and
 * running the audio-only settings as one fixed sequence.
 */
#include "services/speech/ding_rtc_adapter.h"

namespace vexo {

DingRtcAdapter::DingRtcAdapter(QString appId, std::shared_ptr<DingRtcBridgePlatform> bridge)
    : m_appId(std::move(appId))
    , m_bridge(std::move(bridge))
{
}

QCoro::Task<qint64> DingRtcAdapter::joinChannel(const RtcInfo &info)
{
    // Channel, user and token come from the server's answer; only the application id is the
    // adapter's own.
    const DingRtcAuthInfoParams params { info.channelId, info.userId, m_appId, info.rtcToken };
    auto step1 = m_bridge->joinChannel(params, QString());
    co_return co_await std::move(step1);
}

QCoro::Task<> DingRtcAdapter::setupAudioOnly()
{
    // Each setting is awaited before the next starts. The returned codes are dropped, so a failing
    // code does not keep the later steps from running.
    auto step2 = m_bridge->setAudioProfile(DingRtcAudioProfile::highQuality, DingRtcAudioScenario::defaultMode);
    co_await std::move(step2);
    auto step3 = m_bridge->setAudioDenoise(DingRtcAudioDenoiseMode::enhance);
    co_await std::move(step3);
    auto step4 = m_bridge->subscribeAllRemoteAudioStreams(true);
    co_await std::move(step4);
    auto step5 = m_bridge->publishLocalVideoStream(false);
    co_await std::move(step5);
    auto step6 = m_bridge->subscribeAllRemoteVideoStreams(false);
    co_await std::move(step6);
    auto step7 = m_bridge->enableAudioVolumeIndication(100, 3, 1);
    co_await std::move(step7);
}

void DingRtcAdapter::clearCallbacks()
{
    // Clears audio frame callbacks too, although this class itself sets only engine callbacks.
    m_bridge->clearEngineCallbacks();
    m_bridge->clearAudioFrameCallbacks();
}

} // namespace vexo
