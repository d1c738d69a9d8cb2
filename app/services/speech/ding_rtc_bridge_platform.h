#pragma once

#include "services/speech/ding_rtc_types.h"

#include <qcoro/qcorotask.h>

namespace vexo {

// What the RTC bridge asks of the engine's platform side. No call fails to its caller: a missing or
// failed answer gives the fallback (-1 for the whole-number calls, false, or nothing).
class DingRtcBridgePlatform
{
public:
    virtual ~DingRtcBridgePlatform() = default;

    virtual QCoro::Task<> initEngine() = 0;
    virtual QCoro::Task<> destroyEngine() = 0;
    virtual QCoro::Task<bool> isInCall() = 0;
    virtual QCoro::Task<qint64> joinChannel(const DingRtcAuthInfoParams &params, const QString &userName) = 0;
    virtual QCoro::Task<qint64> leaveChannel() = 0;
    virtual QCoro::Task<qint64> publishLocalAudioStream(bool enabled) = 0;
    virtual QCoro::Task<qint64> publishLocalVideoStream(bool enabled) = 0;
    virtual QCoro::Task<qint64> subscribeAllRemoteAudioStreams(bool subscribe) = 0;
    virtual QCoro::Task<qint64> subscribeAllRemoteVideoStreams(bool subscribe) = 0;
    virtual QCoro::Task<qint64> setAudioProfile(DingRtcAudioProfile profile, DingRtcAudioScenario scenario) = 0;
    virtual QCoro::Task<qint64> setAudioDenoise(DingRtcAudioDenoiseMode mode) = 0;
    virtual QCoro::Task<qint64> enableAudioVolumeIndication(int intervalMs, int smooth, int reportVad) = 0;
    virtual void setEngineCallback(DingRtcEngineCallbacks callbacks) = 0;
    virtual void clearEngineCallbacks() = 0;
    virtual void clearAudioFrameCallbacks() = 0;
};

} // namespace vexo
