/*
 * Covers the three steps that get LaTeX out of chat Markdown: recognising one delimited formula,
 * halving doubled backslashes in its content, and extracting formulas from a whole message while
 * skipping code. The extraction test then joins the remaining text and the raw formulas again, so
 * a lost or changed character fails it.
 */
#include "services/chat/render/chat_markdown_latex.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

// A formula needs a matching pair of delimiters around at least one character: $$$$ and the mixed
// pair $$x\] both give nothing. Spaces inside are kept, so "$$ a+b $$" yields " a+b ".
TEST(ChatMarkdownLatex, DelimiterParsing)
{
    const struct
    {
        const char *match;
        bool parsed;
        // This and isInline are compared only when parsed is true.
        const char *content;
        bool isInline;
    } cases[] = {
        {"$$x$$", true, "x", false},
        {"$$ a+b $$", true, " a+b ", false},
        {"\\[x^2\\]", true, "x^2", false},
        {"\\(y\\)", true, "y", true},
        {"$$$$", false, "", false},
        {"\\(\\)", false, "", false},
        {"$x$", false, "", false},
        {"$$x\\]", false, "", false},
        {"\\[x$$", false, "", false},
    };
    for (const auto &c : cases) {
        const auto parse = parseVexoMarkdownLatexDelimiters(QString::fromUtf8(c.match));
        ASSERT_EQ(parse.has_value(), c.parsed) << c.match;
        if (!parse)
            continue;
        EXPECT_EQ(parse->content, QString::fromUtf8(c.content)) << c.match;
        EXPECT_EQ(parse->isInline, c.isInline) << c.match;
    }
}

// Two backslashes become one before a letter or a brace, but stay two before a space, a newline or
// a digit, where they can be a LaTeX row break. The literals are escaped once more for C++:
// "\\\\frac" is the text \\frac and must become \frac.
TEST(ChatMarkdownLatex, NormalisesDoubledBackslashes)
{
    const struct
    {
        const char *input;
        const char *expected;
    } cases[] = {
        {"\\\\frac{a}{b}", "\\frac{a}{b}"},
        {"\\\\{x\\\\}", "\\{x\\}"},
        {"a \\\\ b", "a \\\\ b"},
        {"a\\\\\nb", "a\\\\\nb"},
        {"a\\\\1", "a\\\\1"},
        {"\\\\alpha\\\\beta", "\\alpha\\beta"},
        {"\\sum", "\\sum"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(normalizeVexoMarkdownLatexContent(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected))
            << c.input;
}

// What each input keeps as formulas, in order, by raw source.
TEST(ChatMarkdownLatex, ExtractionFindsFormulasOutsideCode)
{
    const struct
    {
        const char *input;
        std::vector<const char *> formulas;
    } cases[] = {
        {"a $$x$$ b", {"$$x$$"}},
        {"$$\na*b*c\n$$", {"$$\na*b*c\n$$"}},
        {"$$a\n\nb$$", {}},
        {"$$$$", {}},
        {"one $ dollar", {}},
        {"\\(a\\) and \\[b\\]", {"\\(a\\)", "\\[b\\]"}},
        {"`$$x$$` code", {}},
        {"``a`$$x$$`b`` code", {}},
        {"```\n$$x$$\n```\n$$y$$", {"$$y$$"}},
        {"~~~tex\n\\(x\\)\n~~~", {}},
        {"`open $$x$$", {"$$x$$"}},
        {"| $$a|b$$ | c |", {"$$a|b$$"}},
    };
    for (const auto &c : cases) {
        const auto extraction = extractChatMarkdownLatex(QString::fromUtf8(c.input));
        // Stops the test on a wrong count, because the loop below indexes both lists with the same
        // i.
        ASSERT_EQ(extraction.formulas.size(), c.formulas.size()) << c.input;
        for (size_t i = 0; i < c.formulas.size(); ++i)
            EXPECT_EQ(extraction.formulas[i].raw, QString::fromUtf8(c.formulas[i])) << c.input;
        // Nothing else of the text changes.
        QString restored;
        forEachChatMarkdownLatexPiece(
            extraction.text, [&](const QString &piece) { restored += piece; },
            [&](int index) { restored += extraction.formulas[size_t(index)].raw; });
        EXPECT_EQ(restored, QString::fromUtf8(c.input));
    }
}

} // namespace
} // namespace vexo
