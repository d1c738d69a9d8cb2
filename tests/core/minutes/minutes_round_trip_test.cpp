/*
 * Checks that minutes keep their content on the way between Markdown and the editor's document
 * model. Fixed cases pin the exact text the writer produces, while a seeded generator and
 * hand-written blocks start from documents and demand the same documents back after writing and
 * reading. Most tests end in expectStable, which needs no expected text: it compares an import
 * with the import of its own export. The labels, seeds and written Markdown in the assertions are
 * what identifies a failing case, since many cases share one test body.
 */
#include "services/minutes/meeting_minutes_editor_bridge.h"

#include "tests/core/minutes/minutes_test_nodes.h"

#include <gtest/gtest.h>

#include <random>

using namespace vexo;
using namespace vexo::test;

namespace {

using Bridge = MeetingMinutesEditorBridge;

// One Markdown input with the exact export expected for it.
struct RoundTripCase
{
    const char *markdown;
    // Compared character for character, so blanks and line breaks at the end count too.
    const char *normalised;
};

// The end of the expected text depends on the last block: a paragraph leaves two line breaks, a
// list item one, a heading or table none. Inputs with another spelling of the same content show
// what the writer settles on: asterisk bullets become dashes, separator cells become three dashes,
// and a pipe table without a separator row gains one under its first row. The nested "- b" moves
// from two blanks to three, the width of "1. ".
const RoundTripCase roundTripCases[] = {
    { "## 议题\n\n正文第一段\n第二行", "## 议题\n正文第一段\n第二行\n\n" },
    { "* a\n* b\n\ntext", "- a\n- b\n\ntext\n\n" },
    { "1. a\n  - b\n2. c", "1. a\n   - b\n2. c\n" },
    { "3. three\n4. four", "3. three\n4. four\n" },
    { "- [ ] open\n- [x] done", "- [ ] open\n- [x] done\n" },
    { "<!-- vexo-table:header-column -->\n| a | b |\n|:--|--:|\n| 1 | 2 |",
        "<!-- vexo-table:header-column -->\n\n| a | b |\n| --- | --- |\n| 1 | 2 |" },
    { "| x<br>y | z \\| w |\n| - | - |", "| x<br>y | z \\| w |\n| --- | --- |" },
    { "| a | b |\n| c | d |", "| a | b |\n| --- | --- |\n| c | d |" },
    { "| a |\n| - |\n\n| b |\n| - |", "| a |\n| --- |\n\n| b |\n| --- |" },
    { "<!-- align:right -->\nright\n\nplain", "<!-- align:right -->\nright\n\nplain\n\n" },
    { "<!-- align:right -->\n## heading", "<!-- align:right -->\n## heading" },
    { "**b** _i_ ~~s~~ <u>u</u> `c` [l](https://x.test)", "**b** _i_ ~~s~~ <u>u</u> `c` [l](https://x.test)\n\n" },
    { "> quote\n\nafter", "> quote\n\nafter\n\n" },
    { "$x_1$ stays", "$x\\_1$ stays\n\n" },
    { "# h1\n### h3", "# h1\n### h3" },
    { "text\n- a | b", "text\n\n- a | b\n" },
    { "<!-- a comment -->\nkept", "kept\n\n" },
    { "- item\n\n  | a |\n  | - |", "- item\n\n| a |\n| --- |" },
    { "", "" },
};

// Import, export, import again: the same document, and a second export changes nothing.
void expectStable(const QString &markdown, const char *label)
{
    const MinutesDocument first = Bridge::documentFromMarkdown(markdown);
    const QString written = Bridge::markdownFromDocument(first);
    const MinutesDocument second = Bridge::documentFromMarkdown(written);
    // The comparison starts from the imported document and not from the caller's text, because the
    // first export may respell that text.
    EXPECT_EQ(first, second) << label << "\nwritten:\n" << written.toStdString();
    // Adds what the document comparison cannot show: two documents that compare equal but are
    // written differently.
    EXPECT_EQ(Bridge::markdownFromDocument(second), written) << label;
}

// Documents that Markdown can hold, made from a seed.
class DocumentGenerator
{
public:
    // The seed fixes the engine's output, but the standard leaves the distribution's method and
    // the order in which function arguments are evaluated to the implementation. A seed from a
    // failure message therefore repeats its document dependably only with the same compiler and
    // standard library.
    explicit DocumentGenerator(unsigned seed)
        : m_random(seed)
    {
    }

