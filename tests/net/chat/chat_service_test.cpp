/*
 * Sends chat requests through a chat service to a test gateway and checks the events that come
 * back, the blocks they merge into and the requests the gateway logged. Bracketed questions such
 * as "[all]" or "[reset]" select a scripted reply. Failures on the streaming calls arrive as
 * events carrying a failure kind, so most tests gather a whole reply first and then inspect it.
 * Tests that must act in the middle of a reply slow the frames down, listen themselves and wait
 * for the first event. The last test goes below the service and reads the HTTP stream directly.
 */
#include "mock/manual_clock.h"
#include "services/chat/chat_stream_manager.h"
#include "tests/net/chat/chat_test_support.h"

#include <QCborArray>
#include <QElapsedTimer>
#include <QTest>

#include <qcoro/qcorotimer.h>

using namespace vexo;
using vexo::test::CollectedReply;
using vexo::test::waitUntil;

namespace {

using ChatServiceTest = vexo::test::ChatGatewayFixture;

// Listens until the reply reports done or ten seconds pass. The subscription is a named local so
// that it lasts through the wait. A time-out is recorded with EXPECT, so the caller still gets the
// events gathered so far and goes on to its own checks.
CollectedReply collect(ChatReplyStream stream)
{
    CollectedReply reply;
    const auto subscription = stream.listen(reply.handlers());
    EXPECT_TRUE(waitUntil([&reply] { return reply.done; }, 10000));
    return reply;
}

// Replays the content items in arrival order into a fresh manager. Order matters because
// successive items build up the text of a block, and the tests compare the finished text and the
// order of the blocks.
ChatStreamManager merged(const CollectedReply &reply)
{
    ChatStreamManager manager;
    for (const ChatStreamEvent &event : reply.events) {
        for (const ChatContentItem &item : event.items)
            manager.mergeContentItem(item);
    }
    return manager;
}

} // namespace

TEST_F(ChatServiceTest, EverySubTypeOfAReplyMergesIntoItsBlocks)
{
    const CollectedReply reply = collect(chat->sendMessage(std::nullopt, std::nullopt, QStringLiteral("m1"),
                                                          QStringLiteral("show me [all]")));
    ASSERT_FALSE(reply.events.isEmpty());
    EXPECT_TRUE(reply.errors().isEmpty());
    EXPECT_TRUE(reply.events.back().finished);
    // The reply must open with a progress event and close with a finished one; loading and agent
    // type events may come anywhere between, hence the searches below.
    EXPECT_TRUE(reply.events.front().isProgress());
    EXPECT_TRUE(std::any_of(reply.events.cbegin(), reply.events.cend(), [](const ChatStreamEvent &e) { return e.isLoading(); }));
    EXPECT_TRUE(std::any_of(reply.events.cbegin(), reply.events.cend(),
                            [](const ChatStreamEvent &e) {
                                return e.event == "agentType" && e.text.toString() == "research";
                            }));

    ChatStreamManager manager = merged(reply);
    QStringList kinds;
    // A block without a subtype adds an empty string after the slash, which is why the last two
    // expected kinds are "image/" and "file/".
    for (const ChatContentBlock &block : manager.blocks())
        kinds.append(block.type + QLatin1Char('/') + block.subType.value_or(QString()));
    EXPECT_EQ(kinds, QStringList({"text/thought", "text/body", "text/bubble", "text/report", "text/abstract", "text/title",
                                  "text/command", "sources/kbsources", "text/graph", "text/card",
                                  "text/connector_status", "image/", "file/"}));
    // The indexes below follow the list of kinds above: 0 is the thought, 1 the body, 7 the
    // knowledge sources and 11 the image. Adding a kind in the middle of the scripted reply shifts
    // them.
    EXPECT_EQ(manager.blocks()[0].text, "先分析问题。");
    EXPECT_EQ(manager.blocks()[0].extraValue(QLatin1String("endTime")).toInteger(), 1700000003000);
    EXPECT_EQ(manager.blocks()[1].text, "这是正文。");
    EXPECT_EQ(manager.blocks()[7].extraValue(QLatin1String("sources")).toArray().size(), 2);
    EXPECT_EQ(manager.blocks()[11].extraValue(QLatin1String("name")).toString(), "chart.png");
    EXPECT_EQ(manager.loadingText, "正在检索资料");

    // The request as the gateway received it.
    const auto sent = gateway().requestsTo(ChatService::kChatPath);
    // Exactly one request must have been made; the assertion also guards the sent[0] accesses
    // below.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value("accept"), "text/event-stream");
    const QJsonObject body = sent[0].bodyObject();
    EXPECT_EQ(body.value("responseMode").toString(), "streaming");
    // toString() gives an empty string for a missing key as well as for an empty value. Absence
    // itself is checked with contains(), as for originalMessageId below.
    EXPECT_EQ(body.value("conversationId").toString(), "");
    EXPECT_EQ(body.value("knowledgeChannel").toString(), "auto");
    EXPECT_EQ(body.value("model").toString(), "m1");
    EXPECT_FALSE(body.contains("originalMessageId"));
    const QJsonObject inputs = body.value("inputs").toObject();
    EXPECT_EQ(inputs.value("user_id").toString(), userId);
    EXPECT_EQ(inputs.value("user_nickname").toString(), "小维");
    EXPECT_EQ(inputs.value("user_city").toString(), "");
    EXPECT_EQ(body.value("contents").toArray().first().toObject().value("text").toString(), "show me [all]");
}

