/*
 * Checks how streamed items are merged into the blocks of a reply and how those blocks reach the
 * message list. merge hands items to the manager, which changes its blocks alone; text then calls
 * applyBlocks, which writes them to the active reply and gives back its text. The tests fix which
 * kinds grow, replace or stand alone, and the last one compares the text kept up to date step by
 * step with one joined from scratch.
 */
#include "models/chat_stream_event.h"
#include "services/chat/chat_stream_manager.h"

#include <QCborArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

ChatContentItem streamItemOf(const char *json)
{
    return ChatContentItem::fromJson(QCborValue::fromJsonValue(QJsonDocument::fromJson(json).object()).toMap());
}

// The manager with a question and its reply placeholder, merged one item at a time.
struct ChatStreamMerge : ::testing::Test
{
    ChatStreamManager manager;
    QList<ChatMessage> messages;
    // Has to match the reply's id set in SetUp, since the manager is told by this id which message
    // to write to.
    const std::optional<QString> active = QStringLiteral("ai_1");

    // The question stands before its reply, and the tests rely on that order: index 0 is the
    // question and index 1 the reply.
    void SetUp() override
    {
        ChatMessage question;
        question.id = QStringLiteral("1");
        ChatMessage reply;
        reply.id = QStringLiteral("ai_1");
        reply.role = MessageRole::assistant;
        messages = {question, reply};
    }
    void merge(std::initializer_list<const char *> items)
    {
        for (const char *json : items)
            manager.mergeContentItem(streamItemOf(json));
    }
    // Merged items are not seen in messages until this has run. The flag matters for a reply
    // without text, which shows dots while it is being generated.
    QString text(bool generating = false)
    {
        manager.applyBlocks(active, generating, messages);
        return messages[1].text;
    }
};

// The message text by its rule, joined from scratch.
QString rejoined(const QList<ChatContentBlock> &blocks)
{
    // Which blocks count is asked of the manager itself, so a comparison with this result tests
    // the joining and not the choice of blocks.
    QStringList parts;
    for (const ChatContentBlock &block : blocks) {
        if (ChatStreamManager::contributesText(block))
            parts.append(block.text);
    }
    return parts.join(QLatin1Char('\n'));
}

} // namespace

TEST_F(ChatStreamMerge, AppendableKindsGrowOneBlockEach)
{
    // The subType decides, so even the item of type image is appended: "He", "llo" and "!" give
    // "Hello!". The block keeps the content id of its first item.
    merge({R"({"subType":"body","text":"He","contentId":"c1"})", R"({"subType":"body","text":"llo","contentId":"c2"})",
           R"({"type":"image","subType":"body","text":"!"})"});
    ASSERT_EQ(manager.blocks().size(), 1);
    EXPECT_EQ(manager.blocks()[0].text, "Hello!");
    EXPECT_EQ(manager.blocks()[0].contentId(), "c1");
}

TEST_F(ChatStreamMerge, ThoughtTimesUpdateWithoutText)
{
    // An empty body leaves no block, but an empty thought does when it carries extra. The second
    // thought's endTime is added to the same block and the startTime stays.
    merge({R"({"subType":"body","text":""})"});
    EXPECT_TRUE(manager.blocks().isEmpty());
    merge({R"({"subType":"thought","text":"","extra":{"startTime":1}})", R"({"subType":"thought","text":"","extra":{"endTime":2}})"});
    ASSERT_EQ(manager.blocks().size(), 1);
    EXPECT_EQ(manager.blocks()[0].text, "");
    EXPECT_EQ(manager.blocks()[0].extraValue(QLatin1String("startTime")).toInteger(), 1);
    EXPECT_EQ(manager.blocks()[0].extraValue(QLatin1String("endTime")).toInteger(), 2);
}

TEST_F(ChatStreamMerge, GraphsCardsAndMediaAreBlocksOfTheirOwn)
{
    // Two graphs, a card and an image make four blocks. The empty graph and the empty plain item
    // leave none, while the image needs no text.
    merge({R"({"subType":"graph","text":"a"})", R"({"subType":"graph","text":"b"})", R"({"subType":"graph","text":""})",
           R"({"subType":"card","text":"{}"})", R"({"type":"image","url":"u"})", R"({"subType":"plain","text":""})"});
    ASSERT_EQ(manager.blocks().size(), 4);
    EXPECT_EQ(manager.blocks()[3].type, "image");
}

TEST_F(ChatStreamMerge, ConnectorBlocksAreReplacedByContentId)
{
    // The status with id c1 takes the place of the authorization with the same id, and c2 finds no
    // match and is added behind it.
    merge({R"({"subType":"connector_authorization","text":"auth","contentId":"c1"})",
           R"({"subType":"connector_status","text":"ok","contentId":"c1"})",
           R"({"subType":"connector_status","text":"two","contentId":"c2"})"});
    ASSERT_EQ(manager.blocks().size(), 2);
    EXPECT_EQ(manager.blocks()[0].text, "ok");
    EXPECT_EQ(manager.blocks()[1].text, "two");
    // Without a content id the item replaces the first connector block, so the count stays at two.
    merge({R"({"subType":"connector_status","text":"anon"})"});
    EXPECT_EQ(manager.blocks()[0].text, "anon");
    EXPECT_EQ(manager.blocks().size(), 2);
}