    // Calls appendBlock one to twelve times. One call can add several blocks, such as a run of
    // list items, so the result can be longer than twelve.
    std::vector<MinutesNode> document()
    {
        std::vector<MinutesNode> blocks;
        const int count = pick(1, 12);
        for (int i = 0; i < count; ++i)
            appendBlock(blocks);
        return blocks;
    }

private:
    // Both ends are included, and low must not be greater than high.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    // The draw runs from 1 to 100, so chance(30) holds for the 30 values 1 to 30, and chance(0)
    // would never hold.
    bool chance(int percent) { return pick(1, 100) <= percent; }

    // Many of the words contain characters that mean something in Markdown, such as "#tag", "1.",
    // "a|b" or "**". The writer has to escape them where they would be misread, and the reader has
    // to remove the escapes again.
    QString word()
    {
        static const char *const words[] = { "议题", "决定", "alpha", "beta", "a*b", "x_y", "#tag", "1.", "[x]", "a|b",
            "<u>", "$m$", "~tilde", "back`tick", "R&amp;D", "-dash", "+plus", "=eq", ">gt", "7)", "中文字", "end.", "重要：", "（注）", "「引用」", "👍🏽", "C#", "wow!", "x\\", "**" };
        // pick includes its upper end, hence the minus one. The list holds UTF-8 text beyond
        // ASCII, so it has to be decoded as such.
        return QString::fromUtf8(words[pick(0, std::size(words) - 1)]);
    }

    // Joins the words with single blanks. No word is empty or has a blank at its edge, so with low
    // at 1 or more the result is not empty and neither starts nor ends with a blank.
    QString words(int low, int high)
    {
        QStringList out;
        // The count is drawn once, when the loop starts; the condition only counts it down.
        for (int i = pick(low, high); i > 0; --i)
            out.append(word());
        return out.join(QLatin1Char(' '));
    }

    // Builds one to four runs, each with at most one kind of change: a set of formats, code, or a
    // link. Half of the joins have no blank between them, which puts delimiters right beside
    // letters or punctuation.
    MinutesText inlineText()
    {
        MinutesText text;
        const int runs = pick(1, 4);
        for (int i = 0; i < runs; ++i) {
            // Chinese text runs on without blanks between differently formatted runs.
            if (i > 0 && chance(50))
                text.append(MinutesTextRun { QStringLiteral(" "), {}, {} });
            MinutesTextRun run { words(1, 3), {}, {} };
            // Value 0 reaches the default branch and leaves the run plain.
            switch (pick(0, 7)) {
            case 1: run.formats = MinutesTextFormat::bold; break;
            case 2: run.formats = MinutesTextFormat::italic; break;
            case 3: run.formats = MinutesTextFormat::strikethrough; break;
            case 4: run.formats = MinutesTextFormat::underline; break;
            // Replaces the whole run instead of adding a format, so the random words never end up
            // inside code.
            case 5: run = MinutesTextRun { QStringLiteral("code"), MinutesTextFormat::code, {} }; break;
            case 6: run.href = QStringLiteral("https://x.test/p"); break;
            case 7: run.formats = MinutesTextFormat::bold | MinutesTextFormat::italic | MinutesTextFormat::strikethrough; break;
            default: break;
            }
            text.append(run);
        }
        return text;
    }

    void maybeAlign(MinutesNode &node)
    {
        // About one node in five gets an alignment, left or right with equal odds. The others get
        // no align attribute at all, not a default value.
        if (chance(20))
            node.attributes.insert(minutes_attr::align, chance(50) ? QStringLiteral("left") : QStringLiteral("right"));
    }

    // Only top-level items keep an alignment, as only the top level reads one.
    void appendListRun(std::vector<MinutesNode> &into, int depth, bool topLevel = true)
    {
        // Drawn once for the whole run, so the items added by one call are all numbered or all
        // bulleted.
        const bool ordered = chance(50);
        // The start varies, and each item takes the next number: a start of 2 with three items
        // gives 2, 3, 4.
        int number = ordered ? pick(1, 3) : 0;
        for (int i = pick(1, 3); i > 0; --i) {
            MinutesNode item = ordered ? MinutesNode::make(minutes_node::numberedList, { { minutes_attr::number, number++ } }, inlineText())
                                       : MinutesNode::make(minutes_node::bulletedList, {}, inlineText());
            // Depth alone does not decide this: the lists in a quote also begin at depth 0, but
            // are called with topLevel false.
            if (depth == 0 && topLevel)
                maybeAlign(item);
            // Nesting stops at depth 2, which gives at most three levels. An item gets at most one
            // nested run, so two numbered runs cannot meet among its children.
            if (depth < 2 && chance(30))
                appendListRun(item.children, depth + 1, false);
            into.push_back(std::move(item));
        }
    }

