/*
 * Checks the rules that turn a meeting's server JSON into what the detail page shows: the state of
 * a tab, whether polling goes on, which transcript row is active, how the tabs are laid out and
 * how times are written. Meetings enter as JSON literals through detailRulesFrom, so the reader
 * and the rule are exercised together, while the rows for transcript following are built directly
 * by followSegment. Several tests run a table of cases and print the name or input of the row that
 * fails. The tests share constant input but no mutable state, so they can run in any order.
 */
#include "services/meeting/meeting_detail_rules.h"
#include "services/meeting/recording_list_time.h"

#include "generated/l10n.h"

#include <QCborValue>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace vexo {
namespace {

// Goes from JSON to CBOR because MeetingDetail reads a CBOR map. Text that does not parse gives an
// empty object and no error, so a typo in a literal shows up as a meeting without content, not as
// a parse failure.
MeetingDetail detailRulesFrom(const char *json)
{
    return MeetingDetail::fromJson(QCborValue::fromJsonValue(QJsonDocument::fromJson(json).object()).toMap());
}

// A finished meeting with content in every generated tab.
const char *const kFinishedMeeting = R"({
    "meetingId": "m1", "summaryStatus": 1, "status": "Completed",
    "segments": [{"segmentId": "s1", "text": "Hello", "speakerId": "a", "startTime": 0, "endTime": 900}],
    "detailedSummary": {"detailedSummary": {"summaryInfo": {"title": "T", "content": "Overview"}}},
    "aiInsight": {"summary": "Insight"},
    "knowledge": {"factLayer": [{"groupTitle": "Fact", "detailList": ["one"]}]}
})";

// One row of the table: the state expected for a tab, given a meeting and the page's flags. The
// pointers are not owned, so the text must outlive the table, as string literals do.
struct ArtifactCase
{
    const char *name;
    const char *json;
    MeetingDetailFlags flags;
    MeetingDetailTab tab;
    MeetingArtifactState expected;
};

// Marks one tab and leaves the other flags at their defaults, so the row that uses it shows the
// effect of that mark alone.
MeetingDetailFlags regeneratingFlags(MeetingDetailTab tab)
{
    MeetingDetailFlags flags;
    flags.regenerating.insert(tab);
    return flags;
}

TEST(MeetingDetailArtifactState, EachTabFollowsItsModuleAndThePagesFlags)
{
    // These two meetings differ only in the status word. Neither has content, but an empty status
    // means the work is still going on, while "Failed" turns the same lack of content into a
    // failure.
    const char *const processingMeeting = R"({"meetingId": "m1", "summaryStatus": 0, "status": ""})";
    const char *const failedMeeting = R"({"meetingId": "m1", "summaryStatus": 0, "status": "Failed"})";
    MeetingDetailFlags retrying;
    // The flag covers the whole page, yet its effect depends on tab and content: finished minutes
    // become retrying, an empty knowledge tab is processing, and a transcript that can be read
    // stays ready.
    retrying.pipelineRetryRunning = true;
    MeetingDetailFlags stale;
    stale.artifactsStale = true;
    // The rows also show which rule wins: content that is being regenerated is retrying and not
    // ready, and translation is ready even for a meeting that has nothing yet.
    const ArtifactCase cases[] = {
        { "finished transcript", kFinishedMeeting, {}, MeetingDetailTab::transcript, MeetingArtifactState::ready },
        { "finished minutes", kFinishedMeeting, {}, MeetingDetailTab::minutes, MeetingArtifactState::ready },
        { "nothing yet, summary 0", processingMeeting, {}, MeetingDetailTab::transcript, MeetingArtifactState::processing },
        { "insight still generating", processingMeeting, {}, MeetingDetailTab::insight, MeetingArtifactState::processing },
        { "failed pipeline transcript", failedMeeting, {}, MeetingDetailTab::transcript, MeetingArtifactState::failed },
        { "failed pipeline minutes", failedMeeting, {}, MeetingDetailTab::minutes, MeetingArtifactState::failed },
        { "translation is always ready", processingMeeting, {}, MeetingDetailTab::translation, MeetingArtifactState::ready },
        { "retry keeps a readable transcript", kFinishedMeeting, retrying, MeetingDetailTab::transcript, MeetingArtifactState::ready },
        { "retry with content", kFinishedMeeting, retrying, MeetingDetailTab::minutes, MeetingArtifactState::retrying },
        { "retry without content", processingMeeting, retrying, MeetingDetailTab::knowledge, MeetingArtifactState::processing },
        { "regenerating with content", kFinishedMeeting, regeneratingFlags(MeetingDetailTab::insight), MeetingDetailTab::insight,
          MeetingArtifactState::retrying },
        { "stale with content", kFinishedMeeting, stale, MeetingDetailTab::knowledge, MeetingArtifactState::stale },
        { "stale never touches the transcript", kFinishedMeeting, stale, MeetingDetailTab::transcript, MeetingArtifactState::ready },
    };
    for (const ArtifactCase &c : cases)
        EXPECT_EQ(artifactState(detailRulesFrom(c.json), c.tab, c.flags), c.expected) << c.name;
}

