/*
 * Runs the method-channel RTC bridge against an in-process engine messenger, with a scripted
 * native end on the far side of the channel. A call goes from an adapter, or straight from the
 * bridge, through `appSide()` to the scripted end, which records its name and arguments and
 * returns a prepared answer. Events travel the other way, from `emitEvent` to the callbacks
 * registered on the bridge. Answers and subscriptions arrive through the event loop, so the tests
 * wait for a state before they check it. The last test uses the process-wide bridge, whose state
 * outlives a test and has to be reset at its end.
 */
#include "platform/engine/engine_messenger.h"
#include "services/speech/ding_rtc_adapter.h"
#include "services/speech/ding_rtc_bridge.h"
#include "services/speech/method_channel_ding_rtc_bridge.h"
#include "tests/net/meeting/coro_capture.h"
#include "tests/support/gateway_fixture.h"
#include "tests/support/scripted_rtc_native.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

using engine::StandardValue;
using engine::ValueMap;
using test::CoroCapture;
using test::waitUntil;

// A Qt message handler is a plain function and can capture nothing, so the lines it collects live
// in a global. Tests clear it before they install the handler.
QStringList g_rtcBridgeLog;
void captureRtcBridgeLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_rtcBridgeLog << message;
}

// Runs a task to its end and returns its value. On a timeout the expectation fails but the test
// goes on with a default `T`, so a numeric call that never finished shows up as 0 rather than the
// fallback -1.
template<typename T> T awaitedRtc(QCoro::Task<T> task)
{
    CoroCapture<T> capture(std::move(task));
    EXPECT_TRUE(waitUntil([&] { return capture.done(); }));
    return capture.done() ? capture.value() : T {};
}

// `CoroCapture` is used with a value type here, so the void task is wrapped in a coroutine that
// returns true. The task is passed as a parameter, not captured: parameters move into the
// coroutine frame, while the lambda object dies at the end of the statement, possibly before the
// coroutine resumes.
void awaitedRtcVoid(QCoro::Task<> task)
{
    CoroCapture<bool> capture([](QCoro::Task<> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(task)));
    EXPECT_TRUE(waitUntil([&] { return capture.done(); }));
}

// GoogleTest builds a new fixture for each test, so no handler or recorded call carries over
// through the messenger. It also outlives the bridges and native ends that the test bodies declare
// as locals.
class DingRtcBridgeTest : public ::testing::Test
{
protected:
    engine::EngineMessenger messenger;
};

// No scripted native is attached to the messenger here, so the calls find no one to answer. Number
// results must then be -1 and the boolean false, and a void call must still complete.
TEST_F(DingRtcBridgeTest, WithoutANativeSideEveryCallFallsBackAndSaysWhich)
{
    MethodChannelDingRtcBridge bridge(&messenger.appSide());
    g_rtcBridgeLog.clear();
    const auto previous = qInstallMessageHandler(captureRtcBridgeLog);
    const qint64 joined = awaitedRtc(bridge.joinChannel({ QStringLiteral("ch"), QStringLiteral("u"), QStringLiteral("app"), QStringLiteral("secret-token") }, {}));
    const bool inCall = awaitedRtc(bridge.isInCall());
    awaitedRtcVoid(bridge.initEngine());
    const qint64 published = awaitedRtc(bridge.publishLocalAudioStream(true));
    // The earlier handler goes back before the checks, so the captured log holds just what was
    // written during the four calls.
    qInstallMessageHandler(previous);
    EXPECT_EQ(joined, -1);
    EXPECT_FALSE(inCall);
    EXPECT_EQ(published, -1);
    const QString all = g_rtcBridgeLog.join(u'\n');
    // The count must be exactly one: a missing line would hide a fallback, a second one would
    // report it twice. The colon and space after the name keep a longer method name with the same
    // beginning from being counted.
    for (const char *method : { "joinChannel", "isInCall", "initEngine", "publishLocalAudioStream" })
        EXPECT_EQ(all.count(QStringLiteral("ding_rtc_bridge.") + QLatin1String(method) + QStringLiteral(": ")), 1) << method << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("secret-token"))) << "the join token never reaches the log";

    // A bridge built without a messenger gives the same fallback as one whose messenger has no
    // native end.
    MethodChannelDingRtcBridge detached(nullptr);
    EXPECT_EQ(awaitedRtc(detached.leaveChannel()), -1);
}

