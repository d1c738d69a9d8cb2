// The rows handed to the transcript column after each kind of timeline change: always the rows a
// whole rebuild would give, and for a new or streaming sentence at the end only a row or two.

#include "services/recording/meeting_transcript_rows_feed.h"
#include "tests/core/recording/transcript_rows_text.h"

#include <gtest/gtest.h>

#include <functional>

namespace vexo {
namespace {

const TranscriptFooterNotice kFeedLost{QStringLiteral("lost"), QStringLiteral("wifi-off"), false};
const TranscriptFooterNotice kFeedBack{QStringLiteral("back"), QStringLiteral("check"), true};
const TranscriptFooterNotice kFeedPaused{QStringLiteral("paused"), QStringLiteral("info"), false};

// A partial packet: `fixed` is the settled text and `tail` the part still streaming. isEnd keeps
// its default, so cases that end a sentence set it themselves.
BackMeetingAsrTextData feedAsr(const QString &id, const QString &fixed, const QString &tail = {},
                               std::optional<QString> speaker = std::nullopt)
{
    BackMeetingAsrTextData p;
    p.segmentId = id;
    p.fixedText = fixed;
    p.tmpText = tail;
    p.speakerName = std::move(speaker);
    return p;
}

BackMeetingSegmentCompleteData feedCompletion(const QString &id, const QString &text, std::optional<QString> speaker)
{
    BackMeetingSegmentCompleteData p;
    p.segmentId = id;
    p.text = text;
    p.speakerName = std::move(speaker);
    return p;
}

// A live transcript shown through the feed: `shown` is what the column holds after each take.
struct RowsFeedScene
{
    // Packets change only `t`. The store holds the network-drop state and learns of events through
    // explicit calls, and the feed compares both with what it handed out before.
    MeetingLiveTranscript t;
    MeetingTranscriptTimelineStore store;
    MeetingTranscriptRowsFeed feed;
    std::optional<TranscriptFooterNotice> footer;
    bool offline = false;
    QList<TranscriptRow> shown;
    int handed = 0; // rows handed in the last take