    // Draws one of eight kinds with equal odds; paragraphs take two of the values and so come up
    // twice as often. It receives the blocks so far because a new list depends on what stands
    // before it.
    void appendBlock(std::vector<MinutesNode> &blocks)
    {
        switch (pick(0, 7)) {
        case 0: {
            // The heading text is plain words without formats or line breaks.
            MinutesNode h = MinutesNode::make(minutes_node::heading, { { minutes_attr::level, pick(1, 6) } }, MinutesText(words(1, 3)));
            maybeAlign(h);
            blocks.push_back(std::move(h));
            break;
        }
        case 1:
        case 2: {
            MinutesNode p = MinutesNode::make(minutes_node::paragraph, {}, inlineText());
            // A quarter of the paragraphs get a second piece of text after one or two line breaks.
            // The break is a plain run of its own, so it carries none of the formats around it.
            if (chance(25)) {
                // Now and then an empty line between the lines.
                p.text.append(MinutesTextRun { chance(30) ? QStringLiteral("\n\n") : QStringLiteral("\n"), {}, {} });
                p.text.append(inlineText());
            }
            maybeAlign(p);
            blocks.push_back(std::move(p));
            break;
        }
        case 3:
            // A numbered run must restart after another run of numbers to read back alike.
            if (!blocks.empty() && blocks.back().is(minutes_node::numberedList))
                blocks.push_back(paragraph(words(1, 2)));
            appendListRun(blocks, 0);
            break;
        case 4:
            // Adds one to three neighbouring tasks, each with its own checked state and without
            // children.
            for (int i = pick(1, 3); i > 0; --i)
                blocks.push_back(MinutesNode::make(minutes_node::todoList, { { minutes_attr::checked, chance(50) } }, inlineText()));
            break;
        case 5: {
            MinutesNode quote = MinutesNode::make(minutes_node::quote, {}, MinutesText(words(1, 4)));
            // A quote may hold paragraphs and lists after its own text.
            for (int i = chance(40) ? pick(1, 3) : 0; i > 0; --i) {
                // If the last child is a numbered item and the first branch is not taken, this
                // round adds nothing. That keeps two numbered runs from meeting inside the quote,
                // where the top level puts a paragraph between them instead.
                if (chance(50))
                    quote.children.push_back(paragraph(words(1, 3)));
                else if (quote.children.empty() || !quote.children.back().is(minutes_node::numberedList))
                    appendListRun(quote.children, 0, false);
            }
            blocks.push_back(std::move(quote));
            break;
        }
        case 6: {
            QList<QStringList> rows;
            // Drawn once before the rows, so every row has the same number of cells.
            const int columns = pick(1, 4);
            for (int r = pick(1, 4); r > 0; --r) {
                QStringList row;
                // The second chance applies only to the 85 percent of cells that are not empty.
                // About 15 percent end up empty, 17 percent with two lines and 68 percent with one
                // line.
                for (int c = 0; c < columns; ++c)
                    row.append(chance(15) ? QString() : chance(20) ? words(1, 2) + QStringLiteral("\n") + words(1, 2) : words(1, 2));
                rows.append(row);
            }
            blocks.push_back(table(rows, chance(70), chance(30)));
            break;
        }
        default:
            blocks.push_back(MinutesNode::make(minutes_node::divider));
            break;
        }
    }

    // Every draw advances this state, so adding, removing or reordering a draw changes all later
    // choices for the same seed.
    std::mt19937 m_random;
};

} // namespace

TEST(MinutesRoundTrip, Cases)
{
    for (const RoundTripCase &c : roundTripCases) {
        const QString markdown = QString::fromUtf8(c.markdown);
        // This pins the spelling; expectStable afterwards checks that the content behind it holds
        // still.
        EXPECT_EQ(Bridge::normalizedThroughEditor(markdown), QString::fromUtf8(c.normalised)) << c.markdown;
        expectStable(markdown, c.markdown);
    }
}

