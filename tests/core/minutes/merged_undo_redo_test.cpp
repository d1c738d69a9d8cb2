/*
 * Checks one undo and redo history laid over two separate editors. Edits made in either editor are
 * gathered into steps, a step closes after a quiet spell on the clock, and undo or redo then acts
 * on the editor the step belongs to and moves the focus there. The clock is moved by hand, so the
 * tests decide exactly where a burst of typing ends.
 */
#include "services/minutes/meeting_minutes_merged_undo_redo.h"

#include "services/minutes/meeting_minutes_editor_bridge.h"
#include "tests/core/minutes/minutes_test_nodes.h"
#include "tests/support/manual_minutes_clock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vexo;
using namespace vexo::test;

namespace {

// Two editors of one dialog on a manual clock, with a log of the focus moves.
struct MergedHistoryFixture
{
    MergedHistoryFixture()
        : overview(MinutesDocument({ paragraph("") }), clock.reader())
        , topics(MinutesDocument({ paragraph("") }), clock.reader())
        , merged(overview, topics, clock)
    {
        // Each pair holds the release hook first and the take hook second, logged as "-" and "+".
        merged.setFocusHooks({ [this] { focusLog.append("-overview"); }, [this] { focusLog.append("+overview"); } },
            { [this] { focusLog.append("-topics"); }, [this] { focusLog.append("+topics"); } });
    }

    // One keystroke: the first paragraph's text grows by the given text.
    static void type(MinutesEditorState &editor, const QString &text)
    {
        // Works on a copy, since the transaction replaces the paragraph's whole text and the
        // document itself is only read here.
        const MinutesText now = editor.document().blocks()[0].text;
        MinutesText next = now;
        next.append(MinutesTextRun { text, {}, {} });
        MinutesTransaction transaction;
        transaction.replaceText({ 0 }, next);
        // The caret lands behind the new text, as it would after real typing.
        transaction.selectionAfter = MinutesSelection::collapsed({ 0 }, next.length());
        editor.apply(transaction);
    }

    static QString text(const MinutesEditorState &editor) { return editor.document().blocks()[0].text.plainText(); }

    // The order of these members matters: both editors read the clock and the merged history is
    // built from all three, so it has to come last.
    ManualMinutesClock clock;
    MinutesEditorState overview;
    MinutesEditorState topics;
    MeetingMinutesMergedUndoRedo merged;
    QStringList focusLog;
};

} // namespace

TEST(MergedUndoRedo, UndoFollowsTheOrderOfEditsAcrossSectionsAndMovesTheFocus)
{
    MergedHistoryFixture f;
    f.type(f.overview, "o");
    // Long enough to close the step, so the next edit starts its own.
    f.clock.advance(70);
    f.type(f.topics, "t");
    f.clock.advance(70);
    f.topics.setSelection(MinutesSelection::collapsed({ 0 }, 1));

    f.merged.undo();
    EXPECT_EQ(f.text(f.topics), QString());
    EXPECT_EQ(f.text(f.overview), QStringLiteral("o"));
    // The editor that is not being undone is released before the other takes the focus.
    EXPECT_EQ(f.focusLog, (QStringList { "-overview", "+topics" }));

    f.focusLog.clear();
    // Gives the topics editor a selection again, so that its disappearance after the next undo can
    // be seen.
    f.topics.setSelection(MinutesSelection::collapsed({ 0 }, 0));
    f.merged.undo();
    EXPECT_EQ(f.text(f.overview), QString());
    EXPECT_EQ(f.topics.selection(), std::nullopt) << "the other editor is released";
    EXPECT_EQ(f.focusLog, (QStringList { "-topics", "+overview" }));
    EXPECT_FALSE(f.merged.canUndo());
}

TEST(MergedUndoRedo, ABurstOfTypingIsOneStepAndPausesMakeSeveral)
{
    MergedHistoryFixture f;
    for (const char *key : { "a", "b", "c" }) {
        f.type(f.overview, key);
        // Pauses of 30 keep the burst open, whereas the 70 used below is enough to end it.
        f.clock.advance(30);
    }
    // Closes "abc" as one step, which is why the first undo removes only the "d".
    f.clock.advance(70);
    f.type(f.overview, "d");
    f.clock.advance(70);
    f.merged.undo();
    EXPECT_EQ(f.text(f.overview), QStringLiteral("abc"));
    f.merged.undo();
    EXPECT_EQ(f.text(f.overview), QString());
}

TEST(MergedUndoRedo, EmptyHistoryDoesNothingAndNotifiesNobody)
{
    MergedHistoryFixture f;
    QSignalSpy changed(&f.merged, &MeetingMinutesMergedUndoRedo::changed);
    f.merged.undo();
    f.merged.redo();
    // A call with nothing to undo or redo must not even announce a change.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(f.focusLog.isEmpty());
}

