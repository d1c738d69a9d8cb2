/*
 * Compares the Markdown written for hand-built nodes with the exact expected text, blank lines
 * included. The strings matter to the character, since a missing blank line or escape would make a
 * block read back as something else. Paragraphs end with a blank line, list items with a single
 * newline, and a heading or table at the end has no newline at all. What Markdown cannot hold,
 * such as a right alignment or a missing header row, is written as a hidden comment before the
 * block.
 */
#include "services/minutes/meeting_minutes_editor_bridge.h"

#include "tests/core/minutes/minutes_test_nodes.h"

#include <gtest/gtest.h>

using namespace vexo;
using namespace vexo::test;

namespace {

QString write(std::vector<MinutesNode> nodes)
{
    return MeetingMinutesEditorBridge::markdownFromNodes(nodes);
}

// Builds a paragraph of a single run, so a test sees the marks of one format or link without
// neighbouring text.
MinutesNode styled(const QString &text, MinutesTextFormats formats, const QString &href = {})
{
    MinutesNode node = MinutesNode::make(minutes_node::paragraph);
    node.text.append(MinutesTextRun { text, formats, href });
    return node;
}

} // namespace

TEST(MinutesMarkdownWriter, BlocksInOrder)
{
    EXPECT_EQ(write({}), "");
    // The blank line before the table comes from the table and not from the list item, which ends
    // with one newline. The heading is followed directly by the list.
    EXPECT_EQ(write({ paragraph("intro"), heading(2, "Topic"), bullet("item", { bullet("child") }), numbered("first"),
                  table({ { "h1", "h2" }, { "a", "b" } }, true) }),
        "intro\n\n## Topic\n- item\n  - child\n1. first\n\n| h1 | h2 |\n| --- | --- |\n| a | b |");
}

TEST(MinutesMarkdownWriter, ListsAndNumbers)
{
    // Items without a number of their own are each written as "1.", since Markdown counts on from
    // the first item when it is rendered.
    EXPECT_EQ(write({ numbered("a"), numbered("b"), numbered("c") }), "1. a\n1. b\n1. c\n");
    // A given number is kept, and the child is indented by four blanks, the width of "10. ", so
    // that it stays inside the item when read back.
    EXPECT_EQ(write({ numbered("ten", 10, { bullet("child") }) }), "10. ten\n    - child\n");
    EXPECT_EQ(write({ todo("open", false), todo("done", true) }), "- [ ] open\n- [x] done\n");
}

TEST(MinutesMarkdownWriter, ListEndsBeforeAParagraph)
{
    // Without the empty line the paragraph would read back as part of the last item.
    EXPECT_EQ(write({ bullet("item"), paragraph("after") }), "- item\n\nafter\n\n");
    EXPECT_EQ(write({ numbered("item", 1), paragraph("after") }), "1. item\n\nafter\n\n");
    EXPECT_EQ(write({ todo("task", false), paragraph("after") }), "- [ ] task\n\nafter\n\n");
    // A task after a bullet continues the list, so no blank line comes between them.
    EXPECT_EQ(write({ bullet("a"), todo("b", false) }), "- a\n- [ ] b\n");
}

TEST(MinutesMarkdownWriter, AdjacentTablesStayApart)
{
    EXPECT_EQ(write({ table({ { "a" } }, true), table({ { "b" } }, true) }), "| a |\n| --- |\n\n| b |\n| --- |");
    // The second table has no header row, so its comment stands between the two. Without it the
    // row "b" would be read as a header.
    EXPECT_EQ(write({ table({ { "a" } }, true), table({ { "b" } }, false) }),
        "| a |\n| --- |\n\n<!-- vexo-table:no-header-row -->\n\n| b |\n| --- |");
}

TEST(MinutesMarkdownWriter, Alignment)
{
    // The right alignment is written, while center leaves no trace in the text.
    EXPECT_EQ(write({ paragraph("right", { { "align", "right" } }) }), "<!-- align:right -->\nright\n\n");
    EXPECT_EQ(write({ paragraph("centre", { { "align", "center" } }) }), "centre\n\n");
    // An empty paragraph vanishes, but an explicit alignment keeps its comment even without text,
    // and left is written here too.
    EXPECT_EQ(write({ paragraph("") }), "");
    EXPECT_EQ(write({ paragraph("", { { "align", "left" } }) }), "<!-- align:left -->\n");
}

