/*
 * Checks how a chat session loads, pages, merges, caches and reopens conversation history. The
 * fixture tests set up conversations on the test gateway, drive a session through initialize,
 * selectConversation or a sent question, and wait on its state, because answers arrive through the
 * event loop. The plain tests call static functions of the notifier with hand-made lists and need
 * no gateway. The last tests stream a reply, clear the cached first page and load the conversation
 * again, so that what the server kept is compared with what was streamed.
 */
#include "tests/net/chat/chat_session_test_support.h"

using namespace vexo;
using vexo::test::waitUntil;

namespace {

// The helper's ASSERT macros return from the helper alone, so its callers wrap it in
// ASSERT_NO_FATAL_FAILURE to end the test too.
class ChatSessionHistory : public vexo::test::ChatSessionFixture
{
protected:
    // Opens another conversation, then the given one again as the server holds it (its kept first
    // page cleared), and waits for its two messages.
    void reopenFromTheServer(const QString &id)
    {
        // Moving to another conversation replaces the streamed messages in the session's state, so
        // what is compared later cannot be the list that was there before.
        session->selectConversation(seedConversation(2, QStringLiteral("二")));
        ASSERT_TRUE(waitUntil([this] { return !session->state().isInitialLoading; }));
        (void)cache.clearUser(userId);
        session->selectConversation(id);
        // The loading flag alone would not do: it is already false from the wait above, so the
        // conversation id is checked with it.
        ASSERT_TRUE(waitUntil([this, &id] { return state().conversationId == id && !state().isInitialLoading; }));
        // Two messages are one question and its reply, so the helper suits conversations with a
        // single exchange.
        ASSERT_TRUE(waitUntil([this] { return state().messages.size() == 2; }));
    }
};

// Builds a message for the merge tests. An empty serverId leaves messageId unset, which is how a
// message that exists only locally is made.
ChatMessage message(const QString &id, const QString &serverId, const QString &text)
{
    ChatMessage m;
    m.id = id;
    if (!serverId.isEmpty())
        m.messageId = serverId;
    m.text = text;
    // The messages share one time, so the order the merge tests expect has to come from list
    // positions and ids, not from sorting by date.
    m.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000);
    return m;
}

// A block as one readable line (its extra's keys in one order: a JSON object has none), so a
// difference shows in the failure.
std::string described(const QList<ChatContentBlock> &blocks)
{
    QStringList lines;
    for (const ChatContentBlock &block : blocks) {
        // A block without extra prints "-", while an empty object prints "{}", so losing the extra
        // and emptying it show up as different lines.
        const QByteArray extra = block.extra ? QJsonDocument(block.extra->toJsonObject()).toJson(QJsonDocument::Compact) : "-";
        lines.append(block.type + '|' + block.subType.value_or(QStringLiteral("-")) + '|' + block.text + '|'
                     + QString::fromUtf8(extra));
    }
    // An empty list of blocks gives an empty string, which the caller rules out before it compares
    // two results.
    return lines.join(QLatin1Char('\n')).toStdString();
}

} // namespace

// With 45 messages and pages of 20, the first page holds 26 to 45, the next 6 to 25 and the last 1
// to 5.
TEST_F(ChatSessionHistory, FirstPageThenOlderPagesOldestFirst)
{
    const QString id = seedConversation(45);
    session->initialize(id);
    // Checked before the event loop runs again: initialize must raise the loading flag itself, or
    // the wait below would end on the untouched state.
    EXPECT_TRUE(state().isInitialLoading);
    EXPECT_TRUE(state().hasMoreMessages);
    ASSERT_TRUE(waitUntil([this] { return !session->state().isInitialLoading; }));
    EXPECT_EQ(state().messages.size(), 20);
    // The list runs from oldest to newest, so the newest message is at the back and older pages
    // are added at the front.
    EXPECT_EQ(state().messages.back().text, "消息 45");
    EXPECT_EQ(state().messages.front().text, "消息 26");
    EXPECT_TRUE(state().hasMoreMessages);

    session->tryLoadOlderMessages();
    session->tryLoadOlderMessages(); // ignored while a page loads
    ASSERT_TRUE(waitUntil([this] { return !session->state().isLoadingOlder; }));
    session->tryLoadOlderMessages();
    ASSERT_TRUE(waitUntil([this] { return !session->state().isLoadingOlder; }));
    EXPECT_EQ(state().messages.size(), 45);
    EXPECT_EQ(state().messages.front().text, "消息 1");
    // The third page has 5 messages rather than 20, and after it nothing older may be offered.
    EXPECT_FALSE(state().hasMoreMessages);
    // One request for the first page and two for the older ones; a fourth would mean that the
    // doubled call was not ignored.
    EXPECT_EQ(gateway().requestsTo(ConversationService::kManagementBase + "messages/list").size(), 3);
}

