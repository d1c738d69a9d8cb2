/*
 * Checks how meeting data from outside is read: translation and word interpretation stream frames,
 * the text selected for interpretation with its context, and the cached meeting snapshots. Frame
 * tests build raw bytes and run them through the real SSE parser, so the services get records
 * shaped as in a live stream. Snapshot tests write to CBOR and read back, then compare with the
 * snapshot's own equality. Wrong types, blanks and missing fields are mixed in throughout, because
 * each has a fixed reading.
 */
#include "generated/l10n.h"
#include "i18n/message_facility.h"
#include "models/meeting_snapshots.h"
#include "network/http_manager.h"
#include "network/sse_frame_parser.h"
#include "services/meeting/meeting_translate_http_service.h"
#include "services/meeting/meeting_word_interpret_http_service.h"
#include "services/meeting/word_interpret_controller.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

// One frame as the stream brings it; its record lives as long as the batch.
SseRecordBatch frames(std::optional<QString> event, const QString &data)
{
    QByteArray bytes;
    // An absent event writes no event line, while an empty one writes a line with no name; both
    // cases are used below. The blank line after the data ends the frame, without which the parser
    // would still be waiting for more.
    if (event)
        bytes += "event: " + event->toUtf8() + "\n";
    bytes += "data: " + data.toUtf8() + "\n\n";
    SseFrameParser parser;
    return parser.feed(bytes);
}

TEST(MeetingTranslateFrames, OnlyMessageFramesWithAnObjectBecomeEvents)
{
    // Each line fails for one reason: another event name, an array instead of an object, broken
    // JSON, and no data.
    EXPECT_FALSE(MeetingTranslateHttpService::parseSseFrame(frames(QStringLiteral("ping"), QStringLiteral("{}")).first()));
    EXPECT_FALSE(MeetingTranslateHttpService::parseSseFrame(frames(std::nullopt, QStringLiteral("[1]")).first()));
    EXPECT_FALSE(MeetingTranslateHttpService::parseSseFrame(frames(std::nullopt, QStringLiteral("{oops")).first()));
    EXPECT_FALSE(MeetingTranslateHttpService::parseSseFrame(frames(std::nullopt, QString()).first()));

    // The event name " MESSAGE " also shows that blanks and letter case are ignored. Only the
    // value of "end" varies: true, 1 and "true" end the stream, while 2 and "yes" do not.
    const auto ended = [](const char *end) {
        return MeetingTranslateHttpService::parseSseFrame(
                   frames(QStringLiteral(" MESSAGE "), QStringLiteral(R"({"segmentId":"s1","end":%1})").arg(QLatin1String(end))).first())
            ->isEnd;
    };
    EXPECT_TRUE(ended("true"));
    EXPECT_TRUE(ended("1"));
    EXPECT_TRUE(ended(R"("true")"));
    EXPECT_FALSE(ended("2"));
    EXPECT_FALSE(ended(R"("yes")"));

    // An empty event name is read as a message, and the numeric id 7 becomes the text "7".
    const auto event = MeetingTranslateHttpService::parseSseFrame(
        frames(QString(), QStringLiteral(R"({"segmentId":7,"translatedText":"hi","errorCode":"","targetLanguage":"ja-JP"})")).first());
    ASSERT_TRUE(event);
    EXPECT_EQ(event->segmentId, QStringLiteral("7"));
    EXPECT_EQ(event->targetLanguage, QStringLiteral("ja-JP"));
    EXPECT_FALSE(event->isFailure()); // an empty code is no failure
}