// A heading written inside a list item stays inside it, however often the minutes are saved.
TEST(MinutesRoundTrip, HeadingsInsideListItemsKeepTheirNesting)
{
    for (const char *markdown : {"- # Title\n- b", "- a\n  - ## Sub\n- c", "1. ### Step\n2. next", "- [ ] # task\n- x",
                                 "> - # quoted\n\nafter"}) {
        expectStable(QString::fromUtf8(markdown), markdown);
        // No expected text is given. The first export may respell the input, and only from then on
        // must saving change nothing.
        const QString once = Bridge::markdownFromDocument(Bridge::documentFromMarkdown(QString::fromUtf8(markdown)));
        const QString twice = Bridge::markdownFromDocument(Bridge::documentFromMarkdown(once));
        EXPECT_EQ(twice, once) << markdown;
    }
}

TEST(MinutesRoundTrip, GeneratedDocumentsReadBackAsWritten)
{
    for (unsigned seed = 1; seed <= 300; ++seed) {
        DocumentGenerator generator(seed);
        const MinutesDocument document(generator.document());
        const QString written = Bridge::markdownFromDocument(document);
        // Stricter than expectStable, because the generated document itself is the reference.
        // Content lost in the very first export shows up here, while expectStable would only see
        // two equal documents that both lack it.
        EXPECT_EQ(Bridge::documentFromMarkdown(written), document) << "seed " << seed << "\n" << written.toStdString();
        expectStable(written, "generated");
        // Stops at the first failing seed, so the report shows one document and not possibly
        // hundreds.
        if (HasFailure())
            break;
    }
}

namespace {

MinutesText runsOf(std::initializer_list<MinutesTextRun> runs)
{
    MinutesText text;
    for (const MinutesTextRun &run : runs)
        text.append(run);
    return text;
}

MinutesNode paragraphOf(std::initializer_list<MinutesTextRun> runs)
{
    return MinutesNode::make(minutes_node::paragraph, {}, runsOf(runs));
}

// A block that serves both as input and as the expected result after writing and reading.
struct WrittenBlockCase
{
    const char *label;
    MinutesNode block;
};

} // namespace

// Text whose Markdown could be misread: formats beside punctuation and without blanks (as
// Chinese text has none), blanks at the ends of lines, and marks that end a heading or start an
// image.
TEST(MinutesRoundTrip, BlocksThatMarkdownCouldMisreadReadBackAsWritten)
{
    using F = MinutesTextFormat;
    // Some of the traps: asterisks that close between "：" and "内" do not count as closing under
    // CommonMark's rule on neighbouring punctuation. A hash after a blank at the end of a heading
    // line is taken as its closing mark. Four blanks or a tab start a code block, two blanks
    // before a line break change the kind of break, and an unmatched ")" ends a link address
    // early.
    const WrittenBlockCase cases[] = {
        { "bold label before Chinese text", paragraphOf({ { "重要：", F::bold, {} }, { "内容", {}, {} } }) },
        { "bold quotation after Chinese text", paragraphOf({ { "内容", {}, {} }, { "「重要」", F::bold, {} } }) },
        { "bold brackets inside a word", paragraphOf({ { "a", {}, {} }, { "(x)", F::bold, {} }, { "b", {}, {} } }) },
        { "italic full stop before text", paragraphOf({ { "说明。", F::italic, {} }, { "下文", {}, {} } }) },
        { "struck then struck bold", paragraphOf({ { "a", F::strikethrough, {} }, { "b", F::strikethrough | F::bold, {} } }) },
        { "bold then italic", paragraphOf({ { "重要", F::bold, {} }, { "内容", F::italic, {} } }) },
        { "bold italic emoji", paragraphOf({ { "👍🏽：", F::bold | F::italic, {} }, { "好", {}, {} } }) },
        { "link after an exclamation mark", paragraphOf({ { "wow!", {}, {} }, { "t", {}, "https://x.test/" } }) },
        { "link address with a blank", paragraphOf({ { "t", {}, "https://x.test/a b" } }) },
        { "link address with a bracket", paragraphOf({ { "t", {}, "https://x.test/a)b" } }) },
        { "code with two backticks", paragraphOf({ { "a``b", F::code, {} } }) },
        { "heading ending in a hash", heading(2, "Issue #") },
        { "heading ending in hashes", heading(3, "C ##") },
        { "indented paragraph", paragraph("    a*b_c") },
        { "tab-indented paragraph", paragraph("\tindented") },
        { "indented second line", paragraph("a\n    b") },
        { "trailing blanks", paragraph("text  ") },
        { "blanks before a line break", paragraph("a  \nb") },
        { "indented item", bullet("    item") },
        { "empty line in a paragraph", paragraph("a\n\nb") },
        { "empty lines at the ends of a paragraph", paragraph("\n\na\n\n") },
        { "line break at the end of a paragraph", paragraph("a  \n") },
        { "only a line break", paragraph("\n") },
        { "empty line in bold text", paragraphOf({ { "a\n\nb", F::bold, {} }, { "\n\nc", {}, {} } }) },
        { "empty line in an item", bullet("a\n\n\nb", { bullet("c\n\nd") }) },
        { "empty line in a task", todo("a\n\nb", false) },
        { "empty line in a quote",
            withChildren(MinutesNode::make(minutes_node::quote, {}, MinutesText(QStringLiteral("a\n\nb"))), { paragraph("c\n\nd") }) },
        { "line break in a heading", heading(2, "a\n\n#b\n") },
    };
    for (const WrittenBlockCase &c : cases) {
        // The block stands alone, so it is first and last at once, and blanks or line breaks at
        // its edges have no neighbour to protect them.
        const MinutesDocument document({ c.block });
        const QString written = Bridge::markdownFromDocument(document);
        EXPECT_EQ(Bridge::documentFromMarkdown(written), document) << c.label << "\n" << written.toStdString();
        expectStable(written, c.label);
    }
}

