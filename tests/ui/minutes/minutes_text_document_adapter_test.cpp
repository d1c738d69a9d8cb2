#include "widgets/minutes/minutes_text_document_adapter.h"

#include "services/minutes/meeting_minutes_editor_bridge.h"
#include "tests/core/minutes/minutes_test_nodes.h"

#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace vexo;
using namespace vexo::test;

namespace {

using Adapter = MinutesTextDocumentAdapter;

struct AdapterRoundTripCase
{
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
    const MinutesDocument document = MeetingMinutesEditorBridge::documentFromMarkdown(QString::fromUtf8(GetParam().markdown));
    QTextDocument text;
    Adapter::render(document, text, MinutesTextDocumentStyle {});
    EXPECT_EQ(Adapter::read(text).document, document);
}

INSTANTIATE_TEST_SUITE_P(MinutesTextDocumentAdapter, TextDocumentRoundTrip,
    ::testing::Values(AdapterRoundTripCase { "Paragraphs", "first **bold** and *it* ~~gone~~\n\nsecond [link](https://a.example/x)" },
        AdapterRoundTripCase { "Headings", "## Topic\n\n### Point\n\nbody" },
        AdapterRoundTripCase { "NestedLists", "- a\n  - b\n    - c\n- d\n\n1. one\n2. two\n   - inner" },
        AdapterRoundTripCase { "ParagraphsHeldByItems", "- a\n\n  held by a\n\n  - under a\n\n    held by under a\n- b" },
        AdapterRoundTripCase { "Tasks", "- [ ] open\n- [x] done" },
        AdapterRoundTripCase { "Quote", "> said\n\nafter" },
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
        MinutesPosition position;
        QChar before; // the character just before that position in the QTextDocument
    } cases[] = {
        { { { 0, 0 }, 3 }, QLatin1Char('s') }, // "nes|ted"
        { { { 1, 1, 0 }, 1 }, QLatin1Char('c') }, // "c|d" in row 0, column 1
    };
    for (const auto &c : cases) {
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
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("tail"));
    const MinutesDocument read = Adapter::read(text).document;
    ASSERT_EQ(read.blocks().size(), 2u);
    EXPECT_EQ(read.blocks()[1], paragraph("tail"));
}