TEST_F(ChatServiceTest, TransportQuirksDoNotChangeTheReply)
{
    // Characters split across chunks, keep-alive comments and pings between frames.
    const CollectedReply split = collect(chat->sendMessage(std::nullopt, std::nullopt, {}, QStringLiteral("[utf8]")));
    EXPECT_TRUE(split.errors().isEmpty());
    // value(0) yields a default block when nothing was merged, so an empty reply shows up as a
    // text mismatch instead of an access out of range. The emoji takes four bytes in UTF-8, which
    // makes it a good candidate for a split between chunks.
    EXPECT_EQ(merged(split).blocks().value(0).text, "多字节😀文本，分块");

    const CollectedReply quiet = collect(chat->sendMessage(std::nullopt, std::nullopt, {}, QStringLiteral("[keepalive]")));
    EXPECT_TRUE(quiet.errors().isEmpty());
    // Pings are passed on to the listener as events of their own, yet they leave no block behind
    // when the reply is merged.
    EXPECT_TRUE(std::any_of(quiet.events.cbegin(), quiet.events.cend(), [](const ChatStreamEvent &e) { return e.isPing(); }));
    EXPECT_EQ(merged(quiet).blocks().value(0).text, "心跳之后");
}

TEST_F(ChatServiceTest, EndsOfAStreamThatAreFailures)
{
    struct Case
    {
        const char *question;
        QStringList errorTexts;
        QList<ChatStreamFailureKind> kinds;
    };
    // The "[error]" reply gives two errors: the server's own message, then a transport failure
    // because the stream closed without a finish event. The "[nofinish]" reply gives just the
    // second. The kinds are listed in the same order as the texts.
    const Case cases[] = {
        {"[error]", {"模型服务繁忙", "Stream closed before finish"},
         {ChatStreamFailureKind::server, ChatStreamFailureKind::transport}},
        {"[nofinish]", {"Stream closed before finish"}, {ChatStreamFailureKind::transport}},
    };
    for (const Case &c : cases) {
        const CollectedReply reply = collect(chat->sendMessage(std::nullopt, std::nullopt, {}, QString::fromUtf8(c.question)));
        const QList<ChatStreamEvent> errors = reply.errors();
        // The sizes must agree before the loop, which uses one index for the received errors and
        // both expected lists. The streamed question tells which case failed.
        ASSERT_EQ(errors.size(), c.errorTexts.size()) << c.question;
        for (qsizetype i = 0; i < errors.size(); ++i) {
            EXPECT_EQ(errors[i].text.toString(), c.errorTexts[i]) << c.question;
            EXPECT_EQ(errors[i].failureKind, c.kinds[i]) << c.question;
        }
    }
    // An unreadable frame is reported and the reading goes on.
    const CollectedReply parse = collect(chat->sendMessage(std::nullopt, std::nullopt, {}, QStringLiteral("[parse]")));
    ASSERT_EQ(parse.errors().size(), 1);
    EXPECT_EQ(parse.errors()[0].failureKind, ChatStreamFailureKind::parse);
    // A parse failure does not end the reply: the last event is still a finished one.
    EXPECT_TRUE(parse.events.back().finished);
}

