/*
 * Covers the rules that turn a reply's raw Markdown and embedded HTML into the text given to the
 * Markdown parser. Single rules come first: comments, images, table cell breaks, tags, entities,
 * source icons and soft line breaks. The last two tests cover prepareChatMarkdownSource, which
 * strips source icons, then sanitises the HTML, and adds hard line breaks only when its flag is
 * set.
 */
#include "services/chat/render/chat_markdown_prepare.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

// Both texts are UTF-8 and go through prepU8, so results are compared as QString.
struct PrepareTextCase
{
    const char *input;
    const char *expected;
};

QString prepU8(const char *text)
{
    return QString::fromUtf8(text);
}

// A comment alone on its line takes the whole line with it, its spaces and newline included, so no
// blank line is left to split a paragraph. Inside a line only the comment goes, and the spaces on
// both sides stay: "a <!-- ... --> b" keeps two. Without a closing mark nothing is removed.
TEST(ChatMarkdownPrepare, HtmlCommentsLeaveTheTextAroundThem)
{
    const PrepareTextCase cases[] = {
        {"a<!-- x -->b", "ab"},
        {"one\n<!-- align:right -->\ntwo", "one\ntwo"},
        {"  <!-- hint -->  \nbody", "body"},
        {"a <!-- spans\nlines --> b", "a  b"},
        {"open <!-- never closed", "open <!-- never closed"},
        {"no comment here", "no comment here"},
        {"<!-- only -->", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(filterMarkdownHtmlCommentsForDisplay(prepU8(c.input)), prepU8(c.expected)) << c.input;
}

// Attribute values may stand in double quotes, single quotes or none, and in either order; of two
// src attributes the first counts. A tag without a usable address vanishes together with its alt
// text, as in x<img alt="none">y. In the address a space becomes %20 and a closing parenthesis
// %29, since either one would end the address in Markdown.
TEST(ChatMarkdownPrepare, ImageTagsBecomeEscapedWebImagesOrVanish)
{
    const PrepareTextCase cases[] = {
        {R"t(<img src="https://a.cn/x.png" alt="cat">)t", "![cat](https://a.cn/x.png)"},
        {R"t(<img alt='dog' src='https://a.cn/d.png' />)t", "![dog](https://a.cn/d.png)"},
        {R"t(<img src=https://a.cn/u.png alt=bird>)t", "![bird](https://a.cn/u.png)"},
        {R"t(<IMG SRC="http://a.cn/up.png">)t", "![](http://a.cn/up.png)"},
        {R"t(<img src="https://a.cn/q.png" src=https://b.cn/z.png>)t", "![](https://a.cn/q.png)"},
        {R"t(x<img alt="none">y)t", "xy"},
        {R"t(<img src="   ">)t", ""},
        // Only web addresses survive: no local file, script or data scheme reaches the renderer.
        {R"t(<img src="file:///etc/passwd">)t", ""},
        {R"t(<img src="javascript:alert(1)">)t", ""},
        {R"t(<img src="data:image/png;base64,AAAA">)t", ""},
        {R"t(<img src="/assets/x.png">)t", ""},
        // Alt text and address cannot break out of the image or open a link of their own.
        {R"t(<img src="https://a.cn/x.png" alt="a](javascript:alert(1)">)t",
         R"t(![a\]\(javascript\:alert\(1\)](https://a.cn/x.png))t"},
        {R"t(<img src="https://a.cn/x y).png" alt="*b*">)t", R"t(![\*b\*](https://a.cn/x%20y%29.png))t"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(convertChatMarkdownHtmlImagesToMarkdown(prepU8(c.input)), prepU8(c.expected)) << c.input;
}

TEST(ChatMarkdownPrepare, TableRowsAndCellBreaks)
{
    const struct
    {
        const char *line;
        bool row;
    } rows[] = {{"|", false}, {"||", true}, {"  | a | b |  ", true}, {"| a | b", false}, {"a | b |", false}};
    // Spaces around the line are ignored, and a row needs a pipe at each end. These must be two
    // different pipes, so "|" alone is no row while "||" is.
    for (const auto &c : rows)
        EXPECT_EQ(isChatMarkdownTableRow(prepU8(c.line)), c.row) << c.line;

    // A newline inside a table row would end the row, so a <br> there becomes a marker that stays
    // on the line, and a separate step later turns the marker into a newline. The line x<br>y is
    // no table row and is left to the sanitiser.
    EXPECT_EQ(protectChatMarkdownTableCellBreaks(prepU8("| a<br>b | c<BR />d |\nx<br>y")),
              prepU8("| a{{vexo-br}}b | c{{vexo-br}}d |\nx<br>y"));
    EXPECT_EQ(restoreChatMarkdownTableCellBreaks(prepU8("a{{vexo-br}}b{{vexo-br}}")), prepU8("a\nb\n"));
    EXPECT_EQ(restoreChatMarkdownTableCellBreaks(prepU8("plain")), prepU8("plain"));
}

// Bold and italic tags become ** and *, while heading, paragraph, list and span tags go and leave
// their text. A <br> gives a newline in plain text but the cell marker in a table row. Only a
// self-closed cite is removed; one that encloses text stays as it is.
TEST(ChatMarkdownPrepare, SanitiserTagRules)
{
    const PrepareTextCase cases[] = {
        {"<strong>a</strong> <b>b</b>", "**a** **b**"},
        {"<em>a</em> <i>b</i>", "*a* *b*"},
        {"<STRONG>a</STRONG> <b class=\"x\">b</b>", "<STRONG>a</STRONG> <b class=\"x\">b**"},
        {"a<br>b<BR/>c<br />d", "a\nb\nc\nd"},
        {"<h2>Title</h2>", "Title"},
        {"<p>x</p><div>y</div><span>z</span><ul><li>w</li></ul>", "xyzw"},
        {"see<cite index=\"1\"/> this", "see this"},
        {"<cite>kept</cite>", "<cite>kept</cite>"},
        {"| a<br>b |", "| a{{vexo-br}}b |"},
        // Entities are decoded only after parsing, so they are still here.
        {"&lt;b&gt;", "&lt;b&gt;"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sanitizeChatMarkdownHtml(prepU8(c.input)), prepU8(c.expected)) << c.input;
}

// The order matters: &amp; is decoded before &lt;, so &amp;lt; first becomes &lt; and then <.
// Entities outside the handled set, such as &nbsp;, stay as written.
TEST(ChatMarkdownPrepare, EntitiesDecodeInOrder)
{
    const PrepareTextCase cases[] = {
        {"a &amp; b", "a & b"},
        {"&lt;tag&gt;", "<tag>"},
        {"&quot;q&quot; &#39;s&#39;", "\"q\" 's'"},
        {"&amp;lt;", "<"},
        {"&nbsp;&copy;", "&nbsp;&copy;"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeChatMarkdownEntities(prepU8(c.input)), prepU8(c.expected)) << c.input;
}

// A > or even a whole nested tag inside a quoted attribute does not end the tag. If a quote is
// never closed, the tag still ends at its />; if there is no end at all, the text stays untouched.
// The tag name must match in full, so <source-iconic/> is kept.
TEST(ChatMarkdownPrepare, SourceIconTags)
{
    const PrepareTextCase cases[] = {
        {R"(a<source-icon id="1"/>b)", "ab"},
        {R"(a<source-icon title="x > y" />b)", "ab"},
        {R"(a<source-icon title="ends \"/>b)", "ab"},
        {R"(a<source-icon title="in \" middle"/>b)", "ab"},
        {R"(a<source-icon title='it\'s'/>b)", "ab"},
        {R"(<SOURCE-ICON a="1"><source-icon b="2"/>x)", "x"},
        {R"(a<source-icon title="<source-icon inner/>"/>b)", "ab"},
        {R"(a<source-icon title="unclosed />b)", "ab"},
        {R"(a<source-icon title="never)", R"(a<source-icon title="never)"},
        {"a<source-iconic/>b", "a<source-iconic/>b"},
        {R"(<source-icon id="1"/>)", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(stripChatMarkdownSourceIcons(prepU8(c.input)), prepU8(c.expected)) << c.input;

    // The result is the index just past the tag: <source-icon/> has 14 characters, so a search
    // from 0 gives 14. A tag that is cut off gives -1.
    EXPECT_EQ(findChatMarkdownSourceIconTagEnd(prepU8("<source-icon/>"), 0), 14);
    EXPECT_EQ(findChatMarkdownSourceIconTagEnd(prepU8("<source"), 0), -1);
    EXPECT_EQ(findChatMarkdownSourceIconTagEnd(prepU8("<source-icon a=\"x"), 0), -1);
}

// Two spaces before a newline make a Markdown hard break. They are added between neighbouring
// lines of plain text, but not next to a blank line, a heading, a list item or a table row. Text
// before a code fence still gets them, while the lines from the opening fence to the closing one
// do not, since added spaces would change the code.
TEST(ChatMarkdownPrepare, SoftLineBreaks)
{
    const PrepareTextCase cases[] = {
        {"one\ntwo", "one  \ntwo"},
        {"one", "one"},
        {"one\n\ntwo", "one\n\ntwo"},
        {"# Head\nbody", "# Head\nbody"},
        {"body\n## Head", "body\n## Head"},
        {"- a\n- b", "- a\n- b"},
        {"1. a\n2. b", "1. a\n2. b"},
        {"text\n| a | b |\n|---|---|", "text\n| a | b |\n|---|---|"},
        {"before\n```\ncode\nmore\n```\nafter\nend", "before  \n```\ncode\nmore\n```\nafter  \nend"},
        {"a\nb\nc", "a  \nb  \nc"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(applyChatMarkdownSoftLineBreaks(prepU8(c.input)), prepU8(c.expected)) << c.input;
}

TEST(ChatMarkdownPrepare, PipelineRemovesSourceIconsBeforeHtmlRules)
{
    // A source-icon tag's attribute may hold markup; it goes whole, before any tag rule runs.
    EXPECT_EQ(prepareChatMarkdownSource(prepU8("a<source-icon t=\"<b>x</b>\"/>b"), false), prepU8("ab"));
    // The second argument switches the soft line break rule, so the same text is prepared once
    // without and once with the two added spaces.
    EXPECT_EQ(prepareChatMarkdownSource(prepU8("a\nb"), false), prepU8("a\nb"));
    EXPECT_EQ(prepareChatMarkdownSource(prepU8("a\nb"), true), prepU8("a  \nb"));
}

// A streamed reply is prepared again at every length; whatever its markup and wherever it starts,
// the result is the rules run over the whole text.
TEST(ChatMarkdownPrepare, EveryLengthOfAReplyIsPreparedAsTheWholeText)
{
    // Cutting these texts at every length leaves comments, tags, attributes and code fences half
    // open at some point, which is the state a streamed reply passes through. The last one has no
    // markup, so it covers plain text too.
    const char *const replies[] = {
        "Intro line\n\n<!-- hidden -->\nAfter the comment\n",
        "One\nTwo\n<!-- only comments -->\n<!-- to the end -->",
        "Text\n<!-- opens here\nand closes -->\nrest",
        "| a | b |\n|---|---|\n| x<br>y | z |\n\nTail <b>bold</b> and <i>it</i>",
        "Look:\n<img alt=\"cat\" src=\"https://example.com/c.png\">\n<img src=\"javascript:x\">done",
        "Cited<cite id=\"1\"/> line\nnext <source-icon t=\"<b>\"/> end\n<source-icon open",
        "a < b\nand c > d\n```\nvector<int> v;\n```\n",
        "No markup at all\n\n- one\n- two\n",
    };
    for (const char *reply : replies) {
        const QString text = prepU8(reply);
        // Runs from the empty text up to and including the full one.
        for (qsizetype length = 0; length <= text.size(); ++length) {
            const QString part = text.left(length);
            // With soft breaks off, the expected value is just the two single rules in pipeline
            // order, icons before HTML. Any shortcut the pipeline takes must give exactly this
            // text.
            EXPECT_EQ(prepareChatMarkdownSource(part, false), sanitizeChatMarkdownHtml(stripChatMarkdownSourceIcons(part)))
                << reply << " at " << length;
        }
    }
}

} // namespace
} // namespace vexo