// A minutes field of a shape the reader cannot use fails the minutes tab alone.
TEST(MeetingDetailArtifactState, AMalformedMinutesFieldFailsOnlyTheMinutesTab)
{
    const char *const malformed[] = {
        R"({"meetingId": "m1", "summaryStatus": 1, "status": "Completed", "aiInsight": {"summary": "I"},
            "segments": [{"segmentId": "s1", "text": "Hi"}], "detailedSummary": {"detailedSummary": {"detailInfo": 42}}})",
        R"({"meetingId": "m1", "summaryStatus": 1, "status": "Completed", "aiInsight": {"summary": "I"},
            "segments": [{"segmentId": "s1", "text": "Hi"}], "detailedSummary": {"detailedSummary": {"summaryInfo": "x"}}})",
        R"({"meetingId": "m1", "summaryStatus": 1, "status": "Completed", "aiInsight": {"summary": "I"},
            "segments": [{"segmentId": "s1", "text": "Hi"}], "detailedSummary": {"todo": {"id": "t"}}})",
        R"({"meetingId": "m1", "summaryStatus": 1, "status": "Completed", "aiInsight": {"summary": "I"},
            "segments": [{"segmentId": "s1", "text": "Hi"}], "detailedSummary": 7})",
    };
    for (const char *json : malformed) {
        const MeetingDetail detail = detailRulesFrom(json);
        // The status is Completed in these meetings, so the failure comes from the shape of the
        // data and not from the status word.
        EXPECT_EQ(artifactState(detail, MeetingDetailTab::minutes, {}), MeetingArtifactState::failed) << json;
        EXPECT_EQ(artifactState(detail, MeetingDetailTab::transcript, {}), MeetingArtifactState::ready) << json;
        EXPECT_EQ(artifactState(detail, MeetingDetailTab::insight, {}), MeetingArtifactState::ready) << json;
        // The tab's state says nothing about how many rows were read, so the segment is counted as
        // well.
        EXPECT_EQ(detail.segments.size(), 1) << json;
    }
    // A status word where the minutes stand is not malformed: they are still being written.
    const MeetingDetail working = detailRulesFrom(
        R"({"meetingId": "m1", "summaryStatus": 1, "status": "Completed", "detailedSummary": "Transcribing"})");
    // Text and the number 7 in the same place give different results: processing for the text,
    // failed for the number, although both meetings are Completed.
    EXPECT_EQ(artifactState(working, MeetingDetailTab::minutes, {}), MeetingArtifactState::processing);
}

// The decision draws on the summary status, the status word, the template notes and the insight
// text. One unfinished source is enough: a Completed meeting is still polled for a note in
// PROCESSING or an insight that reads Transcribing.
TEST(MeetingDetailGeneratingPoll, RunsWhileTheServerStillWorks)
{
    // summaryStatus alone does not decide. With 0, an empty status needs the poll but
    // TranscriptFailed ends it; with 1, an empty status needs none but Analyzing and Backfilling
    // do.
    struct PollCase
    {
        const char *json;
        bool needed;
    } const cases[] = {
        { R"({"meetingId": "m", "summaryStatus": 0, "status": ""})", true },
        { R"({"meetingId": "m", "summaryStatus": 1, "status": ""})", false },
        { R"({"meetingId": "m", "summaryStatus": 1, "status": "Analyzing"})", true },
        { R"({"meetingId": "m", "summaryStatus": 1, "status": "Backfilling"})", true },
        { R"({"meetingId": "m", "summaryStatus": 0, "status": "TranscriptFailed"})", false },
        { R"({"meetingId": "m", "summaryStatus": 1, "status": "Completed",
              "templateNotes": [{"noteId": 3, "templateId": "t", "status": "PROCESSING"}]})", true },
        { R"({"meetingId": "m", "summaryStatus": 1, "status": "Completed",
              "aiInsight": {"identityJudgmentEdited": true, "summary": "Transcribing"}})", true },
    };
    for (const PollCase &c : cases)
        EXPECT_EQ(needsDetailGeneratingPoll(detailRulesFrom(c.json), {}), c.needed) << c.json;
    // Without a loaded detail there is nothing to judge, so no poll is asked for.
    EXPECT_FALSE(needsDetailGeneratingPoll(std::nullopt, {}));

    MeetingDetailFlags identity;
    identity.identityRegenerating = true;
    // Nothing is pending in this meeting, so the two results below depend on the identity flag and
    // on the last argument, which tells whether this is the first cycle.
    const MeetingDetail idle = detailRulesFrom(R"({"meetingId": "m", "summaryStatus": 1, "status": "Completed"})");
    // After an identity change the first cycle always goes on, the second one only when work remains.
    EXPECT_TRUE(generatingPollContinues(idle, identity, true));
    // The identity flag is still set here. It must not keep the poll alive by itself, or a
    // finished meeting would be polled for as long as the flag stays set.
    EXPECT_FALSE(generatingPollContinues(idle, identity, false));
    EXPECT_FALSE(generatingPollContinues(std::nullopt, {}, false));
}