TEST_F(DingRtcBridgeTest, ANullAnswerIsTheFallbackAndNumbersArriveAsSent)
{
    test::ScriptedRtcNative native(messenger.nativeSide());
    // A default `StandardValue` is a null answer: the native end did reply, but with nothing
    // usable, and the caller gets -1 as if there had been no reply. The 7 for the join must come
    // through unchanged, not reduced to a success or failure code.
    native.answers[QStringLiteral("leaveChannel")] = StandardValue();
    native.answers[QStringLiteral("joinChannel")] = StandardValue(std::int64_t(7));
    native.answers[QStringLiteral("isInCall")] = StandardValue(true);
    MethodChannelDingRtcBridge bridge(&messenger.appSide());
    EXPECT_EQ(awaitedRtc(bridge.leaveChannel()), -1);
    EXPECT_EQ(awaitedRtc(bridge.joinChannel({ QStringLiteral("ch"), QStringLiteral("u"), QStringLiteral("app"), QStringLiteral("t") }, {})), 7);
    EXPECT_TRUE(awaitedRtc(bridge.isInCall()));
    const StandardValue join = native.lastArguments("joinChannel");
    // The user name was left empty in the call, yet its key must be present with an empty string
    // instead of being omitted. The null check comes first because the next line dereferences what
    // `find` returned.
    for (const auto &[key, value] : std::initializer_list<std::pair<const char *, const char *>> {
             { "channelId", "ch" }, { "userId", "u" }, { "appId", "app" }, { "token", "t" }, { "userName", "" } }) {
        ASSERT_NE(join.find(QString::fromLatin1(key)), nullptr) << key;
        EXPECT_EQ(*join.find(QString::fromLatin1(key)), StandardValue(QString::fromLatin1(value))) << key;
    }
}

TEST_F(DingRtcBridgeTest, TheAudioOnlySetUpSendsItsSixCallsInOrder)
{
    test::ScriptedRtcNative native(messenger.nativeSide());
    native.answerAsAWorkingEngine();
    DingRtcAdapter adapter(QStringLiteral("app-1"), std::make_shared<MethodChannelDingRtcBridge>(&messenger.appSide()));
    awaitedRtcVoid(adapter.setupAudioOnly());
    // Comparing the whole list checks the order as well as the names, and would also catch an
    // extra call.
    EXPECT_EQ(native.calls, (QStringList { QStringLiteral("setAudioProfile"), QStringLiteral("setAudioDenoise"),
                                QStringLiteral("subscribeAllRemoteAudioStreams"), QStringLiteral("publishLocalVideoStream"),
                                QStringLiteral("subscribeAllRemoteVideoStreams"), QStringLiteral("enableAudioVolumeIndication") }));
    // `arguments` runs parallel to `calls`, so index 0 belongs to `setAudioProfile` and index 5 to
    // `enableAudioVolumeIndication`.
    EXPECT_EQ(native.arguments[0], StandardValue(ValueMap { { QStringLiteral("profile"), std::int32_t(1) }, { QStringLiteral("scenario"), std::int32_t(0) } }));
    EXPECT_EQ(native.arguments[1], StandardValue(ValueMap { { QStringLiteral("mode"), std::int32_t(2) } }));
    EXPECT_EQ(native.arguments[2], StandardValue(ValueMap { { QStringLiteral("subscribe"), true } }));
    EXPECT_EQ(native.arguments[5], StandardValue(ValueMap { { QStringLiteral("intervalMs"), std::int32_t(100) },
                                       { QStringLiteral("smooth"), std::int32_t(3) }, { QStringLiteral("reportVad"), std::int32_t(1) } }));

    // `RtcInfo` carries no app id; the adapter adds the one it was constructed with, which is why
    // "app-1" is expected in the arguments.
    awaitedRtc(adapter.joinChannel(RtcInfo { QStringLiteral("ch-9"), QStringLiteral("rtc-u"), QStringLiteral("tok") }));
    const StandardValue join = native.lastArguments("joinChannel");
    EXPECT_EQ(*join.find(QStringLiteral("appId")), StandardValue(QStringLiteral("app-1")));
    EXPECT_EQ(*join.find(QStringLiteral("channelId")), StandardValue(QStringLiteral("ch-9")));
    EXPECT_EQ(*join.find(QStringLiteral("token")), StandardValue(QStringLiteral("tok")));
}

