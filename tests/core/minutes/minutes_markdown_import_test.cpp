/*
 * Covers the way from minutes Markdown to document nodes. Most tests read a text through the
 * bridge and look at the resulting blocks, while the last two call the separator and legacy header
 * steps directly. Hidden comments in the text carry what Markdown cannot express, such as
 * alignment and table header flags, and have to reach the right block without showing up as text.
 * Tables get extra attention, because rows may be uneven, lack a separator or sit inside a list
 * item.
 */
#include "services/minutes/meeting_minutes_editor_bridge.h"
#include "services/minutes/minutes_markdown_import.h"
#include "services/minutes/minutes_table_node.h"

#include "tests/core/minutes/minutes_test_nodes.h"

#include <gtest/gtest.h>

using namespace vexo;
using namespace vexo::test;

namespace {

std::vector<MinutesNode> read(const char *markdown)
{
    return MeetingMinutesEditorBridge::documentFromMarkdown(QString::fromUtf8(markdown)).blocks();
}

QString alignOf(const MinutesNode &node)
{
    return node.textAttribute(minutes_attr::align);
}

// Finds a cell by its position attributes, so a test does not depend on the order of the table's
// children. A position without a cell gives "<missing>", which cannot be confused with an empty
// cell.
QString cellText(const MinutesNode &tableNode, int column, int row)
{
    for (const MinutesNode &cell : tableNode.children) {
        if (cell.intAttribute(minutes_attr::colPosition) == column && cell.intAttribute(minutes_attr::rowPosition) == row)
            return cell.children.at(0).text.plainText();
    }
    return QStringLiteral("<missing>");
}

} // namespace

TEST(MinutesMarkdownImport, EmptyTextGivesOneEmptyParagraph)
{
    const auto blocks = read("");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], paragraph(""));
    // The two entry points differ on empty text: the document gets one empty paragraph to put a
    // caret in, the node list stays empty.
    EXPECT_TRUE(MeetingMinutesEditorBridge::documentNodesFromMeetingMinutesMarkdown("").empty());
}

TEST(MinutesMarkdownImport, NewEditorStartsWithEmptyHistory)
{
    // The hints are applied while the state is built and leave no undo step, so a first undo
    // cannot strip the alignment from a freshly opened text.
    const auto state = MeetingMinutesEditorBridge::createEditorStateFromMarkdown(QStringLiteral("<!-- align:right -->\ntext\n\n| a |\n| - |"));
    EXPECT_EQ(state->document().blocks()[0].textAttribute(minutes_attr::align), "right");
    EXPECT_FALSE(MeetingMinutesEditorBridge::canUndo(*state));
    EXPECT_FALSE(MeetingMinutesEditorBridge::canRedo(*state));
}

// Of several align hints before a block the last one wins, and a table hint in between does not
// cancel it. A center hint ends as left. Quotes and tables take no alignment, which reads back as
// an empty string.
TEST(MinutesMarkdownImport, AlignHints)
{
    struct Case
    {
        const char *markdown;
        size_t block;
        const char *type;
        const char *align;
    } cases[] = {
        { "<!-- align:center -->\ntext", 0, "paragraph", "left" },
        { "<!-- align: right -->\ntext", 0, "paragraph", "right" },
        { "<!-- align:left -->\n<!-- align:right -->\ntext", 0, "paragraph", "right" },
        { "<!-- align:right -->\n<!-- vexo-table:header-column -->\ntext", 0, "paragraph", "right" },
        { "<!-- align:right -->\n## title", 0, "heading", "right" },
        { "<!-- align:right -->\n> quoted", 0, "quote", "" },
        { "<!-- align:right -->\n| a |\n| - |", 0, "table", "" },
        { "first\n\n<!-- align:right -->\nsecond", 1, "paragraph", "right" },
        { "first\n\n<!-- align:right -->\nsecond\nstill second", 1, "paragraph", "right" },
        // Lines the normalisation puts in do not move a hint off its block.
        { "| a |\n| - |\n<!-- align:right -->\nafter", 1, "paragraph", "right" },
    };
    for (const Case &c : cases) {
        const auto blocks = read(c.markdown);
        // Stops before the index below could run past the end when a text gives fewer blocks than
        // expected.
        ASSERT_GT(blocks.size(), c.block) << c.markdown;
        EXPECT_EQ(blocks[c.block].type, c.type) << c.markdown;
        EXPECT_EQ(alignOf(blocks[c.block]), c.align) << c.markdown;
    }
}