TEST_F(ChatServiceTest, RequestFailuresArriveAsErrorEvents)
{
    // The fault makes the gateway answer the chat path with status 500, so the reply consists of a
    // single error event and no content.
    gateway::GatewayFault fault;
    fault.path = ChatService::kChatPath;
    fault.status = 500;
    gateway().addFault(fault);
    CollectedReply failed = collect(chat->sendMessage(std::nullopt, std::nullopt, {}, QStringLiteral("hi")));
    ASSERT_EQ(failed.events.size(), 1);
    EXPECT_TRUE(failed.events[0].text.toString().startsWith("Network error: "))
        << failed.events[0].text.toString().toStdString();
    EXPECT_EQ(failed.events[0].failureKind, ChatStreamFailureKind::transport);

    // Without a session the service answers by itself: one error event is delivered and the
    // gateway log shows no recover request.
    signedIn = false;
    const CollectedReply signedOut = collect(chat->recover(QStringLiteral("u")));
    ASSERT_EQ(signedOut.events.size(), 1);
    EXPECT_EQ(signedOut.events[0].text.toString(), "Not logged in");
    EXPECT_EQ(gateway().requestsTo(ChatService::kRecoverPath).size(), 0);
}

TEST_F(ChatServiceTest, ANewRequestSupersedesTheOneStreaming)
{
    // Frames 150 ms apart keep the first reply open long enough for the second send to find it
    // still streaming.
    setFrameDelay(150);
    CollectedReply first;
    const auto firstSubscription =
        chat->sendMessage(std::nullopt, std::nullopt, {}, QStringLiteral("a long answer please")).listen(first.handlers());
    // Waiting for an event proves that the first stream is really running. Otherwise the second
    // send might overtake a request that had not begun to answer.
    ASSERT_TRUE(waitUntil([&first] { return !first.events.isEmpty(); }));
    CollectedReply second;
    const auto secondSubscription =
        chat->sendMessage(std::nullopt, std::nullopt, {}, QStringLiteral("second")).listen(second.handlers());
    // Both replies must end: the first because it was superseded, the second by running to its
    // finish. The longer limit allows for the delayed frames.
    ASSERT_TRUE(waitUntil([&] { return first.done && second.done; }, 15000));
    ASSERT_FALSE(first.errors().isEmpty());
    EXPECT_EQ(first.errors().back().text.toString(), "Cancelled");
    EXPECT_EQ(first.errors().back().failureKind, ChatStreamFailureKind::cancelled);
    EXPECT_TRUE(second.errors().isEmpty());
    EXPECT_TRUE(second.events.back().finished);
}

TEST_F(ChatServiceTest, StopEndsTheReplyOnTheServer)
{
    setFrameDelay(150);
    CollectedReply reply;
    const auto subscription =
        chat->sendMessage(std::nullopt, std::nullopt, {}, QStringLiteral("tell me a long story")).listen(reply.handlers());
    ASSERT_TRUE(waitUntil([&reply] { return !reply.events.isEmpty(); }));
    // The stop request needs the conversation and message ids, and they are taken from the first
    // event of the running reply. That is why the test waits for an event before it stops
    // anything.
    const ChatStreamEvent first = reply.events.front();
    const ChatStopAnswer stopped = run(chat->stopGeneration(first.conversationId.value_or(QString()), first.messageId.value_or(QString())));
    EXPECT_EQ(stopped.resCode, "OK");
    // Stopping the same message twice is harmless: the second call gets a result code saying that
    // nothing is being generated.
    const ChatStopAnswer again = run(chat->stopGeneration(first.conversationId.value_or(QString()), first.messageId.value_or(QString())));
    EXPECT_EQ(again.resCode, "MESSAGE_NOT_GENERATING");
    // Stopping on the server must also bring the listener's stream to its end, not just answer the
    // stop call.
    ASSERT_TRUE(waitUntil([&reply] { return reply.done; }));

    signedIn = false;
    EXPECT_EQ(run(chat->stopGeneration(QStringLiteral("c"), QStringLiteral("m"))).resMessage, "Not logged in");
}