TEST(MergedUndoRedo, ANewEditInEitherSectionEmptiesTheWholeRedoHistory)
{
    MergedHistoryFixture f;
    f.type(f.overview, "o");
    f.clock.advance(70);
    f.merged.undo();
    ASSERT_TRUE(f.merged.canRedo());
    // No time passes before the checks: the edit itself clears the redo history, not the end of
    // the quiet spell. The overview's own manager is emptied too, although the typing happened in
    // the topics.
    f.type(f.topics, "t");
    EXPECT_FALSE(f.merged.canRedo());
    EXPECT_FALSE(f.overview.undoManager().canRedo());
}

// A run of undos can be redone step by step: the change a redo applies is not a new edit.
TEST(MergedUndoRedo, RedoKeepsTheRestOfTheRedoHistory)
{
    MergedHistoryFixture f;
    f.type(f.overview, "1");
    f.clock.advance(70);
    f.type(f.topics, "2");
    f.clock.advance(70);
    f.type(f.overview, "3");
    f.clock.advance(70);
    f.merged.undo();
    f.merged.undo();
    f.merged.undo();
    ASSERT_EQ(f.text(f.overview) + f.text(f.topics), QString());

    f.merged.redo();
    EXPECT_EQ(f.text(f.overview), QStringLiteral("1"));
    EXPECT_TRUE(f.merged.canRedo());
    // Time passes after the first redo but not after the second, and in neither case may the
    // redone change be recorded as a new edit.
    f.clock.advance(70);
    f.merged.redo();
    EXPECT_EQ(f.text(f.topics), QStringLiteral("2"));
    f.merged.redo();
    // "2" went to the other editor, so the overview holds its own two edits in their order.
    EXPECT_EQ(f.text(f.overview), QStringLiteral("13"));
    EXPECT_FALSE(f.merged.canRedo());

    // And undo walks back again in the same order.
    f.merged.undo();
    EXPECT_EQ(f.text(f.overview), QStringLiteral("1"));
    f.merged.undo();
    EXPECT_EQ(f.text(f.topics), QString());
}

TEST(MergedUndoRedo, ImportChangesAreNotHistory)
{
    MergedHistoryFixture f;
    QSignalSpy changed(&f.merged, &MeetingMinutesMergedUndoRedo::changed);
    MinutesTransaction layout;
    layout.updateAttributes({ 0 }, { { minutes_attr::align, QStringLiteral("right") } });
    // Applied without recording, the change creates no step even after enough time for one to
    // close.
    f.overview.apply(layout, MinutesApplyOptions { MinutesHistoryRecording::none, false });
    f.clock.advance(100);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(f.merged.canUndo());
}

TEST(MergedUndoRedo, DisposingCancelsThePendingQuietTimer)
{
    MergedHistoryFixture f;
    f.type(f.overview, "o");
    // Typing leaves a timer waiting for the quiet spell, and this confirms there is something for
    // dispose() to cancel.
    ASSERT_GT(f.clock.pendingCount(), 0u);
    f.merged.dispose();
    EXPECT_EQ(f.clock.pendingCount(), 0u);
    QSignalSpy changed(&f.merged, &MeetingMinutesMergedUndoRedo::changed);
    f.clock.advance(100);
    // A later edit must go unnoticed as well, so disposing has to end the listening and not just
    // the timer.
    f.type(f.overview, "p");
    EXPECT_EQ(changed.count(), 0);
}

TEST(MergedUndoRedo, OneEditorInBothSlotsUndoesInPlace)
{
    ManualMinutesClock clock;
    MinutesEditorState note(MinutesDocument({ paragraph("") }), clock.reader());
    // With the same editor in both slots, one edit must still count as one step.
    MeetingMinutesMergedUndoRedo merged(note, note, clock);
    QStringList log;
    const MeetingMinutesEditorFocusHooks hooks { [&] { log.append("-"); }, [&] { log.append("+"); } };
    merged.setFocusHooks(hooks, hooks);
    MergedHistoryFixture::type(note, "a");
    clock.advance(70);
    MergedHistoryFixture::type(note, "b");
    clock.advance(70);
    merged.undo();
    EXPECT_EQ(MergedHistoryFixture::text(note), QStringLiteral("a"));
    // Both hooks run once per undo, release before take, even though the focus returns to the same
    // editor.
    EXPECT_EQ(log, (QStringList { "-", "+" }));
    merged.undo();
    EXPECT_EQ(MergedHistoryFixture::text(note), QString());
    EXPECT_FALSE(merged.canUndo());
}