TEST(MeetingDetailFormatters, PlaybackDurationsAndOffsets)
{
    using std::chrono::milliseconds;
    EXPECT_EQ(formatMeetingPlaybackDuration(milliseconds(0)), QStringLiteral("00:00"));
    // Milliseconds are cut off, not rounded: 59'999 ms is 59.999 s and shows as 59, so the clock
    // does not run ahead to 01:00.
    EXPECT_EQ(formatMeetingPlaybackDuration(milliseconds(59'999)), QStringLiteral("00:59"));
    // 3'725 s is 3'600 + 120 + 5, so 1 h, 2 min and 5 s. The hours part, absent from the shorter
    // durations above, is put in front.
    EXPECT_EQ(formatMeetingPlaybackDuration(milliseconds(3'725'000)), QStringLiteral("01:02:05"));
    // 360'000 s is 100 h: hours do not wrap into days and may take more than two digits.
    EXPECT_EQ(formatMeetingPlaybackDuration(milliseconds(360'000'000)), QStringLiteral("100:00:00"));
    // A negative offset is held at zero and never shown with a minus sign.
    EXPECT_EQ(formatMeetingOffset(-5), QStringLiteral("00:00"));
}

// Fills in just what the search for the active row is given here; text and speaker stay at their
// defaults. Times are milliseconds from the start of the meeting.
MeetingTranscriptSegment followSegment(const char *id, qint64 start, qint64 end)
{
    MeetingTranscriptSegment segment;
    segment.segmentId = QString::fromLatin1(id);
    segment.startTime = start;
    segment.endTime = end;
    return segment;
}

TEST(MeetingDetailTranscriptFollow, TheActiveRowIsTheFirstWhoseSpanHoldsThePosition)
{
    using std::chrono::milliseconds;
    // b has no proper end: it lasts until c starts; d (the last) lasts until the meeting ends.
    const QList<MeetingTranscriptSegment> segments { followSegment("a", 1000, 2000), followSegment("b", 2000, 2000),
                                                     followSegment("c", 5000, 6000), followSegment("d", 6000, 0) };
    // A span includes its start and excludes its end: 1999 is still row 0, 2000 is already row 1.
    // Row 1 lasts until c starts, so it holds 4999. Row 3 runs from 6000 to the meeting's length
    // of 10'000, so it holds 9999, but 10'000 is past the end. Position 0 lies before the first
    // row and gives no index.
    struct FollowCase
    {
        qint64 position;
        std::optional<qsizetype> active;
    } const cases[] = { { 0, std::nullopt }, { 1000, 0 }, { 1999, 0 }, { 2000, 1 }, { 4999, 1 },
                        { 5500, 2 }, { 6000, 3 }, { 9999, 3 }, { 10'000, std::nullopt } };
    for (const FollowCase &c : cases)
        EXPECT_EQ(activeTranscriptIndex(milliseconds(10'000), c.position, segments), c.active) << c.position;

    // An open segment followed by one with the same start has an empty span and is never active.
    const QList<MeetingTranscriptSegment> sameStart { followSegment("x", 0, 0), followSegment("y", 0, 500) };
    // x would last until y starts, which is from 0 to 0, so position 0 passes over it and lands on
    // y at index 1.
    EXPECT_EQ(activeTranscriptIndex(milliseconds(1000), 0, sameStart), 1);
}

TEST(MeetingDetailTabs, TheAddButtonFollowsTheLastTabOfTheMinutesGroup)
{
    const MeetingDetail plain = detailRulesFrom(kFinishedMeeting);
    EXPECT_EQ(minutesGroupEndIndex(pageTabs(plain)), 1);
    const MeetingDetail notes = detailRulesFrom(R"({"meetingId": "m", "realtimeInterpretBlocks": [{"offsetMs": 0, "content": "x"}],
        "templateNotes": [{"noteId": 3, "templateId": "t", "status": "SUCCEEDED"}, {"noteId": 4, "templateId": "u"}]})");
    const QList<MeetingDetailPageTab> tabs = pageTabs(notes);
    // The size and the two standard tabs are asserted, not just expected: the lines after them
    // index the list and dereference asStandard, which must not happen if the layout is wrong.
    ASSERT_EQ(tabs.size(), 8);
    ASSERT_TRUE(tabs.at(1).asStandard() && tabs.at(5).asStandard());
    EXPECT_EQ(tabs.at(1).asStandard()->tab, MeetingDetailTab::realtimeInterpret);
    // The interpretation tab at 1 moves the minutes back by one and the two notes lengthen the
    // group by two, so its end goes from 1 to 4, right before insight at 5.
    EXPECT_EQ(minutesGroupEndIndex(tabs), 4);
    EXPECT_EQ(tabs.at(5).asStandard()->tab, MeetingDetailTab::insight);
}

TEST(MeetingDetailTranslation, TheSignatureChangesWithLanguagesAndTextOnly)
{
    MeetingDetail detail = detailRulesFrom(kFinishedMeeting);
    const QString before = translationHydrateSignature(detail, QStringLiteral("page"));
    // The parts are joined by bars: the meeting id, two parts that are empty here, then the
    // segment as id and text.
    EXPECT_EQ(before, QStringLiteral("m1||") + QStringLiteral("|s1:Hello"));
    detail.title = QStringLiteral("Renamed");
    // The title is not one of the parts, so renaming a meeting must not look like a change to what
    // is translated.
    EXPECT_EQ(translationHydrateSignature(detail, QStringLiteral("page")), before);
    detail.translateLanguage = QStringLiteral("en-US");
    EXPECT_NE(translationHydrateSignature(detail, QStringLiteral("page")), before);
    detail.meetingId.clear();
    // The page's id was passed in each call above but counts only once the meeting has no id of
    // its own. It is trimmed first, so " page " gives "page|".
    EXPECT_TRUE(translationHydrateSignature(detail, QStringLiteral(" page ")).startsWith(QStringLiteral("page|")));
}

TEST(MeetingDetailCreatedAt, OnlyFourLanguagesUseTheMonthDayTemplate)
{
    // Tags are matched with an underscore or a hyphen and in either letter case, as zh-HK and
    // EN_us show. An empty tag falls on the side without the template.
    const struct
    {
        const char *locale;
        bool templated;
    } cases[] = {{"zh_CN", true}, {"zh-HK", true}, {"EN_us", true}, {"ja_JP", true}, {"ko_KR", true},
                 {"es_MX", false}, {"fil_PH", false}, {"id_ID", false}, {"th_TH", false}, {"ar_AE", false},
                 {"", false}};
    for (const auto &c : cases)
        EXPECT_EQ(meetingDetailUsesMonthDayTimeTemplate(QString::fromLatin1(c.locale)), c.templated) << c.locale;
}

TEST(MeetingDetailCreatedAt, IsWrittenInTheWindowsZoneAndLocale)
{
    const QTimeZone shanghai("Asia/Shanghai");
    const QTimeZone newYork("America/New_York");
    // The current time is passed in and fixed, so the expected text does not depend on the day the
    // tests run.
    const QDateTime now(QDate(2026, 12, 16), QTime(10, 0), shanghai);
    const S s;
    // Month, day, hour and minute are padded to two digits, so 9:07 on 5 March gives 03, 05 and
    // 09:07.
    EXPECT_EQ(formatMeetingCreatedAt(s, QDateTime(QDate(2026, 3, 5), QTime(9, 7), shanghai), QStringLiteral("zh_CN"),
                                     now, shanghai),
              QStringLiteral("03 月 05 日 09:07"));
    // 23:30 on the 5th in New York is 12:30 on the 6th in Shanghai.
    const QDateTime lateInNewYork(QDate(2026, 3, 5), QTime(23, 30), newYork);
    // The gap is 13 hours because New York is still on standard time on 5 March 2026. A date after
    // the change to summer time would make it 12 hours and alter the expected text.
    EXPECT_EQ(formatMeetingCreatedAt(s, lateInNewYork, QStringLiteral("zh_CN"), now, shanghai),
              QStringLiteral("03 月 06 日 12:30"));
    // Other languages take the recordings list's date and time.
    EXPECT_EQ(formatMeetingCreatedAt(s, lateInNewYork, QStringLiteral("es_MX"), now, shanghai),
              formatRecordingListDateTime(s, lateInNewYork, QStringLiteral("es_MX"), now, shanghai));
    // The comparison above would also hold if both functions wrote the month and day template, so
    // this rules that out.
    EXPECT_NE(formatMeetingCreatedAt(s, lateInNewYork, QStringLiteral("es_MX"), now, shanghai),
              QStringLiteral("03 月 06 日 12:30"));
}

} // namespace
} // namespace vexo