TEST_F(ChatServiceTest, RechatAndRecoverAnswerTheSameQuestionAgain)
{
    const CollectedReply first = collect(chat->sendMessage(std::nullopt, std::nullopt, {}, QStringLiteral("hello")));
    // The first event supplies all three ids used below. Rechat takes the conversation and message
    // ids, while recover takes the id of the user's message.
    const ChatStreamEvent ids = first.events.front();
    const CollectedReply again = collect(chat->rechat(*ids.conversationId, *ids.messageId, {}, QStringLiteral("m")));
    EXPECT_TRUE(again.errors().isEmpty());
    EXPECT_EQ(merged(again).blocks().value(0).text, "重新回答一遍。");
    // value(0) gives an empty record if no rechat was logged, so the checks on its body fail
    // without an access out of range.
    const QJsonObject rechatBody = gateway().requestsTo(ChatService::kRechatPath).value(0).bodyObject();
    EXPECT_EQ(rechatBody.value("knowledgeChannel").toString(), "auto");
    EXPECT_TRUE(rechatBody.value("inputs").toObject().contains("user_now_date"));

    const CollectedReply resumed = collect(chat->recover(*ids.userMessageId));
    EXPECT_EQ(merged(resumed).blocks().value(0).text, "接着说完。");
}

TEST_F(ChatServiceTest, ContentsCarryTextThenAttachments)
{
    const QJsonArray attachment{QJsonObject{{"type", "image"}, {"url", "https://u/a.png"}, {"text", ""}}};
    // A null text with no attachments gives an empty array, not an array with one empty text
    // entry.
    EXPECT_TRUE(ChatService::buildContents(QString(), std::nullopt).isEmpty());
    const QJsonArray both = ChatService::buildContents(QStringLiteral(" x "), attachment);
    ASSERT_EQ(both.size(), 2);
    // The text goes out as typed: " x " keeps its surrounding spaces. It comes before the
    // attachment, which is passed on as the second entry.
    EXPECT_EQ(both[0].toObject().value("text").toString(), " x ");
    EXPECT_EQ(both[1].toObject().value("type").toString(), "image");
}

TEST_F(ChatServiceTest, TheGatewayGoingAwayMidReplyEndsItAsATransportFailure)
{
    // The delay leaves frames outstanding when the gateway is stopped, so the reply is cut off
    // after its first event but before its finish.
    setFrameDelay(200);
    CollectedReply reply;
    const auto subscription =
        chat->sendMessage(std::nullopt, std::nullopt, {}, QStringLiteral("an answer that will be cut off")).listen(reply.handlers());
    ASSERT_TRUE(waitUntil([&reply] { return !reply.events.isEmpty(); }));
    stopGateway();
    ASSERT_TRUE(waitUntil([&reply] { return reply.done; }, 10000));
    ASSERT_FALSE(reply.errors().isEmpty());
    const ChatStreamEvent last = reply.errors().back();
    EXPECT_EQ(last.failureKind, ChatStreamFailureKind::transport);
    const QString lastText = last.text.toString();
    // Either wording is accepted, because a vanished server may be seen as a stream that simply
    // ended or as a network error. The failure kind is transport in both cases.
    EXPECT_TRUE(lastText == "Stream closed before finish" || lastText.startsWith("Network error: "))
        << lastText.toStdString();
    EXPECT_FALSE(reply.events.back().finished);
}

TEST_F(ChatServiceTest, AConnectionResetMidReplyIsANetworkError)
{
    // Here the reset must be reported exactly once and as a network error. The "Stream closed
    // before finish" text that the test above accepts would fail this one.
    setFrameDelay(30);
    const CollectedReply reply = collect(chat->sendMessage(std::nullopt, std::nullopt, {}, QStringLiteral("[reset]")));
    ASSERT_EQ(reply.errors().size(), 1);
    const ChatStreamEvent failure = reply.errors().back();
    EXPECT_TRUE(failure.text.toString().startsWith("Network error: ")) << failure.text.toString().toStdString();
    EXPECT_EQ(failure.failureKind, ChatStreamFailureKind::transport);
}