TEST(MeetingWordInterpretFrames, TypesSequenceAndErrors)
{
    MessageFacility texts;
    // Needed only to construct the service, as the test calls nothing but its frame parser.
    HttpManager http([] { return HttpConfig{}; }, {});
    const MeetingWordInterpretHttpService service(http, texts);
    const auto parse = [&](std::optional<QString> event, const char *data) {
        return service.parseSseFrame(frames(std::move(event), QString::fromUtf8(data)).first());
    };
    // The type is matched without blanks or letter case, and a sequence number sent as text is
    // converted.
    const auto chunk = parse(std::nullopt, R"({"type":" Chunk ","taskId":"t","content":"ab","seq":"4"})");
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->type, MeetingWordInterpretEventType::chunk);
    EXPECT_EQ(chunk->seq, 4);
    // A fraction is cut, not rounded, so 3.9 gives 3. A sequence that is no number leaves the
    // field empty but keeps the chunk.
    EXPECT_EQ(parse(std::nullopt, R"({"type":"chunk","seq":3.9})")->seq, 3);
    EXPECT_EQ(parse(std::nullopt, R"({"type":"chunk","seq":"x"})")->seq, std::nullopt);
    EXPECT_FALSE(parse(std::nullopt, R"({"type":"progress"})"));
    EXPECT_FALSE(parse(std::nullopt, R"("text")"));

    // The event name alone makes this an error, since the data has no type. With no message in the
    // data, the localized failure text is filled in.
    const auto error = parse(QStringLiteral("error"), R"({"taskId":"t","code":"X","retryable":"true"})");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type, MeetingWordInterpretEventType::error);
    EXPECT_FALSE(error->retryable); // only JSON true
    EXPECT_EQ(error->message, S::of(texts).meetingWordInterpretFailed());
}

TEST(WordInterpretSelection, ValidationRunsBlankLettersThenLength)
{
    using K = MeetingWordInterpretErrorKind;
    EXPECT_EQ(WordInterpretController::validateSelection(QStringLiteral("   ")), K::invalidSelection);
    // These 300 marks are too long as well, so the result shows that the check for letters comes
    // before the one for length.
    EXPECT_EQ(WordInterpretController::validateSelection(QString(300, QLatin1Char('!'))), K::invalidSelection);
    EXPECT_EQ(WordInterpretController::validateSelection(QStringLiteral("，。、")), K::invalidSelection);
    // The limit is inclusive and counts characters: 100 pass and 101 do not.
    EXPECT_EQ(WordInterpretController::validateSelection(QString(100, QChar(0x4E2D))), std::nullopt);
    EXPECT_EQ(WordInterpretController::validateSelection(QString(101, QLatin1Char('a'))), K::selectionTooLong);
    EXPECT_EQ(WordInterpretController::validateSelection(QStringLiteral(" ٣ ")), std::nullopt); // a digit of another script
}

