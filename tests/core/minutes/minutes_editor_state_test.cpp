/*
 * Exercises the editor state from single operations up to undo, redo and its signals. Applying
 * operations changes a document and returns their inverse, which is what makes a change
 * reversible. Edits go through state.apply as transactions, and the time between them decides
 * whether they share an undo step. The tests move that time by hand, so grouping does not depend
 * on how fast they run.
 */
#include "services/minutes/minutes_editor_state.h"

#include "tests/core/minutes/minutes_test_nodes.h"

#include <gtest/gtest.h>

using namespace vexo;
using namespace vexo::test;

namespace {

// An editor whose undo sealing follows a hand-set clock.
struct TimedEditor
{
    // The clock lambda reads nowMs through this, so a test moves time by changing the field. nowMs
    // is declared before state and is therefore set before the state can ask for it.
    TimedEditor()
        : state(MinutesDocument({ paragraph("a") }), [this] { return nowMs; })
    {
    }

    // Replaces the whole text of block 0 rather than appending, so typing "ab" and then "abc"
    // stands for one more key press. The caret goes to the end of the new text.
    void type(const QString &text, MinutesHistoryRecording recording = MinutesHistoryRecording::undo)
    {
        MinutesTransaction transaction;
        transaction.replaceText({ 0 }, MinutesText(text));
        transaction.selectionAfter = MinutesSelection::collapsed({ 0 }, text.size());
        state.apply(transaction, { recording, true });
    }

    [[nodiscard]] QString text() const { return state.document().blocks()[0].text.plainText(); }

    qint64 nowMs = 1000;
    MinutesEditorState state;
};

} // namespace

TEST(MinutesEditorState, OperationsAndTheirInverse)
{
    MinutesDocument document({ paragraph("a"), bullet("b", { bullet("c") }) });
    const MinutesDocument original = document;
    // Each path refers to the document as the earlier operations left it. The insert puts "new" at
    // {1, 1} behind "c", then the delete at {1, 0} takes "c" away and "new" moves up to {1, 0}.
    std::vector<MinutesOperation> operations { MinutesInsertOperation { { 1, 1 }, { paragraph("new") } },
        MinutesUpdateOperation { { 0 }, { { "align", "right" } } }, MinutesDeleteOperation { { 1, 0 }, 1 },
        MinutesTextOperation { { 1 }, MinutesText(QStringLiteral("B")) } };
    const std::vector<MinutesOperation> inverse = applyMinutesOperations(document, operations);
    EXPECT_EQ(document.blocks(),
        (std::vector { paragraph("a", { { "align", "right" } }), withChildren(bullet("B"), { paragraph("new") }) }));
    // The inverse list can be applied in the order it was returned, with no reversing by the
    // caller.
    applyMinutesOperations(document, inverse);
    EXPECT_EQ(document, original);

    // Paths that do not fit change nothing.
    EXPECT_TRUE(applyMinutesOperations(document, { MinutesDeleteOperation { { 7 }, 1 }, MinutesInsertOperation { { 3, 0 }, { paragraph("x") } } }).empty());
    EXPECT_EQ(document, original);
}

TEST(MinutesEditorState, TypingBurstsBecomeOneUndoStep)
{
    TimedEditor editor;
    editor.type("ab");
    // 30 ms is shorter than the seal delay, so the second edit joins the still open step.
    editor.nowMs += 30;
    editor.type("abc");
    EXPECT_EQ(editor.state.undoManager().undoCount(), 1u);
    EXPECT_FALSE(editor.state.undoManager().isTopUndoSealed());
    // Once the full delay has passed the top step is sealed without another edit, and "abcd" has
    // to open a second step.
    editor.nowMs += MinutesUndoManager::sealDelayMs;
    EXPECT_TRUE(editor.state.undoManager().isTopUndoSealed());
    editor.type("abcd");
    EXPECT_EQ(editor.state.undoManager().undoCount(), 2u);

    // The first undo takes back "abcd" alone. The second takes back the merged burst, from "abc"
    // straight to "a" without stopping at "ab".
    editor.state.undo();
    EXPECT_EQ(editor.text(), "abc");
    editor.state.undo();
    EXPECT_EQ(editor.text(), "a");
    EXPECT_FALSE(editor.state.undoManager().canUndo());
    EXPECT_EQ(editor.state.undoManager().redoCount(), 2u);

    editor.state.redo();
    EXPECT_EQ(editor.text(), "abc");
    EXPECT_EQ(editor.state.undoManager().redoCount(), 1u);
    editor.state.redo();
    EXPECT_EQ(editor.text(), "abcd");
    // Redo restores the caret as well, here behind the fourth character.
    EXPECT_EQ(editor.state.selection(), MinutesSelection::collapsed({ 0 }, 4));
}

TEST(MinutesEditorState, NewEditEmptiesRedoAndUnrecordedChangesStayOut)
{
    TimedEditor editor;
    editor.type("x");
    editor.nowMs += 100;
    editor.state.undo();
    ASSERT_TRUE(editor.state.undoManager().canRedo());
    // Undo left no undo step and one redo step. The new edit drops that redo step and becomes the
    // single undo step counted below.
    editor.type("y");
    EXPECT_FALSE(editor.state.undoManager().canRedo());

    editor.nowMs += 100;
    // With recording set to none the text changes but the count stays at 1, so undo does not know
    // about this edit.
    editor.type("restored", MinutesHistoryRecording::none);
    EXPECT_EQ(editor.state.undoManager().undoCount(), 1u);
}

TEST(MinutesEditorState, NotifiesAroundEveryTransaction)
{
    TimedEditor editor;
    QStringList events;
    // The text is read inside the handlers, which proves the timing: starting still sees the old
    // text, applied already sees the new one.
    QObject::connect(&editor.state, &MinutesEditorState::transactionStarting, [&](const MinutesTransaction &, MinutesApplyOptions) {
        events.append(QStringLiteral("starting ") + editor.text());
    });
    QObject::connect(&editor.state, &MinutesEditorState::transactionApplied, [&](const MinutesTransaction &, MinutesApplyOptions o) {
        events.append(QStringLiteral("applied ") + editor.text() + (o.recording == MinutesHistoryRecording::redo ? " redo" : ""));
    });
    editor.type("b");
    // A transaction without operations emits neither signal, so the expected list has no entry for
    // it.
    editor.state.apply(MinutesTransaction {});
    // Undo runs through the same signals. Its transaction is recorded as redo, because applying it
    // is what fills the redo stack.
    editor.state.undo();
    EXPECT_EQ(events, (QStringList { "starting a", "applied b", "starting b", "applied a redo" }));
}