// The reader links addresses in plain text by itself; the address must come back as typed.
TEST(MinutesRoundTrip, AddressesInPlainTextKeepTheirCharacters)
{
    const struct
    {
        const char *text;
        const char *address;
        // Equal to the address except for the one starting with www, which gains the http scheme.
        const char *href;
    } cases[] = {
        { "see https://x.test/a_b_c now", "https://x.test/a_b_c", "https://x.test/a_b_c" },
        { "see https://x.test/a*b*c now", "https://x.test/a*b*c", "https://x.test/a*b*c" },
        { "end https://x.test/~me/a_b.", "https://x.test/~me/a_b", "https://x.test/~me/a_b" },
        { "(https://x.test/a_(b)) x", "https://x.test/a_(b)", "https://x.test/a_(b)" },
        { "at www.x.test/a_b today", "www.x.test/a_b", "http://www.x.test/a_b" },
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const MinutesDocument read = Bridge::documentFromMarkdown(Bridge::markdownFromDocument(MinutesDocument({ paragraph(text) })));
        // Must stop the test here, as front() needs at least one block.
        ASSERT_EQ(read.blocks().size(), 1u) << c.text;
        const MinutesText &back = read.blocks().front().text;
        // Compares the whole text, so an escape left behind as a backslash would be noticed.
        EXPECT_EQ(back.plainText(), text) << c.text;
        const auto link = std::find_if(back.runs().begin(), back.runs().end(), [](const MinutesTextRun &run) { return !run.href.isEmpty(); });
        ASSERT_NE(link, back.runs().end()) << c.text;
        // The first linked run must hold the full address. An address broken apart at an
        // underscore or asterisk would fail here even if the plain text still matched.
        EXPECT_EQ(link->text, QString::fromUtf8(c.address)) << c.text;
        EXPECT_EQ(link->href, QString::fromUtf8(c.href)) << c.text;
    }
}

// A code span cannot hold a line break: each line of code comes back as code, with the line
// breaks between them.
TEST(MinutesRoundTrip, CodeOverSeveralLinesKeepsItsLineBreaks)
{
    using F = MinutesTextFormat;
    const struct
    {
        MinutesNode block;
        // The text expected after reading, where it differs from the block's own: "x\ny" in code
        // becomes code "x", a plain line break and code "y".
        MinutesText read;
    } cases[] = {
        { paragraphOf({ { "x\ny", F::code, {} } }), runsOf({ { "x", F::code, {} }, { "\n", {}, {} }, { "y", F::code, {} } }) },
        { paragraphOf({ { "a\n\nb", F::code, {} } }), runsOf({ { "a", F::code, {} }, { "\n\n", {}, {} }, { "b", F::code, {} } }) },
        { MinutesNode::make(minutes_node::heading, { { minutes_attr::level, 3 } }, runsOf({ { "h ", {}, {} }, { "x\ny", F::code, {} } })),
            runsOf({ { "h ", {}, {} }, { "x", F::code, {} }, { "\n", {}, {} }, { "y", F::code, {} } }) },
    };
    for (const auto &c : cases) {
        const QString written = Bridge::markdownFromDocument(MinutesDocument({ c.block }));
        // Starts as a copy so that the type and attributes, such as the heading's level 3, are
        // still compared; only the text is replaced.
        MinutesNode expected = c.block;
        expected.text = c.read;
        EXPECT_EQ(Bridge::documentFromMarkdown(written), MinutesDocument({ expected })) << written.toStdString();
    }
}
