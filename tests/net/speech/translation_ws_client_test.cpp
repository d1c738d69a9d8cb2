/*
 * Tests the translation client's connection over its whole life and the parsing of what it
 * receives. The first tests call static helpers for the address, the retry waits, transcript rows
 * and languages; the others run a client against the gateway's translation hub, with a listener
 * that records the callbacks. Two kinds of time are in play: network events need the event loop,
 * through waitUntil or settle, while retries and heartbeats follow the ManualClock. A test
 * therefore lets the client finish handling an event before it advances the clock.
 */
#include "common/wire_tree.h"
#include "mock/manual_clock.h"
#include "services/speech/translation_ws_client.h"
#include "tests/net/meeting/coro_capture.h"
#include "tests/net/meeting/test_connect_environment.h"
#include "tests/support/gateway_fixture.h"
#include "tools/gateway/translation_hub.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using test::CoroCapture;
using test::waitUntil;

TEST(TranslationWsUrl, SchemePortAndQueryFollowTheGatewayAndSession)
{
    // https becomes wss and http becomes ws; a port in the base address is kept, and the path and
    // query are put after it.
    struct Case
    {
        const char *base;
        std::optional<QString> userId;
        const char *expected;
    } cases[] = {
        { "https://gw.example.com", QStringLiteral("u1"),
            "wss://gw.example.com/quarnasst-translate/translate?deviceId=desktop-u1&userId=u1&localLang=zh-CN" },
        { "http://127.0.0.1:8080", QStringLiteral("u1"),
            "ws://127.0.0.1:8080/quarnasst-translate/translate?deviceId=desktop-u1&userId=u1&localLang=zh-CN" },
        { "https://gw.example.com", std::nullopt,
            "wss://gw.example.com/quarnasst-translate/translate?deviceId=desktop-unknown&userId=&localLang=zh-CN" },
        { "http://gw.example.com:9000", QString(), "ws://gw.example.com:9000/quarnasst-translate/translate?deviceId=desktop-&userId=&localLang=zh-CN" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(TranslationWsClient::buildUrl(QUrl(QString::fromLatin1(c.base)), c.userId).toString().toStdString(), c.expected) << c.base;
    // The header says "unknown" for an empty id, where the query keeps the bare prefix.
    EXPECT_EQ(TranslationWsClient::deviceHeader(QString()), QStringLiteral("desktop-unknown"));
    EXPECT_EQ(TranslationWsClient::deviceHeader(std::nullopt), QStringLiteral("desktop-unknown"));
    EXPECT_EQ(TranslationWsClient::deviceHeader(QStringLiteral("u7")), QStringLiteral("desktop-u7"));
}

TEST(TranslationWsRetry, TheWaitDoublesFromSixteenSecondsThenSettlesAtTwoMinutes)
{
    // Up to n = 5 the wait is 16,000 doubled n times, so 16,000 * 32 = 512,000; from n = 6 it
    // drops to 120,000. The two minutes are no ceiling: three of the doubled waits are longer.
    const qint64 expected[] = { 16'000, 32'000, 64'000, 128'000, 256'000, 512'000, 120'000, 120'000, 120'000 };
    for (int n = 0; n < 9; ++n)
        EXPECT_EQ(TranslationWsClient::retryDelayMs(n), expected[n]) << n;
}

// Turns a literal into parsed data for the table below. The text must be valid JSON, as the tree
// is used unchecked; JSON that does not fit the type fails the test but still yields a default
// value, so the loop can go on.
AsrTextData parsedAsr(const char *json)
{
    const std::optional<json::WireTree> tree = json::WireTree::parse(QByteArray(json));
    QString error;
    const std::optional<AsrTextData> data = AsrTextData::fromJson(tree->root(), &error);
    EXPECT_TRUE(data.has_value()) << error.toStdString();
    return data.value_or(AsrTextData {});
}

TEST(AsrTextData, TheRowTextOfEachPanelComesFromItsLanguageElseAnother)
{
    // The target is the first language in the document other than currLang: in the third case
    // japanese stands before chinese and wins. With no second language, or when its value is
    // dropped, there is none. A missing isEnd counts as final, while 0 does not.
    struct Case
    {
        const char *pdata;
        bool final;
        std::optional<QString> target;
        const char *english;
        const char *chinese;
        const char *japanese;
    } cases[] = {
        { R"({"chatId":"c","currLang":"chinese","translations":{"chinese":"你好","english":"Hello"}})", true, QStringLiteral("english"),
            "Hello", "你好", "你好" },
        { R"({"chatId":"c","isEnd":0,"currLang":"chinese","translations":{"chinese":"你好"}})", false, std::nullopt, "你好", "你好", "你好" },
        { R"({"currLang":"english","translations":{"japanese":"こんにちは","english":"Hi","chinese":"嗨"}})", true, QStringLiteral("japanese"),
            "Hi", "こんにちは", "こんにちは" },
        // A value that is not text is dropped, the rest kept.
        { R"({"currLang":"english","translations":{"english":"Hi","chinese":7}})", true, std::nullopt, "Hi", "Hi", "Hi" },
        { R"({"currLang":"english"})", true, std::nullopt, "", "", "" },
    };
    for (const Case &c : cases) {
        const AsrTextData data = parsedAsr(c.pdata);
        EXPECT_EQ(data.isFinal(), c.final) << c.pdata;
        EXPECT_EQ(data.targetLang(), c.target) << c.pdata;
        // The table holds UTF-8 text, so fromUtf8 is needed here. A language without a translation
        // borrows another's text: the first case has no japanese, and that row shows the Chinese.
        EXPECT_EQ(data.textForRow(QStringLiteral("english")), QString::fromUtf8(c.english)) << c.pdata;
        EXPECT_EQ(data.textForRow(QStringLiteral("chinese")), QString::fromUtf8(c.chinese)) << c.pdata;
        EXPECT_EQ(data.textForRow(QStringLiteral("japanese")), QString::fromUtf8(c.japanese)) << c.pdata;
    }
}

TEST(TranslationLanguage, CodesAndLocaleTagsBothFindTheLanguage)
{
    EXPECT_EQ(TranslationLanguage::fromCode(QStringLiteral("ko-KR")), TranslationLanguage::korean);
    EXPECT_EQ(TranslationLanguage::fromCode(QStringLiteral("korean")), TranslationLanguage::korean);
    EXPECT_EQ(TranslationLanguage::fromCode(QStringLiteral("zh-CN")), TranslationLanguage::chinese);
    EXPECT_EQ(TranslationLanguage::fromCode(QStringLiteral("en-US")), TranslationLanguage::english);
    EXPECT_EQ(TranslationLanguage::fromCode(QStringLiteral("ja-JP")), TranslationLanguage::japanese);
    EXPECT_FALSE(TranslationLanguage::fromCode(QStringLiteral("french")).has_value());
    // Names and full locale tags match as a whole; the bare prefix finds nothing.
    EXPECT_FALSE(TranslationLanguage::fromCode(QStringLiteral("ko")).has_value());
    ASSERT_EQ(TranslationLanguage::all().size(), 4);
    EXPECT_EQ(TranslationLanguage::all()[0], TranslationLanguage::chinese);
    EXPECT_EQ(TranslationLanguage::all()[3], TranslationLanguage::korean);
}

// Keeps each callback's data in its own list and a short name in events, which gives the order
// across kinds. State changes stay out of events, so a test that compares the names is not
// disturbed by them.
class RecordingTranslationListener : public TranslationWsListener
{
public:
    void onChatId(const ChatIdData &data) override
    {
        chatIds.append(data);
        events.append(QStringLiteral("chatId"));
    }
    void onAsrText(const AsrTextData &data) override
    {
        texts.append(data);
        events.append(QStringLiteral("asr"));
    }
    void onTranslateStopAck(const StopAckData &data) override
    {
        acks.append(data);
        events.append(QStringLiteral("ack"));
    }
    void onBackError(const ErrorData &data) override
    {
        backErrors.append(data);
        events.append(QStringLiteral("backError"));
    }
    void onError(const QString &message) override
    {
        errors.append(message);
        events.append(QStringLiteral("error"));
    }
    void onConnectionStateChanged(WsConnectionState state) override { states.append(state); }

    QList<ChatIdData> chatIds;
    QList<AsrTextData> texts;
    QList<StopAckData> acks;
    QList<ErrorData> backErrors;
    QStringList errors;
    QStringList events;
    QList<WsConnectionState> states;
};

class TranslationWsClientTest : public test::GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        env.userToken = issueToken(env.userId);
        // The callbacks read the address and userId when the client asks, not now: userId is set
        // only after this, and a test may change it before it connects.
        client = std::make_unique<TranslationWsClient>(TranslationWsClientDeps { &env, &clock, [this] { return baseUrl(); },
            [this]() -> std::optional<QString> { return userId; } });
        client->setListener(&listener);
        userId = env.userId;
    }
    void TearDown() override
    {
        // The client goes first; a server that vanished under it would be a lost connection, with
        // an error state and a new retry.
        client.reset();
        GatewayFixture::TearDown();
    }
    gateway::TranslationHub &hub() { return *gateway().findChild<gateway::TranslationHub *>(); }
    // A refusal and a timeout both give false, so a test that expects a refusal checks more than
    // this value.
    bool connected()
    {
        CoroCapture<bool> connecting(client->connect());
        return waitUntil([&] { return connecting.done(); }) && connecting.value();
    }
    void disconnected()
    {
        CoroCapture<bool> closing([](TranslationWsClient &c) -> QCoro::Task<bool> {
            co_await c.disconnect();
            co_return true;
        }(*client));
        waitUntil([&] { return closing.done(); });
    }
    // Lets real time pass with the event loop running, so that something unwanted has the chance
    // to show up. The manual clock does not move.
    static void settle() { waitUntil([] { return false; }, 60); }
    // Searches from the newest frame back and returns its pdata. Frames that are no JSON object
    // parse to an empty one and are passed over; an empty result also stands for a frame without
    // pdata.
    QJsonObject lastRequest(const char *event)
    {
        for (qsizetype i = hub().rawLog().size() - 1; i >= 0; --i) {
            const QJsonObject frame = QJsonDocument::fromJson(hub().rawLog()[i].toUtf8()).object();
            if (frame.value(QStringLiteral("event")) == QLatin1String(event))
                return frame.value(QStringLiteral("payload")).toObject().value(QStringLiteral("pdata")).toObject();
        }
        return {};
    }

    test::TestConnectEnvironment env;
    ManualClock clock;
    // The id the client claims, kept apart from env.userId, to which the token is issued, so that
    // a test can make the two disagree.
    std::optional<QString> userId;
    RecordingTranslationListener listener;
    std::unique_ptr<TranslationWsClient> client;
};

TEST_F(TranslationWsClientTest, AChatOpensStreamsResultsAndStops)
{
    ASSERT_TRUE(connected());
    EXPECT_EQ(client->state(), WsConnectionState::connected);
    const QUrlQuery query(QUrl(QString::fromUtf8(hub().acceptedTargets().value(0))).query());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("userId")), env.userId);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("localLang")), QStringLiteral("zh-CN"));

    client->sendAsrTranslateConfig(QStringLiteral("chinese"), QStringLiteral("english"));
    ASSERT_TRUE(waitUntil([&] { return listener.chatIds.size() == 1; }));
    const QJsonObject config = lastRequest("REQ_ASR_TRANSLATE_CONFIG");
    EXPECT_EQ(config.value(QStringLiteral("sourceLanguage")), QStringLiteral("chinese"));
    EXPECT_EQ(config.value(QStringLiteral("targetLanguage")), QStringLiteral("english"));
    EXPECT_EQ(config.value(QStringLiteral("conversationType")), QStringLiteral("FACE_TO_FACE"));
    EXPECT_EQ(qint64(config.value(QStringLiteral("extendAttr")).toObject().value(QStringLiteral("requestTs")).toDouble()), clock.nowMs());
    // A reference into the listener's list: a second chat id could move the elements, so it holds
    // only while one chat is opened.
    const ChatIdData &chat = listener.chatIds[0];
    EXPECT_EQ(chat.chatId, hub().lastChatId());
    ASSERT_TRUE(chat.rtcInfo.has_value());
    EXPECT_EQ(chat.rtcInfo->channelId, hub().chats().last().channelId);
    EXPECT_EQ(chat.rtcInfo->rtcToken, hub().chats().last().rtcToken);

    hub().sendUtterance(chat.chatId, QStringLiteral("one"), false);
    hub().sendUtterance(chat.chatId, QStringLiteral("one two"), true);
    ASSERT_TRUE(waitUntil([&] { return listener.texts.size() == 2; }));
    EXPECT_FALSE(listener.texts[0].isFinal());
    EXPECT_TRUE(listener.texts[1].isFinal());
    EXPECT_EQ(listener.texts[1].chatId, chat.chatId);
    EXPECT_EQ(listener.texts[1].targetLang(), QStringLiteral("english"));

    client->sendTranslateStop(chat.chatId);
    ASSERT_TRUE(waitUntil([&] { return listener.acks.size() == 1; }));
    EXPECT_EQ(listener.acks[0].chatId, chat.chatId);
    EXPECT_TRUE(listener.errors.isEmpty()) << listener.errors.join(u'\n').toStdString();
}