// An older page that overlaps what is shown (a reply arrived meanwhile, shifting the server's
// pages) must not show a message twice.
TEST(ChatSessionPaging, OlderPagesAreMergedWithoutDuplicates)
{
    const QList<ChatMessage> shown{message("m3", "m3", "3"), message("m4", "m4", "4")};
    // The message m3 is in both lists and must appear once. The two messages without an id share
    // an empty id, which must not count as a match, so both have to stay.
    const QList<ChatMessage> older{message("m1", "m1", "1"), message("m2", "m2", "2"), message("m3", "m3", "3"),
                                   message("", "", "no id"), message("", "", "no id")};
    const QList<ChatMessage> merged = ChatSessionNotifier::prependOlderPage(shown, older);
    QStringList texts;
    for (const ChatMessage &m : merged)
        texts.append(m.text);
    // What is left of the older page comes first in its own order, followed by the shown messages:
    // 1, 2, the two without an id, then 3 and 4.
    EXPECT_EQ(texts, QStringList({"1", "2", "no id", "no id", "3", "4"}));
}

// A silent merge takes a fresh first page into the list that is already on screen, and reports a
// result only when something changed.
TEST(ChatSessionPaging, SilentMergeKeepsOlderPagesAndLocalReplies)
{
    // Four cases in one list: m1 is older than the page, m2 and m3 are on it, ai_9 has no server
    // id, and x has a server id that the page lacks.
    const QList<ChatMessage> shown{message("m1", "m1", "1"), message("m2", "m2", "2"), message("m3", "m3", "3"),
                                   message("ai_9", "", "local"), message("x", "gone", "deleted elsewhere")};
    const QList<ChatMessage> page{message("m2", "m2", "2"), message("m3", "m3", "3 edited"), message("m5", "m5", "5")};
    const auto merged = ChatSessionNotifier::mergeSilentPage(shown, page);
    ASSERT_TRUE(merged.has_value());
    QStringList texts;
    for (const ChatMessage &m : *merged)
        texts.append(m.text);
    // Traced through: m1 stays because it lies before the page's first message, m3 takes the
    // server's text, m5 is new, and the local reply moves behind the page. The message with id
    // "gone" is dropped, as it stood after the page's start and the server no longer lists it.
    EXPECT_EQ(texts, QStringList({"1", "2", "3 edited", "5", "local"}));
    // A page equal to what is shown gives no value, so the caller can tell that there is nothing
    // to redraw.
    EXPECT_FALSE(ChatSessionNotifier::mergeSilentPage(page, page).has_value());
}

TEST_F(ChatSessionHistory, TheCachedFirstPageShowsAtOnceNextTime)
{
    const QString id = seedConversation(4);
    session->initialize(id);
    ASSERT_TRUE(waitUntil([this] { return session->state().messages.size() == 4; }));

    // Another window opens the conversation while the network is down.
    host.offline = true;
    ChatSessionNotifier::Services services;
    services.chat = chat.get();
    services.conversations = conversations;
    // The second session gets a first-page store of its own over the same cache, so the messages
    // can reach it through the cache but not through the first store's memory.
    services.firstPages = std::make_shared<ChatMessagesFirstPages>(
        CachedDataContext{&cache, [this] { return host.userId; }, [this] { return host.offline; }}, conversations);
    ChatSessionNotifier other(services, host, clock);
    // Counted just before the second session starts, so the comparison below leaves out the first
    // session's own request.
    const int before = int(gateway().requestsTo(ConversationService::kManagementBase + "messages/list").size());
    other.initialize(id);
    ASSERT_TRUE(waitUntil([&other] { return other.state().messages.size() == 4 && !other.state().isInitialLoading; }));
    // An unchanged count shows that the four messages came without asking the server's list again.
    EXPECT_EQ(gateway().requestsTo(ConversationService::kManagementBase + "messages/list").size(), before);
}

// The window's container lets go of its first pages when the signed-in user changes, a sign-out among
// them; a chat page opened meanwhile may still be refreshing its conversation from them.
TEST_F(ChatSessionHistory, ALoadOutlivesTheWindowLettingGoOfItsFirstPages)
{
    const QString id = seedConversation(4);
    session->initialize(id);
    ASSERT_TRUE(waitUntil([this] { return session->state().messages.size() == 4; }));

    gateway::GatewayFault slow;
    slow.path = ConversationService::kManagementBase + "messages/list";
    slow.delayMs = 300;
    // The fault is added after the first load, so that load is quick and the refresh made by the
    // second session is the one that waits.
    gateway().addFault(slow);
    ChatSessionNotifier::Services services;
    services.chat = chat.get();
    services.conversations = conversations;
    // This time the store is shared with the fixture, so dropping the fixture's references below
    // leaves the new session as its holder.
    services.firstPages = firstPages;
    ChatSessionNotifier other(services, host, clock);
    other.initialize(id); // cached: shown, then refreshed from the server
    // The window lets go while the refresh waits on the slow answer: only the new page's session is left.
    services = {};
    session.reset();
    firstPages.reset();
    // The cached copy satisfies this while the server's answer is still out, so it does not prove
    // that the refresh ended; the longer wait below covers that.
    ASSERT_TRUE(waitUntil([&] { return !other.state().isInitialLoading && other.state().messages.size() == 4; }));
    QTest::qWait(600); // the slow answer arrives and is read
    // The 600 ms wait is twice the 300 ms delay. By now the answer has been handled with the other
    // references gone, and it must not have doubled or cleared the four messages.
    EXPECT_EQ(other.state().messages.size(), 4);
}

