/*
 * Runs the bridge's table commands on a live editor state and checks the blocks, the caret and
 * undo afterwards. A command finds its table through a path of child indexes, so { 0, 3, 0 } means
 * the first block, its fourth cell and that cell's first block. Each test builds its blocks,
 * places a caret where one matters, calls the command and reads the state again. Two parameterised
 * suites cover adding or deleting lines and inserting a table; the single tests cover commands
 * without a target, clearing, header flags and caret movement.
 */
#include "services/minutes/meeting_minutes_editor_bridge.h"
#include "services/minutes/minutes_table_node.h"

#include "tests/core/minutes/minutes_test_nodes.h"

#include <gtest/gtest.h>

using namespace vexo;
using namespace vexo::test;

namespace {

using Bridge = MeetingMinutesEditorBridge;

// An editor with a manual clock, so that each command is its own undo step.
struct TableCommandsEditor
{
    // The clock captures this and reads nowMs at each call, so the object must stay where it was
    // built; the clock in a copy would still read the original's time.
    explicit TableCommandsEditor(std::vector<MinutesNode> blocks)
        : state(MinutesDocument(std::move(blocks)), [this] { return nowMs; })
    {
    }

    void caret(const MinutesPath &path, qsizetype offset) { state.setSelection(MinutesSelection::collapsed(path, offset)); }
    // Refers into the state's current document, so take it again after a command or an undo and do
    // not hold on to an older reference.
    [[nodiscard]] const std::vector<MinutesNode> &blocks() const { return state.document().blocks(); }
    // Without the blank line the writer leaves after the last block.
    [[nodiscard]] QString markdown() const { return Bridge::markdownFromEditorState(state).trimmed(); }

    // Declared before state because members are initialised in that order: the clock already has a
    // value if the state asks for the time while it is being built.
    qint64 nowMs = 0;
    MinutesEditorState state;
};

QString tableCommandCellText(const MinutesNode &table, int column, int row)
{
    const MinutesNode *cell = minutesTableCellAt(table, column, row);
    return cell && !cell->children.empty() ? cell->children.front().text.plainText() : QStringLiteral("<none>");
}

QList<QStringList> tableCommandCellTexts(const MinutesNode &table)
{
    QList<QStringList> rows;
    // The size comes from the table's own attributes and not from its children, so a command that
    // adds cells without updating the counts is noticed. A missing count is taken as 0.
    const qint64 rowCount = table.intAttribute(minutes_attr::rowsLen).value_or(0);
    const qint64 columns = table.intAttribute(minutes_attr::colsLen).value_or(0);
    for (int r = 0; r < rowCount; ++r) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row.append(tableCommandCellText(table, c, r));
        rows.append(row);
    }
    return rows;
}

struct LineEditCase
{
    const char *name;
    // Inserting and deleting rows and columns share this signature, which lets one test body run
    // all of them.
    void (*command)(MinutesEditorState &, const MinutesPath &, int);
    int index;
    // The rows afterwards. It must hold at least one row, because the test takes the column count
    // from the first.
    QList<QStringList> expected;
};

class TableLineEdits : public ::testing::TestWithParam<LineEditCase>
{
};

} // namespace

TEST_P(TableLineEdits, ReshapeTheTableAndUndoBack)
{
    const LineEditCase &c = GetParam();
    // The paragraph puts the table at index 1, so a command that ignored its path would miss it.
    TableCommandsEditor editor({ paragraph("before"), table({ { "a", "b" }, { "c", "d" } }, true) });
    const MinutesDocument original = editor.state.document();
    c.command(editor.state, { 1 }, c.index);
    const MinutesNode &changed = editor.blocks()[1];
    // Compares every cell in place, so a new line at the wrong index fails even if the counts are
    // right. The size check that follows finds surplus cells: RowInMiddle expects 3 rows of 2,
    // hence 6 children.
    EXPECT_EQ(tableCommandCellTexts(changed), c.expected);
    // Every cell position exists once, and the header flag stays with the table.
    EXPECT_EQ(changed.children.size(), static_cast<size_t>(c.expected.size() * c.expected.first().size()));
    EXPECT_EQ(changed.boolAttribute(minutes_attr::headerRow), true);
    // A single undo has to bring back the whole document, so the command may not be recorded as
    // several steps.
    editor.state.undo();
    EXPECT_EQ(editor.state.document(), original);
}

