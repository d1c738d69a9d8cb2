/*
 * Checks the conversions between stored meeting details, topic markdown, display blocks, groups
 * and pipe tables. Details arrive as parsed JSON, either as markdown entries or as the older title
 * and items form, and both end up as one markdown text. That text is then split into blocks or
 * groups and can be written back, with tables brought to a uniform shape. Several of these steps
 * normalise, so a round trip need not return the same text.
 */
#include "services/meeting/minutes_topics.h"

#include "tests/core/models/json_fixture.h"

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::jsonValue;

TEST(MinutesTopics, MarkdownEntryWinsOverLegacy)
{
    EXPECT_EQ(detailInfoToTopicsMarkdown(jsonValue(
                  R"([{"type": "markdown", "content": "   ## Heading   "}, {"title": "Legacy"}])")),
        "## Heading");
    // The first markdown entry decides even when it is blank; the later one is not tried.
    EXPECT_EQ(detailInfoToTopicsMarkdown(jsonValue(
                  R"([{"type": "markdown", "content": "  "}, {"type": "markdown", "content": "## Later"}])")),
        "");
    EXPECT_EQ(detailInfoToTopicsMarkdown(jsonValue(R"("plain text")")), "");
    EXPECT_EQ(detailInfoToTopicsMarkdown(jsonValue(R"([1, null])")), "");
}

TEST(MinutesTopics, LegacyEntryRendersHeadingsParagraphsAndTables)
{
    // A single object works without an enclosing array. The column alignment marks become plain
    // dashes, a table text without bars is kept as a paragraph, and the item that is not an object
    // is skipped.
    const QCborValue legacy = jsonValue(R"({"title": " Plan ", "items": [{"subtitle": "Q3", "content": "Ship v2",
        "table": "| a | b |\n|:--|--:|\n| 1 | 2 |"}, {"table": "no pipes here"}, "junk"]})");
    EXPECT_EQ(detailInfoToTopicsMarkdown(legacy),
        "## Plan\n\n### Q3\n\nShip v2\n\n| a | b |\n| --- | --- |\n| 1 | 2 |\n\nno pipes here");
}

TEST(MinutesTopics, WrongTypedKeysReadAsAbsent)
{
    // The numeric title produces no heading, and the rest of the entry survives.
    EXPECT_EQ(detailInfoToTopicsMarkdown(jsonValue(R"([{"title": 5, "items": [{"content": "kept"}]}])")), "kept");
}

TEST(MinutesTopics, BlocksFromMarkdownLines)
{
    // The alignment comment yields no block and affects only the next line, here the heading. Each
    // numbered line becomes a block of its own, and the last two lines merge into one paragraph
    // because neither heading level opens a group or item.
    const auto blocks = markdownToTopicBlocks(QStringLiteral(
        "<!-- align:center -->\n## Title\nbody\n7. seventh\n8. eighth\n- a | b\n#### four\n# one"));
    ASSERT_EQ(blocks.size(), 6);
    EXPECT_EQ(blocks[0].kind, MeetingMinutesTopicBlockKind::groupTitle);
    EXPECT_EQ(blocks[1].kind, MeetingMinutesTopicBlockKind::paragraph);
    EXPECT_EQ(blocks[1].align, MeetingMinutesTextAlign::left); // heading is not aligned, the paragraph is
    EXPECT_EQ(blocks[2].items, QStringList { "seventh" });
    EXPECT_EQ(blocks[3].kind, MeetingMinutesTopicBlockKind::orderedList);
    // A bar inside a line makes no table row; the line is a bullet.
    EXPECT_EQ(blocks[4].kind, MeetingMinutesTopicBlockKind::bulletList);
    EXPECT_EQ(blocks[4].items, QStringList { "a | b" });
    EXPECT_EQ(blocks[5].text, "#### four\n# one");
    // The original 7 and 8 are not kept, so each list block starts again at 1.
    EXPECT_EQ(topicBlocksToMarkdown({ blocks[2], blocks[3] }), "1. seventh\n\n1. eighth");
}

TEST(MinutesTopics, GroupsFromMarkdown)
{
    // The subheading and text ahead of the first group heading are dropped. Text with no headings
    // at all, as below, goes into one untitled group instead.
    const auto groups = groupsFromTopicsMarkdown(QStringLiteral("### lost\ntext\n## Group\n### Kept\nits text"));
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].title, "Group");
    ASSERT_EQ(groups[0].items.size(), 1);
    EXPECT_EQ(groups[0].items[0].subtitle, "Kept");
    EXPECT_EQ(groups[0].items[0].content, "its text");

    const auto plain = groupsFromTopicsMarkdown(QStringLiteral("one line"));
    ASSERT_EQ(plain.size(), 1);
    EXPECT_EQ(plain[0].title, "");
    EXPECT_EQ(plain[0].items[0].content, "one line");

    // A table splits the surrounding text into separate items: before, table, after. The separator
    // row missing from the input is added.
    const auto split = groupsFromTopicsMarkdown(QStringLiteral("## G\nbefore\n\n| a |\n\nafter"));
    ASSERT_EQ(split[0].items.size(), 3);
    EXPECT_EQ(split[0].items[1].table, "| a |\n| --- |");
    EXPECT_EQ(split[0].items[2].content, "after");
}