TEST_F(DingRtcBridgeTest, EventsAreCoercedAndOnlyReachCallbacksWhileRegistered)
{
    test::ScriptedRtcNative native(messenger.nativeSide());
    MethodChannelDingRtcBridge bridge(&messenger.appSide());
    QStringList heard;
    DingRtcEngineCallbacks callbacks;
    // The brackets make an empty channel or user id visible: a join without either reads "join 0
    // [] [] 0".
    callbacks.onJoinChannelResult = [&](qint64 result, const QString &channel, const QString &userId, qint64 elapsed) {
        heard << QStringLiteral("join %1 [%2] [%3] %4").arg(result).arg(channel, userId).arg(elapsed);
    };
    callbacks.onOccurError = [&](qint64 code, const QString &message) { heard << QStringLiteral("error %1 %2").arg(code).arg(message); };
    callbacks.onConnectionLost = [&] { heard << QStringLiteral("lost"); };
    EXPECT_FALSE(bridge.subscribed());
    bridge.setEngineCallback(callbacks);
    // The subscription reaches the native end asynchronously. Emitting before it is listening
    // would test the timing of the set-up, not the handling of events.
    ASSERT_TRUE(waitUntil([&] { return native.listening(); }));

    struct Case
    {
        StandardValue event;
        const char *expected; // empty: dropped
    };
    // Fields are converted leniently: the string "0" becomes 0, 2.9 is cut to 2, the number 5
    // becomes the channel "5", and the unreadable "x" and missing fields become 0 or an empty
    // string. A bare string and a map without a "type" key are dropped. No callback is set for
    // audio frames or volume, so those rows show that such events do not disturb the stream.
    const Case cases[] = {
        { ValueMap { { QStringLiteral("type"), QStringLiteral("onJoinChannelResult") }, { QStringLiteral("result"), QStringLiteral("0") } }, "join 0 [] [] 0" },
        { ValueMap { { QStringLiteral("type"), QStringLiteral("onJoinChannelResult") }, { QStringLiteral("result"), 2.9 },
              { QStringLiteral("channel"), std::int32_t(5) }, { QStringLiteral("elapsed"), QStringLiteral("x") } }, "join 2 [5] [] 0" },
        { ValueMap { { QStringLiteral("type"), QStringLiteral("onOccurError") }, { QStringLiteral("error"), std::int64_t(-17) },
              { QStringLiteral("message"), QStringLiteral("busy") } }, "error -17 busy" },
        { ValueMap { { QStringLiteral("type"), QStringLiteral("onConnectionLost") } }, "lost" },
        { StandardValue(QStringLiteral("onConnectionLost")), "" },
        { ValueMap { { QStringLiteral("type"), QStringLiteral("onCapturedAudioFrame") } }, "" },
        { ValueMap { { QStringLiteral("type"), QStringLiteral("onCapturedAudioFrame") }, { QStringLiteral("data"), QByteArray("\x01\x02", 2) } }, "" },
        { ValueMap { { QStringLiteral("type"), QStringLiteral("onAudioVolumeIndication") } }, "" },
        { ValueMap { { std::int32_t(1), QStringLiteral("onConnectionLost") } }, "" },
    };
    for (const Case &c : cases) {
        heard.clear();
        native.emitEvent(c.event);
        // A dropped event leaves nothing to wait for, so a known event follows it as a marker.
        // Once the marker is heard, the event before it has been dealt with; the marker is then
        // removed and what remains is compared.
        native.emitEvent(ValueMap { { QStringLiteral("type"), QStringLiteral("onConnectionLost") } });
        // `contains` is tested first because `last()` must not be called on an empty list.
        ASSERT_TRUE(waitUntil([&] { return heard.contains(QStringLiteral("lost")) && heard.last() == QLatin1String("lost"); }));
        heard.removeLast();
        EXPECT_EQ(heard.join(u'|'), QString::fromLatin1(c.expected)) << c.event.debugText().toStdString();
    }

    // The bridge is a local object, so the shared pointer gets a deleter that does nothing;
    // otherwise the adapter's release would delete an object on the stack.
    DingRtcAdapter adapter(QStringLiteral("app"), std::shared_ptr<DingRtcBridgePlatform>(&bridge, [](DingRtcBridgePlatform *) {}));
    adapter.clearCallbacks();
    EXPECT_FALSE(bridge.subscribed());
    // The cancel must have reached the native end before the next event is sent, or that event
    // could still belong to the old subscription.
    ASSERT_TRUE(waitUntil([&] { return native.cancels == 1; }));
    heard.clear();
    native.emitEvent(ValueMap { { QStringLiteral("type"), QStringLiteral("onConnectionLost") } });
    // The condition can't become true, so this just lets events run until the limit of 100 is used
    // up. Its false result is expected and therefore ignored.
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(heard.isEmpty());

    // An engine callback that throws is logged and dropped; the stream goes on.
    callbacks.onConnectionLost = [&] {
        heard << QStringLiteral("threw");
        throw std::runtime_error("boom");
    };
    bridge.setEngineCallback(callbacks);
    ASSERT_TRUE(waitUntil([&] { return native.listening(); }));
    native.emitEvent(ValueMap { { QStringLiteral("type"), QStringLiteral("onConnectionLost") } });
    native.emitEvent(ValueMap { { QStringLiteral("type"), QStringLiteral("onOccurError") }, { QStringLiteral("error"), std::int32_t(1) } });
    // Two entries are needed: "threw" from the callback that raised, and the error event sent
    // after it. The second proves the exception did not end the subscription.
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 2; }));
    // The event had no message, so the text ends with the space before an empty string.
    EXPECT_EQ(heard.last(), QStringLiteral("error 1 "));
}

