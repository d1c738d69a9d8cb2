#pragma once

#include "platform/engine/event_channel.h"
#include "platform/rtc/rtc_engine.h"

#include <memory>

namespace vexo::host {

// The native side of "ding_rtc_bridge" and "ding_rtc_bridge_events" on this machine's RTC engine:
// commands become engine calls with their whole-number results; join results, errors and lost
// connections go out as {"type": ...} events while the app listens. UI thread only.
class DingRtcChannel
{
public:
    DingRtcChannel(engine::BinaryMessenger &messenger, std::unique_ptr<rtc::RtcEngine> engine);
    ~DingRtcChannel();

    void handleMethodCall(const engine::MethodCall &call, const engine::MethodResultPtr &result);

    // The relay engine on the gateway named by VEXO_RTC_RELAY_URL, else VEXO_GATEWAY_URL.
    [[nodiscard]] static std::unique_ptr<rtc::RtcEngine> createDefaultEngine();

private:
    void emitEvent(engine::ValueMap event);

    engine::MethodChannel m_channel;
    engine::EventChannel m_events;
    std::unique_ptr<rtc::RtcEngine> m_engine;
    engine::EventSinkPtr m_sink;
};

} // namespace vexo::host
