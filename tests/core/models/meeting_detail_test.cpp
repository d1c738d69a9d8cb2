/*
 * Pins how a stored server answer becomes a MeetingDetail and how the page tabs are derived from
 * it. Most parsing tests read one shared fixture through fixtureDetail() and check one area of the
 * result, while inline JSON covers fallbacks and odd shapes. The tab tests then pass parsed
 * details, or bare ones from detailWith(), to effectiveModuleStatus and pageTabs. No state is kept
 * between tests, so they can run in any order, but one edit to the fixture can move expectations
 * in several of them.
 */
#include "models/meeting_detail.h"
#include "models/meeting_detail_tabs.h"

#include "tests/core/models/json_fixture.h"

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::jsonObject;

namespace {

// Parses the fixture anew on each call. If the text does not parse, parseJson records a non-fatal
// failure and toMap() turns the undefined value into an empty map, so the test runs on; the
// ASSERTs on list sizes are what stop it from indexing into empty lists.
MeetingDetail fixtureDetail()
{
    return MeetingDetail::fromJson(test::fixture("meeting_detail.json").toMap());
}

} // namespace

TEST(MeetingDetail, ReadsHeaderFacts)
{
    const MeetingDetail d = fixtureDetail();
    EXPECT_EQ(d.meetingId, "mt-900");
    EXPECT_EQ(d.summaryStatus, 1);
    EXPECT_EQ(d.meetingType, "Review");
    EXPECT_EQ(d.translateLanguage, std::nullopt);
    EXPECT_EQ(d.transcriptLanguage, QString("zh"));
    EXPECT_EQ(d.attendees, (QStringList { "Lin", "Zhou" }));
    EXPECT_EQ(d.counterparty, QString("Acme"));
    EXPECT_EQ(d.projectId, std::nullopt);
    // 3723000 ms is 1 h 2 min 3 s.
    EXPECT_EQ(d.duration(), std::chrono::milliseconds(3723000));
    // QDateTime compares instants, so a result of 09:15 UTC would match only where the local
    // offset is zero on that day.
    EXPECT_EQ(d.createdDate(), QDateTime(QDate(2024, 6, 3), QTime(9, 15), Qt::LocalTime));
}

TEST(MeetingDetail, ReadsMinutesFromTheNestedSummary)
{
    const MeetingMinutes m = fixtureDetail().minutes;
    EXPECT_EQ(m.summary, "Nested summary");
    EXPECT_EQ(m.summaryTitle, "Overview");
    EXPECT_EQ(m.mindMap, "# map");
    // Compared character by character: headings and paragraphs are parted by a blank line, but the
    // table rows by a single newline, since a blank line between rows would break the Markdown
    // table.
    EXPECT_EQ(m.topicsMarkdown,
        "## Architecture\n\n### Storage\n\nUse object storage.\n\n| a | b |\n| --- | --- |\n| 1 | 2 |");
    ASSERT_EQ(m.detailGroups.size(), 1);
    EXPECT_EQ(m.detailGroups[0].title, "Architecture");
    ASSERT_EQ(m.todos.size(), 1); // nested list wins; the blank task is dropped
    EXPECT_EQ(m.todos[0].event, "Send the deck");
    EXPECT_TRUE(m.todos[0].completed);
    EXPECT_EQ(m.todos[0].status, 2);
    EXPECT_TRUE(m.todos[0].isRecorderTodo);
    EXPECT_FALSE(m.todos[0].copyWith(false).completed);
    EXPECT_EQ(m.relatedMaterials, QStringList { "root.pdf" }); // nested empty falls back to the root
    ASSERT_EQ(m.coreTopics.size(), 1);
    // Real content carries no status; a status appears only when a status word is found, as the
    // ModuleStatusRule cases show.
    EXPECT_EQ(m.status, std::nullopt);
    EXPECT_TRUE(m.hasContent());
}

