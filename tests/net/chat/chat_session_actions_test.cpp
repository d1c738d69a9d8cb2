/*
 * Runs the actions a user can take on messages of a chat session: regenerate, retry, give
 * feedback, delete, share and edit. Each test starts from a seeded conversation, calls the
 * session, and then compares three views of the outcome: the messages shown, those stored by the
 * gateway and the requests it logged. The host stands in for the surrounding interface, recording
 * toasts and edits and deciding on offline state and delete confirmations. Sends finish
 * asynchronously, so the tests wait for settled() before comparing.
 */
#include "tests/net/chat/chat_session_test_support.h"

using namespace vexo;
using vexo::test::waitUntil;

namespace {

// A conversation of two answered questions, shown in the session.
class ChatSessionActions : public vexo::test::ChatSessionFixture
{
protected:
    // Seeds four messages, so indexes 0 and 2 are questions and 1 and 3 their replies. Loading is
    // asynchronous; without the wait a test could index into an empty list.
    void SetUp() override
    {
        ChatSessionFixture::SetUp();
        conversationId = seedConversation(4);
        session->initialize(conversationId);
        ASSERT_TRUE(waitUntil([this] { return session->state().messages.size() == 4; }));
    }
    // Reads what the gateway holds for this conversation, taking the text of the first content
    // entry of each message. Comparing it with shownTexts() reveals a change made on one side
    // only.
    [[nodiscard]] QStringList storedTexts()
    {
        QStringList texts;
        for (const QJsonValue &c : storedConversations()) {
            if (c.toObject().value("conversationId").toString() != conversationId)
                continue;
            for (const QJsonValue &m : c.toObject().value("messages").toArray())
                texts.append(m.toObject().value("contentJson").toArray().first().toObject().value("text").toString());
        }
        return texts;
    }
    [[nodiscard]] QStringList shownTexts() const
    {
        QStringList texts;
        for (const ChatMessage &m : session->state().messages)
            texts.append(m.text);
        return texts;
    }

    QString conversationId;
};

} // namespace

// Regenerating an older reply asks its question again first; the old pair goes only once the new
// reply exists on the server, so a failed send loses nothing.
TEST_F(ChatSessionActions, RegeneratingAnOlderReplySendsBeforeDeleting)
{
    // Takes a copy, since the session changes its message list while the action runs.
    const ChatMessage olderReply = state().messages[1];
    gateway::GatewayFault fault;
    fault.path = ChatService::kChatPath;
    fault.status = 500;
    gateway().addFault(fault);
    run(session->regenerateAssistantMessage(olderReply));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(gateway().requestsTo(ConversationService::kAgentBase + "message/delete-chat").isEmpty());
    EXPECT_EQ(storedTexts(), QStringList({"消息 1", "消息 2", "消息 3", "消息 4"}));
    EXPECT_TRUE(shownTexts().contains("消息 2"));

    // Loading the conversation again drops the failed attempt from view and returns to the four
    // stored messages. The test counts on the fault having been spent by the first send.
    session->selectConversation(conversationId);
    ASSERT_TRUE(waitUntil([this] { return session->state().messages.size() == 4; }));
    run(session->regenerateAssistantMessage(state().messages[1], false));
    ASSERT_TRUE(settled());
    // The old pair may disappear after the send has settled, so its removal gets a wait of its
    // own.
    ASSERT_TRUE(waitUntil([this] { return !shownTexts().contains("消息 2"); }));
    EXPECT_EQ(shownTexts(), QStringList({"消息 3", "消息 4", "消息 1", "收到：消息 1"}));
    EXPECT_EQ(storedTexts(), QStringList({"消息 3", "消息 4", "消息 1", "收到：消息 1"}));
    const QJsonObject deleted =
        gateway().requestsTo(ConversationService::kAgentBase + "message/delete-chat").value(0).bodyObject();
    // Question and reply are deleted together in one request carrying both ids.
    EXPECT_EQ(deleted.value("messageIds").toArray().size(), 2);
}

TEST_F(ChatSessionActions, RegeneratingTheLatestReplyRechatsInPlace)
{
    // Index 3 is the last reply, so no new pair is appended: the list keeps its four entries and
    // only the last text changes.
    run(session->regenerateAssistantMessage(state().messages[3]));
    ASSERT_TRUE(settled());
    EXPECT_EQ(gateway().requestsTo(ChatService::kRechatPath).size(), 1);
    EXPECT_EQ(shownTexts(), QStringList({"消息 1", "消息 2", "消息 3", "重新回答一遍。"}));
    EXPECT_TRUE(host.toasts.contains(host.texts().chatRegenerating()));
}

TEST_F(ChatSessionActions, RetryPicksItsRequestByTheFailuresStrategy)
{
    struct Case
    {
        const char *question;
        bool offline;
        // Points to the service's path constant, so each case names the one endpoint its retry
        // must reach.
        const QString *path;
    };
    const Case cases[] = {
        {"[error]", false, &ChatService::kRechatPath},   // a server failure asks for a new answer
        {"[nofinish]", false, &ChatService::kRecoverPath}, // a broken stream resumes
        {"离线", true, &ChatService::kChatPath},           // nothing reached the server: send again
    };
    for (const Case &c : cases) {
        host.offline = c.offline;
        send(QString::fromUtf8(c.question));
        ASSERT_TRUE(settled()) << c.question;
        QTest::qWait(50);
        ASSERT_TRUE(failureOf(lastMessage()).has_value()) << c.question;
        // The connection is back before the retry, and the log is cleared so that the count below
        // covers the retry alone, not the send that failed.
        host.offline = false;
        gateway().clearRequestLog();
        run(session->retryFailedAssistantMessage(lastMessage()));
        ASSERT_TRUE(settled()) << c.question;
        EXPECT_EQ(gateway().requestsTo(*c.path).size(), 1) << c.question;
        EXPECT_FALSE(failureOf(lastMessage()).has_value()) << c.question;
    }
}

