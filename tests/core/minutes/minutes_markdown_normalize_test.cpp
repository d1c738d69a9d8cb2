/*
 * Runs the text passes that prepare minutes Markdown for parsing. The passes turn tabs before list
 * markers into spaces, move children under the text of their numbered item and set tables apart
 * with blank lines. They are tested one by one and then together, as a later pass builds on what
 * an earlier one wrote. The last test checks that lines can still be traced back to the source.
 */
#include "services/minutes/minutes_markdown_normalize.h"

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// The pass is a plain function pointer, so one table can hold the cases of different passes. The
// name appears in the failure message.
struct NormalizeCase
{
    const char *name;
    QString (*pass)(const QString &);
    const char *input;
    const char *expected;
};

// Children of a numbered item have to start where its text starts. "10. " is four characters wide,
// so a child indented by two moves to four, and its own children shift along. In the last case the
// tab first becomes two spaces, then three under "1. ", and the table row gets its blank line.
// Blank lines already there are not doubled.
const NormalizeCase normalizeCases[] = {
    { "tab before bullet", normalizeMarkdownListIndents, "\t- item", "  - item" },
    { "two tabs before ordered", normalizeMarkdownListIndents, "\t\t3. item", "    3. item" },
    { "tab before text stays", normalizeMarkdownListIndents, "\tplain", "\tplain" },
    { "tab before dash without blank stays", normalizeMarkdownListIndents, "\t-x", "\t-x" },
    { "children move under ordered text", normalizeOrderedListChildIndents,
        "1. a\n  - child\n    - grandchild\n2. b", "1. a\n   - child\n     - grandchild\n2. b" },
    { "wide marker", normalizeOrderedListChildIndents, "10. a\n  - child", "10. a\n    - child" },
    { "one space child", normalizeOrderedListChildIndents, "1. a\n - child", "1. a\n   - child" },
    { "already aligned child stays", normalizeOrderedListChildIndents, "1. a\n   - child", "1. a\n   - child" },
    { "unindented bullet stays", normalizeOrderedListChildIndents, "1. a\n- b", "1. a\n- b" },
    { "plain line breaks the run", normalizeOrderedListChildIndents, "1. a\ntext\n  - b", "1. a\ntext\n  - b" },
    { "only the run after the outer item", normalizeOrderedListChildIndents, "1. a\n  10. b\n   - c",
        "1. a\n   10. b\n    - c" },
    { "table between text lines", normalizeMarkdownTableBreaks, "before\n| a |\n| - |\nafter",
        "before\n\n| a |\n| - |\n\nafter" },
    { "table on first line", normalizeMarkdownTableBreaks, "| a |\n\nafter", "| a |\n\nafter" },
    { "indented table line", normalizeMarkdownTableBreaks, "text\n  | a |", "text\n\n  | a |" },
    { "a bar inside a line is no table line", normalizeMarkdownTableBreaks, "text\n- a | b\nmore", "text\n- a | b\nmore" },
    { "all passes", normalizeMeetingMinutesMarkdown, "1. a\n\t- b\n| x |", "1. a\n   - b\n\n| x |" },
};

} // namespace

TEST(MinutesMarkdownNormalize, Cases)
{
    for (const NormalizeCase &c : normalizeCases)
        EXPECT_EQ(c.pass(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.name;
}

TEST(MinutesMarkdownNormalize, LinesKeepTheirOrigin)
{
    // The blank lines put around the table carry origin -1, and the others keep their index in the
    // source. So "b" is the fifth line now but still has origin 2, which lets a position found in
    // the source be matched after normalising.
    QList<MinutesSourceLine> lines = minutesSourceLines(QStringLiteral("a\n| x |\nb"));
    normalizeMeetingMinutesLines(lines);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0].origin, 0);
    EXPECT_EQ(lines[1].origin, -1);
    EXPECT_EQ(lines[2].origin, 1);
    EXPECT_EQ(lines[3].origin, -1);
    EXPECT_EQ(lines[4].origin, 2);
}