// The order is nested summary, then root, then an empty string. The root text is trimmed on the
// way, so " root " reads as "root".
TEST(MeetingDetail, SummaryFallsBackToRootThenEmpty)
{
    EXPECT_EQ(MeetingDetail::fromJson(jsonObject(R"({"summary": " root "})")).minutes.summary, "root");
    EXPECT_EQ(MeetingDetail::fromJson(jsonObject(R"({})")).minutes.summary, "");
    // A nested list that is present but empty counts as absent. Stopping at the key's mere
    // presence would lose the root task.
    const MeetingDetail nestedEmpty = MeetingDetail::fromJson(
        jsonObject(R"({"detailedSummary": {"todo": []}, "todo": [{"event": "root task"}]})"));
    ASSERT_EQ(nestedEmpty.minutes.todos.size(), 1);
    EXPECT_EQ(nestedEmpty.minutes.todos[0].event, "root task");
}

// The server may put a bare status word where the module's object would stand. "Analyzing" must
// then not leak into the minutes as text: the content stays empty and the word survives only as
// the transcribing status.
TEST(MeetingDetail, ModuleInProductionReadsEmptyWithItsStatus)
{
    const MeetingDetail d = MeetingDetail::fromJson(jsonObject(R"({"detailedSummary": "Analyzing", "summary": ""})"));
    EXPECT_FALSE(d.minutes.hasContent());
    EXPECT_EQ(d.minutes.status, MeetingModuleStatus::transcribing);
}

// A status word counts when it is the whole value, with outer blanks trimmed, or when it is a
// string directly under some key of an object; the key's name does not matter. Deeper objects and
// arrays are not searched, and a word such as "Done" gives no status.
TEST(MeetingDetail, ModuleStatusRule)
{
    struct Case { const char *json; std::optional<MeetingModuleStatus> status; };
    const Case cases[] = {
        { R"("Backfilling")", MeetingModuleStatus::transcribing }, { R"("Done")", std::nullopt },
        { R"(" MinutesFailed ")", MeetingModuleStatus::error }, { R"({"status": "Uploading"})", MeetingModuleStatus::transcribing },
        { R"({"a": "Transcribing", "b": "Error"})", MeetingModuleStatus::error },
        { R"({"a": {"status": "Error"}})", std::nullopt }, { R"(["Error"])", std::nullopt }, { "null", std::nullopt },
    };
    // The JSON text is added to the message because the loop would otherwise not tell which case
    // failed.
    for (const Case &c : cases)
        EXPECT_EQ(meetingModuleStatusOf(test::jsonValue(c.json)), c.status) << c.json;
}

TEST(MeetingDetail, ReadsInsight)
{
    const MeetingInsight i = fixtureDetail().insight;
    EXPECT_EQ(i.summary, ""); // a status word reads as empty
    EXPECT_EQ(i.interpretation, "Candid discussion");
    ASSERT_EQ(i.chapters.size(), 2);
    EXPECT_EQ(i.chapters[0].timeLabel(), "01:05");
    EXPECT_EQ(i.chapters[1].vibe, "tense");
    ASSERT_EQ(i.attendeeInsights.size(), 1);
    ASSERT_EQ(i.deductions.size(), 1);
    EXPECT_EQ(i.deductions[0].title, "Late start");
    EXPECT_EQ(i.deductions[0].content, "10 minutes");
    EXPECT_TRUE(i.credits.isEmpty());
    ASSERT_EQ(i.textBlocks.size(), 1);
    EXPECT_EQ(i.textBlocks[0].key, "wonderfulQuote");
    EXPECT_EQ(i.textBlocks[0].lines, (QStringList { "Ship it", "Then measure" }));
    ASSERT_TRUE(i.identityJudgment.has_value());
    EXPECT_EQ(i.identityJudgment->role, "Reviewer");
    EXPECT_TRUE(i.identityJudgmentEdited);
    EXPECT_TRUE(i.hasAiContent());

    // Here the status word sits inside the object instead of replacing it. It is taken out of the
    // summary and raised to the module's status, and with nothing else in the object
    // hasAiContent() stays false.
    const MeetingInsight failed = MeetingDetail::fromJson(jsonObject(R"({"aiInsight": {"summary": "MinutesFailed"}})")).insight;
    EXPECT_EQ(failed.summary, "");
    EXPECT_FALSE(failed.hasAiContent());
    EXPECT_EQ(failed.status, MeetingModuleStatus::error);
}

