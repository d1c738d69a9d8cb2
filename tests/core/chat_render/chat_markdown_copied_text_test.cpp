/*
 * Checks the plain text that copying a whole reply gives: one line for each shown block, without
 * Markdown markers, with table cells apart by tabs and formulas kept in their source form.
 */
#include "services/chat/render/chat_markdown_copied_text.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

// What a whole reply copies, worked out from its parse as its shown blocks give it.
TEST(ChatMarkdownCopiedText, EachBlockGivesItsLinesAsItsViewCopiesThem)
{
    // In the code row the newline before the closing fence is dropped, and the blank line before
    // it remains as the one trailing newline. A rule adds no line at all, so heading and text
    // stand next to each other.
    const struct
    {
        const char *name;
        QString markdown;
        QString copied;
    } cases[] = {
        {"paragraphs a line each", QStringLiteral("一段 **粗** 和 `代码`\n\n二段"), QStringLiteral("一段 粗 和 代码\n二段")},
        {"a hard line break stays a line break", QStringLiteral("上行  \n下行"), QStringLiteral("上行\n下行")},
        {"headings and a rule", QStringLiteral("# 标题\n\n---\n\n正文"), QStringLiteral("标题\n正文")},
        {"nested list items and tasks, no markers", QStringLiteral("1. 甲\n   - 乙\n2. [x] 丙"), QStringLiteral("甲\n乙\n丙")},
        {"a quote's blocks", QStringLiteral("> 引\n>\n> - 项"), QStringLiteral("引\n项")},
        {"code as it stands, a blank last line kept", QStringLiteral("```py\nif a:\n    b\n\n```"),
         QStringLiteral("if a:\n    b\n")},
        {"table rows, cells apart by a tab, a break in a cell a space",
         QStringLiteral("| 甲 | 乙 |\n|---|---|\n| 一<br>二 | 三 |"), QStringLiteral("甲\t乙\n一 二\t三")},
        {"formulas by their source", QStringLiteral("设 \\(x^2\\) 则\n\n$$y=1$$"), QStringLiteral("设 \\(x^2\\) 则\n$$y=1$$")},
        {"nothing for nothing", QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Compared as std::string so that a failure prints readable text.
        EXPECT_EQ(chatMarkdownCopiedText(c.markdown, false).toStdString(), c.copied.toStdString());
    }
}

} // namespace
} // namespace vexo
