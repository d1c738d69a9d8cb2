/*
 * Checks the block tree that a Markdown reply is parsed into. Each test sends a short text through
 * preparation and parsing, then looks at block kinds, inline pieces, formats and links. Together
 * they fix what counts as markup and what stays literal text, which matters for links, raw HTML
 * and formulas.
 */
#include "services/chat/render/chat_markdown_document.h"
#include "services/chat/render/chat_markdown_prepare.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

// Runs both steps, because the parser expects prepared source.
std::vector<ChatMarkdownBlock> parsedChatReply(const char *markdown)
{
    return parseChatMarkdownDocument(prepareChatMarkdownSource(QString::fromUtf8(markdown), false));
}

TEST(ChatMarkdownDocument, EmptyOrCommentOnlyTextsGiveNoBlocks)
{
    // Comments and source-icon tags leave nothing behind, not even an empty paragraph.
    for (const char *text : {"", "   \n\n  ", "<!-- hint -->", "<source-icon id=\"1\"/>"})
        EXPECT_TRUE(parsedChatReply(text).empty()) << text;
}

TEST(ChatMarkdownDocument, LinksKeepOnlyOpenableTargets)
{
    // http, https and mailto targets survive; the other schemes and the relative path give an
    // empty link. The scheme's letter case does not help, as the JavaScript row shows.
    const struct
    {
        const char *markdown;
        const char *link;
    } cases[] = {
        {"[a](https://example.com/x)", "https://example.com/x"},
        {"[a](http://example.com)", "http://example.com"},
        {"[a](mailto:me@example.com)", "mailto:me@example.com"},
        {"[a](vexo://meeting/1)", ""},
        {"[a](file:///etc/passwd)", ""},
        {"[a](javascript:alert(1))", ""},
        {"[a](JavaScript:alert(1))", ""},
        {"[a](data:text/html,x)", ""},
        {"[a](/relative)", ""},
        {"<https://auto.example/p>", "https://auto.example/p"},
    };
    for (const auto &c : cases) {
        const auto blocks = parsedChatReply(c.markdown);
        ASSERT_EQ(blocks.size(), 1u) << c.markdown;
        // A refused target loses only its link; the piece with its text must still be there.
        ASSERT_FALSE(blocks[0].inlines.empty()) << c.markdown;
        EXPECT_EQ(blocks[0].inlines[0].link, QString::fromUtf8(c.link)) << c.markdown;
    }
}

TEST(ChatMarkdownDocument, DecodedEntitiesAndRawHtmlStayLiteralText)
{
    // Entities are decoded without the result being read as markup: the stars from &#42; show as
    // stars and set no format. The third row is decoded twice, from &amp;lt; to &lt; and then to
    // <.
    const struct
    {
        const char *markdown;
        const char *shown;
    } cases[] = {
        {"&lt;b&gt;x&lt;/b&gt;", "<b>x</b>"},
        {"&lt;vexo://open/x&gt;", "<vexo://open/x>"},
        {"&amp;lt;", "<"},
        {"a <u>b</u>", "a <u>b</u>"},
        {"<script>alert(1)</script>", "<script>alert(1)</script>"},
        {"&#42;not emphasis&#42;", "*not emphasis*"},
    };
    for (const auto &c : cases) {
        const auto blocks = parsedChatReply(c.markdown);
        ASSERT_EQ(blocks.size(), 1u) << c.markdown;
        EXPECT_EQ(blocks[0].kind, ChatMarkdownBlockKind::paragraph) << c.markdown;
        EXPECT_EQ(chatMarkdownPlainText(blocks[0].inlines), QString::fromUtf8(c.shown)) << c.markdown;
        // Every piece is checked, since a decoded tag or address must give neither a format nor a
        // link.
        for (const auto &piece : blocks[0].inlines) {
            EXPECT_EQ(piece.formats, 0u) << c.markdown;
            EXPECT_TRUE(piece.link.isEmpty()) << c.markdown;
        }
    }
}

TEST(ChatMarkdownDocument, FormulasAreNotReadAsMarkdown)
{
    const auto blocks = parsedChatReply("see $$a*b*c$$ and \\(x_1 + y_1\\) and `$$code$$`");
    ASSERT_EQ(blocks.size(), 1u);
    std::vector<ChatMarkdownInline> formulas;
    for (const auto &piece : blocks[0].inlines) {
        if (piece.kind == ChatMarkdownInlineKind::formula)
            formulas.push_back(piece);
        // Stars or underscores read as emphasis would leave a format on one of the pieces around
        // or inside the formulas.
        EXPECT_EQ(piece.formats, 0u);
    }
    // Two and not three, because the dollars inside the code span do not start a formula.
    ASSERT_EQ(formulas.size(), 2u);
    EXPECT_EQ(formulas[0].formula.content, QStringLiteral("a*b*c"));
    // Double dollars mark a display formula even in the middle of a sentence.
    EXPECT_FALSE(formulas[0].formula.isInline);
    // text keeps the delimiters, while content, checked above, is the formula without them.
    EXPECT_EQ(formulas[1].text, QStringLiteral("\\(x_1 + y_1\\)"));
    EXPECT_TRUE(formulas[1].formula.isInline);
    EXPECT_EQ(blocks[0].inlines.back().kind, ChatMarkdownInlineKind::code);
    EXPECT_EQ(blocks[0].inlines.back().text, QStringLiteral("$$code$$"));
}