TEST_F(ChatSessionHistory, ConversationIdsNeverBecomePathsOfTheirOwn)
{
    // The id holds parent steps, slashes and characters outside ASCII, the things that could lead
    // a file name out of the folder.
    const QString hostile = QStringLiteral("../../outside/一段");
    // Surrounding spaces are trimmed, so the same id with and without them shares one cache entry.
    EXPECT_EQ(chatMessagesCacheKey(QStringLiteral("  c1 ")), "chat/messages/c1");
    const QString path = cache.filePath(userId, chatMessagesCacheKey(hostile));
    // The file must lie directly in the user's folder: slashes in the key, its own prefix
    // included, must not turn into subfolders.
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(cache.userFolder(userId)).absoluteFilePath());
    // Replacing a slash with an underscore would give both ids the same file, and one conversation
    // would then show the other's messages.
    EXPECT_NE(cache.filePath(userId, chatMessagesCacheKey(QStringLiteral("a/b"))),
              cache.filePath(userId, chatMessagesCacheKey(QStringLiteral("a_b"))));
}

TEST_F(ChatSessionHistory, AConversationDeletedElsewhereIsReported)
{
    // This id was not created on the gateway, so the server does not know it.
    session->initialize(QStringLiteral("conv-missing"));
    ASSERT_TRUE(waitUntil([this] { return !host.deletedElsewhere.isEmpty(); }));
    // Comparing the whole list also checks that the host was told once and not again by a retry.
    EXPECT_EQ(host.deletedElsewhere, QStringList{"conv-missing"});
    // No first page may remain for the missing conversation, or a later visit could show it from
    // the cache.
    EXPECT_FALSE(firstPages->exists(QStringLiteral("conv-missing")));
}

TEST_F(ChatSessionHistory, AFailedFirstPageOfflineIsLoadedWhenTheNetworkReturns)
{
    const QString id = seedConversation(2);
    gateway::GatewayFault fault;
    fault.path = ConversationService::kManagementBase + "messages/list";
    fault.status = 503;
    gateway().addFault(fault);
    // Set before initialize, because the failure has to happen while the host reports offline for
    // the later status change to repeat the load.
    host.offline = true;
    session->initialize(id);
    ASSERT_TRUE(waitUntil([this] { return session->state().initialLoadFailed; }));
    EXPECT_TRUE(state().messages.isEmpty());

    // It failed while offline: the status turning online loads it again.
    host.offline = false;
    // The fault has to go before the status change, or the repeated load would meet the same 503.
    gateway().clearFaults();
    // Changing the host's flag informs nobody; the session learns of the transition through this
    // call.
    session->onConnectivityStatusChanged(NetworkConnectivityStatus::offline, NetworkConnectivityStatus::online);
    ASSERT_TRUE(waitUntil([this] { return session->state().messages.size() == 2; }));
    EXPECT_FALSE(state().initialLoadFailed);
}

TEST_F(ChatSessionHistory, SwitchingConversationsShowsOnlyTheNewOne)
{
    const QString first = seedConversation(6, QStringLiteral("一"));
    const QString second = seedConversation(2, QStringLiteral("二"));
    // The first selection is overtaken at once, before its load was waited for. The different
    // sizes, 6 and 2, tell which conversation ended up in the list.
    session->selectConversation(first);
    session->selectConversation(second);
    ASSERT_TRUE(waitUntil([this] { return !session->state().isInitialLoading; }));
    // Leaves time for a late answer to the first selection, which must not replace the messages of
    // the second.
    QTest::qWait(100);
    EXPECT_EQ(state().messages.size(), 2);
    EXPECT_EQ(state().conversationId, second);
}

