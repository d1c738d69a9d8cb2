/*
 * Checks the adapter that draws a MinutesDocument into a QTextDocument and reads it back. The
 * usual path is Markdown to document through the bridge, document to text through render, and text
 * to document through read; the result is compared with the document that went in, or with the
 * blocks an edit should produce. Positions are mapped with the reading that read returned, so it
 * must come from the same, unchanged text. Edits are made directly on the QTextDocument, without
 * an editor widget.
 */
#include "widgets/minutes/minutes_text_document_adapter.h"

#include "services/minutes/meeting_minutes_editor_bridge.h"
#include "tests/core/minutes/minutes_test_nodes.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <gtest/gtest.h>

using namespace vexo;
using namespace vexo::test;

namespace {

using Adapter = MinutesTextDocumentAdapter;

struct AdapterRoundTripCase
{
    // Used as the last part of the test's name, so it must be unique and hold only letters, digits
    // or underscores.
    const char *name;
    const char *markdown;
};

class TextDocumentRoundTrip : public ::testing::TestWithParam<AdapterRoundTripCase>
{
};

} // namespace

// What the QTextEdit shows reads back as the very same blocks, so an unedited section never
// produces a change.
TEST_P(TextDocumentRoundTrip, ReadsBackTheRenderedDocument)
{
    // The parsed document is the reference, not the Markdown string, so differences in spelling
    // that parse alike do not matter.
    const MinutesDocument document = MeetingMinutesEditorBridge::documentFromMarkdown(QString::fromUtf8(GetParam().markdown));
    QTextDocument text;
    Adapter::render(document, text, MinutesTextDocumentStyle {});
    EXPECT_EQ(Adapter::read(text).document, document);
}