// Without a hint the first row is a header and the first column is not. Flags may share one
// comment, separated by commas with spaces around them, or be spread over several comments, and a
// blank line before the table is fine. The names are case-sensitive, so the upper-case variant
// leaves the defaults in place.
TEST(MinutesMarkdownImport, TableHints)
{
    struct Case
    {
        const char *markdown;
        bool headerRow;
        bool headerColumn;
    } cases[] = {
        { "| a |\n| - |", true, false },
        { "<!-- vexo-table: no-header-row , header-column -->\n| a |\n| - |", false, true },
        { "<!-- vexo-table:no-header-row -->\n<!-- vexo-table:header-column -->\n| a |\n| - |", false, true },
        { "<!-- vexo-table:no-header-row -->\n\n| a |\n| - |", false, false },
        { "<!-- vexo-table:NO-HEADER-ROW -->\n| a |\n| - |", true, false },
    };
    for (const Case &c : cases) {
        const auto blocks = read(c.markdown);
        ASSERT_EQ(blocks.size(), 1u) << c.markdown;
        EXPECT_EQ(blocks[0].boolAttribute(minutes_attr::headerRow), c.headerRow) << c.markdown;
        EXPECT_EQ(blocks[0].boolAttribute(minutes_attr::headerColumn), c.headerColumn) << c.markdown;
    }
}

TEST(MinutesMarkdownImport, EachTableTakesItsOwnHint)
{
    // The hint stands behind the first table and before the second, so it must not reach back. The
    // first keeps its header row, the second loses it.
    const auto blocks = read("| a |\n| - |\n\n<!-- vexo-table:no-header-row -->\n\n| b |\n| - |");
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].boolAttribute(minutes_attr::headerRow), true);
    EXPECT_EQ(blocks[1].boolAttribute(minutes_attr::headerRow), false);
}

TEST(MinutesMarkdownImport, TableShape)
{
    // Neither a separator row nor a cell below "b" is given. The text still becomes a table, and
    // the short row is filled up with an empty cell at column 1, row 1.
    const auto blocks = read("| a | b |\n| c |");
    ASSERT_EQ(blocks.size(), 1u);
    const MinutesNode &t = blocks[0];
    EXPECT_EQ(t.type, "table");
    EXPECT_EQ(t.intAttribute(minutes_attr::rowsLen), 2);
    EXPECT_EQ(t.intAttribute(minutes_attr::colsLen), 2);
    EXPECT_EQ(cellText(t, 0, 0), "a");
    EXPECT_EQ(cellText(t, 0, 1), "c");
    EXPECT_EQ(cellText(t, 1, 1), "");

    // A lone row has no table to be.
    EXPECT_EQ(read("| lone |")[0].type, "paragraph");
}

// Cells beyond the header row's count are kept: the header grows empty cells.
TEST(MinutesMarkdownImport, RowsWiderThanTheHeaderKeepEveryCell)
{
    // A bar inside backticks still splits, so "| `x|y` | z |" has three cells and "z" lands in
    // column 2. An escaped bar does not split: "a \| b" is one cell holding "a | b". Rows shorter
    // than the header are filled with empty cells.
    const struct
    {
        const char *markdown;
        int columns;
        int row;
        int column;
        const char *text;
    } cases[] = {
        { "| a |\n|---|\n| 1 | 2 |", 2, 1, 1, "2" },
        { "| a |\n|---|\n| 1 | 2 |", 2, 0, 1, "" },
        { "| a |\n| 1 | 2 | 3 |", 3, 1, 2, "3" },
        { "| a | b |\n|---|---|\n| `x|y` | z |", 3, 1, 2, "z" },
        { "| a \\| b | c |\n|---|---|\n| 1 | 2 |", 2, 0, 0, "a | b" },
        { "| a | b |\n|---|---|\n| 1 |", 2, 1, 1, "" },
    };
    for (const auto &c : cases) {
        const auto blocks = read(c.markdown);
        ASSERT_EQ(blocks.size(), 1u) << c.markdown;
        EXPECT_EQ(blocks[0].intAttribute(minutes_attr::colsLen), c.columns) << c.markdown;
        // The helper takes the column first, while the case lists the row first.
        EXPECT_EQ(cellText(blocks[0], c.column, c.row).toStdString(), c.text) << c.markdown;
        const MinutesDocument document(blocks);
        // Writing the table and reading it again has to give an equal document, so the added cells
        // are stable and a second round does not widen the table further.
        EXPECT_EQ(MeetingMinutesEditorBridge::documentFromMarkdown(MeetingMinutesEditorBridge::markdownFromDocument(document)), document) << c.markdown;
    }
}

TEST(MinutesMarkdownImport, CellLineBreaksAndEscapes)
{
    // The break tag is accepted in lower and upper case, with or without a slash and with a blank
    // before it. An escaped bar stays text within its cell.
    const auto blocks = read("| x<br>y | p<BR/>q | r<br />s | a \\| b |\n| - | - | - | - |");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(cellText(blocks[0], 0, 0), "x\ny");
    EXPECT_EQ(cellText(blocks[0], 1, 0), "p\nq");
    EXPECT_EQ(cellText(blocks[0], 2, 0), "r\ns");
    EXPECT_EQ(cellText(blocks[0], 3, 0), "a | b");
}

