#pragma once

#include "services/speech/ding_rtc_bridge_platform.h"
#include "services/speech/translation_records.h"

#include <memory>

namespace vexo {

// The face-to-face page's RTC engine: the build's application id, joins from the server's RTC
// information, and the audio-only set-up. Every call forwards to the bridge.
class DingRtcAdapter
{
public:
    DingRtcAdapter(QString appId, std::shared_ptr<DingRtcBridgePlatform> bridge);

    QCoro::Task<> initEngine() { return m_bridge->initEngine(); }
    QCoro::Task<> destroyEngine() { return m_bridge->destroyEngine(); }
    QCoro::Task<bool> isInCall() { return m_bridge->isInCall(); }
    QCoro::Task<qint64> leaveChannel() { return m_bridge->leaveChannel(); }
    QCoro::Task<qint64> publishLocalAudioStream(bool enabled) { return m_bridge->publishLocalAudioStream(enabled); }
    QCoro::Task<qint64> subscribeAllRemoteAudioStreams(bool subscribe) { return m_bridge->subscribeAllRemoteAudioStreams(subscribe); }
    void setEngineCallback(DingRtcEngineCallbacks callbacks) { m_bridge->setEngineCallback(std::move(callbacks)); }

    QCoro::Task<qint64> joinChannel(const RtcInfo &info);
    // Profile, noise suppression, remote audio on, video off both ways, volume reports; results ignored.
    QCoro::Task<> setupAudioOnly();
    void clearCallbacks();

private:
    QString m_appId;
    std::shared_ptr<DingRtcBridgePlatform> m_bridge;
};

} // namespace vexo