// Knowledge comes in two shapes. An array becomes flat lines, with the number 42 turned into text,
// and leaves factLayer empty; an object with factLayer fills the groups and leaves lines empty.
TEST(MeetingDetail, KnowledgeArrayFlattensToLines)
{
    const MeetingKnowledge k = fixtureDetail().knowledge;
    EXPECT_EQ(k.lines, (QStringList { "fact one", "fact two", "42" }));
    EXPECT_TRUE(k.factLayer.isEmpty());
    EXPECT_TRUE(k.hasContent());

    // Blank entries go at both levels: " " is dropped from the detail list of "F", and the group
    // with a blank title and no details is dropped whole, so one group with one line remains.
    const MeetingKnowledge layered = MeetingDetail::fromJson(jsonObject(
        R"({"knowledge": {"factLayer": [{"groupTitle": "F", "detailList": ["a", " "]}, {"groupTitle": " "}]}})")).knowledge;
    ASSERT_EQ(layered.factLayer.size(), 1);
    EXPECT_EQ(layered.factLayer[0].detailList, QStringList { "a" });
    EXPECT_TRUE(layered.lines.isEmpty());
}

TEST(MeetingDetail, SegmentsSortByStartThenOpenEndThenEnd)
{
    const MeetingDetail d = fixtureDetail();
    ASSERT_EQ(d.segments.size(), 3);
    // The expected order s2, s1, s3 is not id order, so sorting by segmentId would fail here.
    EXPECT_EQ(d.segments[0].segmentId, "s2");
    EXPECT_EQ(d.segments[1].segmentId, "s1");
    EXPECT_EQ(d.segments[2].segmentId, "s3");
    // A segment without a usable speaker name shows a fixed placeholder text instead of an empty
    // label.
    EXPECT_EQ(d.segments[0].speakerLabel(), "未知发言人");
    EXPECT_EQ(d.segments[1].speakerLabel(), "Lin");
}

// Blocks that tie on the sort key must keep the order they arrived in. std::stable_sort promises
// that, std::sort does not.
TEST(MeetingDetail, InterpretationBlocksSortStably)
{
    const MeetingDetail d = fixtureDetail();
    ASSERT_EQ(d.realtimeInterpretBlocks.size(), 3);
    EXPECT_EQ(d.realtimeInterpretBlocks[0].content, "first");
    EXPECT_EQ(d.realtimeInterpretBlocks[0].timeLabel(), "00:01");
    EXPECT_EQ(d.realtimeInterpretBlocks[1].content, "second");
    EXPECT_EQ(d.realtimeInterpretBlocks[2].content, "third");
    EXPECT_EQ(d.realtimeInterpretBlocks[1].timeLabel(), "00:05");
}

// Milliseconds are cut, not rounded: 59999 gives 59 s, not 01:00. Negative input is clamped to
// zero. The hour part appears only once there is a full hour, and it may grow past two digits:
// 360000000 ms is 100 h.
TEST(MeetingDetail, TimeLabels)
{
    EXPECT_EQ(meetingTimeLabel(3723000), "01:02:03");
    EXPECT_EQ(meetingTimeLabel(59999), "00:59");
    EXPECT_EQ(meetingTimeLabel(-5), "00:00");
    EXPECT_EQ(meetingTimeLabel(360000000), "100:00:00");
}

// Feedback is keyed by tab, so a later entry for the same tab replaces the earlier one and the
// size stays 1.
TEST(MeetingDetail, FeedbackReadsWireWordsLaterWins)
{
    const MeetingDetail d = fixtureDetail();
    EXPECT_EQ(d.feedback.size(), 1);
    EXPECT_EQ(d.feedback.value(MeetingFeedbackTab::knowledge), MeetingFeedbackStatus::cancel);
    // Asked with contains(), because value() would return a default for a missing key and hide the
    // difference.
    EXPECT_FALSE(d.feedback.contains(MeetingFeedbackTab::realtimeInterpretation));
}