TEST(WordInterpretSelection, ContextHoldsSentencesFromNinetySecondsBeforeToThirtyAfter)
{
    const auto segment = [](const char *start, const char *fixed, const char *tail, std::optional<QString> speaker) {
        MeetingSegment s;
        s.segmentStartTime = QString::fromLatin1(start);
        s.fixedText = QString::fromUtf8(fixed);
        s.tmpText = QString::fromUtf8(tail);
        s.speakerName = std::move(speaker);
        return s;
    };
    const QList<MeetingSegment> segments{
        segment("00:00", "too early", "", std::nullopt),      segment("00:30", "first", " bit", QStringLiteral("Ann")),
        segment("01:00", "  ", " ", QStringLiteral("Bob")),    segment("02:00", "middle", "", QStringLiteral(" ")),
        segment("02:30", "last", "", QStringLiteral("Bob")),   segment("02:31", "too late", "", std::nullopt),
    };
    // 120'000 ms is 02:00, so the window runs from 00:30 to 02:30 with both ends included; 00:00
    // and 02:31 fall outside. Bob's segment at 01:00 has only blanks and gives no line, and the
    // blank speaker at 02:00 gives a line without a name.
    EXPECT_EQ(WordInterpretController::buildContextAroundOffsetMs(120'000, segments),
              QStringLiteral("Ann：first bit\nmiddle\nBob：last"));
}

TEST(MeetingSnapshots, DetailPayloadsThatAreNotObjectsReadAsNoDetail)
{
    // Each field is present but unusable: text where an object belongs, a blank message, and
    // "true" as text instead of a boolean. Each reads as if it were not there.
    const MeetingDetailSnapshot odd = MeetingDetailSnapshot::fromJson(
        QCborMap{{QStringLiteral("rawDetail"), QStringLiteral("text")}, {QStringLiteral("errorMessage"), QStringLiteral("  ")},
                 {QStringLiteral("isMissing"), QStringLiteral("true")}});
    EXPECT_FALSE(odd.rawDetail);
    EXPECT_FALSE(odd.errorMessage);
    EXPECT_FALSE(odd.isMissing);
    const MeetingDetailResult result = odd.toResult();
    EXPECT_FALSE(result.detail);

    const MeetingDetailSnapshot good{
        json::WireDocument::fromCbor(QCborMap{{QStringLiteral("meetingId"), QStringLiteral("m1")}, {QStringLiteral("n"), 1}}),
        std::nullopt, false};
    const MeetingDetailSnapshot back = MeetingDetailSnapshot::fromJson(good.toJson());
    EXPECT_TRUE(MeetingDetailSnapshot::equals(good, back));
    EXPECT_EQ(back.detail()->meetingId, QStringLiteral("m1"));
    EXPECT_FALSE(MeetingDetailSnapshot::equals(std::nullopt, back));
    EXPECT_EQ(good.toJson().keys().size(), 1); // no error, no missing flag written

    // The cached copy keeps a whole real a real and the keys in their order.
    std::optional<json::WireTree> tree = json::WireTree::parse(R"({"meetingId":"m1","b":2.0,"a":3})");
    // The tree is moved into shared ownership first, because the document is given both the owner
    // and its root.
    auto shared = std::make_shared<const json::WireTree>(std::move(*tree));
    const MeetingDetailSnapshot fetched{json::WireDocument(shared, shared->root()), std::nullopt, false};
    const MeetingDetailSnapshot reread = MeetingDetailSnapshot::fromJson(fetched.toJson());
    ASSERT_TRUE(reread.rawDetail);
    EXPECT_TRUE(reread.rawDetail->value().value(QLatin1String("b")).isDouble());
    EXPECT_TRUE(reread.rawDetail->value().value(QLatin1String("a")).isInteger());
    QStringList keys;
    for (const auto &field : reread.rawDetail->value().fields())
        keys << QString::fromUtf8(field.key.data(), field.key.size());
    // A map that sorts its keys would give "a" before "b", so this order shows that the fields
    // stay as they were received.
    EXPECT_EQ(keys, (QStringList{"meetingId", "b", "a"}));
    EXPECT_TRUE(MeetingDetailSnapshot::equals(fetched, reread));
}

TEST(MeetingSnapshots, FirstPageEqualityIgnoresWhatTheFingerprintIgnores)
{
    MeetingListItem row;
    row.meetingId = QStringLiteral("m1");
    row.title = QStringLiteral("Weekly");
    row.summary = QStringLiteral("old");
    // The snapshot copies the row, so the edits below do not reach it. For the same reason the
    // items of the fresh one must be set again after the title changes.
    const MeetingFirstPageSnapshot old{{row}, 1, 20, 1, std::nullopt};
    row.summary = QStringLiteral("new");
    MeetingFirstPageSnapshot fresh{{row}, 1, 20, 1, std::nullopt};
    EXPECT_TRUE(MeetingFirstPageSnapshot::dataEquals(old, fresh));
    row.title = QStringLiteral("Renamed");
    fresh.items = {row};
    EXPECT_FALSE(MeetingFirstPageSnapshot::dataEquals(old, fresh));
    const auto decoded = MeetingFirstPageSnapshot::fromJson(old.toJson());
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(MeetingFirstPageSnapshot::dataEquals(old, *decoded));
    // Items that are not a list make the whole snapshot unreadable, not an empty page.
    EXPECT_FALSE(MeetingFirstPageSnapshot::fromJson(QCborMap{{QStringLiteral("items"), 3}}));
}

} // namespace
} // namespace vexo
