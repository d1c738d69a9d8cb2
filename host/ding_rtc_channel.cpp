/*
 * Bridges the app's calls to an RTC engine and the engine's callbacks back to the app. A command
 * arrives at handleMethodCall, is matched by name, and is answered before the handler returns,
 * mostly with the engine's whole-number code. Engine callbacks take the other way: each is packed
 * into a map with a "type" key and passed to emitEvent, which sends it through the sink the app's
 * listen call left in m_sink. The two paths meet only in the engine.
 */
#include "host/ding_rtc_channel.h"

#include "platform/audio/channel_arguments.h"
#include "platform/rtc/relay_rtc_engine.h"

#include <QUrl>

namespace vexo::host {

using engine::StandardValue;

DingRtcChannel::DingRtcChannel(engine::BinaryMessenger &messenger, std::unique_ptr<rtc::RtcEngine> engine)
    : m_channel(messenger, QStringLiteral("ding_rtc_bridge"))
    , m_events(messenger, QStringLiteral("ding_rtc_bridge_events"))
    , m_engine(std::move(engine))
{
    m_channel.setMethodCallHandler(
        [this](const engine::MethodCall &call, engine::MethodResultPtr result) { handleMethodCall(call, result); });
    // Listening again replaces the sink, and cancelling clears it. The empty optional tells the
    // event channel that there was no error.
    m_events.setStreamHandler({ [this](const StandardValue &, engine::EventSinkPtr sink) -> std::optional<engine::MethodError> {
                                   m_sink = std::move(sink);
                                   return std::nullopt;
                               },
        [this](const StandardValue &) -> std::optional<engine::MethodError> {
            m_sink.reset();
            return std::nullopt;
        } });
    // These callbacks hold a bare this, so the destructor has to take them back before the object
    // goes.
    rtc::RtcEngineEvents events;
    events.joinResult = [this](int result, const QString &channel, const QString &userId, int elapsed) {
        emitEvent({ { QStringLiteral("type"), QStringLiteral("onJoinChannelResult") }, { QStringLiteral("result"), std::int32_t(result) },
            { QStringLiteral("channel"), channel }, { QStringLiteral("userId"), userId }, { QStringLiteral("elapsed"), std::int32_t(elapsed) } });
    };
    events.error = [this](int code, const QString &message) {
        emitEvent({ { QStringLiteral("type"), QStringLiteral("onOccurError") }, { QStringLiteral("error"), std::int32_t(code) },
            { QStringLiteral("message"), message } });
    };
    events.connectionLost = [this] { emitEvent({ { QStringLiteral("type"), QStringLiteral("onConnectionLost") } }); };
    m_engine->setEvents(std::move(events));
}

DingRtcChannel::~DingRtcChannel()
{
    // The callbacks are removed before the engine is torn down, so nothing destroyEngine reports
    // can reach this half-destroyed object.
    m_engine->setEvents({});
    m_engine->destroyEngine();
}

// An empty variable counts as unset. With neither one set, the engine is still made, with an empty
// URL.
std::unique_ptr<rtc::RtcEngine> DingRtcChannel::createDefaultEngine()
{
    QString base = qEnvironmentVariable("VEXO_RTC_RELAY_URL");
    if (base.isEmpty())
        base = qEnvironmentVariable("VEXO_GATEWAY_URL");
    return std::make_unique<rtc::RelayRtcEngine>(QUrl(base));
}

// An event with no active listener is dropped, not held for a later one.
void DingRtcChannel::emitEvent(engine::ValueMap event)
{
    if (m_sink && m_sink->active())
        m_sink->success(StandardValue(std::move(event)));
}

void DingRtcChannel::handleMethodCall(const engine::MethodCall &call, const engine::MethodResultPtr &result)
{
    const QString &method = call.method;
    // A missing key, a value that is no boolean and false all read as false, so
    // "publishLocalAudioStream" without "enabled" switches publishing off.
    const auto flag = [&call](const char *key) {
        const StandardValue *value = call.arguments.find(QString::fromLatin1(key));
        return value && value->asBool() && *value->asBool();
    };
    // Any code goes out as a successful answer, so the app must look at the number itself to tell
    // how the call went.
    const auto answer = [&result](int code) { result->success(StandardValue(std::int32_t(code))); };
    if (method == QLatin1String("initEngine")) {
        m_engine->initEngine();
        result->success();
    } else if (method == QLatin1String("destroyEngine")) {
        m_engine->destroyEngine();
        result->success();
    } else if (method == QLatin1String("isInCall")) {
        result->success(StandardValue(m_engine->isInCall()));
    } else if (method == QLatin1String("joinChannel")) {
        rtc::RtcJoinParams params;
        params.channelId = audio::stringArgument(call.arguments, QStringLiteral("channelId"));
        params.userId = audio::stringArgument(call.arguments, QStringLiteral("userId"));
        params.appId = audio::stringArgument(call.arguments, QStringLiteral("appId"));
        params.token = audio::stringArgument(call.arguments, QStringLiteral("token"));
        // This code answers the call itself; what the engine reports through joinResult reaches
        // the app separately, as an "onJoinChannelResult" event.
        answer(m_engine->joinChannel(params));
    } else if (method == QLatin1String("leaveChannel")) {
        answer(m_engine->leaveChannel());
    } else if (method == QLatin1String("publishLocalAudioStream")) {
        answer(m_engine->publishLocalAudio(flag("enabled")));
    } else if (method == QLatin1String("subscribeAllRemoteAudioStreams")) {
        answer(m_engine->subscribeRemoteAudio(flag("subscribe")));
    } else if (method == QLatin1String("publishLocalVideoStream") || method == QLatin1String("subscribeAllRemoteVideoStreams")
        || method == QLatin1String("setAudioProfile") || method == QLatin1String("setAudioDenoise")
        || method == QLatin1String("enableAudioVolumeIndication")) {
        // Audio only, with the relay's own processing: accepted and nothing to change.
        answer(0);
    } else {
        result->notImplemented();
    }
}

} // namespace vexo::host
