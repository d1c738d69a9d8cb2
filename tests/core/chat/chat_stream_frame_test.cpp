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

// Every key a content frame may carry is read wherever it stands among the others; a repeated key
// gives its last value, and a key that only starts like a known one is no such key.
TEST(ChatStreamFrame, ContentFrameKeysReadInAnyOrderAndTheLastRepeatWins)
{
    struct Case
    {
        const char *name;
        const char *data;
        const char *conversationId;
        const char *messageId;
        const char *projectId;
        qint64 timestamp;
        bool finished;
    };
    const Case cases[] = {
        {"every key, unknown ones between",
         R"({"type":"chunk","projectId":"p","content":"x","avatarId":"a","researchConversationId":"r",)"
         R"("conversationMode":"deep","finished":true,"timestamp":9,"userMessageId":"u","messageId":"m","conversationId":"c"})",
         "c", "m", "p", 9, true},
        {"repeats give their last value",
         R"({"conversationId":"first","timestamp":1,"conversationId":"last","finished":false,"timestamp":2,"finished":true})",
         "last", nullptr, nullptr, 2, true},
        {"near names are not the keys",
         R"({"conversationIdX":"no","messageI":"no","projectid":"no","timestamps":"no","finished ":1})", nullptr,
         nullptr, nullptr, 0, false},
        {"null reads as absent", R"({"conversationId":null,"messageId":"m","timestamp":null})", nullptr, "m", nullptr,
         0, false},
        {"null items and error read as absent", R"({"data":null,"error":null,"messageId":"m","finished":false})",
         nullptr, "m", nullptr, 0, false},
        {"escapes and deep unknown keys", R"({"conversationId":"a\u00e9\"b","x":[[{"y":[1,2.5,"z"]}]],"timestamp":-3})",
         "a\u00e9\"b", nullptr, nullptr, -3, false},
    };
    const auto same = [](const std::optional<QString> &got, const char *want) {
        return want ? got == QString::fromUtf8(want) : !got.has_value();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChatStreamEvent event = parseChatStreamFrame(QStringLiteral("message"), c.data);
        ASSERT_FALSE(event.isError()) << event.text.toStdString();
        EXPECT_TRUE(same(event.conversationId, c.conversationId)) << event.conversationId.value_or("-").toStdString();
        EXPECT_TRUE(same(event.messageId, c.messageId));
        EXPECT_TRUE(same(event.projectId, c.projectId));
        EXPECT_EQ(event.timestamp.value_or(0), c.timestamp);
        EXPECT_EQ(event.finished, c.finished);
        EXPECT_EQ(event.text, QString::fromUtf8(c.data));
    }
    const ChatStreamEvent every = parseChatStreamFrame(QStringLiteral("message"), cases[0].data);
    EXPECT_EQ(every.userMessageId, "u");
    EXPECT_EQ(every.avatarId, "a");
    EXPECT_EQ(every.researchConversationId, "r");
    EXPECT_EQ(every.conversationMode, "deep");

    // A later key of the wrong type still fails the frame, wherever it stands.
    const ChatStreamEvent wrong =
        parseChatStreamFrame(QStringLiteral("message"), R"({"avatarId":5,"conversationId":"c"})");
    EXPECT_TRUE(wrong.isError());
    EXPECT_EQ(wrong.failureKind, ChatStreamFailureKind::parse);
}

// A frame whose keys are read one by one and found wrong late reads as the failure alone (none of
// the ids before the wrong key), or, where the full reading accepts it, as that reading gives it.
TEST(ChatStreamFrame, AFrameFoundWrongPartwayKeepsNothingOfItsEarlierKeys)
{
    struct Case
    {
        const char *name;
        const char *data;
        bool isError;
    };
    const Case cases[] = {
        {"a text key of the wrong type last",
         R"({"conversationId":"c","messageId":"m","projectId":"p","researchConversationId":7})", true},
        {"a fractional timestamp", R"({"conversationId":"c","messageId":"m","timestamp":1.5})", true},
        {"finished as text", R"({"conversationId":"c","timestamp":4,"finished":"yes"})", true},
        {"items after ids", R"({"conversationId":"c","messageId":"m","data":[{"subType":"body","text":"x"}]})",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChatStreamEvent event = parseChatStreamFrame(QStringLiteral("message"), c.data);
        EXPECT_EQ(event.isError(), c.isError) << event.text.toStdString();
        if (c.isError) {
            EXPECT_EQ(event.failureKind, ChatStreamFailureKind::parse);
            EXPECT_TRUE(event.text.startsWith(QStringLiteral("Parse error: "))) << event.text.toStdString();
            EXPECT_TRUE(event.text.endsWith(QStringLiteral(" — data: ") + QString::fromUtf8(c.data)))
                << event.text.toStdString();
            EXPECT_EQ(event.conversationId, std::nullopt);
            EXPECT_EQ(event.messageId, std::nullopt);
            EXPECT_EQ(event.projectId, std::nullopt);
            EXPECT_EQ(event.timestamp, std::nullopt);
            EXPECT_FALSE(event.finished);
            EXPECT_TRUE(event.items.isEmpty());
        } else {
            EXPECT_EQ(event.event, "message");
            EXPECT_EQ(event.conversationId, "c");
            EXPECT_EQ(event.messageId, "m");
            EXPECT_EQ(event.items.size(), 1);
            EXPECT_EQ(event.text, QString::fromUtf8(c.data));
        }
    }
}