// The table is two by two, so index 2 is one past its last line and means appending. The names
// become part of the test names, where GoogleTest accepts only letters, digits and underscores,
// and each must be unique.
INSTANTIATE_TEST_SUITE_P(MinutesTableCommands, TableLineEdits,
    ::testing::Values(
        LineEditCase { "RowAtStart", &Bridge::insertRowAt, 0, { { "", "" }, { "a", "b" }, { "c", "d" } } },
        LineEditCase { "RowInMiddle", &Bridge::insertRowAt, 1, { { "a", "b" }, { "", "" }, { "c", "d" } } },
        LineEditCase { "RowAtEnd", &Bridge::insertRowAt, 2, { { "a", "b" }, { "c", "d" }, { "", "" } } },
        LineEditCase { "ColumnInMiddle", &Bridge::insertColumnAt, 1, { { "a", "", "b" }, { "c", "", "d" } } },
        LineEditCase { "ColumnAtEnd", &Bridge::insertColumnAt, 2, { { "a", "b", "" }, { "c", "d", "" } } },
        LineEditCase { "DeleteFirstRow", &Bridge::deleteRowAt, 0, { { "c", "d" } } },
        LineEditCase { "DeleteLastColumn", &Bridge::deleteColumnAt, 1, { { "a" }, { "c" } } }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MinutesTableCommands, CommandsOnAPathWithoutATableChangeNothing)
{
    TableCommandsEditor editor({ paragraph("text"), table({ { "a" } }) });
    const MinutesDocument original = editor.state.document();
    // Index 0 is the paragraph, and index 5 below lies past the last block, so both a wrong type
    // and a missing block are covered.
    Bridge::insertRowAt(editor.state, { 0 }, 0);
    Bridge::deleteColumnAt(editor.state, { 5 }, 0);
    Bridge::clearTableLine(editor.state, { 0 }, 0, MeetingMinutesTableAxis::row);
    EXPECT_EQ(editor.state.document(), original);
    // An equal document is not enough: a command without effect must not leave an undo step
    // either.
    EXPECT_FALSE(editor.state.undoManager().canUndo());
}

TEST(MinutesTableCommands, DeletingTheLastRowLeavesAnEmptyParagraphInsteadOfAnEmptyTable)
{
    TableCommandsEditor editor({ table({ { "only" } }) });
    // The caret starts inside the cell that is about to disappear.
    editor.caret({ 0, 0, 0 }, 2);
    Bridge::deleteRowAt(editor.state, { 0 }, 0);
    ASSERT_EQ(editor.blocks().size(), 1u);
    EXPECT_EQ(editor.blocks()[0], paragraph(""));
    // The old path no longer leads anywhere, so the caret must have moved to the start of the new
    // paragraph.
    EXPECT_EQ(editor.state.selection(), MinutesSelection::collapsed({ 0 }, 0));
}

TEST(MinutesTableCommands, CaretFollowsItsCellWhenARowIsAddedAbove)
{
    TableCommandsEditor editor({ table({ { "a", "b" }, { "c", "d" } }) });
    editor.caret({ 0, 3, 0 }, 1); // in "d", row 1, column 1
    Bridge::insertRowAt(editor.state, { 0 }, 0);
    const MinutesSelection caret = *editor.state.selection();
    // Looks up the block the caret now points to and does not spell out its new path, so the test
    // does not depend on how cells are ordered among the children.
    const MinutesNode *block = editor.state.document().nodeAt(caret.end.path);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->text.plainText(), QStringLiteral("d"));
}

TEST(MinutesTableCommands, ClearingAColumnLeavesOneEmptyBlockPerCell)
{
    MinutesNode grid = table({ { "a", "b" }, { "c", "d" } });
    // The cell at row 1, column 0 holds two blocks.
    for (MinutesNode &cell : grid.children) {
        // Finds the cell by its position attributes, which keeps this setup independent of the
        // order of the children.
        if (cell.intAttribute(minutes_attr::rowPosition) == 1 && cell.intAttribute(minutes_attr::colPosition) == 0)
            cell.children.push_back(paragraph("more"));
    }
    TableCommandsEditor editor({ grid });
    Bridge::clearTableLine(editor.state, { 0 }, 0, MeetingMinutesTableAxis::column);
    const MinutesNode &cleared = editor.blocks()[0];
    for (int row = 0; row < 2; ++row) {
        const MinutesNode *cell = minutesTableCellAt(cleared, 0, row);
        // The extra paragraph must be removed and not just emptied: the cell had two blocks and
        // must now have exactly one.
        ASSERT_EQ(cell->children.size(), 1u) << row;
        EXPECT_TRUE(cell->children.front().text.isEmpty());
    }
    // The neighbouring column keeps its texts in both rows.
    EXPECT_EQ(tableCommandCellText(cleared, 1, 0), QStringLiteral("b"));
    EXPECT_EQ(tableCommandCellText(cleared, 1, 1), QStringLiteral("d"));
}

