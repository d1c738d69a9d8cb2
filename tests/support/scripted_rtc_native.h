#pragma once

#include "platform/engine/event_channel.h"

#include <QStringList>

#include <map>
#include <memory>

namespace vexo::test {

// The native side of the RTC bridge's channels as a test writes it: every call is recorded with its
// arguments and answered from a table (a method without an entry answers "not implemented"), and
// events go out while the app listens.
class ScriptedRtcNative
{
public:
    explicit ScriptedRtcNative(engine::BinaryMessenger &native)
        : m_channel(native, QStringLiteral("ding_rtc_bridge"))
        , m_events(native, QStringLiteral("ding_rtc_bridge_events"))
    {
        m_channel.setMethodCallHandler([this](const engine::MethodCall &call, engine::MethodResultPtr result) {
            calls << call.method;
            arguments.push_back(call.arguments);
            if (onCall)
                onCall(call.method);
            const auto it = answers.find(call.method);
            if (it == answers.end())
                result->notImplemented();
            else
                result->success(it->second);
        });
        m_events.setStreamHandler({ [this](const engine::StandardValue &, engine::EventSinkPtr sink) -> std::optional<engine::MethodError> {
                                       m_sink = std::move(sink);
                                       ++listens;
                                       return std::nullopt;
                                   },
            [this](const engine::StandardValue &) -> std::optional<engine::MethodError> {
                m_sink.reset();
                ++cancels;
                return std::nullopt;
            } });
    }

    // The answers of a working engine: joins and publishing succeed, nobody is in a call.
    void answerAsAWorkingEngine()
    {
        for (const char *method : { "leaveChannel", "publishLocalAudioStream", "publishLocalVideoStream", "subscribeAllRemoteAudioStreams",
                 "subscribeAllRemoteVideoStreams", "setAudioProfile", "setAudioDenoise", "enableAudioVolumeIndication", "joinChannel" })
            answers[QString::fromLatin1(method)] = engine::StandardValue(std::int32_t(0));
        answers[QStringLiteral("initEngine")] = engine::StandardValue();
        answers[QStringLiteral("destroyEngine")] = engine::StandardValue();
        answers[QStringLiteral("isInCall")] = engine::StandardValue(false);
    }

    [[nodiscard]] bool listening() const { return m_sink && m_sink->active(); }
    void emitEvent(const engine::StandardValue &event)
    {
        if (m_sink)
            m_sink->success(event);
    }
    void emitJoined(std::int32_t result = 0)
    {
        emitEvent(engine::ValueMap { { QStringLiteral("type"), QStringLiteral("onJoinChannelResult") }, { QStringLiteral("result"), result },
            { QStringLiteral("channel"), QStringLiteral("ch") }, { QStringLiteral("userId"), QStringLiteral("rtc-user") } });
    }
    [[nodiscard]] int count(const char *method) const { return int(calls.count(QString::fromLatin1(method))); }
    // The arguments of the last call of the method; null when it was never called.
    [[nodiscard]] engine::StandardValue lastArguments(const char *method) const
    {
        for (qsizetype i = calls.size() - 1; i >= 0; --i) {
            if (calls[i] == QLatin1String(method))
                return arguments[size_t(i)];
        }
        return {};
    }

    std::map<QString, engine::StandardValue> answers;
    std::function<void(const QString &method)> onCall;
    QStringList calls;
    std::vector<engine::StandardValue> arguments;
    int listens = 0;
    int cancels = 0;

private:
    engine::MethodChannel m_channel;
    engine::EventChannel m_events;
    engine::EventSinkPtr m_sink;
};

} // namespace vexo::test
