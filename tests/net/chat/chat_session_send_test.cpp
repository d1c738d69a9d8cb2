/*
 * Follows a question from sending to its finished, failed, stopped or recovered reply. Each test
 * sends through the fixture, which returns while the reply may still be streaming, and then waits
 * for isGenerating to fall. Frame delays hold a stream open long enough for a second send, a
 * network drop or a stop to fall in the middle. The outcome is read from the last message, where a
 * failure is an error block carrying its retry strategy, and from the requests the gateway
 * received.
 */
#include "tests/net/chat/chat_session_test_support.h"

using namespace vexo;
using vexo::test::waitUntil;

namespace {

using ChatSessionSend = vexo::test::ChatSessionFixture;

} // namespace

TEST_F(ChatSessionSend, ANewChatGetsItsConversationAndAFinishedReply)
{
    session->initialize(std::nullopt);
    send(QStringLiteral("你好"));
    // The question and a placeholder for the reply are both in the list when the send returns,
    // before the answer is complete.
    ASSERT_EQ(state().messages.size(), 2);
    EXPECT_TRUE(state().isGenerating);
    // Until the server names the reply, it goes by a local id with this prefix.
    EXPECT_TRUE(lastMessage().id.startsWith("ai_"));
    ASSERT_TRUE(settled());

    const ChatSessionState s = state();
    ASSERT_TRUE(s.conversationId.has_value());
    // The question gets its server id as well, not just the reply.
    EXPECT_TRUE(s.messages[0].hasServerMessageId());
    EXPECT_TRUE(s.messages[1].hasServerMessageId());
    EXPECT_EQ(s.messages[1].text, "收到：你好");
    EXPECT_FALSE(failureOf(s.messages[1]).has_value());
    EXPECT_EQ(host.firstReplies, QStringList{*s.conversationId});
    EXPECT_EQ(host.readConversations, QStringList{*s.conversationId});
    // The read status goes out as a request of its own, which may reach the gateway after the
    // reply has settled.
    ASSERT_TRUE(waitUntil([this] { return !gateway().requestsTo(ConversationService::kManagementBase + "message/read-status").isEmpty(); }));

    // A second reply in the same conversation is no first reply.
    send(QStringLiteral("再来"));
    ASSERT_TRUE(settled());
    // Still one entry: the host hears of a first reply once per new conversation.
    EXPECT_EQ(host.firstReplies.size(), 1);
    EXPECT_EQ(state().messages.size(), 4);
}

TEST_F(ChatSessionSend, SendingWhileAReplyStreamsDoesNothing)
{
    // Slow frames make sure that the first reply is still streaming when the second question is
    // sent.
    setFrameDelay(100);
    send(QStringLiteral("一个很长的问题需要慢慢回答"));
    send(QStringLiteral("second"));
    EXPECT_EQ(state().messages.size(), 2);
    ASSERT_TRUE(settled());
    // The second question must leave no trace on the server either, so the requests are counted as
    // well as the messages.
    EXPECT_EQ(gateway().requestsTo(ChatService::kChatPath).size(), 1);
}

// A server failure with nothing before it is what the reply shows, with its rechat strategy; the
// stream's end that follows must not turn it into an "Empty stream" transport failure.
TEST_F(ChatSessionSend, AServerFailureIsKeptWhenTheStreamThenEndsEmpty)
{
    send(QStringLiteral("[error]"));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(waitUntil([this] { return !session->state().isGenerating && failureOf(lastMessage()).has_value(); }));
    QTest::qWait(100); // the stream's close arrives after the error frame
    // Read after the pause, so that anything the stream's close changed is included.
    const ChatMessage reply = lastMessage();
    const auto failure = failureOf(reply);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->text, "模型服务繁忙");
    EXPECT_EQ(strategyOf(reply), "rechat");
    EXPECT_TRUE(reply.hasServerMessageId());
    // One error block: the close must neither replace the server's failure nor add a second one
    // beside it.
    EXPECT_EQ(std::count_if(reply.blocks.cbegin(), reply.blocks.cend(), [](const ChatContentBlock &b) { return b.isError(); }), 1);
}

