/*
 * Checks how Markdown in the server's style is read, mainly emphasis beside full-width Chinese
 * punctuation. One list of cases runs through the editor bridge and again through the chat parser
 * and the HTML conversion for server pages, so the three must agree on it. Further tests cover
 * asterisks that must stay literal, and content that the editor has to carry through an export or
 * an edit without changing it.
 */
#include "services/chat/render/chat_markdown_document.h"
#include "services/meeting/meeting_server_markdown.h"
#include "services/minutes/meeting_minutes_editor_bridge.h"
#include "tests/core/minutes/server_minutes_markdown_cases.h"

#include <gtest/gtest.h>

using namespace vexo;

namespace {

using Bridge = MeetingMinutesEditorBridge;

// The first block's runs, as the editor holds them.
QList<MinutesTextRun> runsOf(const QString &markdown)
{
    // An empty document gives an empty list, so the callers' loops do nothing and their checks on
    // the collected text fail cleanly.
    const MinutesDocument document = Bridge::documentFromMarkdown(markdown);
    return document.blocks().empty() ? QList<MinutesTextRun>() : document.blocks().front().text.runs();
}

// The expected values are independent of any one reader, which lets the editor and chat tests
// share them.
struct CjkCase
{
    const char *markdown;
    const char *emphasised; // the text that reads as emphasis
    MinutesTextFormats formats;
    const char *plain; // the whole text without delimiters
};

// In most cases the closing asterisks stand between full-width punctuation and a letter, where
// CommonMark's plain rule would not let them close. In "**结论**：" the colon is outside the
// emphasis, so that case works under the plain rule as well.
const CjkCase cjkCases[] = {
    { "**重要：**内容", "重要：", MinutesTextFormat::bold, "重要：内容" },
    { "**结论**：", "结论", MinutesTextFormat::bold, "结论：" },
    { "*注：*说明", "注：", MinutesTextFormat::italic, "注：说明" },
    { "会议**决定：**下周上线", "决定：", MinutesTextFormat::bold, "会议决定：下周上线" },
    { "***警告：***务必备份", "警告：", MinutesTextFormat::bold | MinutesTextFormat::italic, "警告：务必备份" },
    { "- **负责人：**王伟", "负责人：", MinutesTextFormat::bold, "负责人：王伟" },
    { "**“预算”**已批", "“预算”", MinutesTextFormat::bold, "“预算”已批" },
    { "**Note：**内容", "Note：", MinutesTextFormat::bold, "Note：内容" },
};

TEST(MinutesCjkEmphasis, EmphasisBesideFullWidthPunctuationReadsAsTheServerMeansIt)
{
    for (const CjkCase &c : cjkCases) {
        SCOPED_TRACE(c.markdown);
        const QString markdown = QString::fromUtf8(c.markdown);
        QString plain;
        bool found = false;
        for (const MinutesTextRun &run : runsOf(markdown)) {
            plain += run.text;
            // The emphasised text must be exactly one run; if it were split in two, found would
            // stay false.
            if (run.text == QString::fromUtf8(c.emphasised)) {
                found = true;
                // Compared as a whole set, so three asterisks must give bold and italic together
                // and nothing more.
                EXPECT_EQ(run.formats, c.formats);
            }
        }
        EXPECT_TRUE(found);
        EXPECT_EQ(plain, QString::fromUtf8(c.plain)) << "no literal asterisks";
        // The export keeps the server's own form, so an unedited section stays as written.
        EXPECT_EQ(Bridge::normalizedThroughEditor(markdown).trimmed(), markdown);
    }
}

TEST(MinutesCjkEmphasis, ChatRepliesAndServerPagesReadTheSameEmphasis)
{
    for (const CjkCase &c : cjkCases) {
        SCOPED_TRACE(c.markdown);
        const QString markdown = QString::fromUtf8(c.markdown);
        const std::vector<ChatMarkdownBlock> blocks = parseChatMarkdownDocument(markdown);
        ASSERT_FALSE(blocks.empty());
        // In the list case the text lies two levels down, in the first child of the list's first
        // child.
        const ChatMarkdownBlock &block = blocks.front().kind == ChatMarkdownBlockKind::list
            ? blocks.front().children.front().children.front()
            : blocks.front();
        // The chat parser has its own format bits, so the editor's flags are translated before
        // comparing.
        const unsigned wanted = (c.formats.testFlag(MinutesTextFormat::bold) ? chatMarkdownBold : 0u)
            | (c.formats.testFlag(MinutesTextFormat::italic) ? chatMarkdownItalic : 0u);
        QString emphasised;
        for (const ChatMarkdownInline &span : block.inlines) {
            // Equality and not a bit test: for the bold italic case a span that is only bold does
            // not count. Matching spans are joined, so unlike in the editor test the emphasis may
            // be spread over several.
            if (span.formats == wanted)
                emphasised += span.text;
        }
        EXPECT_EQ(emphasised, QString::fromUtf8(c.emphasised));
        EXPECT_FALSE(chatMarkdownPlainText(block.inlines).contains(QLatin1Char('*')));

        // The page is checked only for leftover asterisks. All asterisks in these cases are
        // delimiters, so one that remains was read as text.
        const QString html = meetingServerMarkdownHtml(markdown);
        EXPECT_FALSE(html.contains(QLatin1Char('*'))) << html.toStdString();
    }
}

TEST(MinutesCjkEmphasis, AsterisksThatAreNoEmphasisStayLiteral)
{
    // The counterpart to the cases above: reading emphasis more generously beside Chinese
    // punctuation must not touch these.
    const struct
    {
        const char *markdown;
        const char *text;
    } cases[] = {
        { "\\*\\*重要：\\*\\*内容", "**重要：**内容" }, // escaped by the writer
        { "`**代码：**`说明", "**代码：**" }, // inside code
        { "单个*星号：说明", "单个*星号：说明" }, // no partner
        { "** 前有空格：**内容", "** 前有空格：**内容" }, // cannot open
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.markdown);
        const QString markdown = QString::fromUtf8(c.markdown);
        QString plain;
        for (const MinutesTextRun &run : runsOf(markdown)) {
            plain += run.text;
            // Only bold and italic are ruled out, since the run inside backticks may carry the
            // code format.
            EXPECT_FALSE(run.formats & (MinutesTextFormat::bold | MinutesTextFormat::italic)) << run.text.toStdString();
        }
        // Looks for a part and not for equality, because in the code case "说明" follows the
        // expected text.
        EXPECT_TRUE(plain.contains(QString::fromUtf8(c.text))) << plain.toStdString();
    }
    // A fenced block is checked through its export: the asterisks must come back without escapes
    // and inside the same fence.
    EXPECT_EQ(Bridge::normalizedThroughEditor(QStringLiteral("```\n**代码：**内容\n```")).trimmed(), QStringLiteral("```\n**代码：**内容\n```"));
}