// The process's one bridge: two callers reach the hosting window's engine through it; the host's
// end ends that platform, and a later host takes over.
TEST_F(DingRtcBridgeTest, TheProcessBridgeGoesToItsHostsEngineAndFallsBackOnceTheHostWent)
{
    DingRtcBridge &bridge = DingRtcBridge::instance();
    test::ScriptedRtcNative native(messenger.nativeSide());
    native.answerAsAWorkingEngine();
    native.answers[QStringLiteral("isInCall")] = StandardValue(true);
    auto host = std::make_unique<QObject>();
    // The host object decides how long this factory counts: destroying it below leaves the bridge
    // without a platform.
    bridge.setPlatformFactory(host.get(), [this] { return std::make_shared<MethodChannelDingRtcBridge>(&messenger.appSide()); });
    EXPECT_EQ(DingRtcBridge::shared().get(), &bridge) << "every holder shares the one bridge";

    DingRtcAdapter first(QStringLiteral("app-a"), DingRtcBridge::shared());
    DingRtcAdapter second(QStringLiteral("app-b"), DingRtcBridge::shared());
    EXPECT_TRUE(awaitedRtc(first.isInCall()));
    EXPECT_EQ(awaitedRtc(second.publishLocalAudioStream(true)), 0);
    // Two adapters with different app ids show up in one native record, in call order, so both
    // went through the same platform.
    EXPECT_EQ(native.calls, (QStringList { QStringLiteral("isInCall"), QStringLiteral("publishLocalAudioStream") }));

    // A callback set by one caller hears the engine, as the events arrive on the host's channel.
    qint64 joinedWith = -99;
    DingRtcEngineCallbacks callbacks;
    callbacks.onJoinChannelResult = [&](qint64 result, const QString &, const QString &, qint64) { joinedWith = result; };
    first.setEngineCallback(std::move(callbacks));
    ASSERT_TRUE(waitUntil([&] { return native.listening(); }));
    native.emitJoined(0);
    ASSERT_TRUE(waitUntil([&] { return joinedWith == 0; }));
    // The callback was set through `first` but is cleared through `second`: it belongs to the
    // shared bridge, not to the adapter that registered it.
    second.clearCallbacks();
    ASSERT_TRUE(waitUntil([&] { return !native.listening(); })) << "the one bridge's subscription ends with its last callback";

    host.reset();
    EXPECT_FALSE(bridge.hasHost());
    g_rtcBridgeLog.clear();
    // Captures what the fallback logs so that it does not land in the test output.
    const auto previous = qInstallMessageHandler(captureRtcBridgeLog);
    const bool inCall = awaitedRtc(first.isInCall());
    qInstallMessageHandler(previous);
    EXPECT_FALSE(inCall) << "no host: the fallback";
    EXPECT_EQ(native.calls.size(), 2) << "nothing reaches the engine of a host that went";

    engine::EngineMessenger later;
    test::ScriptedRtcNative laterNative(later.nativeSide());
    laterNative.answerAsAWorkingEngine();
    QObject laterHost;
    bridge.setPlatformFactory(&laterHost, [&later] { return std::make_shared<MethodChannelDingRtcBridge>(&later.appSide()); });
    // `second` was created under the first host and is not rebuilt. It reaches the new engine
    // because the bridge, not the adapter, holds the platform.
    EXPECT_EQ(awaitedRtc(second.leaveChannel()), 0);
    EXPECT_EQ(laterNative.calls, QStringList { QStringLiteral("leaveChannel") });
    // The factory refers to the local `later`, while the bridge lives as long as the process.
    // Without this reset it could keep a factory pointing at a destroyed messenger.
    bridge.setPlatformFactory(nullptr, {});
}

} // namespace
} // namespace vexo
