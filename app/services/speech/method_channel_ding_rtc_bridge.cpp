/*
 * Turns each RTC call into a named channel message with a map of arguments and waits for its
 * answer. In invoke(), reply, error, "not implemented" and a timer all settle one shared promise;
 * failures become an empty value, which invokeInt maps to -1 and isInCall to false. In the other
 * direction, syncChannelSubscription listens to the event channel only while a callback is set,
 * and dispatchEvent normalizes each event and calls the matching callback. Without a messenger
 * neither channel exists, so calls give their fallback and no events arrive.
 */
#include "services/speech/method_channel_ding_rtc_bridge.h"

#include "platform/engine/event_channel.h"
#include "platform/engine/method_channel.h"

#include <QFuture>
#include <QPromise>
#include <QTimer>
#include <QtDebug>

#include <qcoro/qcorofuture.h>

namespace vexo {

using engine::StandardValue;
using engine::ValueMap;

namespace {

// Takes the method name and an error text, not the arguments: those of joinChannel carry the
// token, which must stay out of the log.
void logFailure(const QString &method, const QString &error)
{
    qWarning().noquote() << QStringLiteral("ding_rtc_bridge.") + method + QStringLiteral(": ") + error + QLatin1Char('\n');
}

// One call's answer: the first of reply, failure and time-out settles it.
struct PendingAnswer
{
    QPromise<std::optional<StandardValue>> promise;
    bool settled = false;