TEST_F(ChatSessionActions, RetryNeedsAQuestionWithText)
{
    ChatSendOptions options;
    Attachment picture;
    picture.name = QStringLiteral("a.png");
    picture.type = AttachmentType::image;
    picture.uploadStatus = UploadStatus::success;
    picture.url = QStringLiteral("https://cdn.example.com/a.png");
    options.attachments = QList<Attachment>{picture};
    // Being offline makes the picture-only send fail, which leaves a failed reply to retry. Its
    // question has no text, so the retry ends with a toast and starts no generation.
    host.offline = true;
    send(QString(), options);
    host.offline = false;
    run(session->retryFailedAssistantMessage(lastMessage()));
    EXPECT_EQ(host.toasts.back(), host.texts().chatMissingParams());
    EXPECT_FALSE(state().isGenerating);
}

TEST_F(ChatSessionActions, FeedbackIsShownAtOnceAndRestoredWhenItFails)
{
    ChatMessage reply = state().messages[1];
    run(session->submitAssistantFeedback(reply, AssistantMessageFeedback::like));
    // The seeded replies carry no content id: the feedback cannot be sent.
    EXPECT_FALSE(state().feedbackByMessageId.contains(reply.id));
    EXPECT_EQ(host.toasts.back(), host.texts().chatFeedbackFailed());

    send(QStringLiteral("新的问题"));
    ASSERT_TRUE(settled());
    reply = lastMessage();
    run(session->submitAssistantFeedback(reply, AssistantMessageFeedback::dislike));
    EXPECT_EQ(state().feedbackByMessageId.value(reply.id), AssistantMessageFeedback::dislike);
    EXPECT_EQ(host.toasts.back(), host.texts().chatFeedbackSuccess());
    // Withdrawing feedback removes the entry from the map instead of storing none, while the
    // server records it as "cancel".
    run(session->submitAssistantFeedback(reply, AssistantMessageFeedback::none));
    EXPECT_FALSE(state().feedbackByMessageId.contains(reply.id));
    EXPECT_EQ(host.toasts.back(), host.texts().chatFeedbackCancelled());
    const QJsonObject feedback = control(QStringLiteral("state"), {{"userId", userId}}).value("feedback").toObject();
    EXPECT_EQ(feedback.value(reply.serverMessageId()).toString(), "cancel");
}

TEST_F(ChatSessionActions, DeletingAQuestionLeavesItsReply)
{
    // Removes only "消息 3"; its reply "消息 4" stays, so indexes 0 and 1 are unaffected for the steps
    // below.
    run(session->deleteUserMessage(state().messages[2]));
    EXPECT_EQ(shownTexts(), QStringList({"消息 1", "消息 2", "消息 4"}));
    EXPECT_EQ(storedTexts(), QStringList({"消息 1", "消息 2", "消息 4"}));
    EXPECT_EQ(host.toasts.back(), host.texts().chatDeleted());

    // A declined confirmation leaves all three messages in place. The same call then succeeds once
    // the host confirms.
    host.confirmDeletes = false;
    run(session->deleteAssistantMessage(state().messages[1]));
    EXPECT_EQ(state().messages.size(), 3);
    host.confirmDeletes = true;
    run(session->deleteAssistantMessage(state().messages[1]));
    EXPECT_EQ(shownTexts(), QStringList({"消息 1", "消息 4"}));

    ChatMessage local = state().messages[0];
    // A message without a server id cannot be deleted there, so the action stops with the missing
    // parameters toast.
    local.messageId.reset();
    run(session->deleteUserMessage(local));
    EXPECT_EQ(host.toasts.back(), host.texts().chatMissingParams());
}

TEST_F(ChatSessionActions, ShareLinksComeFromTheServer)
{
    const MessageShareCreateResult shared = run(session->createAssistantShareLink(state().messages[1]));
    ASSERT_TRUE(shared.isSuccess());
    EXPECT_TRUE(shared.shareUrl->startsWith("https://"));
    ChatMessage local = state().messages[1];
    // Without a message id the result is an error carrying the text for the user, and not a share
    // link.
    local.messageId.reset();
    const MessageShareCreateResult refused = run(session->createAssistantShareLink(local));
    EXPECT_FALSE(refused.isSuccess());
    EXPECT_EQ(refused.errorMessage, host.texts().chatShareLinkCreateFailed());
}

TEST_F(ChatSessionActions, EditingAQuestionPutsItBackIntoTheComposer)
{
    run(session->editUserMessage(state().messages[2]));
    EXPECT_EQ(host.editText, "消息 3");
    EXPECT_EQ(host.editMessageId, state().messages[2].serverMessageId());

    // The composer sends the edit of the latest question: it replaces that question and its reply.
    ChatSendOptions options;
    // The edit is tied to its original through this id. Sending it replaces "消息 3" and "消息 4" with
    // the new pair, both on screen and on the server, so the count stays at four.
    options.originalMessageId = host.editMessageId;
    send(QStringLiteral("改过的问题"), options);
    ASSERT_TRUE(settled());
    EXPECT_EQ(shownTexts(), QStringList({"消息 1", "消息 2", "改过的问题", "收到：改过的问题"}));
    EXPECT_EQ(storedTexts(), QStringList({"消息 1", "消息 2", "改过的问题", "收到：改过的问题"}));
}