TEST(MinutesMarkdownWriter, TableCellsAndFlags)
{
    // A bar in the text would open a new cell and a newline would end the row, so they become "\|"
    // and "<br>".
    EXPECT_EQ(write({ table({ { "x|y\nsecond", "b" } }, true) }), "| x\\|y<br>second | b |\n| --- | --- |");
    // A table with neither flag set counts as having no header row. Markdown tables always have
    // one, so the comment is needed to tell the two apart.
    EXPECT_EQ(write({ table({ { "a" } }) }), "<!-- vexo-table:no-header-row -->\n\n| a |\n| --- |");
    EXPECT_EQ(write({ table({ { "a" } }, false, true) }),
        "<!-- vexo-table:no-header-row -->\n<!-- vexo-table:header-column -->\n\n| a |\n| --- |");

    MinutesNode empty = table({ { "a" } }, true);
    // The row count decides, not the children: the cell is still there, and nothing is written.
    empty.attributes.insert(minutes_attr::rowsLen, 0);
    EXPECT_EQ(write({ empty }), "");

    // While the headerRow flag is absent, the row colour on a cell counts as a header row. Once
    // the flag is set it wins, so an explicit false brings the comment back in spite of the
    // colour.
    MinutesNode legacy = table({ { "a" } });
    legacy.children[0].attributes.insert(minutes_attr::rowBackgroundColor, "#eee");
    EXPECT_EQ(write({ legacy }), "| a |\n| --- |");
    legacy.attributes.insert(minutes_attr::headerRow, false);
    EXPECT_EQ(write({ legacy }), "<!-- vexo-table:no-header-row -->\n\n| a |\n| --- |");
}

TEST(MinutesMarkdownWriter, MissingCellIsWrittenEmpty)
{
    MinutesNode holed = table({ { "a", "b" }, { "c", "d" } }, true);
    // Index 3 is the last of four cells, the one holding "d". The row keeps its two columns, so
    // later cells of a wider table would not slide to the left.
    holed.children.erase(holed.children.begin() + 3);
    EXPECT_EQ(write({ holed }), "| a | b |\n| --- | --- |\n| c |  |");
}

TEST(MinutesMarkdownWriter, LastBlockHasNoNewline)
{
    EXPECT_EQ(write({ paragraph("a"), heading(1, "end") }), "a\n\n# end");
    // A heading that is followed by something ends with one newline. A paragraph keeps its blank
    // line even as the last block.
    EXPECT_EQ(write({ heading(3, "h"), paragraph("a") }), "### h\na\n\n");
}

TEST(MinutesMarkdownWriter, OtherBlocks)
{
    MinutesNode quote = MinutesNode::make(minutes_node::quote, {}, MinutesText(QStringLiteral("said")));
    MinutesNode image = MinutesNode::make(minutes_node::image, { { minutes_attr::url, "https://x.test/a.png" } });
    // The quote is closed with a blank line, because text right after it would be read as part of
    // it. The divider needs a single newline.
    EXPECT_EQ(write({ quote, MinutesNode::make(minutes_node::divider), image }),
        "> said\n\n---\n![](https://x.test/a.png)");
    // An image runs into nothing that follows it.
    EXPECT_EQ(write({ image, paragraph("after") }), "![](https://x.test/a.png)\n\nafter\n\n");
}

// Bold and italic combine into three asterisks, while italic alone uses underscores. Underline has
// no Markdown mark and is written as a tag.
TEST(MinutesMarkdownWriter, InlineFormats)
{
    struct Case
    {
        MinutesTextFormats formats;
        QString href;
        const char *expected;
    } cases[] = {
        { MinutesTextFormat::bold, {}, "**t**\n\n" },
        { MinutesTextFormat::italic, {}, "_t_\n\n" },
        { MinutesTextFormat::bold | MinutesTextFormat::italic, {}, "***t***\n\n" },
        { MinutesTextFormat::strikethrough, {}, "~~t~~\n\n" },
        { MinutesTextFormat::underline, {}, "<u>t</u>\n\n" },
        { MinutesTextFormat::code, {}, "`t`\n\n" },
        { MinutesTextFormat::formula, {}, "$t$\n\n" },
        { {}, QStringLiteral("https://x.test"), "[t](https://x.test)\n\n" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(write({ styled("t", c.formats, c.href) }), c.expected) << c.expected;
    // Text that happens to look like Markdown is escaped: the dot keeps "1." from starting a list,
    // the asterisks from starting italics, and "<" from opening a tag. The closing ">" needs no
    // escape once the "<" has one.
    EXPECT_EQ(write({ paragraph("1. not a list *nor* <b>") }), "1\\. not a list \\*nor\\* \\<b>\n\n");
}

// A line break that Markdown would take for the end of the block stays a line break: an empty
// line holds a hard line break, breaks at the end and in a heading are character references.
TEST(MinutesMarkdownWriter, LineBreaksStayInsideTheirBlock)
{
    EXPECT_EQ(write({ paragraph("a\nb") }), "a\nb\n\n") << "a single break is written as it always was";
    // The empty line is written as a lone backslash. A bare one would end the paragraph and give
    // two blocks on reading.
    EXPECT_EQ(write({ paragraph("a\n\nb") }), "a\n\\\nb\n\n");
    EXPECT_EQ(write({ paragraph("\na\n") }), "\\\na&#10;\n\n");
    EXPECT_EQ(write({ bullet("a\n\nb") }), "- a\n\\\nb\n");
    EXPECT_EQ(write({ heading(2, "a\nb"), paragraph("c") }), "## a&#10;b\nc\n\n");
    // Each line gets its own pair of backticks, so no code span runs across the break.
    EXPECT_EQ(write({ styled("x\ny", MinutesTextFormat::code) }), "`x`\n`y`\n\n");
    EXPECT_EQ(write({ table({ { "a\n\nb" } }, true) }), "| a<br><br>b |\n| --- |") << "cells keep their own breaks";
}