TEST(MinutesServerMarkdown, WhatTheEditorCannotHoldComesBackAsWritten)
{
    for (const test::KeptMarkdownCase &c : test::keptMarkdownCases) {
        SCOPED_TRACE(c.name);
        const QString markdown = QString::fromUtf8(c.markdown);
        const QString exported = Bridge::normalizedThroughEditor(markdown);
        // Only the kept part has to appear unchanged; the writer may respell what surrounds it.
        EXPECT_TRUE(exported.contains(QString::fromUtf8(c.kept))) << exported.toStdString();
        // Stable: the export read again writes itself.
        EXPECT_EQ(Bridge::normalizedThroughEditor(exported), exported);

        // An edit elsewhere in the section keeps it too.
        MinutesDocument document = Bridge::documentFromMarkdown(QStringLiteral("开头\n\n") + markdown);
        // Works on a copy of the blocks. The blank line after "开头" makes it a block of its own, so
        // the edit below replaces that text and nothing of the case.
        std::vector<MinutesNode> blocks = document.blocks();
        ASSERT_FALSE(blocks.empty());
        blocks.front().text = MinutesText(QStringLiteral("改过的开头"));
        // The writer receives nothing but the blocks, so whatever the editor cannot show has to
        // travel inside them.
        const QString edited = Bridge::markdownFromNodes(blocks);
        EXPECT_TRUE(edited.startsWith(QStringLiteral("改过的开头"))) << edited.toStdString();
        EXPECT_TRUE(edited.contains(QString::fromUtf8(c.kept))) << edited.toStdString();
    }
}

TEST(MinutesServerMarkdown, AnAlignCommentOverABlankLineAlignsTheParagraphUnderIt)
{
    const MinutesDocument document = Bridge::documentFromMarkdown(QStringLiteral("<!-- align:right -->\n\n靠右"));
    // One block means that the comment is used up as an attribute and leaves no empty paragraph
    // behind.
    ASSERT_EQ(document.blocks().size(), 1u);
    EXPECT_EQ(document.blocks().front().textAttribute(minutes_attr::align), QStringLiteral("right"));
}

TEST(MinutesServerMarkdown, AQuoteHoldingATableStaysOneQuote)
{
    const MinutesDocument document = Bridge::documentFromMarkdown(QStringLiteral("> 引用\n>\n> | a | b |\n> |---|---|\n> | 1 | 2 |"));
    ASSERT_EQ(document.blocks().size(), 1u) << "no table moved out, no empty quote left";
    // The count alone would also be right for a table that had lost its quote.
    EXPECT_FALSE(document.blocks().front().is(minutes_node::table));
}

} // namespace
