/*
 * Sends raw JSON text through json::parseWire and SilentPushEvent::fromJson, and checks that
 * numbers keep the digits they were sent with, both in messageId and inside params. The values sit
 * around 2^53, where a double can no longer hold every integer, so a parse step that goes through
 * double shows up as a wrong last digit. The remaining checks cover what counts as a present kind
 * or conversation id.
 */
#include "common/json_wire.h"
#include "services/push/silent_push_event.h"
#include "services/push/silent_push_router.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

std::optional<SilentPushEvent> parse(const QByteArray &json)
{
    // Text that does not parse turns into an empty map here, so fromJson still runs and the caller
    // sees its verdict.
    return SilentPushEvent::fromJson(json::parseWire(json).value_or(QCborValue()).toMap());
}

} // namespace

// Numeric ids and times arrive as JSON numbers; their text must be the number as sent.
TEST(SilentPushEventTest, NumericFieldsKeepTheirExactText)
{
    const struct
    {
        const char *raw;
        const char *text;
    } cases[] = {
        {"9007199254740993", "9007199254740993"},       // past 2^53: double rounded it to ...992
        {"-9007199254740993", "-9007199254740993"},
        {"9223372036854775807", "9223372036854775807"},
        {"1734249600123", "1734249600123"},             // epoch ms
        {"-42", "-42"},
        {"0", "0"},
        {"0.1", "0.1"},                                 // was "0" with no decimals
        {"-2.5", "-2.5"},
        {"\" m-1 \"", "m-1"},
    };
    for (const auto &c : cases) {
        // The raw text goes in without added quotes, so a row decides itself between number and
        // string. The last row brings its own quotes, and its outer blanks are trimmed.
        const auto event = parse(QByteArray(R"({"kind":"meeting","action":"updated","messageId":)") + c.raw + "}");
        ASSERT_TRUE(event) << c.raw;
        EXPECT_EQ(event->messageId, QString::fromLatin1(c.text)) << c.raw;
    }
}

TEST(SilentPushEventTest, NeighbouringBigIdsStayDistinctAndParamsKeepTheirDigits)
{
    // Two pushes whose ids differ only past 2^53 must not read as the same message.
    const auto a = parse(R"({"kind":"meeting","messageId":9007199254740993})");
    const auto b = parse(R"({"kind":"meeting","messageId":9007199254740992})");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->messageId, b->messageId);

    const auto event = parse(R"({"kind":"conversation","action":"updated",)"
                             R"("params":{"conversationId":9007199254740993,"reason":"ai_done",)"
                             R"("meetingId":9007199254740995,"scheduleId":-7,"startTime":1734249600123}})");
    ASSERT_TRUE(event);
    // Read with toInteger because a double would turn 9007199254740995 into 9007199254740996.
    EXPECT_EQ(event->params.value("meetingId").toInteger(), 9007199254740995LL);
    EXPECT_EQ(event->params.value("scheduleId").toInteger(), -7);
    EXPECT_EQ(event->params.value("startTime").toInteger(), 1734249600123LL);
    EXPECT_TRUE(isConversationSilentAiReplyUpdate(*event)) << "a numeric conversation id counts as present";

    // An empty kind makes no event even with an id present, while a numeric kind is taken as its
    // text.
    EXPECT_FALSE(parse(R"({"kind":"","messageId":1})"));
    EXPECT_EQ(parse(R"({"kind":7})")->kind, QStringLiteral("7"));
}
