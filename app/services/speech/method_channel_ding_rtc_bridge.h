#pragma once

#include "services/speech/ding_rtc_bridge_platform.h"

#include <memory>

namespace vexo::engine {
class BinaryMessenger;
class EventChannel;
class MethodChannel;
} // namespace vexo::engine

namespace vexo {

inline constexpr auto kDingRtcBridgeChannel = "ding_rtc_bridge";
inline constexpr auto kDingRtcBridgeEventsChannel = "ding_rtc_bridge_events";

// The RTC engine over "ding_rtc_bridge" (commands) and "ding_rtc_bridge_events" (its callbacks).
// Failed or missing answers are logged and become the fallbacks; events are coerced before they
// reach a callback, and anything that still fails is logged and dropped. The event stream is
// listened to exactly while a callback is registered. Without a messenger every call falls back.
// Event-loop thread only.
class MethodChannelDingRtcBridge final : public DingRtcBridgePlatform
{
public:
    static constexpr int answerTimeoutMs = 10'000;

    explicit MethodChannelDingRtcBridge(engine::BinaryMessenger *messenger);
    ~MethodChannelDingRtcBridge() override;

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

    [[nodiscard]] bool subscribed() const { return m_subscribed; }

    // Whole numbers as they are, other numbers truncated, anything else parsed from its text; 0 when
    // that fails or the value is null.
    [[nodiscard]] static qint64 asInt(const engine::StandardValue *value);
    // Null gives empty text, anything else its text form.
    [[nodiscard]] static QString asString(const engine::StandardValue *value);
    // A map with text keys; anything else {"type": "unknown", "raw": value}.
    [[nodiscard]] static engine::ValueMap normalizeEvent(const engine::StandardValue &event);

    // Hands one event to the callbacks, as the event stream does.
    void dispatchEvent(const engine::StandardValue &event);

private:
    // The answer of a call, or none after a failure (logged) or no answer at all.
    QCoro::Task<std::optional<engine::StandardValue>> invoke(const QString &method, engine::ValueMap arguments = {});
    QCoro::Task<qint64> invokeInt(const QString &method, engine::ValueMap arguments = {});
    void syncChannelSubscription();

    std::unique_ptr<engine::MethodChannel> m_channel;
    std::unique_ptr<engine::EventChannel> m_events;
    DingRtcEngineCallbacks m_callbacks;
    bool m_subscribed = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vexo
