/*
 * Follows text from the clipboard into an editor and from a selection back to Markdown, and checks
 * the height estimate of a section. Pasting first decides by its lines whether a text is minutes
 * Markdown. Plain lines or parsed blocks then go in at the caret, where the first and last of them
 * join the two halves of the split block, while a lone table stays whole and a cell takes text
 * without blocks. A paste needs a selection to be set first and is undone as one step.
 */
#include "services/minutes/meeting_minutes_editor_bridge.h"
#include "services/minutes/minutes_table_node.h"

#include "tests/core/minutes/minutes_test_nodes.h"

#include <gtest/gtest.h>

using namespace vexo;
using namespace vexo::test;

namespace {

using Bridge = MeetingMinutesEditorBridge;

// Starts without a selection, so a test has to call caret or setSelection before a paste can do
// something. The clock stands still at 0, as no test here depends on time passing.
struct PasteEditor
{
    explicit PasteEditor(std::vector<MinutesNode> blocks)
        : state(MinutesDocument(std::move(blocks)), [this] { return nowMs; })
    {
    }

    void caret(const MinutesPath &path, qsizetype offset) { state.setSelection(MinutesSelection::collapsed(path, offset)); }
    // Without the blank line the writer leaves after the last block.
    [[nodiscard]] QString markdown() const { return Bridge::markdownFromEditorState(state).trimmed(); }

    qint64 nowMs = 0;
    MinutesEditorState state;
};

struct MarkdownLookCase
{
    const char *text;
    bool markdown;
};

class PastedTextLooksLikeMinutes : public ::testing::TestWithParam<MarkdownLookCase>
{
};

} // namespace