    // Every case starts from the same three rows: two completed sentences with speakers, and s3,
    // still streaming and without one. The take at the end means that a case's change is measured
    // against rows already shown.
    RowsFeedScene()
    {
        MeetingTranscriptWsUpdate::applySegmentComplete(feedCompletion("s1", "Alpha", "Ann"), {}, t);
        MeetingTranscriptWsUpdate::applySegmentComplete(feedCompletion("s2", "Beta", "Bob"), {}, t);
        MeetingTranscriptWsUpdate::applyAsr(feedAsr("s3", "Gamma", " and"), {}, t);
        take();
    }
    void asr(const BackMeetingAsrTextData &p) { MeetingTranscriptWsUpdate::applyAsr(p, {}, t); }
    void complete(const BackMeetingSegmentCompleteData &p) { MeetingTranscriptWsUpdate::applySegmentComplete(p, {}, t); }
    void dropNetwork()
    {
        // Both calls see the segments as they stand at the drop, before any later packet can
        // change them.
        store.markSegmentsAtOfflineStart(t.segments);
        store.beginOfflineCycle(1'000, t.segments);
        offline = true;
        footer = kFeedPaused;
    }
    void recover()
    {
        offline = false;
        footer.reset();
        // The footer is gone by now; the lost and back notices become rows inside the list
        // instead.
        store.commitRecoveryNotices(kFeedLost, kFeedBack, t);
    }
    // What the column does with a take: the rows from firstRow on are replaced.
    void take()
    {
        // No value means that nothing changed, which counts as zero rows handed and leaves `shown`
        // alone.
        std::optional<TranscriptRowsTail> tail = feed.take(store, footer, offline, t);
        handed = tail ? int(tail->rows.size()) : 0;
        if (!tail)
            return;
        // firstRow may equal the size, which is a plain append. Anything larger would leave a gap.
        ASSERT_LE(tail->firstRow, shown.size()) << "rows before the tail were never handed out";
        // With three rows shown, a tail with firstRow 2 and two rows replaces the third row and
        // adds a fourth.
        shown.remove(tail->firstRow, shown.size() - tail->firstRow);
        shown.append(tail->rows);
    }
};

struct RowsFeedCase
{
    // Passed to SCOPED_TRACE, so a failure names its case.
    const char *name;
    std::function<void(RowsFeedScene &)> change;
    int mostHanded; // -1: any number
};

// Each change starts after the scene's first take, and the test does the last take itself. A take
// inside a case therefore marks an intermediate state that the column has already been given,
// which the next tail has to build on.
const RowsFeedCase kRowsFeedCases[] = {
    // New sentences: the earlier sentence without a speaker turns unresolved, nothing else moves.
    {"a new sentence at the end", [](RowsFeedScene &s) { s.asr(feedAsr("s4", "Delta", {}, "Cy")); }, 2},
    {"the streaming tail grows", [](RowsFeedScene &s) { s.asr(feedAsr("s3", "Gamma", " and more")); }, 1},
    {"the last sentence completes", [](RowsFeedScene &s) { s.complete(feedCompletion("s3", "Gamma and more.", "Cy")); }, 1},
    {"a packet that changes nothing", [](RowsFeedScene &s) { s.asr(feedAsr("s3", "Gamma", " and")); }, 0},
    {"a new sentence while a footer shows",
     [](RowsFeedScene &s) {
         // The footer is taken first so that it is already on screen. The new sentence then pushes
         // it down, which allows three rows: s3, s4 and the footer.
         s.footer = kFeedPaused;
         s.take();
         s.asr(feedAsr("s4", "Delta", {}, "Cy"));
     },
     3},
    // Changes above the end.
    {"a completion rewrites an older sentence",
     [](RowsFeedScene &s) { s.complete(feedCompletion("s1", "Alpha, said again at much greater length.", "Ann")); }, -1},
    {"a partial reopens an older fixed sentence", [](RowsFeedScene &s) { s.asr(feedAsr("s1", "Alpha")); }, -1},
    {"a partial replaces an older fixed sentence by its tail", [](RowsFeedScene &s) { s.asr(feedAsr("s2", {}, "Be")); }, -1},
    {"a blank end removes a sentence in the middle",
     [](RowsFeedScene &s) {
         // An end packet with neither fixed text nor tail removes its sentence, so the rows below
         // it move up.
         BackMeetingAsrTextData end = feedAsr("s2", {});
         end.isEnd = true;
         s.asr(end);
     },
     -1},
    {"an older sentence loses its name, then a new one begins",
     [](RowsFeedScene &s) {
         // A completion with a blank name takes Ann away from s1. Taking that state first makes
         // the new sentence arrive when an older row is already without a speaker.
         s.complete(feedCompletion("s1", "Alpha", "   "));
         s.take();
         s.asr(feedAsr("s4", "Delta", {}, "Cy"));
     },
     -1},
    {"an older speaker named by a later packet", [](RowsFeedScene &s) { s.asr(feedAsr("s1", "Alpha", " again", "Ann Lee")); }, -1},
    // Footer and network-drop cycles.
    {"the footer appears, changes and goes",
     [](RowsFeedScene &s) {
         s.footer = kFeedPaused;
         s.take();
         s.footer = kFeedLost;
         s.take();
         s.footer.reset();
     },
     -1},
    {"sentences after a drop stand below the footer anchored there",
     [](RowsFeedScene &s) {
         // s4 begins after the drop and so belongs below the footer. The last packet then grows a
         // row that has the footer above it.
         s.dropNetwork();
         s.take();
         s.asr(feedAsr("s4", "Delta", {}, "Cy"));
         s.take();
         s.asr(feedAsr("s4", "Delta", " still", "Cy"));
     },
     -1},
    {"a sentence that went on through the drop moves below the notices",
     [](RowsFeedScene &s) {
         s.dropNetwork();
         s.take();
         s.asr(feedAsr("s4", "Delta", {}, "Cy"));
         s.asr(feedAsr("s3", "Gamma and", " on"));
         // s3 existed before the drop, and the store has to be told that it went on; the packet
         // alone would only change the transcript.
         s.store.onPreOfflineSegmentContinued(QStringLiteral("s3"), s.t);
         s.take();
         s.recover();
     },
     -1},
    {"a sentence goes on after the notices were committed",
     [](RowsFeedScene &s) {
         // The reverse order of the case above: here the notices are already rows when the older
         // sentence continues.
         s.dropNetwork();
         s.take();
         s.recover();
         s.take();
         s.asr(feedAsr("s2", "Beta", " too"));
         s.store.onPreOfflineSegmentContinued(QStringLiteral("s2"), s.t);
     },
     -1},
    {"notices anchored past the end after removals",
     [](RowsFeedScene &s) {
         // There is no take between drop and recovery, so the feed sees both at once. The notices
         // are anchored behind three sentences; removing s3 leaves two, which puts the anchor past
         // the end until s5 and s6 arrive.
         s.dropNetwork();
         s.recover();
         s.take();
         BackMeetingAsrTextData end = feedAsr("s3", {});
         end.isEnd = true;
         s.asr(end);
         s.take();
         s.asr(feedAsr("s5", "Epsilon", {}, "Cy"));
         s.take();
         s.asr(feedAsr("s6", "Zeta", {}, "Cy"));
     },
     -1},
};

TEST(MeetingTranscriptRowsFeed, EveryChangeLeavesTheRowsOfAWholeRebuild)
{
    for (const RowsFeedCase &c : kRowsFeedCases) {
        SCOPED_TRACE(c.name);
        RowsFeedScene scene;
        // Makes sure that the starting rows are right, so a mismatch after the change can be put
        // down to the change.
        ASSERT_EQ(test::transcriptRowsText(scene.shown),
                  test::transcriptRowsText(scene.store.buildListModel(std::nullopt, false, scene.t.segments)));
        c.change(scene);
        scene.take();
        // buildListModel works from the whole segment list and serves as the reference. Rows built
        // up tail by tail have to read the same.
        EXPECT_EQ(test::transcriptRowsText(scene.shown),
                  test::transcriptRowsText(scene.store.buildListModel(scene.footer, scene.offline, scene.t.segments)));
        // The limit covers just the final take, since each take overwrites `handed`.
        if (c.mostHanded >= 0) {
            EXPECT_LE(scene.handed, c.mostHanded);
        }
    }
}

TEST(MeetingTranscriptRowsFeed, TheFirstTakeAndOneAfterAResetHandEveryRow)
{
    RowsFeedScene scene;
    EXPECT_EQ(scene.handed, 3);
    // The constructor already took this state, so an unchanged scene yields no tail.
    EXPECT_FALSE(scene.feed.take(scene.store, std::nullopt, false, scene.t));
    // Resetting makes the feed forget what it handed out, so the same unchanged transcript comes
    // again in full, from row 0.
    scene.feed.reset();
    const std::optional<TranscriptRowsTail> again = scene.feed.take(scene.store, std::nullopt, false, scene.t);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->firstRow, 0);
    EXPECT_EQ(again->rows.size(), 3);
}

} // namespace
} // namespace vexo