// The cases aim at structures a flat sequence of text blocks could lose: paragraphs that belong to
// an item, quotes inside items and items inside quotes, line breaks within a block, and table
// flags. The adjacent quotes and tables must stay two blocks and not merge. A table at the start
// or end and the empty document cover the places where QTextDocument needs a block that the
// minutes do not have.
INSTANTIATE_TEST_SUITE_P(MinutesTextDocumentAdapter, TextDocumentRoundTrip,
    ::testing::Values(AdapterRoundTripCase { "Paragraphs", "first **bold** and *it* ~~gone~~\n\nsecond [link](https://a.example/x)" },
        AdapterRoundTripCase { "Headings", "## Topic\n\n### Point\n\nbody" },
        AdapterRoundTripCase { "NestedLists", "- a\n  - b\n    - c\n- d\n\n1. one\n2. two\n   - inner" },
        AdapterRoundTripCase { "ParagraphsHeldByItems", "- a\n\n  held by a\n\n  - under a\n\n    held by under a\n- b" },
        AdapterRoundTripCase { "Tasks", "- [ ] open\n- [x] done" },
        AdapterRoundTripCase { "Quote", "> said\n\nafter" },
        AdapterRoundTripCase { "QuoteHoldingAList", "> q\n>\n> - b" },
        AdapterRoundTripCase { "QuoteHoldingBlocks",
            "> q\n>\n> more\n>\n> - b\n>   - c\n>\n>   held by b\n> - d\n>\n> ## h\n>\n> ---\n\nafter" },
        AdapterRoundTripCase { "QuotesInItemsAndQuotes",
            "- a\n\n  > q\n  >\n  > - b\n- c\n\n> outer\n>\n> > inner\n> >\n> > 1. one\n>\n> outer again" },
        AdapterRoundTripCase { "AdjacentQuotes", "> a\n>\n> - x\n\n> b\n\n- after" },
        AdapterRoundTripCase { "LineBreaks", "a\n\\\nb&#10;\n\n- c\n  \\\n  d\n\n> e\n> \\\n> f\n\n## g&#10;h" },
        AdapterRoundTripCase { "Aligned", "<!-- align:right -->\nright side" },
        AdapterRoundTripCase { "TableFirst", "| a | b |\n| --- | --- |\n| c<br>d | e |\n\nafter" },
        AdapterRoundTripCase { "TableLastWithFlags", "before\n\n<!-- vexo-table:header-column -->\n| a | b |\n| --- | --- |" },
        AdapterRoundTripCase { "AdjacentTables", "| a |\n| --- |\n\n<!-- vexo-table:no-header-row -->\n| b |\n| --- |" },
        AdapterRoundTripCase { "EmptyDocument", "" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MinutesTextDocumentAdapter, PositionsMapBothWaysThroughCellsAndNestedItems)
{
    const MinutesDocument document = MeetingMinutesEditorBridge::documentFromMarkdown(
        QStringLiteral("- top\n  - nested\n\n| ab | cd |\n| --- | --- |"));
    QTextDocument text;
    Adapter::render(document, text, MinutesTextDocumentStyle {});
    const MinutesTextDocumentReading reading = Adapter::read(text);
    const struct
    {
        // A path of child indexes from the top, then an offset in that node's text. { 0, 0 } is
        // the first child of the first block, and offset 3 in "nested" lies after "nes", so the
        // character before it is s.
        MinutesPosition position;
        QChar before; // the character just before that position in the QTextDocument
    } cases[] = {
        { { { 0, 0 }, 3 }, QLatin1Char('s') }, // "nes|ted"
        { { { 1, 1, 0 }, 1 }, QLatin1Char('c') }, // "c|d" in row 0, column 1
    };
    for (const auto &c : cases) {
        // Empty when the position has no place in the text, so it is checked before use. Both
        // offsets are above 0, which keeps *at - 1 inside the same text.
        const std::optional<int> at = Adapter::documentPosition(text, reading, c.position);
        ASSERT_TRUE(at.has_value());
        EXPECT_EQ(text.characterAt(*at - 1), c.before);
        EXPECT_EQ(Adapter::minutesPosition(text, reading, *at), c.position);
    }
}

TEST(MinutesTextDocumentAdapter, TextTypedBesideATableBecomesAParagraph)
{
    const MinutesDocument document = MeetingMinutesEditorBridge::documentFromMarkdown(QStringLiteral("| a |\n| --- |"));
    QTextDocument text;
    Adapter::render(document, text, MinutesTextDocumentStyle {});
    QTextCursor end(&text);
    // QTextDocument keeps a text block after a table even when nothing follows it, and the end
    // cursor lands there. While empty that block is not read as content; once it holds "tail" it
    // counts as a second block after the table.
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("tail"));
    const MinutesDocument read = Adapter::read(text).document;
    ASSERT_EQ(read.blocks().size(), 2u);
    EXPECT_EQ(read.blocks()[1], paragraph("tail"));
}

// Backspace at the start of an item, or Enter on an empty one, takes the item out of its list:
// it leaves every list around it, but not the quote that holds them.
TEST(MinutesTextDocumentAdapter, AnItemTakenOutOfItsListStaysInItsQuote)
{
    const struct
    {
        const char *markdown;
        const char *item;
        // In the first case c leaves both its own list and the one of b, and becomes a paragraph
        // beside b in the quote. In the second, b turns into a top-level paragraph that parts a
        // from c.
        std::vector<MinutesNode> read;
    } cases[] = {
        { "> q\n>\n> - b\n>   - c\n\nafter", "c",
            { withChildren(MinutesNode::make(minutes_node::quote, {}, MinutesText(QStringLiteral("q"))), { bullet("b"), paragraph("c") }),
                paragraph("after") } },
        { "- a\n  - b\n- c", "b", { bullet("a"), paragraph("b"), bullet("c") } },
    };
    for (const auto &c : cases) {
        QTextDocument text;
        Adapter::render(MeetingMinutesEditorBridge::documentFromMarkdown(QString::fromUtf8(c.markdown)), text, MinutesTextDocumentStyle {});
        QTextBlock block = text.begin();
        // Takes the first block whose whole text matches, so the item text has to be unique within
        // a case.
        while (block.isValid() && block.text() != QString::fromUtf8(c.item))
            block = block.next();
        ASSERT_TRUE(block.isValid() && block.textList()) << c.markdown;
        // Only the list membership goes; the block and its text stay in the document for read to
        // place.
        block.textList()->remove(block);
        EXPECT_EQ(Adapter::read(text).document, MinutesDocument(c.read)) << c.markdown;
    }
}

// What a quote holds shows its bar, as far in as the quote stands.
TEST(MinutesTextDocumentAdapter, QuoteBarsStandBesideWhatTheQuotesHold)
{
    MinutesTextDocumentStyle style;
    // Differs from the indent width of 40 below, so an offset tells which kind of nesting it came
    // from.
    style.quoteIndent = 10;
    QTextDocument text;
    text.setIndentWidth(40);
    Adapter::render(MeetingMinutesEditorBridge::documentFromMarkdown(QStringLiteral("plain\n\n> q\n>\n> - b\n>\n> > inner\n\n- a\n\n  > held")),
        text, style);
    // Keyed by the block's text, so the blocks looked up need distinct texts.
    QHash<QString, QList<double>> bars;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next())
        bars.insert(block.text(), Adapter::quoteBarOffsets(block, style));
    EXPECT_EQ(bars.value(QStringLiteral("plain")), QList<double>());
    EXPECT_EQ(bars.value(QStringLiteral("q")), QList<double>({ 0 }));
    // The list is inside the quote, so its indent does not move the bar.
    EXPECT_EQ(bars.value(QStringLiteral("b")), QList<double>({ 0 }));
    // One bar per quote around the text, outermost first: 0 for the outer quote, then one
    // quoteIndent further in for the inner.
    EXPECT_EQ(bars.value(QStringLiteral("inner")), QList<double>({ 0, 10 }));
    EXPECT_EQ(bars.value(QStringLiteral("a")), QList<double>());
    // Here the quote is inside a list item, so its bar moves in by one list level, 40.
    EXPECT_EQ(bars.value(QStringLiteral("held")), QList<double>({ 40 }));
}
