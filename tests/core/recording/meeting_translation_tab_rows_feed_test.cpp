/*
 * Checks that a feed which hands out just the changed end of the translation tab's rows still
 * leaves its receiver with the complete list. A tail names the row to cut at and the rows to
 * append, and Mirror applies it as a column would. One test makes random edits and compares the
 * mirror with rows computed from scratch; the other counts the rows handed over. The feed is reset
 * when the tab is entered or left, after which it hands out everything again.
 */
#include "services/recording/meeting_translation_tab_rows_feed.h"

#include <gtest/gtest.h>

#include <random>

namespace vexo {
namespace {

// The tab's rows computed from scratch: the filter's segments that have text.
QList<MeetingSegment> allRows(const MeetingTranslationTabFilter &filter, const MeetingLiveTranscript &t)
{
    QList<MeetingSegment> rows;
    for (const MeetingSegment &segment : filter.visibleSegments(t.segments)) {
        // A segment holding nothing but blanks is part of the transcript but is not a row, so row
        // numbers and segment positions can differ.
        if (!segment.displayText().trimmed().isEmpty())
            rows.append(segment);
    }
    return rows;
}

QString rowsText(const QList<MeetingSegment> &rows)
{
    // Comparing joined text makes a failure print both lists in full. A missing speaker name and
    // an empty one look the same here.
    QStringList out;
    for (const MeetingSegment &row : rows)
        out << row.segmentId + QLatin1Char(':') + row.fixedText + QLatin1Char('|') + row.tmpText
                   + QLatin1Char('|') + row.speakerName.value_or(QString());
    return out.join(QLatin1Char('\n'));
}

// A column's copy of the rows, kept only from the tails it is handed.
struct Mirror
{
    QList<MeetingSegment> rows;
    int handed = 0; // rows handed in the last tail

