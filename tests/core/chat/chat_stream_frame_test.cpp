#include "models/chat_stream_event.h"

#include <gtest/gtest.h>

using namespace vexo;

TEST(ChatStreamFrame, EventNamesChooseTheReading)
{
    const ChatStreamEvent ping = parseChatStreamFrame(QStringLiteral("ping"), "1");
    EXPECT_TRUE(ping.isPing());
    EXPECT_TRUE(ping.items.isEmpty());

    const ChatStreamEvent progress = parseChatStreamFrame(QStringLiteral("progress"), "Searching");
    ASSERT_EQ(progress.items.size(), 1);
    EXPECT_EQ(progress.items[0].subType, "progress");
    EXPECT_EQ(progress.items[0].text, "Searching");

    const ChatStreamEvent loading = parseChatStreamFrame(QStringLiteral("loading"), "思考中");
    EXPECT_EQ(loading.loadingText(), "思考中");
}

TEST(ChatStreamFrame, ContentFramesCarryIdsItemsAndFinished)
{
    const ChatStreamEvent event = parseChatStreamFrame(
        QStringLiteral("message"),
        QByteArray(R"({"conversationId":"c","messageId":"m","userMessageId":"u","timestamp":5,"conversationMode":"deep",
                          "data":[{"subType":"body","text":"x"}]})"));
    EXPECT_FALSE(event.isError());
    EXPECT_EQ(event.conversationId, "c");
    EXPECT_EQ(event.userMessageId, "u");
    EXPECT_EQ(event.timestamp, 5);
    EXPECT_EQ(event.conversationMode, "deep");
    ASSERT_EQ(event.items.size(), 1);
    EXPECT_FALSE(event.finished);

    const ChatStreamEvent finished = parseChatStreamFrame(QStringLiteral("message"), R"({"finished":true})");
    EXPECT_TRUE(finished.finished);
    EXPECT_TRUE(finished.items.isEmpty());
}

TEST(ChatStreamFrame, FailuresAndTheirKinds)
{
    struct Case
    {
        const char *event;
        const char *data;
        ChatStreamFailureKind kind;
        const char *textStart;
    };
    const Case cases[] = {
        {"message", R"({"timestamp":"123"})", ChatStreamFailureKind::parse, "Parse error: "},
        {"message", "{not json", ChatStreamFailureKind::parse, "Parse error: "},
        {"message", R"({"data":[1]})", ChatStreamFailureKind::parse, "Parse error: "},
        {"message", R"({"error":" busy ","messageId":"m"})", ChatStreamFailureKind::server, "busy"},
        {"error", "plain failure", ChatStreamFailureKind::server, "plain failure"},
        {"error", R"({"error":"","resMessage":"ignored"})", ChatStreamFailureKind::server, ""},
        {"error", R"({"resMessage":" r "})", ChatStreamFailureKind::server, "r"},
    };
    for (const Case &c : cases) {
        const ChatStreamEvent event = parseChatStreamFrame(QString::fromUtf8(c.event), c.data);
        EXPECT_TRUE(event.isError()) << c.data;
        EXPECT_EQ(event.failureKind, c.kind) << c.data;
        EXPECT_TRUE(event.text.startsWith(QString::fromUtf8(c.textStart))) << event.text.toStdString();
        if (QByteArray(c.textStart).isEmpty()) {
            EXPECT_EQ(event.text, "") << c.data;
        }
    }
    const ChatStreamEvent bad = parseChatStreamFrame(QStringLiteral("message"), "{not json");
    EXPECT_TRUE(bad.text.endsWith(QStringLiteral(" — data: {not json")));
}