TEST(MeetingDetail, KeepsOnlyIdentifiedTemplateNotes)
{
    const MeetingDetail d = fixtureDetail();
    ASSERT_EQ(d.templateNotes.size(), 2);
    EXPECT_EQ(d.templateNotes[0].noteId, 12);
    EXPECT_EQ(d.templateNotes[0].status, MeetingTemplateNoteStatus::processing);
    EXPECT_EQ(d.templateNotes[1].noteId, 13);
    EXPECT_TRUE(d.hasInFlightTemplateNotes());
    // Only note 12 is processing, so a copy holding just note 13 has nothing in flight, while the
    // other fields are carried over.
    const MeetingDetail settled = d.copyWithTemplateNotes({ d.templateNotes[1] });
    EXPECT_FALSE(settled.hasInFlightTemplateNotes());
    EXPECT_EQ(settled.meetingId, d.meetingId);

    // The wire parser keeps integer and real apart, so 12.0 is not accepted as an id and its note
    // is dropped, whereas the string "14" is converted and kept.
    const MeetingDetail realIds = MeetingDetail::fromJson(test::jsonObject(R"({"meetingId": "m1", "templateNotes": [
        {"noteId": 12.0, "templateId": "t1"}, {"noteId": "14", "templateId": "t2"}]})"));
    ASSERT_EQ(realIds.templateNotes.size(), 1);
    EXPECT_EQ(realIds.templateNotes[0].noteId, 14);
}

namespace {

// Builds a detail without JSON, so the status fields of the single modules keep their defaults and
// only the meeting status, summaryStatus and the presence of a segment can steer the result.
MeetingDetail detailWith(const char *status, qint64 summaryStatus, bool segments = false)
{
    MeetingDetail d;
    d.status = QString::fromUtf8(status);
    d.summaryStatus = summaryStatus;
    if (segments)
        d.segments.append(MeetingTranscriptSegment { "s", "text", {}, {}, 0, 1, false });
    return d;
}

using Status = std::optional<MeetingModuleStatus>;
constexpr auto kTranscribing = MeetingModuleStatus::transcribing;
constexpr auto error = MeetingModuleStatus::error;

} // namespace

// An expected {} means the tab has no status to show. With summaryStatus 0 even "Completed" leaves
// the four tabs transcribing. MinutesFailed and TranscriptFailed put the error on their own tab
// only, Failed on all four. One segment is enough to clear the transcript tab, as the
// MinutesFailed and Uploading rows show, and under Analyzing knowledge alone is already clear.
TEST(MeetingDetailTabs, EffectiveStatusPerTab)
{
    struct Case { const char *status; qint64 summaryStatus; bool segments; Status transcript, minutes, insight, knowledge; };
    const Case cases[] = {
        { "", 0, false, kTranscribing, kTranscribing, kTranscribing, kTranscribing },
        { "Completed", 1, false, {}, {}, {}, {} },
        { "Completed", 0, false, kTranscribing, kTranscribing, kTranscribing, kTranscribing },
        { "MinutesFailed", 1, false, kTranscribing, error, kTranscribing, kTranscribing },
        { "MinutesFailed", 1, true, {}, error, kTranscribing, kTranscribing },
        { "TranscriptFailed", 1, false, error, kTranscribing, kTranscribing, kTranscribing },
        { "Failed", 1, false, error, error, error, error },
        { "Analyzing", 1, false, kTranscribing, kTranscribing, kTranscribing, {} },
        { "Uploading", 1, true, {}, kTranscribing, kTranscribing, kTranscribing },
    };
    for (const Case &c : cases) {
        const MeetingDetail d = detailWith(c.status, c.summaryStatus, c.segments);
        EXPECT_EQ(effectiveModuleStatus(d, MeetingDetailTab::transcript), c.transcript) << c.status;
        EXPECT_EQ(effectiveModuleStatus(d, MeetingDetailTab::minutes), c.minutes) << c.status;
        EXPECT_EQ(effectiveModuleStatus(d, MeetingDetailTab::insight), c.insight) << c.status;
        EXPECT_EQ(effectiveModuleStatus(d, MeetingDetailTab::knowledge), c.knowledge) << c.status;
        // These two tabs take no status from the meeting in any row, not even from "Failed".
        EXPECT_EQ(effectiveModuleStatus(d, MeetingDetailTab::translation), std::nullopt);
        EXPECT_EQ(effectiveModuleStatus(d, MeetingDetailTab::realtimeInterpret), std::nullopt);
    }
}

