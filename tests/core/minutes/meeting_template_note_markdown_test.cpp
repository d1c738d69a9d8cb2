/*
 * Checks how template notes in Markdown are judged and completed: whether a note holds anything
 * beyond empty structure, where a placeholder goes into unfilled list items, and how the first
 * line with content is split from the rest. Two tables drive the blank and fill rules, and the
 * last test covers the limit on notes per meeting. The functions take text and return results, so
 * the cases are independent of each other.
 */
#include "services/minutes/meeting_template_note_markdown.h"
#include "services/minutes/meeting_template_note_rules.h"

#include <gtest/gtest.h>

using namespace vexo;

namespace {

struct TemplateBlankCase
{
    const char *markdown;
    bool blank;
};

// Structure without words is blank: markers, rules, table separators, empty cells, comments across
// lines and bare emphasis. A label such as "- Owner：" counts as content although its value is
// still open.
const TemplateBlankCase templateBlankCases[] = {
    { "", true },
    { "  \n\n", true },
    { "#\n##  \n- \n* \n1. \n> \n---\n***\n___\n| --- | :-: |\n<!-- a\ncomment -->\n**\n[]", true },
    { "|   |   |", true },
    { "## Decisions", false },
    { "- Owner：", false },
    { "<!-- hidden --> text", false },
    { "| a | b |", false },
    { "> quoted", false },
};

// The expected texts below spell this out, so both have to change together.
const char *const templateFillPlaceholder = "暂无内容";

struct TemplateFillCase
{
    const char *name;
    const char *markdown;
    const char *filled;
};

// Only list items are filled, either when nothing follows the marker or when the text ends in a
// colon. The spacing differs by kind: "- " loses its space and becomes "-暂无内容", while "3. " keeps
// it. An empty item followed by a deeper one is a parent and stays, and blank lines between the
// two do not hide that.
const TemplateFillCase templateFillCases[] = {
    { "label with full-width colon", "- 负责人：", "- 负责人：暂无内容" },
    { "label with ASCII colon drops trailing spaces", "- Owner:   ", "- Owner:暂无内容" },
    { "text after the last colon stays", "- 时间: 10:00", "- 时间: 10:00" },
    { "the later colon counts", "- 时间：10:", "- 时间：10:暂无内容" },
    { "empty ordered item", "3. ", "3. 暂无内容" },
    { "empty unordered item", "  - ", "  -暂无内容" },
    { "bare marker", "*", "*暂无内容" },
    { "parent of a nested list stays", "- \n\n  - child", "- \n\n  - child" },
    { "same indentation is no nesting", "- \n- next", "-暂无内容\n- next" },
    { "a heading after it", "- \n## Next", "-暂无内容\n## Next" },
    { "headings, prose and tables never change", "## 标题：\n说明：\n| a: | b |", "## 标题：\n说明：\n| a: | b |" },
    { "line count stays", "- \n\n\n1. ", "-暂无内容\n\n\n1. 暂无内容" },
};

class TemplateFill : public ::testing::TestWithParam<TemplateFillCase>
{
};

} // namespace

TEST(TemplateNoteBlank, OnlyScaffoldingIsBlank)
{
    // The loop goes on after a failure, so the text is printed to show which case it was.
    for (const TemplateBlankCase &c : templateBlankCases)
        EXPECT_EQ(isMeetingTemplateNoteMarkdownBlank(QString::fromUtf8(c.markdown)), c.blank) << c.markdown;
}

TEST_P(TemplateFill, FillsTheGaps)
{
    EXPECT_EQ(fillMeetingTemplateNoteMarkdownBlanks(QString::fromUtf8(GetParam().markdown), QString::fromUtf8(templateFillPlaceholder)),
        QString::fromUtf8(GetParam().filled));
}

INSTANTIATE_TEST_SUITE_P(Cases, TemplateFill, ::testing::ValuesIn(templateFillCases), [](const auto &info) {
    std::string name = info.param.name;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

TEST(TemplateNoteFillUnchanged, BlankTextOrPlaceholderChangesNothing)
{
    // Blank input comes back with its whitespace intact, not trimmed to nothing.
    EXPECT_EQ(fillMeetingTemplateNoteMarkdownBlanks(QStringLiteral(" \n\t "), QStringLiteral("x")), QStringLiteral(" \n\t "));
    // Without a placeholder even the space after the marker stays, so the item is not rewritten at
    // all.
    EXPECT_EQ(fillMeetingTemplateNoteMarkdownBlanks(QStringLiteral("- "), QString()), QStringLiteral("- "));
}

TEST(TemplateNoteLeadSplit, LeadIsTheFirstLineWithContent)
{
    struct SplitCase
    {
        const char *markdown;
        const char *lead;
        const char *rest;
        bool hasRest;
    };
    // Blank lines before the lead are dropped, and so is a single one after it. With "#
    // Title\n\n\nbody" the second blank line survives, which makes the rest "\nbody". A rest of
    // spaces is returned as it is, yet hasRest() is false for it.
    const SplitCase cases[] = {
        { "", "", "", false },
        { "\n  \n", "", "", false },
        { "  # Title  ", "  # Title  ", "", false },
        { "\n# Title\n\nbody\nmore", "# Title", "body\nmore", true },
        { "# Title\n\n\nbody", "# Title", "\nbody", true },
        { "# Title\nbody", "# Title", "body", true },
        { "# Title\n\n  ", "# Title", "  ", false },
    };
    for (const SplitCase &c : cases) {
        const MeetingTemplateNoteLeadSplit split = splitMeetingTemplateNoteLeadLine(QString::fromUtf8(c.markdown));
        EXPECT_EQ(split.lead, QString::fromUtf8(c.lead)) << c.markdown;
        EXPECT_EQ(split.rest, QString::fromUtf8(c.rest)) << c.markdown;
        EXPECT_EQ(split.hasRest(), c.hasRest) << c.markdown;
    }
}

TEST(TemplateNoteLimit, TwoNotesOfAnyStatusReachTheLimit)
{
    // One note has failed and the other keeps its default status, so a failed note takes up a
    // place like any other.
    MeetingTemplateNote failed;
    failed.templateId = QStringLiteral("a");
    failed.status = MeetingTemplateNoteStatus::failed;
    MeetingTemplateNote pending;
    pending.templateId = QStringLiteral("b");
    EXPECT_FALSE(meetingTemplateNoteLimitReached({}));
    EXPECT_FALSE(meetingTemplateNoteLimitReached({ failed }));
    EXPECT_TRUE(meetingTemplateNoteLimitReached({ failed, pending }));
    EXPECT_EQ(usedMeetingTemplateIds({ failed, pending }), QSet<QString>({ QStringLiteral("a"), QStringLiteral("b") }));
}