TEST_F(ChatStreamMerge, SourcesAreConcatenatedIntoTheFirstSourcesBlock)
{
    // The second list is appended to the first block, 1 + 1 = 2 entries, although a body came in
    // between. The merged block counts as a knowledge-base one and drops the extra key "other".
    merge({R"({"type":"sources","subType":"web","extra":{"sources":[{"title":"a"}],"other":1}})",
           R"({"subType":"body","text":"x"})",
           R"({"type":"sources","subType":"kbsources","extra":{"sources":[{"title":"b"}]}})"});
    ASSERT_EQ(manager.blocks().size(), 2);
    const ChatContentBlock &sources = manager.blocks()[0];
    EXPECT_TRUE(sources.isKbSources());
    EXPECT_EQ(sources.extraValue(QLatin1String("sources")).toArray().size(), 2);
    EXPECT_TRUE(sources.extraValue(QLatin1String("other")).isUndefined());
}

TEST_F(ChatStreamMerge, ProgressOnlySetsTheStatusLine)
{
    // The empty progress text does not clear the status line set before it.
    merge({R"({"subType":"progress","text":"Searching"})", R"({"subType":"progress","text":""})"});
    EXPECT_EQ(manager.loadingText, "Searching");
    EXPECT_TRUE(manager.blocks().isEmpty());
}

TEST_F(ChatStreamMerge, ReplyWithoutTextShowsDotsOnlyWhileGenerating)
{
    // Both kinds make blocks but add no text, so the reply has two blocks and is still without
    // text.
    merge({R"({"type":"sources","extra":{"sources":[]}})", R"({"subType":"connector_status","text":"s"})"});
    EXPECT_EQ(text(true), "...");
    EXPECT_EQ(text(false), "");
    EXPECT_EQ(messages[1].blocks.size(), 2);
}

TEST_F(ChatStreamMerge, ServerIdsReachTheReplyAndItsQuestion)
{
    ChatStreamManager::patchStreamServerIds(active, QStringLiteral(" m1 "), messages, QStringLiteral("u1"));
    EXPECT_EQ(messages[1].messageId, "m1");
    EXPECT_EQ(messages[0].messageId, "u1");
    // With no question in the list, the user message id must not land on the reply instead.
    QList<ChatMessage> alone{messages[1]};
    alone[0].messageId.reset();
    ChatStreamManager::patchStreamServerIds(active, std::nullopt, alone, QStringLiteral("u2"));
    EXPECT_FALSE(alone[0].messageId.has_value());
}

TEST_F(ChatStreamMerge, PublishedMessagesDoNotChangeWithLaterMerges)
{
    merge({R"({"subType":"body","text":"one"})"});
    text();
    // A copy of the reply as published. Later merges have to leave its text and its blocks alone,
    // even where the list data is shared between copies.
    const ChatMessage published = messages[1];
    merge({R"({"subType":"body","text":" two"})"});
    text();
    EXPECT_EQ(published.text, "one");
    EXPECT_EQ(published.blocks[0].text, "one");
    EXPECT_EQ(messages[1].text, "one two");
}

// The text kept up to date event by event must always be the one joined from scratch, whatever
// mix of kinds arrives, including changes further up than the last text block.
TEST_F(ChatStreamMerge, IncrementalTextMatchesAFullJoin)
{
    // The mix has kinds that add text, kinds that add none, and items that change an earlier
    // block, so the text can change before its end.
    const char *kinds[] = {
        R"({"subType":"body","text":"b"})",         R"({"subType":"thought","text":"t"})",
        R"({"subType":"report","text":"r"})",       R"({"subType":"graph","text":"g"})",
        R"({"type":"sources","extra":{"sources":[{"title":"s"}]}})",
        R"({"subType":"connector_status","text":"c","contentId":"k"})",
        R"({"subType":"thought","text":"","extra":{"startTime":3}})", R"({"subType":"title","text":"T"})",
        R"({"subType":"body","text":""})",          R"({"subType":"card","text":"{}"})",
    };
    // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
    QRandomGenerator random(7);
    for (int round = 0; round < 300; ++round) {
        manager.mergeContentItem(streamItemOf(kinds[random.bounded(int(std::size(kinds)))]));
        // True for rounds 0, 37 and so on up to 296, nine times in all.
        if (round % 37 == 0)
            manager.removeErrorBlocks();
        // The text is applied after each merge, which makes the manager update it in small steps.
        // The ASSERT stops at the first round that differs.
        ASSERT_EQ(text(), rejoined(manager.blocks())) << "round " << round;
    }
}