TEST(ChatSessionModels, TheConversationsModelWhenUnlockedElseTheFirstUnlocked)
{
    // The locked option comes first in the list below, so a fallback that merely took the first
    // entry would be noticed.
    const auto option = [](const char *id, bool unlocked) {
        ChatModelOption o;
        o.model = QString::fromUtf8(id);
        o.unlocked = unlocked;
        return o;
    };
    const QList<ChatModelOption> options{option("locked", false), option("a", true), option("b", true)};
    // The conversation's model is compared without its surrounding spaces.
    EXPECT_EQ(ChatSessionNotifier::resolveSelectedModelForConversation(options, QStringLiteral(" b ")), "b");
    EXPECT_EQ(ChatSessionNotifier::resolveSelectedModelForConversation(options, QStringLiteral("locked")), "a");
    EXPECT_EQ(ChatSessionNotifier::resolveSelectedModelForConversation(options, std::nullopt), "a");
    // With nothing unlocked the result is an empty string, not the locked model.
    EXPECT_EQ(ChatSessionNotifier::resolveSelectedModelForConversation({option("x", false)}, std::nullopt), "");
}

// A reply opened again from the history shows what it showed while it streamed: its diagram too.
TEST_F(ChatSessionHistory, AReplyReopenedFromTheHistoryKeepsItsDiagram)
{
    send(QStringLiteral("[markdown] summary"));
    ASSERT_TRUE(settled());
    const QString id = state().conversationId.value_or(QString());
    ASSERT_FALSE(id.isEmpty());
    // Returns the text of the first graph block, or an empty string when the message has none.
    const auto graphOf = [](const ChatMessage &message) -> QString {
        for (const ChatContentBlock &block : message.blocks) {
            if (block.isGraph())
                return block.text;
        }
        return {};
    };
    const QString streamed = graphOf(lastMessage());
    // Without this check two replies that both lack a diagram would compare as equal and pass.
    ASSERT_TRUE(streamed.contains(QStringLiteral("graph TD")));

    ASSERT_NO_FATAL_FAILURE(reopenFromTheServer(id));
    EXPECT_EQ(graphOf(lastMessage()), streamed);
}

// Every block a reply streamed comes back when its conversation is opened again from the server:
// the thought with its period, the gathered sources, cards, connectors and pictures alike.
TEST_F(ChatSessionHistory, AReplyReopenedFromTheHistoryHasTheBlocksItStreamed)
{
    for (const QString &question : {QStringLiteral("[all]"), QStringLiteral("[markdown] summary"),
                                   QStringLiteral("[schedule]"), QStringLiteral("[connector]"),
                                   QStringLiteral("[podcast]"), QStringLiteral("hello")}) {
        SCOPED_TRACE(question.toStdString());
        // A new chat for each question keeps the conversation at the two messages that the
        // reopening helper waits for.
        session->startNewChat();
        send(question);
        ASSERT_TRUE(settled());
        const QString id = state().conversationId.value_or(QString());
        ASSERT_FALSE(id.isEmpty());
        const std::string streamed = described(lastMessage().blocks);
        ASSERT_FALSE(streamed.empty());

        ASSERT_NO_FATAL_FAILURE(reopenFromTheServer(id));
        EXPECT_EQ(described(lastMessage().blocks), streamed);
    }
}

// The reply with every kind of block, read back: a finished thought and both kinds of sources.
TEST_F(ChatSessionHistory, AReopenedReplyKeepsItsThoughtPeriodAndAllItsSources)
{
    send(QStringLiteral("[all]"));
    ASSERT_TRUE(settled());
    ASSERT_NO_FATAL_FAILURE(reopenFromTheServer(state().conversationId.value_or(QString())));

    // One local copy is needed because lastMessage returns by value: begin and end taken from two
    // calls would belong to different lists.
    const QList<ChatContentBlock> blocks = lastMessage().blocks;
    const auto thought = std::find_if(blocks.begin(), blocks.end(), [](const ChatContentBlock &b) { return b.isThought(); });
    ASSERT_NE(thought, blocks.end());
    EXPECT_EQ(thought->text, QStringLiteral("先分析问题。"));
    // The times are milliseconds beyond the 32-bit range, hence toInteger, which gives 64 bits.
    // The period spans 3000 ms.
    EXPECT_EQ(thought->extraValue(QLatin1String("startTime")).toInteger(), 1700000000000);
    EXPECT_EQ(thought->extraValue(QLatin1String("endTime")).toInteger(), 1700000003000);
    // Both kinds of sources are gathered into one block, so one block with two entries is
    // expected, not two blocks.
    EXPECT_EQ(std::count_if(blocks.begin(), blocks.end(), [](const ChatContentBlock &b) { return b.isSources(); }), 1);
    const auto sources = std::find_if(blocks.begin(), blocks.end(), [](const ChatContentBlock &b) { return b.isSources(); });
    ASSERT_NE(sources, blocks.end());
    EXPECT_EQ(sources->extraValue(QLatin1String("sources")).toArray().size(), 2);
    EXPECT_EQ(std::count_if(blocks.begin(), blocks.end(), [](const ChatContentBlock &b) { return b.hasSubType(QLatin1String("body")); }), 1);
}