TEST(ChatMarkdownDocument, FencedCodeKeepsItsTextAndLanguage)
{
    const auto blocks = parsedChatReply("```mermaid\ngraph TD; A-->B; $$x$$ &lt;\n```");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].kind, ChatMarkdownBlockKind::code);
    EXPECT_EQ(blocks[0].codeLanguage, QStringLiteral("mermaid"));
    // The entity is decoded inside code too, but the dollars stay plain text, and the newline
    // before the closing fence is not part of the code.
    EXPECT_EQ(blocks[0].code, QStringLiteral("graph TD; A-->B; $$x$$ <"));
}

TEST(ChatMarkdownDocument, TablesPadShortRowsAndRestoreCellBreaks)
{
    const auto blocks = parsedChatReply("| A | B | C |\n|---|---|---|\n| 1<br>2 | x |\n| **b** | y | z |");
    ASSERT_EQ(blocks.size(), 1u);
    const ChatMarkdownBlock &table = blocks[0];
    ASSERT_EQ(table.kind, ChatMarkdownBlockKind::table);
    EXPECT_TRUE(table.hasHeader);
    ASSERT_EQ(table.rows.size(), 3u);
    // The first body row has only two cells, so an empty third one is added. Code that walks the
    // columns can rely on rows of equal length.
    for (const auto &row : table.rows)
        EXPECT_EQ(row.size(), 3u);
    EXPECT_EQ(chatMarkdownPlainText(table.rows[1][0]), QStringLiteral("1\n2"));
    EXPECT_TRUE(table.rows[1][2].empty());
    // The whole value is compared, so bold must be the only format set.
    EXPECT_EQ(table.rows[2][0][0].formats, unsigned(chatMarkdownBold));
}

TEST(ChatMarkdownDocument, HeaderOnlyTable)
{
    const auto blocks = parsedChatReply("| A | B |\n|---|---|");
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_EQ(blocks[0].kind, ChatMarkdownBlockKind::table);
    // The header is itself a row, so a table without a body has one row, not zero.
    EXPECT_EQ(blocks[0].rows.size(), 1u);
}

TEST(ChatMarkdownDocument, ListsTasksAndNesting)
{
    const auto blocks = parsedChatReply("3. one\n4. two\n\n- [x] done\n- [ ] open\n- - nested first");
    // The change from numbers to dashes starts a second list, and the first keeps its starting
    // number 3.
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_TRUE(blocks[0].ordered);
    EXPECT_EQ(blocks[0].start, 3);
    EXPECT_EQ(blocks[0].children.size(), 2u);
    const ChatMarkdownBlock &tasks = blocks[1];
    ASSERT_EQ(tasks.children.size(), 3u);
    EXPECT_EQ(tasks.children[0].task, ChatMarkdownTask::done);
    EXPECT_EQ(tasks.children[1].task, ChatMarkdownTask::open);
    // An item without a checkbox is none, which is different from open.
    EXPECT_EQ(tasks.children[2].task, ChatMarkdownTask::none);
    ASSERT_FALSE(tasks.children[2].children.empty());
    EXPECT_EQ(tasks.children[2].children[0].kind, ChatMarkdownBlockKind::list);
}

TEST(ChatMarkdownDocument, SingleLineBreaksShowAsBreaks)
{
    const auto blocks = parsedChatReply("one\ntwo");
    ASSERT_EQ(blocks.size(), 1u);
    // The pieces are "one", the break and "two"; a single newline is not folded into a space.
    ASSERT_EQ(blocks[0].inlines.size(), 3u);
    EXPECT_EQ(blocks[0].inlines[1].kind, ChatMarkdownInlineKind::lineBreak);
}

TEST(ChatMarkdownDocument, ImagesAreInlinePieces)
{
    const auto blocks = parsedChatReply("<img src=\"https://a.example/p.png\" alt=\"p\">");
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_EQ(blocks[0].inlines.size(), 1u);
    EXPECT_EQ(blocks[0].inlines[0].kind, ChatMarkdownInlineKind::image);
    // For an image, text holds the address and not the alt text. Unlike the u and script tags
    // above, this raw tag is turned into a piece of its own.
    EXPECT_EQ(blocks[0].inlines[0].text, QStringLiteral("https://a.example/p.png"));
}

} // namespace
} // namespace vexo