    void apply(const std::optional<TranslationTabRowsTail> &tail)
    {
        handed = 0;
        // No tail means nothing changed, so the rows stay and handed stays 0.
        if (!tail)
            return;
        // Must come before the resize: with a firstRow past the end, resize would pad the list
        // with default rows and hide the gap.
        ASSERT_LE(tail->firstRow, rows.size());
        // The cut drops the rows that are about to be replaced. With 501 rows, a tail of one row
        // at 500 removes the old last row and appends the new one.
        rows.resize(tail->firstRow);
        rows.append(tail->rows);
        handed = int(tail->rows.size());
    }
};

// Every edit the live transcript makes, in random order, with the tab entered and left: the rows
// kept from the tails are always the rows computed from scratch.
TEST(MeetingTranslationTabRowsFeedTest, TheTailsAlwaysAddUpToTheWholeTab)
{
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        // The standard fixes the numbers this generator yields for a seed, so a failing seed and
        // step can be run again.
        std::mt19937 random(seed);
        MeetingLiveTranscript transcript;
        MeetingTranslationTabFilter filter;
        MeetingTranslationTabRowsFeed feed;
        Mirror mirror;
        bool shown = false;
        const auto exclude = [&](const QString &id) { filter.markExcludedIfNeeded(shown, id); };
        QList<int> anchors;
        int next = 0;
        for (int step = 0; step < 600; ++step) {
            // Of 100 values, 30 send live text, 25 a completion, 10 a removal, 7 a relocation and
            // 6 switch the tab. The remaining 22 edit nothing, which tests taking a tail when
            // nothing has changed.
            const int pick = int(random() % 100);
            const int count = int(transcript.segments.size());
            // With no segments the modulo would divide by zero, so a fixed id is used instead.
            const QString someId = count ? transcript.segments[int(random() % count)].segmentId : QStringLiteral("none");
            if (pick < 30) {
                // Live text for the newest or a new sentence; sometimes only blanks.
                BackMeetingAsrTextData packet;
                // The test of count keeps last() from being called on an empty list.
                packet.segmentId = random() % 3 == 0 || !count ? QStringLiteral("s%1").arg(next++) : transcript.segments.last().segmentId;
                packet.fixedText = random() % 8 == 0 ? QStringLiteral("  ") : QStringLiteral("text %1").arg(step);
                packet.tmpText = random() % 2 ? QStringLiteral(" more") : QString();
                packet.speakerName = QStringLiteral("spk %1").arg(random() % 3);
                MeetingTranscriptWsUpdate::applyAsr(packet, exclude, transcript);
            } else if (pick < 55) {
                BackMeetingSegmentCompleteData packet;
                // Half of the completions hit an existing segment at any position, so rows well
                // above the end change as well.
                packet.segmentId = random() % 2 ? someId : QStringLiteral("s%1").arg(next++);
                packet.text = QStringLiteral("final %1").arg(step);
                MeetingTranscriptWsUpdate::applySegmentComplete(packet, exclude, transcript);
            } else if (pick < 65) {
                MeetingTranscriptWsUpdate::removeById(someId, transcript);
            } else if (pick < 72) {
                // Runs from 0 to count inclusive, since an anchor may stand after the last
                // segment.
                anchors = {int(random() % (count + 1))};
                MeetingTranscriptWsUpdate::relocateBelowAnchors(anchors, someId, transcript);
            } else if (pick < 78) {
                shown = !shown;
                if (shown)
                    filter.onEnterTab(transcript.segments);
                else
                    filter.onLeaveTab([](const QString &) { return false; }, {}, transcript.segments);
                // Entering or leaving can change which segments are visible while the transcript
                // stays as it was, so the feed has to start over.
                feed.reset();
            }
            mirror.apply(feed.take(filter, transcript));
            // Checked after each step, so a failure names the first edit that went wrong.
            ASSERT_EQ(rowsText(mirror.rows).toStdString(), rowsText(allRows(filter, transcript)).toStdString()) << "step " << step;
        }
    }
}

TEST(MeetingTranslationTabRowsFeedTest, ASentenceBeingSpokenIsTheOnlyRowHandedAgain)
{
    MeetingLiveTranscript transcript;
    MeetingTranslationTabFilter filter;
    MeetingTranslationTabRowsFeed feed;
    // Entered while the transcript is empty, so the start index is 0 and all 500 sentences below
    // are visible.
    filter.onEnterTab(transcript.segments);
    for (int i = 0; i < 500; ++i) {
        BackMeetingSegmentCompleteData packet;
        packet.segmentId = QStringLiteral("s%1").arg(i);
        packet.text = QStringLiteral("sentence %1").arg(i);
        packet.speakerName = QStringLiteral("Dana");
        MeetingTranscriptWsUpdate::applySegmentComplete(packet, {}, transcript);
    }
    Mirror mirror;
    mirror.apply(feed.take(filter, transcript));
    EXPECT_EQ(mirror.handed, 500);

    BackMeetingAsrTextData spoken;
    spoken.segmentId = QStringLiteral("spoken");
    // A named speaker matters here: a nameless one would turn unresolved when the next segment
    // arrives, which is a change to an earlier row.
    spoken.speakerName = QStringLiteral("Dana");
    for (const char *text : {"we", "we ship", "we ship friday"}) {
        spoken.tmpText = QString::fromLatin1(text);
        MeetingTranscriptWsUpdate::applyAsr(spoken, {}, transcript);
        const std::optional<TranslationTabRowsTail> tail = feed.take(filter, transcript);
        // Stops the test before an empty optional is read.
        ASSERT_TRUE(tail);
        // The first packet adds row 500 and the next two replace it, so the cut stays at 500 and
        // the sentences above are not sent again.
        EXPECT_EQ(tail->firstRow, 500);
        mirror.apply(tail);
        EXPECT_EQ(mirror.handed, 1);
        EXPECT_EQ(mirror.rows.last().tmpText, QString::fromLatin1(text));
    }
    // Nothing new: nothing handed.
    EXPECT_FALSE(feed.take(filter, transcript));
    // A sentence that has no text yet is no row, and changes nothing the column has.
    BackMeetingAsrTextData blank;
    blank.segmentId = QStringLiteral("blank");
    blank.tmpText = QStringLiteral("   ");
    MeetingTranscriptWsUpdate::applyAsr(blank, {}, transcript);
    EXPECT_FALSE(feed.take(filter, transcript));
    // After a reset the column gets everything again.
    feed.reset();
    mirror.apply(feed.take(filter, transcript));
    // 500 sentences plus the spoken one; the blank segment is still not a row.
    EXPECT_EQ(mirror.handed, 501);
}

} // namespace
} // namespace vexo
