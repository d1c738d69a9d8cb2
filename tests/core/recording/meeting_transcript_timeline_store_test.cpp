#include "services/recording/meeting_transcript_timeline_store.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

const TranscriptFooterNotice kLost{QStringLiteral("lost"), QStringLiteral("wifi-off"), false};
const TranscriptFooterNotice kBack{QStringLiteral("back"), QStringLiteral("check"), true};
const TranscriptFooterNotice kFooter{QStringLiteral("paused"), QStringLiteral("pause"), false};

void addSegment(MeetingLiveTranscript &t, const QString &id, bool complete = true)
{
    BackMeetingAsrTextData p;
    p.segmentId = id;
    p.fixedText = id;
    MeetingTranscriptWsUpdate::applyAsr(p, {}, t);
    t.segments.last().isComplete = complete;
}

// Rows as short words: segment ids and notice texts.
QStringList rowsOf(const QList<TranscriptRow> &rows)
{
    QStringList out;
    for (const TranscriptRow &row : rows)
        out.append(std::holds_alternative<MeetingSegment>(row) ? std::get<MeetingSegment>(row).segmentId
                                                              : std::get<TranscriptFooterNotice>(row).text);
    return out;
}

void drop(MeetingTranscriptTimelineStore &store, MeetingLiveTranscript &t)
{
    store.markSegmentsAtOfflineStart(t.segments);
    store.beginOfflineCycle(1'000, t.segments);
}

TEST(MeetingTranscriptTimelineStore, TwoDropsWithoutTextBetweenStackTheirNotices)
{
    MeetingTranscriptTimelineStore store;
    MeetingLiveTranscript t;
    addSegment(t, "a");
    drop(store, t);
    store.commitRecoveryNotices(kLost, kBack, t);
    drop(store, t);
    store.commitRecoveryNotices(kLost, kBack, t);
    addSegment(t, "b");
    EXPECT_EQ(rowsOf(store.buildListModel(std::nullopt, false, t.segments)),
              (QStringList{"a", "lost", "lost", "back", "back", "b"}));
}

TEST(MeetingTranscriptTimelineStore, ASentenceGoingOnAfterTheDropMovesBelowTheNotices)
{
    MeetingTranscriptTimelineStore store;
    MeetingLiveTranscript t;
    addSegment(t, "a");
    addSegment(t, "b", false);
    drop(store, t);
    addSegment(t, "c");
    // Continued while offline: nothing to stand below yet, so it waits for the notices.
    store.onPreOfflineSegmentContinued(QStringLiteral("b"), t);
    EXPECT_EQ(rowsOf(store.buildListModel(std::nullopt, false, t.segments)), (QStringList{"a", "b", "c"}));
    store.commitRecoveryNotices(kLost, kBack, t);
    EXPECT_EQ(rowsOf(store.buildListModel(std::nullopt, false, t.segments)), (QStringList{"a", "lost", "back", "c", "b"}));
    EXPECT_EQ(t.indexById.value(QStringLiteral("b")), 2);
    // A segment from after the drop is not moved.
    store.onPreOfflineSegmentContinued(QStringLiteral("c"), t);
    EXPECT_EQ(rowsOf(store.buildListModel(std::nullopt, false, t.segments)), (QStringList{"a", "lost", "back", "c", "b"}));
}

TEST(MeetingTranscriptTimelineStore, FooterAndCycleEdges)
{
    MeetingTranscriptTimelineStore store;
    MeetingLiveTranscript t;
    // No open cycle: a recovery adds nothing.
    store.commitRecoveryNotices(kLost, kBack, t);
    EXPECT_TRUE(store.notices().isEmpty());
    // No segments and an open cycle: the footer is the whole list.
    drop(store, t);
    EXPECT_EQ(rowsOf(store.buildListModel(kFooter, true, t.segments)), QStringList{"paused"});
    addSegment(t, "x");
    // While offline the footer stands at the drop, otherwise after the last segment.
    EXPECT_EQ(rowsOf(store.buildListModel(kFooter, true, t.segments)), (QStringList{"paused", "x"}));
    EXPECT_EQ(rowsOf(store.buildListModel(kFooter, false, t.segments)), (QStringList{"x", "paused"}));
    store.commitRecoveryNotices(kLost, kBack, t);
    EXPECT_EQ(rowsOf(store.buildListModel(kFooter, true, t.segments)), (QStringList{"lost", "back", "x", "paused"}));
}

} // namespace
} // namespace vexo