TEST(MeetingDetailTabs, ModuleStatusOverridesMeetingStatus)
{
    // The meeting itself is completed, so the error can only come from the word inside
    // detailedSummary; insight, with no word of its own, still follows the meeting.
    MeetingDetail d = MeetingDetail::fromJson(
        jsonObject(R"({"status": "Completed", "summaryStatus": 1, "detailedSummary": {"x": "Error"}})"));
    EXPECT_EQ(effectiveModuleStatus(d, MeetingDetailTab::minutes), error);
    EXPECT_EQ(effectiveModuleStatus(d, MeetingDetailTab::insight), std::nullopt);
    EXPECT_TRUE(shouldUsePipelineRetry(detailWith("UploadFailed", 0)));
    EXPECT_FALSE(shouldUsePipelineRetry(detailWith("Completed", 1)));
}

TEST(MeetingDetailTabs, PageTabsPlaceNotesAfterMinutes)
{
    const MeetingDetail d = fixtureDetail();
    QStringList keys;
    for (const MeetingDetailPageTab &tab : pageTabs(d))
        keys.append(tab.selectionKey());
    // Template keys are built from noteId, which keeps them distinct from the "standard-" keys and
    // from each other.
    EXPECT_EQ(keys, (QStringList { "standard-transcript", "standard-realtimeInterpret", "standard-minutes",
                        "template-12", "template-13", "standard-insight", "standard-knowledge", "standard-translation" }));
    const QList<MeetingDetailPageTab> tabs = pageTabs(d);
    // Standard tabs are labelled by a message key, template notes by plain text.
    EXPECT_EQ(tabs[2].label(), ModelLabel::ofKey(MessageKey::meetingTabMinutes));
    EXPECT_EQ(tabs[3].label(), ModelLabel::ofText("Sales"));
    EXPECT_EQ(tabs[4].label(), ModelLabel::ofText("tpl-b"));
    EXPECT_EQ(feedbackTabOf(MeetingDetailTab::realtimeInterpret), MeetingFeedbackTab::realtimeInterpretation);
    // An empty detail gets five tabs, one fewer than the six standard ones listed above.
    EXPECT_EQ(availableTabs(MeetingDetail {}).size(), 5);
}

// A page tab is one kind or the other; the template notes stand in the minutes group with the
// minutes tab, nothing else does.
TEST(MeetingDetailTabs, EachPageTabIsOfOneKind)
{
    const QList<MeetingDetailPageTab> tabs = pageTabs(fixtureDetail());
    QStringList group;
    for (const MeetingDetailPageTab &tab : tabs) {
        // Comparing the two null checks with NE works as an exclusive or: it fails when both
        // pointers are set as well as when both are null.
        EXPECT_NE(tab.asStandard() == nullptr, tab.asTemplateNote() == nullptr) << tab.selectionKey().toStdString();
        if (tab.isInMinutesGroup())
            group.append(tab.selectionKey());
    }
    EXPECT_EQ(group, (QStringList { "standard-minutes", "template-12", "template-13" }));
    ASSERT_NE(tabs[3].asTemplateNote(), nullptr);
    EXPECT_EQ(tabs[3].asTemplateNote()->note.noteId, 12);
    // Equality goes by content: a tab rebuilt from the same note equals the one in the list.
    EXPECT_EQ(tabs[3], MeetingDetailPageTab(MeetingDetailTemplateNoteTab { tabs[3].asTemplateNote()->note }));
    EXPECT_FALSE(tabs[2] == tabs[3]);
    EXPECT_EQ(MeetingDetailPageTab().selectionKey(), QStringLiteral("standard-transcript"));
}