TEST_P(PastedTextLooksLikeMinutes, ByItsLines)
{
    EXPECT_EQ(Bridge::shouldImportAsMeetingMinutesMarkdown(QString::fromUtf8(GetParam().text)), GetParam().markdown)
        << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(MinutesPaste, PastedTextLooksLikeMinutes,
    ::testing::Values(MarkdownLookCase { "## Topic", true }, MarkdownLookCase { "plain words\nmore words", false },
        MarkdownLookCase { "1. first", true }, MarkdownLookCase { "- item", true }, MarkdownLookCase { "-item", false },
        MarkdownLookCase { "| a | b |\n| c | d |", true }, MarkdownLookCase { "| a | b |\n| --- | --- |", true },
        MarkdownLookCase { "| a | b |", false }, MarkdownLookCase { "a | b", false },
        MarkdownLookCase { "<!-- vexo-table:header-column -->\ntext", true },
        MarkdownLookCase { "<!-- align:right -->\ntext", true }, MarkdownLookCase { "see $$x$$", true },
        MarkdownLookCase { "   \n  ", false }, MarkdownLookCase { "#hashtag", false },
        MarkdownLookCase { "2026.12 report", false }));

TEST(MinutesPaste, TwoPlainLinesSplitTheCaretsBlock)
{
    PasteEditor editor({ paragraph("headtail") });
    editor.caret({ 0 }, 4);
    // Blank lines around the text are dropped and "\r\n" counts as one break, which leaves "one"
    // and "two". The block is split at offset 4, "one" closes "head" and "two" opens "tail", with
    // the caret behind "two" at offset 3.
    ASSERT_TRUE(Bridge::pasteClipboardText(editor.state, QStringLiteral("\n\none\r\ntwo\n\n")));
    EXPECT_EQ(editor.state.document().blocks(), (std::vector { paragraph("headone"), paragraph("twotail") }));
    EXPECT_EQ(editor.state.selection(), MinutesSelection::collapsed({ 1 }, 3));
}

TEST(MinutesPaste, OnePlainLineGoesIntoTheBlockAtTheCaret)
{
    PasteEditor editor({ heading(2, "ab") });
    editor.caret({ 0 }, 1);
    Bridge::pasteClipboardText(editor.state, QStringLiteral("XY"));
    // The block stays a heading. A single line adds its text at the caret and brings no block type
    // along.
    EXPECT_EQ(editor.state.document().blocks(), std::vector { heading(2, "aXYb") });
    EXPECT_EQ(editor.state.selection(), MinutesSelection::collapsed({ 0 }, 3));
}

TEST(MinutesPaste, NothingToPasteOrNoCaretChangesNothing)
{
    PasteEditor editor({ paragraph("x") });
    // No selection has been set yet, so there is no place to paste to and the call returns false.
    EXPECT_FALSE(Bridge::pasteClipboardText(editor.state, QStringLiteral("text")));
    editor.caret({ 0 }, 0);
    // With a caret in place, text made of blanks and breaks is refused as well and leaves no undo
    // step behind.
    EXPECT_FALSE(Bridge::pasteClipboardText(editor.state, QStringLiteral(" \n\t ")));
    EXPECT_EQ(editor.state.document().blocks(), std::vector { paragraph("x") });
    EXPECT_FALSE(editor.state.undoManager().canUndo());
}

TEST(MinutesPaste, ASingleTableReplacesAnEmptyLineOrFollowsALineWithText)
{
    const QString copied = QStringLiteral("<!-- vexo-table:header-column -->\n| a | b |\n| --- | --- |\n| c | d |");
    // The empty paragraph is used up by the table, so one block remains and not an empty line
    // above it.
    PasteEditor empty({ paragraph("") });
    empty.caret({ 0 }, 0);
    Bridge::pasteClipboardText(empty.state, copied);
    ASSERT_EQ(empty.state.document().blocks().size(), 1u);
    const MinutesNode &pasted = empty.state.document().blocks()[0];
    EXPECT_TRUE(pasted.is(minutes_node::table));
    EXPECT_TRUE(Bridge::headerColumnEnabled(pasted)) << "the copied header flags come along";
    // The caret ends up inside the pasted table, not on the block it replaced.
    EXPECT_TRUE(Bridge::isInTable(empty.state));

    PasteEditor text({ paragraph("line") });
    // The caret stands in the middle of "line", yet the table does not split it. The line stays
    // whole and the table follows as block 1.
    text.caret({ 0 }, 2);
    Bridge::pasteClipboardText(text.state, copied);
    const std::vector<MinutesNode> &blocks = text.state.document().blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], paragraph("line"));
    EXPECT_TRUE(blocks[1].is(minutes_node::table));
    EXPECT_TRUE(Bridge::headerColumnEnabled(blocks[1]));
}

// Cell line breaks are in the pasted nodes themselves, so undo and redo bring back exactly the
// pasted table with its breaks.
TEST(MinutesPaste, CellLineBreaksSurviveUndoAndRedoOfThePaste)
{
    PasteEditor editor({ paragraph(""), paragraph("after") });
    editor.caret({ 0 }, 0);
    // The documents are kept as copies, since the editor's own one changes with each step below.
    const MinutesDocument before = editor.state.document();
    // The two break tags are spelled differently, and the line breaks have to be in the nodes when
    // the paste is recorded. If they were put in by a later step, redo would bring back a
    // different table.
    Bridge::pasteClipboardText(editor.state, QStringLiteral("| x<BR/>y | z<br >w |\n| --- | --- |"));
    const MinutesDocument pasted = editor.state.document();
    const MinutesNode &table = pasted.blocks()[0];
    ASSERT_TRUE(table.is(minutes_node::table));
    EXPECT_EQ(minutesTableCellAt(table, 0, 0)->children.front().text.plainText(), QStringLiteral("x\ny"));
    EXPECT_EQ(minutesTableCellAt(table, 1, 0)->children.front().text.plainText(), QStringLiteral("z\nw"));

    editor.state.undo();
    EXPECT_EQ(editor.state.document(), before);
    editor.state.redo();
    EXPECT_EQ(editor.state.document(), pasted);
}