TEST_F(TranslationWsClientTest, ConnectWhileOpenKeepsTheSocketAndWhileOpeningRefuses)
{
    CoroCapture<bool> first(client->connect());
    // The second call comes while the first is still opening: it gets false and must leave the
    // first alone. The later call on the open socket gets true without a new handshake.
    CoroCapture<bool> second(client->connect());
    ASSERT_TRUE(waitUntil([&] { return first.done() && second.done(); }));
    EXPECT_TRUE(first.value());
    EXPECT_FALSE(second.value());
    ASSERT_TRUE(connected());
    settle();
    EXPECT_EQ(hub().handshakeCount(), 1);
    EXPECT_EQ(hub().openConnectionCount(), 1);
}

TEST_F(TranslationWsClientTest, AnotherUsersIdInTheQueryIsRefused)
{
    // The token belongs to env.userId, so the claimed id does not match it. The change still
    // counts because the id is asked for at connect time.
    userId = QStringLiteral("someone-else");
    env.userToken = issueToken(env.userId);
    EXPECT_FALSE(connected());
    EXPECT_EQ(client->state(), WsConnectionState::error);
    EXPECT_EQ(hub().openConnectionCount(), 0);
    EXPECT_EQ(listener.errors.size(), 1);
}

TEST_F(TranslationWsClientTest, FailedOpeningsRetryOnTheGrowingWaitAndASuccessResetsIt)
{
    env.userToken = QStringLiteral("not-issued");
    EXPECT_FALSE(connected());
    EXPECT_TRUE(client->retryPending());
    const qint64 waits[] = { 16'000, 32'000, 64'000 };
    int handshakes = hub().handshakeCount();
    for (const qint64 wait : waits) {
        clock.advanceBy(wait - 1);
        settle();
        EXPECT_EQ(hub().handshakeCount(), handshakes) << "retried before " << wait;
        clock.advanceBy(1);
        // Both conditions are needed: the next wait starts once the client has handled the
        // failure, and time that passes before that would not count towards it.
        ASSERT_TRUE(waitUntil([&] { return hub().handshakeCount() == handshakes + 1 && client->state() == WsConnectionState::error; }));
        handshakes = hub().handshakeCount();
    }
    // One failed connect and three failed retries make 4; the wait now running is 16,000 * 8 =
    // 128,000.
    EXPECT_EQ(client->retryCount(), 4);

    env.userToken = issueToken(env.userId);
    clock.advanceBy(128'000);
    ASSERT_TRUE(waitUntil([&] { return client->state() == WsConnectionState::connected; }));
    EXPECT_EQ(client->retryCount(), 0);

    // A loss after a good connection waits 16 s again.
    hub().closeAll();
    ASSERT_TRUE(waitUntil([&] { return client->state() == WsConnectionState::error; }));
    handshakes = hub().handshakeCount();
    clock.advanceBy(15'999);
    settle();
    EXPECT_EQ(hub().handshakeCount(), handshakes);
    clock.advanceBy(1);
    ASSERT_TRUE(waitUntil([&] { return client->state() == WsConnectionState::connected; }));
}

TEST_F(TranslationWsClientTest, OneConnectionLossSchedulesOneRetry)
{
    ASSERT_TRUE(connected());
    // A server that goes away brings both a socket error and the end of the stream.
    stopGateway();
    ASSERT_TRUE(waitUntil([&] { return client->state() == WsConnectionState::error; }));
    // Gives the second of the two signals time to arrive before the counts are taken; otherwise a
    // doubled retry could go unseen.
    settle();
    EXPECT_EQ(client->retryCount(), 1);
    EXPECT_EQ(std::count(listener.states.begin(), listener.states.end(), WsConnectionState::error), 1);
    ASSERT_TRUE(restartGateway());
    env.userToken = issueToken(env.userId);
    // Restarting the gateway took no simulated time, so the full 16,000 ms are still ahead.
    clock.advanceBy(15'999);
    settle();
    EXPECT_EQ(client->state(), WsConnectionState::error);
    clock.advanceBy(1);
    ASSERT_TRUE(waitUntil([&] { return client->state() == WsConnectionState::connected; }));
}

TEST_F(TranslationWsClientTest, AfterDisconnectNoCloseOrErrorSchedulesARetry)
{
    ASSERT_TRUE(connected());
    disconnected();
    EXPECT_EQ(client->state(), WsConnectionState::closed);
    hub().closeAll();
    settle();
    // Longer than the longest wait, 512,000 ms, so a retry left behind at any step would have
    // fired.
    clock.advanceBy(600'000);
    settle();
    EXPECT_EQ(client->state(), WsConnectionState::closed);
    EXPECT_FALSE(client->retryPending());
    EXPECT_EQ(hub().handshakeCount(), 1);
}

TEST_F(TranslationWsClientTest, ADisconnectDuringTheOpeningLeavesNoSocketBehind)
{
    CoroCapture<bool> opening(client->connect());
    // The pending connect is not awaited first: the disconnect overtakes it, and it must then end
    // with false.
    disconnected();
    ASSERT_TRUE(waitUntil([&] { return opening.done(); }));
    EXPECT_FALSE(opening.value());
    settle();
    EXPECT_EQ(client->state(), WsConnectionState::closed);
    // The hub may have accepted the socket before the client gave it up, so its count gets time to
    // fall to 0.
    EXPECT_TRUE(waitUntil([&] { return hub().openConnectionCount() == 0; }));
    // Covers two heartbeat periods of 30,000 ms and the first retry wait of 16,000 ms.
    clock.advanceBy(60'000);
    settle();
    EXPECT_EQ(hub().rawLog().size(), 0) << "no heartbeat from a late socket";
}

TEST_F(TranslationWsClientTest, TheHeartbeatGoesEveryThirtySeconds)
{
    ASSERT_TRUE(connected());
    clock.advanceBy(29'999);
    settle();
    // Connecting sends no heartbeat by itself; the first is due a full period later.
    EXPECT_TRUE(lastRequest("REQ_HEARTBEAT").isEmpty());
    clock.advanceBy(1);
    ASSERT_TRUE(waitUntil([&] { return !lastRequest("REQ_HEARTBEAT").isEmpty(); }));
    EXPECT_EQ(qint64(lastRequest("REQ_HEARTBEAT").value(QStringLiteral("clientTs")).toDouble()), clock.nowMs());
}

TEST_F(TranslationWsClientTest, IncomingFramesReachTheirHandlerOrReportWhyNot)
{
    // A wrong type in a field, such as isEnd as text or rtcInfo as a string, makes the whole frame
    // an error, while a translation that is not text costs only that entry.
    struct Case
    {
        const char *frame;
        bool binary;
        const char *events; // what the listener hears, comma separated
    } cases[] = {
        { R"({"event":"BACK_ASR_TEXT","payload":{"pdata":{"chatId":"c","isEnd":"1"}}})", false, "error" },
        { R"({"event":"BACK_ASR_TEXT","payload":{"pdata":{"chatId":"c","translations":{"english":3,"chinese":"好"}}}})", false, "asr" },
        { R"({"event":"BACK_CHAT_ID"})", false, "" },
        { R"({"event":"BACK_HEARTBEAT","payload":{"pdata":{"serverTs":1}}})", false, "" },
        { R"({"event":"BACK_ERROR","payload":{"pdata":{"errorMessage":"busy","retryable":true}}})", false, "backError" },
        { R"({"event":"BACK_ERROR","payload":{"pdata":{"retryable":"yes"}}})", false, "error" },
        { R"({"event":"BACK_CHAT_ID","payload":{"pdata":{"chatId":"c","rtcInfo":"none"}}})", false, "error" },
        { R"({"event":"BACK_TRANSLATE_STOP_ACK","payload":{"pdata":{"chatId":"c"}}})", false, "ack" },
        { R"({"event":"SOMETHING_ELSE","payload":{"pdata":{}}})", false, "" },
        { "null", false, "" },
        { "[1]", false, "error" },
        { "", false, "error" },
        { "not json", false, "error" },
        { R"({"event":"BACK_ASR_TEXT","payload":"x"})", false, "error" },
        { "\x01\x02", true, "" },
    };
    ASSERT_TRUE(connected());
    for (const Case &c : cases) {
        listener.events.clear();
        hub().sendRawFrame(QByteArray(c.frame), c.binary);
        // A marker: frames on one socket arrive in order, so once its ack is the last event, the
        // frame under test has been dealt with, even if it caused no call. It is taken off again
        // before the comparison.
        hub().sendRawFrame(QByteArray(R"({"event":"BACK_TRANSLATE_STOP_ACK","payload":{"pdata":{}}})"));
        ASSERT_TRUE(waitUntil([&] { return listener.events.contains(QStringLiteral("ack")) && listener.events.last() == QLatin1String("ack"); }));
        listener.events.removeLast();
        EXPECT_EQ(listener.events.join(u','), QString::fromLatin1(c.events)) << c.frame;
    }
    // Only the well-formed error frame came through as data; the one with text for retryable went
    // to onError.
    ASSERT_EQ(listener.backErrors.size(), 1);
    EXPECT_EQ(listener.backErrors[0].errorMessage, QStringLiteral("busy"));
    EXPECT_TRUE(listener.backErrors[0].retryable);
    // Bad frames are reported or passed over, but they must not cost the connection.
    EXPECT_EQ(client->state(), WsConnectionState::connected);
}

} // namespace
} // namespace vexo