    void settle(std::optional<StandardValue> value)
    {
        // A reply may still come after the time-out, and the timer still fires after a reply; the
        // later one must not touch a finished promise.
        if (settled)
            return;
        settled = true;
        promise.addResult(std::move(value));
        promise.finish();
    }
};

} // namespace

MethodChannelDingRtcBridge::MethodChannelDingRtcBridge(engine::BinaryMessenger *messenger)
{
    if (messenger) {
        m_channel = std::make_unique<engine::MethodChannel>(*messenger, QLatin1String(kDingRtcBridgeChannel));
        m_events = std::make_unique<engine::EventChannel>(*messenger, QLatin1String(kDingRtcBridgeEventsChannel));
    }
}

MethodChannelDingRtcBridge::~MethodChannelDingRtcBridge()
{
    *m_alive = false;
    if (m_subscribed && m_events)
        m_events->cancel();
}

// Reads a number from whatever form it came in. Absent or null gives 0, a double is cut toward
// zero (2.9 gives 2), and the rest goes through its text: " 42 " gives 42, while "abc" and the
// boolean true give 0.
qint64 MethodChannelDingRtcBridge::asInt(const StandardValue *value)
{
    if (!value || value->isNull())
        return 0;
    if (const auto *v = value->asInt32())
        return *v;
    if (const auto *v = value->asInt64())
        return *v;
    if (const auto *v = value->asDouble())
        return qint64(*v);
    bool ok = false;
    const qint64 parsed = asString(value).trimmed().toLongLong(&ok);
    return ok ? parsed : 0;
}

QString MethodChannelDingRtcBridge::asString(const StandardValue *value)
{
    if (!value || value->isNull())
        return {};
    if (const auto *v = value->asString())
        return *v;
    if (const auto *v = value->asBool())
        return *v ? QStringLiteral("true") : QStringLiteral("false");
    if (const auto *v = value->asInt32())
        return QString::number(*v);
    if (const auto *v = value->asInt64())
        return QString::number(*v);
    // Six significant digits, the default of QString::number: 1234567.0 becomes "1.23457e+06".
    if (const auto *v = value->asDouble())
        return QString::number(*v);
    return value->debugText();
}

ValueMap MethodChannelDingRtcBridge::normalizeEvent(const StandardValue &event)
{
    const ValueMap *map = event.asMap();
    // An event that is no map is wrapped under the type "unknown", which dispatchEvent matches to
    // no callback, so it is dropped there.
    if (!map)
        return { { QStringLiteral("type"), QStringLiteral("unknown") }, { QStringLiteral("raw"), event } };
    // Keys become text, so lookups by name work whatever type the sender used: the integer key 1
    // turns into "1". Of two keys with the same text, the later in map order wins.
    ValueMap normalized;
    for (const auto &[key, value] : *map)
        normalized[StandardValue(asString(&key))] = value;
    return normalized;
}

std::optional<DingRtcObservedAudioFrame> DingRtcObservedAudioFrame::tryParse(const ValueMap &event)
{
    const auto data = event.find(StandardValue(QStringLiteral("data")));
    if (data == event.end() || !data->second.isBytes())
        return std::nullopt;
    // A missing field reaches asInt as null and becomes 0, so only "data" can make a frame
    // invalid.
    const auto number = [&event](const char *key) {
        const auto it = event.find(StandardValue(QString::fromLatin1(key)));
        return MethodChannelDingRtcBridge::asInt(it == event.end() ? nullptr : &it->second);
    };
    // Filled by position: the order here must follow the member order of the struct.
    return DingRtcObservedAudioFrame { *data->second.asBytes(), number("numOfSamples"), number("bytesPerSample"),
        number("numOfChannels"), number("samplesPerSec") };
}

QCoro::Task<std::optional<StandardValue>> MethodChannelDingRtcBridge::invoke(const QString &method, ValueMap arguments)
{
    if (!m_channel) {
        logFailure(method, QStringLiteral("no engine channel"));
        co_return std::nullopt;
    }
    // Shared by the three handlers and the timer, so whichever runs late still finds it, even when
    // the bridge is gone.
    auto pending = std::make_shared<PendingAnswer>();
    pending->promise.start();
    // Taken before the call goes out, so a handler that runs inside invokeMethod already has a
    // future to fill.
    QFuture<std::optional<StandardValue>> answer = pending->promise.future();
    // With no arguments a null value is sent rather than an empty map.
    m_channel->invokeMethod(method, arguments.empty() ? StandardValue() : StandardValue(std::move(arguments)),
        { [pending](const StandardValue &value) { pending->settle(value); },
            [pending, method](const engine::MethodError &error) {
                // Logged even if the timer has settled the call already; settle() then ignores the
                // value.
                logFailure(method, error.code + QLatin1Char(' ') + error.message);
                pending->settle(std::nullopt);
            },
            [pending, method] {
                logFailure(method, QStringLiteral("not implemented"));
                pending->settle(std::nullopt);
            } });
    // The timer has no context object, so it fires even after the bridge is destroyed and a
    // waiting task still ends. An answer does not cancel it: it then finds the call settled and
    // changes nothing.
    QTimer::singleShot(answerTimeoutMs, [pending, method] {
        if (!pending->settled)
            logFailure(method, QStringLiteral("no answer"));
        pending->settle(std::nullopt);
    });
    // The string behind `method` may be gone once this suspends, so the handlers hold copies, and
    // nothing below reads it or a member.
    const std::optional<StandardValue> value = co_await answer;
    co_return value;
}

QCoro::Task<qint64> MethodChannelDingRtcBridge::invokeInt(const QString &method, ValueMap arguments)
{
    // Named first: g++ 12 may destroy a temporary of a co_await expression twice.
    QCoro::Task<std::optional<StandardValue>> call = invoke(method, std::move(arguments));
    const std::optional<StandardValue> value = co_await std::move(call);
    // Tested before asInt, which would turn a null reply into 0 and hide the failure. A reply of 0
    // stays 0, and an unreadable text also gives 0, not -1.
    co_return value && !value->isNull() ? asInt(&*value) : -1;
}

QCoro::Task<> MethodChannelDingRtcBridge::initEngine()
{
    ValueMap arguments;
    // One entry is enough for invoke() to send a map instead of a null value.
    arguments[QStringLiteral("extras")] = QString();
    QCoro::Task<std::optional<StandardValue>> call = invoke(QStringLiteral("initEngine"), std::move(arguments));
    co_await std::move(call);
}

QCoro::Task<> MethodChannelDingRtcBridge::destroyEngine()
{
    QCoro::Task<std::optional<StandardValue>> call = invoke(QStringLiteral("destroyEngine"));
    co_await std::move(call);
}

QCoro::Task<bool> MethodChannelDingRtcBridge::isInCall()
{
    QCoro::Task<std::optional<StandardValue>> call = invoke(QStringLiteral("isInCall"));
    const std::optional<StandardValue> value = co_await std::move(call);
    // Only a boolean true counts; a reply of the integer 1 gives false.
    co_return value && value->asBool() && *value->asBool();
}

QCoro::Task<qint64> MethodChannelDingRtcBridge::joinChannel(const DingRtcAuthInfoParams &params, const QString &userName)
{
    // This method is no coroutine: the parameters are copied into the map before it returns, so
    // the caller's references need to last only for this call.
    ValueMap arguments = params.toMap();
    arguments[QStringLiteral("userName")] = userName;
    return invokeInt(QStringLiteral("joinChannel"), std::move(arguments));
}

QCoro::Task<qint64> MethodChannelDingRtcBridge::leaveChannel()
{
    return invokeInt(QStringLiteral("leaveChannel"));
}

namespace {

// The value parameter lets a bool or a 32-bit integer convert at the call; scoped enums do not
// convert by themselves, so callers cast them first.
ValueMap oneArgument(const char *key, StandardValue value)
{
    ValueMap arguments;
    arguments[QString::fromLatin1(key)] = std::move(value);
    return arguments;
}

} // namespace

QCoro::Task<qint64> MethodChannelDingRtcBridge::publishLocalAudioStream(bool enabled)
{
    return invokeInt(QStringLiteral("publishLocalAudioStream"), oneArgument("enabled", enabled));
}

QCoro::Task<qint64> MethodChannelDingRtcBridge::publishLocalVideoStream(bool enabled)
{
    return invokeInt(QStringLiteral("publishLocalVideoStream"), oneArgument("enabled", enabled));
}

QCoro::Task<qint64> MethodChannelDingRtcBridge::subscribeAllRemoteAudioStreams(bool subscribe)
{
    return invokeInt(QStringLiteral("subscribeAllRemoteAudioStreams"), oneArgument("subscribe", subscribe));
}

QCoro::Task<qint64> MethodChannelDingRtcBridge::subscribeAllRemoteVideoStreams(bool subscribe)
{
    return invokeInt(QStringLiteral("subscribeAllRemoteVideoStreams"), oneArgument("subscribe", subscribe));
}

QCoro::Task<qint64> MethodChannelDingRtcBridge::setAudioProfile(DingRtcAudioProfile profile, DingRtcAudioScenario scenario)
{
    // highQuality with defaultMode goes out as profile 1 and scenario 0.
    ValueMap arguments = oneArgument("profile", std::int32_t(profile));
    arguments[QStringLiteral("scenario")] = std::int32_t(scenario);
    return invokeInt(QStringLiteral("setAudioProfile"), std::move(arguments));
}

QCoro::Task<qint64> MethodChannelDingRtcBridge::setAudioDenoise(DingRtcAudioDenoiseMode mode)
{
    return invokeInt(QStringLiteral("setAudioDenoise"), oneArgument("mode", std::int32_t(mode)));
}

QCoro::Task<qint64> MethodChannelDingRtcBridge::enableAudioVolumeIndication(int intervalMs, int smooth, int reportVad)
{
    ValueMap arguments = oneArgument("intervalMs", std::int32_t(intervalMs));
    arguments[QStringLiteral("smooth")] = std::int32_t(smooth);
    arguments[QStringLiteral("reportVad")] = std::int32_t(reportVad);
    return invokeInt(QStringLiteral("enableAudioVolumeIndication"), std::move(arguments));
}

void MethodChannelDingRtcBridge::setEngineCallback(DingRtcEngineCallbacks callbacks)
{
    // The whole set is replaced: a member left empty here silences an event that the earlier set
    // handled. A subscription already running is kept if the new set has any callback.
    m_callbacks = std::move(callbacks);
    syncChannelSubscription();
}

void MethodChannelDingRtcBridge::clearEngineCallbacks()
{
    m_callbacks = {};
    syncChannelSubscription();
}

void MethodChannelDingRtcBridge::clearAudioFrameCallbacks()
{
    // The app registers no audio-frame observer; only the subscription may need to follow.
    syncChannelSubscription();
}

// Brings the subscription in line with the callbacks. It listens when there are callbacks but no
// subscription and cancels in the opposite case; otherwise it leaves things alone, so repeated
// calls do not listen twice.
void MethodChannelDingRtcBridge::syncChannelSubscription()
{
    if (!m_events)
        return;
    if (!m_callbacks.any()) {
        if (m_subscribed)
            m_events->cancel();
        m_subscribed = false;
        return;
    }
    if (m_subscribed)
        return;
    // Set before listen(), so a sync reached from inside it would not subscribe again.
    m_subscribed = true;
    engine::StreamListener listener;
    // The weak pointer does not keep the flag alive: once this object is destroyed lock() fails,
    // and a listener that is still held does not touch `this`.
    listener.onEvent = [this, alive = std::weak_ptr<bool>(m_alive)](const StandardValue &event) {
        if (alive.lock())
            dispatchEvent(event);
    };
    listener.onError = [](const engine::MethodError &error) { logFailure(QStringLiteral("rtcEvents"), error.code + QLatin1Char(' ') + error.message); };
    m_events->listen({}, std::move(listener));
}

void MethodChannelDingRtcBridge::dispatchEvent(const StandardValue &raw)
{
    // Covers decoding and the callbacks alike, so a standard exception from either is logged
    // instead of unwinding into the channel that delivered the event.
    try {
        const ValueMap event = normalizeEvent(raw);
        // The pointers returned lead into `event` and are valid only while it lives; a missing
        // field gives null, which asInt and asString accept.
        const auto field = [&event](const char *key) -> const StandardValue * {
            const auto it = event.find(StandardValue(QString::fromLatin1(key)));
            return it == event.end() ? nullptr : &it->second;
        };
        const QString type = asString(field("type"));
        if (type == QLatin1String("onJoinChannelResult")) {
            // Tested one by one, since a single callback is enough to keep the subscription. An
            // event that carries only its type arrives here as result 0, empty channel and user,
            // and elapsed 0.
            if (m_callbacks.onJoinChannelResult)
                m_callbacks.onJoinChannelResult(asInt(field("result")), asString(field("channel")), asString(field("userId")),
                    asInt(field("elapsed")));
        } else if (type == QLatin1String("onOccurError")) {
            if (m_callbacks.onOccurError)
                m_callbacks.onOccurError(asInt(field("error")), asString(field("message")));
        } else if (type == QLatin1String("onConnectionLost")) {
            if (m_callbacks.onConnectionLost)
                m_callbacks.onConnectionLost();
        } else if (type == QLatin1String("onCapturedAudioFrame") || type == QLatin1String("onProcessCapturedAudioFrame")
            || type == QLatin1String("onPublishAudioFrame") || type == QLatin1String("onPlaybackAudioFrame")
            || type == QLatin1String("onRemoteUserAudioFrame")) {
            // Parsed for its shape; no observer is registered, so it goes no further.
            (void)DingRtcObservedAudioFrame::tryParse(event);
        }
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("_dispatchRtcEvent"), QString::fromUtf8(e.what()));
    }
}

} // namespace vexo