TEST(MinutesPaste, MarkdownBlocksLandBetweenTheSplitHalves)
{
    PasteEditor editor({ paragraph("startend") });
    editor.caret({ 0 }, 5);
    Bridge::pasteClipboardText(editor.state, QStringLiteral("## Topic\n\n- one\n- two"));
    // The heading's text joins "start" and takes over the paragraph's type, so its "##" is gone.
    // The last item takes in "end".
    EXPECT_EQ(editor.markdown(), QStringLiteral("startTopic\n\n- one\n- twoend"));
    // One undo takes back the split and the inserted blocks together.
    editor.state.undo();
    EXPECT_EQ(editor.markdown(), QStringLiteral("startend"));
}

TEST(MinutesPaste, InsideACellOnlyTextIsPasted)
{
    PasteEditor editor({ table({ { "ab" } }) });
    // The path leads through the table and its first cell to the paragraph in it.
    editor.caret({ 0, 0, 0 }, 1);
    Bridge::pasteClipboardText(editor.state, QStringLiteral("## One\n\nTwo"));
    const MinutesNode &table = editor.state.document().blocks()[0];
    ASSERT_EQ(editor.state.document().blocks().size(), 1u);
    // The two pasted blocks become two lines of the same cell paragraph, between "a" and "b", and
    // the heading mark is dropped. Nothing is added outside the table.
    EXPECT_EQ(minutesTableCellAt(table, 0, 0)->children.front().text.plainText(), QStringLiteral("aOne\nTwob"));
}

// The field pasted is the clipboard text, and markdown is the expected content of the whole editor
// afterwards.
struct NestedPasteCase
{
    const char *label;
    std::vector<MinutesNode> blocks;
    MinutesPath caret;
    qsizetype offset;
    const char *pasted;
    const char *markdown;
};

// Items nested under a pasted item are pasted too, wherever the caret is.
TEST(MinutesPaste, NestedItemsComeAlongWithTheirItem)
{
    // In a line with text, "a" joins the left half and gives up its list mark, so its child "b"
    // moves up to the top level and takes the right half: "Xa" and "- bY". On an empty line
    // nothing has to be joined, and the nesting is kept. In the cell case the path {0, 1, 0} is
    // the second row, because the table has one column.
    const NestedPasteCase cases[] = {
        { "into a line with text", { paragraph("XY") }, { 0 }, 1, "- a\n  - b", "Xa\n\n- bY" },
        { "onto an empty line", { paragraph("") }, { 0 }, 0, "- a\n  - b", "- a\n  - b" },
        { "first of several items", { paragraph("XY") }, { 0 }, 1, "- a\n  - b\n- c", "Xa\n\n- b\n- cY" },
        { "into a cell", { table({ { "h" }, { "xy" } }, true) }, { 0, 1, 0 }, 1, "- a\n  - b", "| h |\n| --- |\n| xa<br>by |" },
    };
    for (const NestedPasteCase &c : cases) {
        PasteEditor editor(c.blocks);
        editor.caret(c.caret, c.offset);
        // Taken from the editor itself and not from the case, so the undo check compares two texts
        // written the same way.
        const QString before = editor.markdown();
        ASSERT_TRUE(Bridge::pasteClipboardText(editor.state, QString::fromUtf8(c.pasted))) << c.label;
        EXPECT_EQ(editor.markdown().toStdString(), c.markdown) << c.label;
        editor.state.undo();
        EXPECT_EQ(editor.markdown().toStdString(), before.toStdString()) << c.label;
    }
}

TEST(MinutesPaste, ARangeIsReplacedByThePaste)
{
    PasteEditor editor({ paragraph("keep-drop"), paragraph("gone-rest") });
    // The range starts behind "keep" and ends behind "gone-". What is left of the two blocks
    // closes up around the pasted text, giving one paragraph "keep!rest".
    editor.state.setSelection(MinutesSelection { { { 0 }, 4 }, { { 1 }, 5 } });
    Bridge::pasteClipboardText(editor.state, QStringLiteral("!"));
    EXPECT_EQ(editor.state.document().blocks(), std::vector { paragraph("keep!rest") });
}

