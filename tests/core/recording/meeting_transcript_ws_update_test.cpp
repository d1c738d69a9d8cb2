/*
 * Feeds single packets into the functions that merge live speech text into a MeetingLiveTranscript
 * and checks the list after each merge. Two small builders make the packets: asr for running text
 * and done for a finished segment. The transcript holds an ordered segment list and a map from
 * segment id to position, and the two must agree after a segment is added, removed or moved. The
 * bool a merge returns is checked too, and it does not cover each change: a merge can reopen a
 * fixed segment and still return false.
 */
#include "services/recording/meeting_transcript_ws_update.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

BackMeetingAsrTextData asr(const char *id, const char *fixed, const char *tmp, bool isEnd = false)
{
    BackMeetingAsrTextData p;
    // A null id leaves segmentId at its default, so the table can test a packet without an id
    // apart from one with an empty id.
    if (id)
        p.segmentId = QString::fromUtf8(id);
    p.fixedText = QString::fromUtf8(fixed);
    p.tmpText = QString::fromUtf8(tmp);
    p.isEnd = isEnd;
    return p;
}

BackMeetingSegmentCompleteData done(const char *id, const char *text)
{
    BackMeetingSegmentCompleteData p;
    p.segmentId = QString::fromUtf8(id);
    p.text = QString::fromUtf8(text);
    return p;
}

void expectIndexExact(const MeetingLiveTranscript &t)
{
    // Sizes come first because the loop looks up just the ids still in the list. A stale id left
    // in the map after a removal would otherwise pass unseen. In the loop, the -1 default makes a
    // missing id fail at position 0 too, where a plain lookup would return 0.
    ASSERT_EQ(t.indexById.size(), t.segments.size());
    for (int i = 0; i < t.segments.size(); ++i)
        EXPECT_EQ(t.indexById.value(t.segments[i].segmentId, -1), i) << t.segments[i].segmentId.toStdString();
}

QStringList ids(const MeetingLiveTranscript &t)
{
    QStringList out;
    for (const MeetingSegment &s : t.segments)
        out.append(s.segmentId);
    return out;
}

// One packet applied to the starting transcript, with the expected return value, the id order and
// the state of "b" afterwards.
struct AsrCase
{
    const char *name;
    BackMeetingAsrTextData packet;
    bool changed;
    QStringList ids;
    QString text;    // displayed text of "b" afterwards (empty when gone)
    bool complete;   // of "b"
};

class AsrMergeTable : public ::testing::TestWithParam<AsrCase>
{
};

// Starting point: a fixed "a" and an open "b" with text "hello" and tail " wor".
MeetingLiveTranscript startingTranscript()
{
    MeetingLiveTranscript t;
    MeetingTranscriptWsUpdate::applySegmentComplete(done("a", "first"), {}, t);
    MeetingTranscriptWsUpdate::applyAsr(asr("b", "hello", " wor"), {}, t);
    // "c" comes last so that "b" sits in the middle: removing "b" has to move "c" from position 2
    // to 1, which the index check then proves.
    MeetingTranscriptWsUpdate::applyAsr(asr("c", "", "later"), {}, t);
    return t;
}

TEST_P(AsrMergeTable, MergesIntoTheList)
{
    const AsrCase &c = GetParam();
    // Each case builds its own transcript, so no case depends on the one before it.
    MeetingLiveTranscript t = startingTranscript();
    EXPECT_EQ(MeetingTranscriptWsUpdate::applyAsr(c.packet, {}, t), c.changed) << c.name;
    EXPECT_EQ(ids(t), c.ids) << c.name;
    expectIndexExact(t);
    const int b = t.indexById.value(QStringLiteral("b"), -1);
    if (b >= 0) {
        EXPECT_EQ(t.segments[b].displayText(), c.text) << c.name;
        EXPECT_EQ(t.segments[b].isComplete, c.complete) << c.name;
    } else {
        // Guards the table itself: a case that expects "b" to be gone must not also expect text
        // for it.
        EXPECT_TRUE(c.text.isEmpty()) << c.name;
    }
}