TEST_F(ChatSessionSend, FailureStrategiesFollowTheFailure)
{
    struct Case
    {
        const char *question;
        const char *text;
        const char *strategy;
    };
    // A null text marks the row that is checked for "resend" alone; its strategy column is not
    // read, because the loop continues before reaching it.
    const Case cases[] = {
        {"[nofinish]", "Stream closed before finish", "recover"},
        {"[parse]", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        // Each case starts its own chat, so lastMessage belongs to this question and not to an
        // earlier failure.
        session->startNewChat();
        send(QString::fromUtf8(c.question));
        ASSERT_TRUE(settled()) << c.question;
        QTest::qWait(50);
        const ChatMessage reply = lastMessage();
        if (!c.text) {
            // A bad frame in the middle fails the reply with a parse failure, resent when retried.
            EXPECT_EQ(strategyOf(reply), "resend") << c.question;
            continue;
        }
        EXPECT_EQ(failureOf(reply)->text, c.text) << c.question;
        EXPECT_EQ(strategyOf(reply), c.strategy) << c.question;
    }
}

TEST_F(ChatSessionSend, ARefusedOrResetReplyFailsWithARetryInsteadOfStopping)
{
    // Both fail as the transport does, each with a way to retry it.
    setFrameDelay(30);
    // The connection is cut in the middle of the reply.
    send(QStringLiteral("[reset]"));
    ASSERT_TRUE(settled());
    const ChatMessage cut = lastMessage();
    ASSERT_TRUE(failureOf(cut).has_value());
    // Only the prefix is compared, since the rest is the transport's own wording.
    EXPECT_TRUE(failureOf(cut)->text.startsWith("Network error: ")) << failureOf(cut)->text.toStdString();
    EXPECT_FALSE(strategyOf(cut).isEmpty());

    session->startNewChat();
    // From here the chat service still has a session while the request headers have no user, so
    // the refusal comes from the HTTP client.
    loseHeaderUser();
    send(QStringLiteral("会话已失效"));
    ASSERT_TRUE(settled());
    const ChatMessage refused = lastMessage();
    ASSERT_TRUE(failureOf(refused).has_value()) << "a refusal is no stop: the reply shows its failure";
    EXPECT_EQ(failureOf(refused)->text, "Network error: Missing user session");
    EXPECT_EQ(strategyOf(refused), "resend");
}

TEST_F(ChatSessionSend, OfflineSendFailsAtOnceAndResendsWhenTheNetworkReturns)
{
    host.offline = true;
    send(QStringLiteral("离线发送"));
    // No wait is needed: an offline send has already failed by the time it returns.
    EXPECT_FALSE(state().isGenerating);
    EXPECT_EQ(failureOf(lastMessage())->text, "Offline send");
    EXPECT_EQ(strategyOf(lastMessage()), "resend");
    EXPECT_TRUE(gateway().requestsTo(ChatService::kChatPath).isEmpty());

    host.offline = false;
    session->onConnectivityStatusChanged(NetworkConnectivityStatus::offline, NetworkConnectivityStatus::online);
    // Wait for the request first. The failed send left isGenerating false, so settled() alone
    // could return before the resend had begun.
    ASSERT_TRUE(waitUntil([this] { return !gateway().requestsTo(ChatService::kChatPath).isEmpty(); }));
    ASSERT_TRUE(settled());
    // The resend works on the same question and reply; a second pair would make four messages.
    EXPECT_EQ(state().messages.size(), 2);
    EXPECT_EQ(lastMessage().text, "收到：离线发送");
    EXPECT_FALSE(failureOf(lastMessage()).has_value());
}

TEST_F(ChatSessionSend, ADropMidReplyShowsASoftHintAndRetriesOnReconnect)
{
    setFrameDelay(120);
    send(QStringLiteral("一段需要时间的回答"));
    // The drop is timed after the reply has its server id, the point from which this test expects
    // a recovery and not a resend.
    ASSERT_TRUE(waitUntil([this] { return lastMessage().hasServerMessageId(); }));
    // Here the drop is told through the status call alone; the host's offline flag stays false.
    session->onConnectivityStatusChanged(NetworkConnectivityStatus::online, NetworkConnectivityStatus::offline);
    const auto hint = failureOf(lastMessage());
    ASSERT_TRUE(hint.has_value());
    EXPECT_TRUE(hint->isSoftNetworkError());
    // The hint is provisional: the reply counts as still being generated until the connection is
    // back.
    EXPECT_TRUE(state().isGenerating);

    setFrameDelay(0);
    session->onConnectivityStatusChanged(NetworkConnectivityStatus::offline, NetworkConnectivityStatus::online);
    // The recover path, not the chat path: the reply is continued, and the question is not asked
    // again.
    ASSERT_TRUE(waitUntil([this] { return !gateway().requestsTo(ChatService::kRecoverPath).isEmpty(); }));
    ASSERT_TRUE(settled());
    EXPECT_FALSE(failureOf(lastMessage()).has_value());
    EXPECT_TRUE(lastMessage().text.contains("接着说完。"));
}

TEST_F(ChatSessionSend, StreamRedrawsAreCoalesced)
{
    send(QStringLiteral("a question whose answer has many pieces to stream"));
    // Taken after the send returned, so redraws made up to then are left out.
    const int before = host.rebuilds;
    ASSERT_TRUE(settled());
    // The reply came in many events; the page was asked to redraw far fewer times.
    EXPECT_GT(gateway().requestsTo(ChatService::kChatPath).size(), 0);
    EXPECT_LT(host.rebuilds - before, 8);
}

TEST_F(ChatSessionSend, StopKeepsThePartialReply)
{
    setFrameDelay(150);
    send(QStringLiteral("please write a long long answer"));
    // Text other than the "..." placeholder means that part of the answer has arrived, so there is
    // something to keep.
    ASSERT_TRUE(waitUntil([this] { return lastMessage().hasServerMessageId() && lastMessage().text != "..."; }));
    EXPECT_TRUE(run(session->stopConversation()));
    EXPECT_FALSE(state().isGenerating);
    EXPECT_FALSE(state().isStopping);
    EXPECT_FALSE(failureOf(lastMessage()).has_value());
    const QString partial = lastMessage().text;
    EXPECT_FALSE(partial.isEmpty());
    // Longer than two frame delays of 150 ms, so a frame that still got through would have changed
    // the text by now.
    QTest::qWait(400);
    EXPECT_EQ(lastMessage().text, partial);
    // With nothing left to stop, the call answers false.
    EXPECT_FALSE(run(session->stopConversation()));
}

// The user leaves a reply whose stop is still out and asks in another conversation: the stop's
// late answer belongs to the old reply and must not end the new one.
TEST_F(ChatSessionSend, ALateStopAnswerLeavesTheNextReplyStreaming)
{
    const QString other = seedConversation(2);
    setFrameDelay(150);
    send(QStringLiteral("please write a long long answer"));
    ASSERT_TRUE(waitUntil([this] { return lastMessage().hasServerMessageId(); }));
    gateway::GatewayFault slowStop;
    slowStop.path = ChatService::kStopPath;
    slowStop.delayMs = 500;
    gateway().addFault(slowStop);
    // A QCoro task starts running when it is called, so the stop is already under way while the
    // task is kept here to be awaited later.
    QCoro::Task<bool> stopping = session->stopConversation();

    session->selectConversation(other);
    ASSERT_TRUE(waitUntil([this] { return !state().isInitialLoading; }));
    send(QStringLiteral("a question answered slowly"));
    // The stop ends with false because the session has moved on to another reply since it was
    // asked.
    EXPECT_FALSE(run(std::move(stopping)));
    // The frame delay has to keep the new reply streaming past the 500 ms stop answer; with faster
    // frames it could finish first and this check would fail.
    EXPECT_TRUE(state().isGenerating);
    ASSERT_TRUE(settled());
    EXPECT_EQ(state().conversationId, other);
    EXPECT_EQ(lastMessage().text, QStringLiteral("收到：a question answered slowly"));
    EXPECT_FALSE(failureOf(lastMessage()).has_value());
}
