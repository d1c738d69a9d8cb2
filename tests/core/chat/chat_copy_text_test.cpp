/*
 * Checks the text that copying an assistant reply produces. Blocks go in, the ones that belong to
 * the answer are turned into text and joined, and markup is stripped. The second argument is a
 * plain text that stands in when there are no blocks at all.
 */
#include "services/chat/chat_copy_text.h"

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// The type comes last with a default because a single row, the one for sources, needs another.
ChatContentBlock copyTextBlock(
    const QString &subType, const QString &text, const QString &type = QStringLiteral("text"))
{
    ChatContentBlock block;
    block.type = type;
    block.subType = subType;
    block.text = text;
    return block;
}

} // namespace

TEST(ChatCopyText, BlocksJoinWithCommandsSlashed)
{
    struct Case
    {
        QList<ChatContentBlock> blocks;
        const char *copy;
    };
    // Blocks join with one line break, and a command gets a slash only if it has none. Thought,
    // progress and connector status add nothing. A card adds its markdownContent; without that
    // key, or with broken JSON, it adds nothing.
    const Case cases[] = {
        { { copyTextBlock(QStringLiteral("body"), QStringLiteral("答案")),
              copyTextBlock(QStringLiteral("command"), QStringLiteral("总结")) },
            "答案\n/总结" },
        { { copyTextBlock(QStringLiteral("command"), QStringLiteral("/总结")) }, "/总结" },
        { { copyTextBlock(QStringLiteral("thought"), QStringLiteral("想")),
              copyTextBlock(QStringLiteral("progress"), QStringLiteral("搜")) },
            "" },
        { { copyTextBlock(QStringLiteral("connector_status"), QStringLiteral("x")),
              copyTextBlock(QStringLiteral("title"), QStringLiteral("标题")) },
            "标题" },
        { { copyTextBlock(
              QStringLiteral("card"), QStringLiteral(R"({"name":"X","data":{"markdownContent":"# 卡片"}})")) },
            "# 卡片" },
        { { copyTextBlock(QStringLiteral("card"), QStringLiteral(R"({"name":"X","data":{}})")) }, "" },
        { { copyTextBlock(QStringLiteral("card"), QStringLiteral("{broken")) }, "" },
        { { copyTextBlock(QStringLiteral("sources"), QStringLiteral("s"), QStringLiteral("sources")) }, "" },
    };
    // The fallback is passed in every row to prove that blocks without copyable text give an empty
    // result, not the fallback.
    for (const Case &c : cases)
        EXPECT_EQ(buildCopyableAssistantText(c.blocks, QStringLiteral("ignored")), QString::fromUtf8(c.copy)) << c.copy;
    EXPECT_EQ(buildCopyableAssistantText({}, QStringLiteral("  只有文本  ")), "只有文本");
}

TEST(ChatCopyText, MarkupTheReaderNeverSawIsRemoved)
{
    struct Case
    {
        const char *text;
        const char *copy;
    };
    // Tags match in any letter case and may span lines, but stay untouched inside a code fence.
    // Blank lines, even with spaces or Windows line ends, shrink to one line break, and the tab
    // before "two" goes as well. In the fifth row the input holds a backslash and the letter n,
    // which become a real line break.
    const Case cases[] = {
        { "a <strong>b</STRONG> c", "a b c" },
        { "```\n<strong>x</strong>\n```\n<strong>y</strong>", "```\n<strong>x</strong>\n```\ny" },
        { "one\n\n\ntwo", "one\ntwo" },
        { "one\r\n  \r\n\ttwo", "one\ntwo" },
        { "a\\nb", "a\nb" },
        { "x<tag_cite>y", "xy" },
        { "a<source-icon id=\"1\"\n/>b", "ab" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            buildCopyableAssistantText({ copyTextBlock(QStringLiteral("body"), QString::fromUtf8(c.text)) }, QString()),
            QString::fromUtf8(c.copy))
            << c.text;
}