TEST(MinutesCopy, SelectionBecomesMinutesMarkdownWithAlignComments)
{
    PasteEditor editor({ paragraph("first"), paragraph("second", { { minutes_attr::align, QStringLiteral("right") } }), paragraph("third") });
    // Block 0 is cut at its start to "rst", and block 1 is taken in full with the alignment
    // comment it needs to paste back the same way. "third" lies outside the range.
    editor.state.setSelection(MinutesSelection { { { 0 }, 2 }, { { 1 }, 6 } });
    EXPECT_EQ(Bridge::markdownOfSelection(editor.state), QStringLiteral("rst\n\n<!-- align:right -->\nsecond"));
    // A caret without a range copies nothing.
    editor.caret({ 0 }, 1);
    EXPECT_TRUE(Bridge::markdownOfSelection(editor.state).isEmpty());
}

TEST(MinutesCopy, InsideOneCellCopiesTheCellText)
{
    PasteEditor editor({ table({ { "alpha", "beta" } }) });
    // Both ends lie in the same cell paragraph, so characters 1 to 4 of "alpha" come out as bare
    // text without table bars.
    editor.state.setSelection(MinutesSelection { { { 0, 0, 0 }, 1 }, { { 0, 0, 0 }, 4 } });
    EXPECT_EQ(Bridge::markdownOfSelection(editor.state), QStringLiteral("lph"));
}

namespace {

// The name becomes part of the test's name through the lambda at the end of the suite, so it must
// consist of letters and digits without blanks.
struct EstimateCase
{
    const char *name;
    std::vector<MinutesNode> blocks;
    double width;
    double expected;
};

class SectionHeightEstimate : public ::testing::TestWithParam<EstimateCase>
{
};

} // namespace

TEST_P(SectionHeightEstimate, FollowsTheBlocks)
{
    const EstimateCase &c = GetParam();
    MinutesEditorState state { MinutesDocument(c.blocks) };
    EXPECT_NEAR(Bridge::estimateSectionHeight(state, c.width), c.expected, 1e-6);
}

// The expected heights are 28 pixels per unit plus 8, and never below 120, which is what no blocks
// or one short paragraph give. The table case adds up to 75 + 7 + 60 + 128.8 + 8 = 278.8, and the
// narrow case to 28 * 10.35 + 8 = 297.8. Both are chosen large enough that the minimum does not
// hide a wrong sum.
INSTANTIATE_TEST_SUITE_P(MinutesPaste, SectionHeightEstimate,
    ::testing::Values(EstimateCase { "Empty", {}, 728, 120 },
        EstimateCase { "ShortParagraphIsRaisedToTheMinimum", { paragraph(QString(50, QLatin1Char('x'))) }, 728, 120 },
        // 6 headings of level 1: 28 * 10.5 + 8.
        EstimateCase { "Headings", std::vector<MinutesNode>(6, heading(1, "h")), 728, 302 },
        // Width 100 still allows 24 characters a line: 60 characters are 3 lines, plus the
        // empty line after the break: 1.15 * (1 + 3 + 1) units; list items count 1.15 each.
        EstimateCase { "NarrowWrapsAtTwentyFourCharacters",
            { paragraph(QString(60, QLatin1Char('y')) + QStringLiteral("\n")), bullet("a"), bullet("b"), bullet("c"), bullet("d") },
            100, 28 * (5.75 + 4 * 1.15) + 8 },
        // Two rows of 36: (1 + 2 * 37) / 28 + 0.25 + 60 / 28 units, plus four paragraphs.
        EstimateCase { "Table", { table({ { "a" }, { "b" } }), paragraph(""), paragraph(""), paragraph(""), paragraph("") }, 728,
            28 * (75.0 / 28 + 0.25 + 60.0 / 28 + 4 * 1.15) + 8 }),
    [](const auto &info) { return std::string(info.param.name); });