TEST_F(ChatServiceTest, ARequestTheSessionGuardRefusesIsATransportFailure)
{
    // Differs from the signed-out case: the service still has its session, but the user is lost
    // from the request headers, so the refusal comes as a network error.
    loseHeaderUser();
    // The unary plus turns each captureless lambda into a plain function pointer. The three then
    // share one type, which the braced list in the loop needs.
    for (auto start : {+[](ChatService &c) { return c.sendMessage(std::nullopt, std::nullopt, {}, QStringLiteral("hi")); },
                       +[](ChatService &c) { return c.rechat(QStringLiteral("c"), QStringLiteral("m"), QString(), QString()); },
                       +[](ChatService &c) { return c.recover(QStringLiteral("u")); }}) {
        const CollectedReply reply = collect(start(*chat));
        ASSERT_EQ(reply.events.size(), 1);
        EXPECT_EQ(reply.events[0].text.toString(), "Network error: Missing user session");
        EXPECT_EQ(reply.events[0].failureKind, ChatStreamFailureKind::transport);
    }
    // A refused request must stop before the network, so none of the three paths may appear in the
    // gateway log.
    EXPECT_TRUE(gateway().requestsTo(ChatService::kChatPath).isEmpty());
    EXPECT_TRUE(gateway().requestsTo(ChatService::kRechatPath).isEmpty());
    EXPECT_TRUE(gateway().requestsTo(ChatService::kRecoverPath).isEmpty());
}

TEST_F(ChatServiceTest, ASendWaitsForTheLocationAtMostThreeSeconds)
{
    // The waiting limit is measured on this clock, which moves only when told to, so the test can
    // stand one millisecond before the limit without really waiting three seconds.
    ManualClock manual;
    ChatService::Sources sources;
    sources.session = [this]() -> std::optional<UserSession> {
        UserSession session;
        session.userId = userId;
        return session;
    };
    sources.cachedLocation = [] {
        UserLocation partial;
        partial.city = QStringLiteral("旧的城市"); // no coordinates: the send asks for a fresh location
        return std::optional<UserLocation>(partial);
    };
    // A location lookup that does not answer in time.
    sources.resolveLocation = []() -> QCoro::Task<std::optional<UserLocation>> {
        // This sleep runs on real time and far outlasts the test's steps, so it is the manual
        // clock that ends the wait.
        co_await QCoro::sleepFor(std::chrono::seconds(30));
        co_return std::nullopt;
    };
    ChatService waiting(http(), manual, sources);
    CollectedReply reply;
    const auto subscription = waiting.sendMessage(std::nullopt, std::nullopt, {}, QStringLiteral("hi")).listen(reply.handlers());
    // Lets the event loop run so that the send reaches its wait before the clock moves. If the
    // clock advanced first, the limit would be counted from the later time.
    QTest::qWait(100);
    // Checks both sides of the limit: at kLocationWaitMs - 1 no chat request has gone out, and one
    // more millisecond releases it.
    manual.advanceBy(ChatService::kLocationWaitMs - 1);
    QTest::qWait(100);
    EXPECT_TRUE(gateway().requestsTo(ChatService::kChatPath).isEmpty());
    manual.advanceBy(1);
    ASSERT_TRUE(waitUntil([&reply] { return reply.done; }));
    const QJsonObject inputs = gateway().requestsTo(ChatService::kChatPath).value(0).bodyObject().value("inputs").toObject();
    // The message goes out without a location. The cached city is not used as a fallback, since it
    // came without coordinates.
    EXPECT_EQ(inputs.value("user_city").toString(), "");
    EXPECT_EQ(inputs.value("user_longitude").toString(), "");

    // A location found in time goes with the message.
    sources.resolveLocation = []() -> QCoro::Task<std::optional<UserLocation>> {
        UserLocation found;
        found.city = QStringLiteral("杭州");
        found.longitude = QStringLiteral("120.15");
        found.latitude = QStringLiteral("30.28");
        co_return found;
    };
    ChatService located(http(), manual, sources);
    CollectedReply second;
    const auto again = located.sendMessage(std::nullopt, std::nullopt, {}, QStringLiteral("hi")).listen(second.handlers());
    // The clock is not advanced for this send, so its completion shows that a location found at
    // once ends the wait early.
    ASSERT_TRUE(waitUntil([&second] { return second.done; }));
    // Index 1 is the second send, because the first one is still in the log at index 0.
    const QJsonObject found = gateway().requestsTo(ChatService::kChatPath).value(1).bodyObject().value("inputs").toObject();
    EXPECT_EQ(found.value("user_city").toString(), "杭州");
    EXPECT_EQ(found.value("user_latitude").toString(), "30.28");
}