TEST(MinutesMarkdownImport, InlineText)
{
    // The underscore between dollar signs does not start italics, and the dollar signs stay in the
    // text. The <u> tag turns into a format, while <b> is kept as literal text.
    const MinutesNode p = read("<u>under</u> and $a_b$ and ~~gone~~ and <b>bold?</b>")[0];
    ASSERT_EQ(p.type, "paragraph");
    EXPECT_EQ(p.text.plainText(), "under and $a_b$ and gone and <b>bold?</b>");
    EXPECT_EQ(p.text.runs()[0], (MinutesTextRun { "under", MinutesTextFormat::underline, {} }));
    // Run 1 is the plain stretch between the two formatted words, so the struck-out word is run 2.
    EXPECT_EQ(p.text.runs()[2], (MinutesTextRun { "gone", MinutesTextFormat::strikethrough, {} }));
}

TEST(MinutesMarkdownImport, HtmlCommentsAreDropped)
{
    // A dropped comment leaves neither an empty paragraph nor stray text, even when it spans two
    // lines: four pieces of input give two blocks.
    const auto blocks = read("<!-- a note -->\nkept\n\n<!-- spread\nover lines -->\nalso kept");
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].text.plainText(), "kept");
    EXPECT_EQ(blocks[1].text.plainText(), "also kept");
}

TEST(MinutesMarkdownImport, ListsQuotesAndTasks)
{
    // The bullet, the numbers and the task follow each other without blank lines and still come
    // out as separate blocks. The indented child belongs to "a" and is not counted among the
    // seven.
    const auto blocks = read("- a\n  - child\n1. one\n2. two\n- [x] done\n\n> said\n\n---\n\n![](https://x.test/i.png)");
    ASSERT_EQ(blocks.size(), 7u);
    EXPECT_EQ(blocks[0], bullet("a", { bullet("child") }));
    EXPECT_EQ(blocks[1], numbered("one", 1));
    EXPECT_EQ(blocks[2], numbered("two", 2));
    EXPECT_EQ(blocks[3], todo("done", true));
    EXPECT_EQ(blocks[4].type, "quote");
    EXPECT_EQ(blocks[5].type, "divider");
    EXPECT_EQ(blocks[6].textAttribute(minutes_attr::url), "https://x.test/i.png");
}

TEST(MinutesMarkdownImport, TableUnderAListItemBecomesASibling)
{
    // The table leaves its item and is placed right behind it, which splits the list in two around
    // it. The separator row is indented with the table and is still recognised.
    const auto blocks = read("- item\n\n  | a |\n  | - |\n- next");
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], bullet("item"));
    EXPECT_EQ(blocks[1].type, "table");
    EXPECT_EQ(blocks[1].boolAttribute(minutes_attr::headerRow), true);
    EXPECT_EQ(blocks[2], bullet("next"));
}

TEST(MinutesMarkdownImport, MissingSeparatorRows)
{
    // A separator is added where a second row follows the first without one, with as many columns
    // as the first row has. A lone row gets none, as it would become a table by that, and a
    // separator already there is not doubled.
    QList<MinutesSourceLine> lines = minutesSourceLines(QStringLiteral("| a | b |\n| c | d |\n\n| lone |\n\n| h |\n| --- |\n| x |"));
    ensureMinutesTableSeparators(lines);
    EXPECT_EQ(joinMinutesSourceLines(lines), "| a | b |\n| --- | --- |\n| c | d |\n\n| lone |\n\n| h |\n| --- |\n| x |");
}

TEST(MinutesMarkdownImport, LegacyHeaderColoursBecomeFlags)
{
    // A background colour on a cell is the older way to mark a header. The column colour becomes
    // the headerColumn flag and is removed, and headerRow stays unset instead of becoming false,
    // so no decision about it is made up.
    MinutesNode old = table({ { "a" } });
    old.children[0].attributes.insert(minutes_attr::colBackgroundColor, "#ccc");
    migrateLegacyTableHeaders(old);
    EXPECT_EQ(old.boolAttribute(minutes_attr::headerColumn), true);
    EXPECT_FALSE(old.boolAttribute(minutes_attr::headerRow).has_value());
    EXPECT_FALSE(old.children[0].attributes.contains(minutes_attr::colBackgroundColor));

    // A table without such colours must come out equal, with no flags added.
    MinutesNode plain = table({ { "a" } });
    migrateLegacyTableHeaders(plain);
    EXPECT_EQ(plain, table({ { "a" } }));
}