const QStringList kAbc{"a", "b", "c"};
// The stored text and the tail are merged separately. With an empty fixed text and the tail "
// world", "hello" stays and " wor" is swapped, giving "hello world"; with "hello" and an empty
// tail, the tail goes. An end packet whose text is blank removes a known segment and does nothing
// for an unknown one. An end packet with text leaves the segment open.
INSTANTIATE_TEST_SUITE_P(
    Table, AsrMergeTable,
    ::testing::Values(AsrCase{"no id", asr(nullptr, "x", "y"), false, kAbc, "hello wor", false},
                      AsrCase{"empty id", asr("", "x", "y"), false, kAbc, "hello wor", false},
                      AsrCase{"end blank removes", asr("b", " ", "", true), true, {"a", "c"}, "", false},
                      AsrCase{"end blank unknown", asr("z", "", "", true), false, kAbc, "hello wor", false},
                      AsrCase{"end with text for unknown appends open", asr("z", "new", "", true), true,
                              {"a", "b", "c", "z"}, "hello wor", false},
                      AsrCase{"empty fixed keeps text", asr("b", "", " world"), true, kAbc, "hello world", false},
                      AsrCase{"empty tail clears it", asr("b", "hello", ""), true, kAbc, "hello", false},
                      AsrCase{"redundant", asr("b", "hello", " wor"), false, kAbc, "hello wor", false},
                      AsrCase{"end never fixes", asr("b", "hello world", "", true), true, kAbc, "hello world", false}),
    [](const auto &info) {
        // gtest accepts letters, digits and underscores in these names, so "no id" becomes
        // "no_id". Names must still differ after the change, because duplicates are rejected.
        std::string n = info.param.name;
        for (char &ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(MeetingTranscriptWsUpdate, RemovalShiftsLaterPositions)
{
    MeetingLiveTranscript t = startingTranscript();
    // With "a" gone from position 0, "b" goes from 1 to 0 and "c" from 2 to 1. Positions kept from
    // before a removal are stale.
    ASSERT_TRUE(MeetingTranscriptWsUpdate::removeById(QStringLiteral("a"), t));
    EXPECT_EQ(t.indexById.value(QStringLiteral("b")), 0);
    EXPECT_EQ(t.indexById.value(QStringLiteral("c")), 1);
    expectIndexExact(t);
}

TEST(MeetingTranscriptWsUpdate, MarkStaysOnceSet)
{
    MeetingLiveTranscript t;
    auto p = asr("m", "x", "");
    p.isMark = true;
    MeetingTranscriptWsUpdate::applyAsr(p, {}, t);
    // Neither this packet nor the completion below sets isMark, so a merge that simply copied the
    // field would lose the mark.
    MeetingTranscriptWsUpdate::applyAsr(asr("m", "xy", ""), {}, t);
    auto c = done("m", "xyz");
    MeetingTranscriptWsUpdate::applySegmentComplete(c, {}, t);
    EXPECT_TRUE(t.segments[0].isMark);
}

TEST(MeetingTranscriptWsUpdate, AsrSpeakerRules)
{
    MeetingLiveTranscript t;
    auto first = asr("s", "x", "");
    first.speakerName = QStringLiteral("Ann");
    MeetingTranscriptWsUpdate::applyAsr(first, {}, t);
    auto blank = asr("s", "xy", "");
    // For live text a name of spaces counts as no name, so "Ann" stays. A completion treats the
    // same name differently, see CompletionRules.
    blank.speakerName = QStringLiteral("   ");
    MeetingTranscriptWsUpdate::applyAsr(blank, {}, t);
    EXPECT_EQ(t.segments[0].speakerName, QStringLiteral("Ann"));

    t.segments[0].speakerUnresolved = true;
    auto named = asr("s", "xyz", "");
    named.speakerName = QStringLiteral("  Bob ");
    MeetingTranscriptWsUpdate::applyAsr(named, {}, t);
    // The name is stored just as sent, spaces included, while the initial skips the leading spaces
    // and gives "B".
    EXPECT_EQ(t.segments[0].speakerName, QStringLiteral("  Bob "));
    EXPECT_FALSE(t.segments[0].speakerUnresolved);
    EXPECT_EQ(t.segments[0].speakerAvatarInitial, QStringLiteral("B"));
}

TEST(MeetingTranscriptWsUpdate, NewSegmentsTurnNamelessSpeakersUnresolvedAndAskForExclusion)
{
    MeetingLiveTranscript t;
    QStringList excluded;
    const auto exclude = [&](const QString &id) { excluded.append(id); };
    MeetingTranscriptWsUpdate::applyAsr(asr("a", "x", ""), exclude, t);
    EXPECT_TRUE(t.segments[0].isSpeakerRecognizing());
    MeetingTranscriptWsUpdate::applySegmentComplete(done("b", "y"), exclude, t);
    // The arrival of "b" ends the wait for a name on "a". The newest segment is not marked yet,
    // although it has no name either.
    EXPECT_TRUE(t.segments[0].speakerUnresolved);
    EXPECT_FALSE(t.segments[1].speakerUnresolved);
    EXPECT_EQ(excluded, (QStringList{"a", "b"}));
    // A known id asks nothing.
    MeetingTranscriptWsUpdate::applyAsr(asr("a", "xx", ""), exclude, t);
    EXPECT_EQ(excluded.size(), 2);
}

TEST(MeetingTranscriptWsUpdate, PartialPacketsForAFixedSegment)
{
    MeetingLiveTranscript t;
    MeetingTranscriptWsUpdate::applySegmentComplete(done("f", "done text"), {}, t);
    // The same displayed text as a partial: ignored.
    EXPECT_FALSE(MeetingTranscriptWsUpdate::applyAsr(asr("f", "", "done text"), {}, t));
    EXPECT_TRUE(t.segments[0].isComplete);
    // Fixed text reopens even when the rest is redundant.
    EXPECT_FALSE(MeetingTranscriptWsUpdate::applyAsr(asr("f", "done text", ""), {}, t));
    // The call above returned false although the segment went from fixed to open, so a caller that
    // looks at the result alone does not learn of the reopening.
    EXPECT_FALSE(t.segments[0].isComplete);
    // Fixes the segment again, so the next packet meets a fixed segment and not the one just
    // reopened.
    MeetingTranscriptWsUpdate::applySegmentComplete(done("f", "done text"), {}, t);
    // A different partial replaces the text with its tail.
    EXPECT_TRUE(MeetingTranscriptWsUpdate::applyAsr(asr("f", "", "again"), {}, t));
    // An open segment keeps its stored text when the packet's fixed text is empty. A fixed one
    // does not: "done text" is dropped and the tail is all that remains.
    EXPECT_EQ(t.segments[0].fixedText, QString());
    EXPECT_EQ(t.segments[0].tmpText, QStringLiteral("again"));
    EXPECT_FALSE(t.segments[0].isComplete);
}

TEST(MeetingTranscriptWsUpdate, CompletionRules)
{
    MeetingLiveTranscript t;
    auto first = done("c", "text");
    first.speakerAvatar = QStringLiteral("https://x/a.png");
    first.speakerAvatarInitial = QStringLiteral("A");
    ASSERT_TRUE(MeetingTranscriptWsUpdate::applySegmentComplete(first, {}, t));
    // Identical: a duplicate.
    EXPECT_FALSE(MeetingTranscriptWsUpdate::applySegmentComplete(first, {}, t));
    // Spaces as a name count for a completion and clear the unresolved mark; no avatar clears it.
    t.segments[0].speakerUnresolved = true;
    auto spaces = done("c", "text!");
    spaces.speakerName = QStringLiteral("  ");
    ASSERT_TRUE(MeetingTranscriptWsUpdate::applySegmentComplete(spaces, {}, t));
    EXPECT_EQ(t.segments[0].speakerName, QStringLiteral("  "));
    EXPECT_FALSE(t.segments[0].speakerUnresolved);
    EXPECT_FALSE(t.segments[0].speakerAvatar);
    EXPECT_FALSE(t.segments[0].speakerAvatarInitial);
    // Empty text keeps the stored text; the tail is settled.
    MeetingTranscriptWsUpdate::applyAsr(asr("c", "text!", " tail"), {}, t);
    // The live packet above must have reopened the segment, or the completion below would not be
    // settling an open tail.
    ASSERT_FALSE(t.segments[0].isComplete);
    ASSERT_TRUE(MeetingTranscriptWsUpdate::applySegmentComplete(done("c", ""), {}, t));
    // The tail is dropped, not joined to the text: "text!" with " tail" ends as "text!".
    EXPECT_EQ(t.segments[0].displayText(), QStringLiteral("text!"));
    EXPECT_TRUE(t.segments[0].isComplete);
}

TEST(MeetingTranscriptWsUpdate, RelocationMovesBelowEveryAnchor)
{
    MeetingLiveTranscript t = startingTranscript();
    // Anchors are positions in the segment list, and duplicates are allowed. "a" stands at 0,
    // above the largest anchor 2, so it is taken out and put back at the end. Taking it out moves
    // "b" and "c" up by one, so both anchors of 2 become 1 to stay between them, while 0 has
    // nothing above it and stays. "c" then stands at 1, level with the largest anchor, which
    // counts as below it.
    QList<int> anchors{2, 2, 0};
    ASSERT_TRUE(MeetingTranscriptWsUpdate::relocateBelowAnchors(anchors, QStringLiteral("a"), t));
    EXPECT_EQ(ids(t), (QStringList{"b", "c", "a"}));
    EXPECT_EQ(anchors, (QList<int>{1, 1, 0}));
    expectIndexExact(t);
    // Already below every anchor.
    EXPECT_FALSE(MeetingTranscriptWsUpdate::relocateBelowAnchors(anchors, QStringLiteral("c"), t));
    // An unknown id is refused and is not an error.
    EXPECT_FALSE(MeetingTranscriptWsUpdate::relocateBelowAnchors(anchors, QStringLiteral("nope"), t));
}

} // namespace
} // namespace vexo