TEST_F(ChatServiceTest, TheGatewayRefusesATokenItDidNotIssue)
{
    userToken = QStringLiteral("forged-token");
    http().refreshHeaderCache();
    const CollectedReply refused = collect(chat->sendMessage(std::nullopt, std::nullopt, {}, QStringLiteral("hi")));
    ASSERT_EQ(refused.events.size(), 1);
    EXPECT_EQ(refused.events[0].failureKind, ChatStreamFailureKind::transport);
    // The same refusal takes a different form in each call: an error event for the stream, an
    // empty optional for the list and false for the status update.
    EXPECT_FALSE(run(conversations->fetchConversations(1, userId)).has_value());
    EXPECT_FALSE(run(conversations->markMessageReadStatus(QStringLiteral("m"))));
    EXPECT_TRUE(storedConversations().isEmpty());
}

// The receive time-out runs from the last bytes that came in: a reply whose frames keep coming
// within it streams to its end however long it takes in all, and a gap longer than it ends the
// stream as a receive time-out.
TEST_F(ChatServiceTest, TheReceiveTimeOutRestartsWithEveryFrameOfAStream)
{
    struct Case
    {
        const char *name;
        int frameDelayMs;
        bool timesOut;
    };
    // With frames 100 ms apart each gap stays under 300 ms, so the reply completes. With 800 ms
    // between them the first gap already exceeds the limit.
    constexpr int kReceiveTimeoutMs = 300;
    for (const Case &c : {Case{"frames within the time-out", 100, false}, Case{"a gap past it", 800, true}}) {
        SCOPED_TRACE(c.name);
        setFrameDelay(c.frameDelayMs);
        // Posts the body directly because the time-out is an argument of postStream. The "[all]"
        // reply has enough frames to outlast several time-outs at 100 ms each.
        const QJsonObject body{{"contents", QJsonArray{QJsonObject{{"type", "text"}, {"text", "[all]"}}}}};
        QElapsedTimer elapsed;
        elapsed.start();
        QCoro::Task<HttpStreamResult> opening
            = http().postStream(ChatService::kChatPath, CancelToken::create(), body, {}, kReceiveTimeoutMs);
        const HttpStreamResult opened = run(std::move(opening));
        // The failure can show up at two points: while opening, when there is no stream to read,
        // or while reading, when the stream's own error replaces this one.
        std::optional<HttpError> error = opened.error;
        if (opened.stream) {
            // An empty result from next() means the end, whether good or bad, so error() is read
            // after the loop to tell the two apart.
            for (;;) {
                QCoro::Task<std::optional<QByteArray>> reading = opened.stream->next();
                if (!run(std::move(reading)))
                    break;
            }
            error = opened.stream->error();
        }
        if (c.timesOut) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind, HttpErrorKind::receiveTimeout) << error->message.toStdString();
        } else {
            // The streamed message is evaluated only when the expectation fails, so the empty
            // optional is not dereferenced on success.
            EXPECT_FALSE(error) << error->message.toStdString();
            // Longer in all than one time-out: the time-out was restarted on the way.
            EXPECT_GT(elapsed.elapsed(), 2 * kReceiveTimeoutMs);
        }
    }
    setFrameDelay(0);
}