TEST(MinutesTableData, ParsesAndWritesPipeTables)
{
    // One marker may carry several options. The escaped bar stays inside its cell, and the
    // separator row is not counted as data.
    const auto table = MeetingMinutesTableData::parseBlock(QStringLiteral(
        "intro\n<!-- vexo-table: no-header-row , header-column -->\n| a \\| b | c | d |\n| --- |\n| x |"));
    ASSERT_EQ(table.rows.size(), 2);
    EXPECT_EQ(table.rows[0][0], "a | b");
    EXPECT_FALSE(table.m08HeaderRow);
    EXPECT_TRUE(table.m08HeaderColumn);
    // Writing puts each option in its own marker and pads rows to the widest, so x gains two empty
    // cells.
    EXPECT_EQ(table.toMarkdown(), "<!-- vexo-table:no-header-row -->\n<!-- vexo-table:header-column -->\n"
                                  "| a \\| b | c | d |\n| --- | --- | --- |\n| x |  |  |");
    EXPECT_EQ(MeetingMinutesTableData {}.toMarkdown(), "");
    // Option names are case-sensitive, so the upper-case one is ignored and the header row stays
    // on.
    EXPECT_TRUE(MeetingMinutesTableData::parseBlock("<!-- vexo-table:NO-HEADER-ROW -->\n| a |").m08HeaderRow);
}

TEST(MinutesTableData, OnlyLinesOpeningWithABarAreRows)
{
    // Blanks before the opening bar are allowed, and a line without that bar is skipped without
    // ending the table.
    const auto table = MeetingMinutesTableData::parse(QStringLiteral("| a | b |\nnot | a row\n  | c | d |"), true, false);
    EXPECT_EQ(table.rows, (QList<QStringList> { { "a", "b" }, { "c", "d" } }));
    const auto blocks = markdownToTopicBlocks(QStringLiteral("x | y\n| t |"));
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks[0].kind, MeetingMinutesTopicBlockKind::paragraph);
    EXPECT_EQ(blocks[1].kind, MeetingMinutesTopicBlockKind::table);
}

TEST(MinutesTopics, GroupsBackToMarkdown)
{
    // The title is trimmed, blank subtitles and contents leave no empty paragraphs, and a table
    // text without bars passes through as it is.
    const QList<MeetingMinutesGroup> groups { { " Plan ", { { "Q3", "Ship", "| a |\n| --- |" }, { "", "  ", "no bars" } } } };
    EXPECT_EQ(meetingGroupsToMarkdown(groups), "## Plan\n\n### Q3\n\nShip\n\n| a |\n| --- |\n\nno bars");
    EXPECT_EQ(meetingGroupsToMarkdown({}), "");
}
