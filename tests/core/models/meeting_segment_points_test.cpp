/*
 * Covers the clean-up of live transcript segments and the parsing of two points-related answers.
 * The segment tests change a list in place and then check which entries were touched. The points
 * tests feed raw JSON to fromResponse and tryParse and fix what is accepted, what is defaulted and
 * what is refused.
 */
#include "models/meeting_points.h"
#include "models/meeting_segment.h"

#include "tests/core/models/json_fixture.h"

#include <gtest/gtest.h>

using namespace vexo;

// A name made only of blanks counts as still being recognized. Marking it unresolved ends that
// state, while a segment with a real name is left alone.
TEST(MeetingSegment, BlankNamesAreMarkedUnresolved)
{
    QList<MeetingSegment> segments(2);
    segments[0].speakerName = QStringLiteral("   ");
    segments[1].speakerName = QStringLiteral("Lin");
    EXPECT_TRUE(segments[0].isSpeakerRecognizing());
    markRecognizingSpeakersUnresolved(segments);
    EXPECT_TRUE(segments[0].speakerUnresolved);
    EXPECT_FALSE(segments[0].isSpeakerRecognizing());
    EXPECT_FALSE(segments[1].speakerUnresolved);
    EXPECT_TRUE(segments[1].hasSpeakerDisplayName());
}

// One segment per case. The first has a tail: "Hello" and " world" are joined as they are, the
// tail is emptied and the segment becomes complete. The second is already complete, so its tail
// stays. The third has no tail and is not marked complete.
TEST(MeetingSegment, StreamingTailMerges)
{
    QList<MeetingSegment> segments(3);
    segments[0].fixedText = QStringLiteral("Hello");
    segments[0].tmpText = QStringLiteral(" world");
    segments[1].isComplete = true;
    segments[1].tmpText = QStringLiteral("tail");
    segments[2].fixedText = QStringLiteral("no tail");
    mergeStreamingTailIntoFixed(segments);
    EXPECT_EQ(segments[0].fixedText, "Hello world");
    EXPECT_EQ(segments[0].tmpText, "");
    EXPECT_TRUE(segments[0].isComplete);
    EXPECT_EQ(segments[1].tmpText, "tail");
    EXPECT_FALSE(segments[2].isComplete);
}

TEST(MeetingPointsPrecheck, ReadsTheEnvelopeStrictly)
{
    using R = MeetingPointsPrecheckResult;
    const R ok = R::fromResponse(test::jsonValue(
        R"({"resCode": "OK", "resContent": {"allowed": true, "accountLevel": "FREE", "availablePoints": 3}})"));
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.allowed, true);
    EXPECT_TRUE(ok.isFreeAccount());
    EXPECT_FALSE(ok.isNetworkFailure());

    // The code must be "OK" exactly; lower case is a refusal. The reason is resMessage if present,
    // else resCode, else nothing.
    const R lower = R::fromResponse(test::jsonValue(R"({"resCode": "ok", "resMessage": "denied"})"));
    EXPECT_FALSE(lower.ok);
    EXPECT_EQ(lower.reason, QString("denied"));
    EXPECT_EQ(R::fromResponse(test::jsonValue(R"({"resCode": "200"})")).reason, QString("200"));
    EXPECT_EQ(R::fromResponse(test::jsonValue(R"({})")).reason, std::nullopt);
    // Malformed envelopes get fixed reason words: one for an answer that is no object, another for
    // an OK whose resContent is not an object.
    EXPECT_EQ(R::fromResponse(test::jsonValue(R"([1])")).reason, QString("invalid_response"));
    EXPECT_EQ(R::fromResponse(test::jsonValue(R"({"resCode": "OK", "resContent": "x"})")).reason,
        QString("missing_resContent"));
    // Only a JSON boolean can allow; the string "true" reads as false.
    EXPECT_EQ(R::fromResponse(test::jsonValue(R"({"resCode": "OK", "resContent": {"allowed": "true"}})")).allowed, false);
    EXPECT_EQ(R::fromResponse(test::jsonValue(R"({"resCode": "OK", "resContent": {}})")).accountLevel, std::nullopt);

    // The account level ignores case but is not trimmed.
    R level;
    level.accountLevel = QStringLiteral("free");
    EXPECT_TRUE(level.isFreeAccount());
    level.accountLevel = QStringLiteral(" FREE");
    EXPECT_FALSE(level.isFreeAccount());

    // A failure without a reason counts as a network failure, the same as "network"; the other
    // reasons tried here do not.
    EXPECT_TRUE(R::fail().isNetworkFailure());
    EXPECT_TRUE(R::fail(QStringLiteral("network")).isNetworkFailure());
    EXPECT_FALSE(R::fail(QStringLiteral("missing_userId")).isNetworkFailure());
    EXPECT_FALSE(R::fail(QStringLiteral("invalid_response")).isNetworkFailure());
}

TEST(PointsConsumptionCard, ReadsNamedCardsOnly)
{
    // The card name and type are trimmed before use, and the numeric amount 5 becomes the text
    // "5".
    const auto card = PointsConsumptionCardData::tryParse(
        R"({"name": " PointsConsumptionCard ", "data": {"type": " meeting ", "text": "Used 5 points", "amount": 5}})");
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(card->type, "meeting");
    EXPECT_EQ(card->amount, "5");
    EXPECT_TRUE(card->hasText());
    // With the right name, data of the wrong shape still gives a card, only with empty fields.
    const auto arrayData = PointsConsumptionCardData::tryParse(R"({"name": "PointsConsumptionCard", "data": []})");
    ASSERT_TRUE(arrayData.has_value());
    EXPECT_EQ(arrayData->amount, "");
    // Another name, blank text, broken JSON and a top-level array each give no card.
    EXPECT_FALSE(PointsConsumptionCardData::tryParse(R"({"name": "Other", "data": {}})").has_value());
    EXPECT_FALSE(PointsConsumptionCardData::tryParse("   ").has_value());
    EXPECT_FALSE(PointsConsumptionCardData::tryParse("{broken").has_value());
    EXPECT_FALSE(PointsConsumptionCardData::tryParse("[1, 2]").has_value());
}