TEST(MinutesTableCommands, HeaderTogglesFlipTheFlagAndDropLegacyColours)
{
    MinutesNode legacy = table({ { "a", "b" } });
    legacy.children[0].attributes.insert(minutes_attr::rowBackgroundColor, QStringLiteral("0xFFEEEEEE"));
    TableCommandsEditor editor({ legacy });
    // Makes sure that the first toggle goes from on to off; otherwise the checks below would test
    // the opposite direction.
    ASSERT_TRUE(Bridge::headerRowEnabled(editor.blocks()[0]));
    Bridge::toggleHeaderRowForTable(editor.state, { 0 });
    EXPECT_EQ(editor.blocks()[0].boolAttribute(minutes_attr::headerRow), false);
    EXPECT_FALSE(editor.blocks()[0].children[0].attributes.contains(minutes_attr::rowBackgroundColor));
    Bridge::toggleHeaderColumnForTable(editor.state, { 0 });
    EXPECT_EQ(editor.blocks()[0].boolAttribute(minutes_attr::headerColumn), true);
    // Both flags survive a save and reload.
    const MinutesDocument reloaded = Bridge::documentFromMarkdown(editor.markdown());
    // The flags are now opposite, row off and column on, so a reload that swapped them or fell
    // back to one common value would fail.
    ASSERT_TRUE(reloaded.blocks()[0].is(minutes_node::table));
    EXPECT_FALSE(Bridge::headerRowEnabled(reloaded.blocks()[0]));
    EXPECT_TRUE(Bridge::headerColumnEnabled(reloaded.blocks()[0]));
}

namespace {

struct InsertTableCase
{
    const char *name;
    MinutesNode block;
    // The caret position in the block's text; it may lie past the end.
    qsizetype offset;
    // Types of the top-level blocks afterwards and the texts of the text blocks.
    QStringList layout;
};

class InsertTableAtCaret : public ::testing::TestWithParam<InsertTableCase>
{
};

// Gives one entry per block, such as "heading:abc". Tables appear without their contents, and
// attributes such as a heading's level are not part of it.
QStringList layoutOf(const std::vector<MinutesNode> &blocks)
{
    QStringList out;
    for (const MinutesNode &block : blocks)
        out.append(block.is(minutes_node::table) ? QStringLiteral("table") : block.type + QLatin1Char(':') + block.text.plainText());
    return out;
}

} // namespace

TEST_P(InsertTableAtCaret, PlacesATwoByTwoTableWithAHeaderRow)
{
    const InsertTableCase &c = GetParam();
    TableCommandsEditor editor({ c.block });
    editor.caret({ 0 }, c.offset);
    Bridge::insertTable(editor.state);
    EXPECT_EQ(layoutOf(editor.blocks()), c.layout);
    // Searched for because its place differs: index 0 when inserted at the start of a line, index
    // 1 after a split.
    const auto table = std::find_if(editor.blocks().begin(), editor.blocks().end(), [](const MinutesNode &b) { return b.is(minutes_node::table); });
    ASSERT_NE(table, editor.blocks().end());
    EXPECT_EQ(tableCommandCellTexts(*table), (QList<QStringList> { { "", "" }, { "", "" } }));
    EXPECT_TRUE(Bridge::headerRowEnabled(*table));
    EXPECT_TRUE(Bridge::isInTable(editor.state)) << "the caret goes into the first cell";
    // Undo may replace the blocks, so the iterator found above is not used from here on.
    editor.state.undo();
    EXPECT_EQ(layoutOf(editor.blocks()), layoutOf({ c.block }));
}

// Offset 3 in "abcdef" gives two headings, "abc" and "def", around the table. At either end of a
// line no empty half is left over, and offset 99 in "abc" acts like 3, with the same layout as the
// line end.
INSTANTIATE_TEST_SUITE_P(MinutesTableCommands, InsertTableAtCaret,
    ::testing::Values(InsertTableCase { "SplitsTheLineAtTheCaret", heading(2, "abcdef"), 3, { "heading:abc", "table", "heading:def" } },
        InsertTableCase { "AtLineStartGoesAbove", paragraph("abc"), 0, { "table", "paragraph:abc" } },
        InsertTableCase { "AtLineEndGoesBelowWithoutAnEmptyBlock", paragraph("abc"), 3, { "paragraph:abc", "table" } },
        InsertTableCase { "ReplacesAnEmptyLine", paragraph(""), 0, { "table" } },
        InsertTableCase { "OffsetPastTheEndIsClamped", paragraph("abc"), 99, { "paragraph:abc", "table" } }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MinutesTableCommands, InsertTableDoesNothingInsideATableAndGoesToTheEndWithoutSelection)
{
    TableCommandsEditor inTable({ table({ { "a" } }) });
    inTable.caret({ 0, 0, 0 }, 0);
    // The query and the command must agree: what canInsertTable refuses, insertTable has to
    // ignore.
    EXPECT_FALSE(Bridge::canInsertTable(inTable.state));
    Bridge::insertTable(inTable.state);
    EXPECT_EQ(inTable.blocks().size(), 1u);

    // No caret is set here, so there is no position to insert at and the table goes after the last
    // block.
    TableCommandsEditor noCaret({ paragraph("one"), paragraph("two") });
    Bridge::insertTable(noCaret.state);
    EXPECT_EQ(layoutOf(noCaret.blocks()), (QStringList { "paragraph:one", "paragraph:two", "table" }));
}
