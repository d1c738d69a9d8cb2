/*
 * Drives two section editors that share one merged undo history with simulated keys, clicks and
 * clipboard data, and reads the result back mostly as markdown. A test opens markdown, which
 * becomes one editor state per section, puts the caret into a state, sends keys to the section's
 * text view, and compares what the state writes out. Edits are grouped by a manual clock, so a
 * test moves it forward before it undoes a step. The parameterised tests at the end type and erase
 * a letter in many document shapes and expect the markdown to come back unchanged.
 */
#include "widgets/minutes/meeting_minutes_section_editor.h"

#include "tests/ui/minutes/minutes_test_window.h"
#include "services/minutes/meeting_minutes_editor_bridge.h"
#include "services/minutes/meeting_minutes_merged_undo_redo.h"
#include "services/minutes/minutes_table_node.h"
#include "tests/core/minutes/minutes_test_nodes.h"
#include "tests/support/manual_minutes_clock.h"
#include "widgets/minutes/minutes_rich_text_edit.h"
#include "widgets/minutes/minutes_text_document_adapter.h"

#include <QApplication>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextTable>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vexo;
using namespace vexo::test;

namespace {

using Bridge = MeetingMinutesEditorBridge;

// The two sections of the minutes editor in a themed window, on a manual clock.
class SectionEditorFixture : public ::testing::Test
{
protected:
    // The states come first because the history and both section editors take references to them,
    // and the history comes before the editors for the same reason. Leaving out the second
    // argument opens an empty topics section, which still has a block 0 to put the caret in.
    void open(const QString &overviewMarkdown, const QString &topicsMarkdown = QString())
    {
        overview = Bridge::createEditorStateFromMarkdown(overviewMarkdown, clock.reader());
        topics = Bridge::createEditorStateFromMarkdown(topicsMarkdown, clock.reader());
        history = std::make_unique<MeetingMinutesMergedUndoRedo>(*overview, *topics, clock);
        window = makeMinutesTestWindow();
        auto *layout = new QVBoxLayout(window.get());
        overviewSection = new MeetingMinutesSectionEditor(*overview, *history, 120, window.get());
        topicsSection = new MeetingMinutesSectionEditor(*topics, *history, 120, window.get());
        layout->addWidget(overviewSection);
        layout->addWidget(topicsSection);
        // The hooks follow the order of the history's constructor: the first pair serves the
        // overview, the second the topics. They read the section pointers when they are called,
        // not now, and let an undo move the focus to the section it changes.
        history->setFocusHooks({ [this] { overviewSection->edit()->clearFocus(); }, [this] { overviewSection->edit()->setFocus(); } },
            { [this] { topicsSection->edit()->clearFocus(); }, [this] { topicsSection->edit()->setFocus(); } });
        window->resize(800, 700);
        window->show();
        // A widget reports focus only while its window is active. Where the platform refuses the
        // activation, the focus checks below accept an inactive window instead.
        QApplication::setActiveWindow(window.get());
        settle();
    }

    // Layout and resize work is posted and can post more work in turn, so one pass over the event
    // queue is not enough. Three rounds with 20 ms waits give it about 60 ms.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QTest::qWait(20);
        }
    }

    // Types into the section, then lets the editor's history seal the burst.
    void typeInto(MeetingMinutesSectionEditor *section, const QString &text)
    {
        section->edit()->setFocus();
        QTest::keyClicks(section->edit(), text);
        // The clock moves only here and where a test advances it, so grouping does not depend on
        // how fast the machine types.
        clock.advance(100);
    }

    // Without the blank line the writer leaves after the last block.
    [[nodiscard]] static QString markdownOf(const MinutesEditorState &state) { return Bridge::markdownFromEditorState(state).trimmed(); }

    // Places the caret in the model, and the view follows. The path gives child indices from the
    // document's root and the offset counts within that block's text: { 0, 2, 0 } is the first
    // block, its third cell, and the first block in that cell.
    void caretInto(MinutesEditorState &state, const MinutesPath &path, qsizetype offset)
    {
        state.setSelection(MinutesSelection::collapsed(path, offset));
    }

    // Members are destroyed in reverse order: the window takes the section editors with it first,
    // then the history goes, then the states. Moving the window above the history or the states
    // would leave the editors holding references to destroyed objects.
    ManualMinutesClock clock;
    std::unique_ptr<MinutesEditorState> overview;
    std::unique_ptr<MinutesEditorState> topics;
    std::unique_ptr<MeetingMinutesMergedUndoRedo> history;
    std::unique_ptr<QWidget> window;
    // Both editors are children of the window, which deletes them.
    MeetingMinutesSectionEditor *overviewSection = nullptr;
    MeetingMinutesSectionEditor *topicsSection = nullptr;
};

} // namespace

// Undo goes by the time of the edits across both sections, not by the section that gets the key:
// Ctrl+Z pressed in the overview takes back the "s" typed last in the topics, and the next one
// takes back " more".
TEST_F(SectionEditorFixture, TypingBecomesUndoableEditsInTheSectionsOrder)
{
    open(QStringLiteral("intro"), QStringLiteral("## Topic"));
    caretInto(*overview, { 0 }, 5);
    typeInto(overviewSection, QStringLiteral(" more"));
    // Offset 5 is the end of "Topic": the "## " belongs to the block's kind and not to its text.
    caretInto(*topics, { 0 }, 5);
    typeInto(topicsSection, QStringLiteral("s"));
    EXPECT_EQ(markdownOf(*overview), QStringLiteral("intro more"));
    EXPECT_EQ(markdownOf(*topics), QStringLiteral("## Topics"));

    QTest::keyClick(overviewSection->edit(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(markdownOf(*topics), QStringLiteral("## Topic")) << "the latest edit was in the topics";
    EXPECT_TRUE(topicsSection->edit()->hasFocus() || !window->isActiveWindow());
    QTest::keyClick(topicsSection->edit(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(markdownOf(*overview), QStringLiteral("intro"));
    EXPECT_EQ(overviewSection->edit()->toPlainText(), QStringLiteral("intro")) << "the view follows the undo";

    // Redo replays in the order of typing, overview first and topics second, though both keys go
    // to the overview.
    QTest::keyClick(overviewSection->edit(), Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(overviewSection->edit(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(markdownOf(*overview), QStringLiteral("intro more"));
    EXPECT_EQ(markdownOf(*topics), QStringLiteral("## Topics"));
}

// Column widths and row heights are the layout's business: showing a table records nothing.
TEST_F(SectionEditorFixture, ShowingATableRecordsNoEdit)
{
    const QString markdown = QStringLiteral("| a | long cell text that wraps over several lines in a narrow column of the table |\n| --- | --- |\n| c | d |");
    open(markdown);
    int edits = 0;
    QObject::connect(overviewSection, &MeetingMinutesSectionEditor::edited, [&] { ++edits; });
    // Going from 800 to 400 pixels wide forces the columns and the wrapped rows to be laid out
    // again, which is when a layout change could be taken for an edit.
    window->resize(400, 700);
    settle();
    // A burst still open would not have to show in the undo managers yet, so time passes before
    // they are asked.
    clock.advance(200);
    EXPECT_EQ(edits, 0);
    EXPECT_FALSE(overview->undoManager().canUndo());
    EXPECT_FALSE(history->canUndo());
    // The writer may space a table differently from the input, so the expected text goes through
    // the editor's own round trip as well.
    EXPECT_EQ(markdownOf(*overview), Bridge::normalizedThroughEditor(markdown).trimmed());
}

TEST_F(SectionEditorFixture, TabWalksTheCellsAndAddsARowAfterTheLast)
{
    open(QStringLiteral("| a | b |\n| --- | --- |"));
    caretInto(*overview, { 0, 0, 0 }, 1);
    overviewSection->edit()->setFocus();
    QTest::keyClick(overviewSection->edit(), Qt::Key_Tab);
    QTest::keyClicks(overviewSection->edit(), QStringLiteral("B"));
    // The cell lookup takes the column before the row: 1, 0 is the second cell of the first row.
    EXPECT_EQ(minutesTableCellAt(overview->document().blocks()[0], 1, 0)->children[0].text.plainText(), QStringLiteral("B"))
        << "Tab selects the next cell, typing replaces it";
    // The caret is in the last cell now, so this Tab has no next cell: the table grows from one
    // row to two and the caret goes to column 0 of row 1.
    QTest::keyClick(overviewSection->edit(), Qt::Key_Tab);
    QTest::keyClicks(overviewSection->edit(), QStringLiteral("new"));
    const MinutesNode &table = overview->document().blocks()[0];
    EXPECT_EQ(table.intAttribute(minutes_attr::rowsLen), 2);
    EXPECT_EQ(minutesTableCellAt(table, 0, 1)->children[0].text.plainText(), QStringLiteral("new"));
    // From the first cell of row 1, going back has to cross into row 0.
    QTest::keyClick(overviewSection->edit(), Qt::Key_Backtab);
    EXPECT_EQ(overviewSection->edit()->textCursor().currentTable()->cellAt(overviewSection->edit()->textCursor()).row(), 0);
}

TEST_F(SectionEditorFixture, EnterInACellStaysInTheCell)
{
    open(QStringLiteral("| a | b |\n| --- | --- |"));
    caretInto(*overview, { 0, 0, 0 }, 1);
    overviewSection->edit()->setFocus();
    QTest::keyClick(overviewSection->edit(), Qt::Key_Return);
    QTest::keyClicks(overviewSection->edit(), QStringLiteral("x"));
    // A markdown table row must stay on one line, so the break inside the cell is written as <br>.
    EXPECT_EQ(markdownOf(*overview), QStringLiteral("| a<br>x | b |\n| --- | --- |"));
}

TEST_F(SectionEditorFixture, TabNestsAListItemAndNeverLeavesTheEditor)
{
    open(QStringLiteral("- one\n- two\n\nplain"));
    // List items are blocks of their own here: "one" is { 0 }, "two" is { 1 } and "plain" is { 2
    // }.
    caretInto(*overview, { 1 }, 0);
    overviewSection->edit()->setFocus();
    QTest::keyClick(overviewSection->edit(), Qt::Key_Tab);
    EXPECT_EQ(markdownOf(*overview), QStringLiteral("- one\n  - two\n\nplain"));
    // After nesting, "two" is the child { 0, 0 } of "one", so "plain" has moved up from { 2 } to {
    // 1 }. Tab there must neither change the text nor pass the focus on.
    caretInto(*overview, { 1 }, 0);
    QTest::keyClick(overviewSection->edit(), Qt::Key_Tab);
    EXPECT_TRUE(overviewSection->edit()->hasFocus() || !window->isActiveWindow());
    EXPECT_EQ(markdownOf(*overview), QStringLiteral("- one\n  - two\n\nplain"));
    caretInto(*overview, { 0, 0 }, 0);
    QTest::keyClick(overviewSection->edit(), Qt::Key_Backtab);
    EXPECT_EQ(markdownOf(*overview), QStringLiteral("- one\n- two\n\nplain"));
}

TEST_F(SectionEditorFixture, WholeTableSelectionDeletesTheTableInOneUndoableStep)
{
    const QString markdown = QStringLiteral("before\n\n| a | b |\n| --- | --- |\n\nafter");
    open(markdown);
    caretInto(*overview, { 1, 0, 0 }, 0);
    overviewSection->edit()->setFocus();
    QTest::keyClick(overviewSection->edit(), Qt::Key_A, Qt::ControlModifier);
    // The selection's path stops at the table itself, and its offsets 0 to 1 span the table as one
    // unit. The deletion below depends on this, so a mismatch ends the test.
    ASSERT_EQ(overview->selection(), (MinutesSelection { { { 1 }, 0 }, { { 1 }, 1 } }));
    EXPECT_TRUE(overviewSection->edit()->textCursor().hasComplexSelection()) << "the view shows every cell selected";
    EXPECT_EQ(Bridge::markdownOfSelection(*overview), QStringLiteral("| a | b |\n| --- | --- |"));
    QTest::keyClick(overviewSection->edit(), Qt::Key_Delete);
    // An empty paragraph takes the table's place, so the caret still has a block between the
    // neighbours.
    EXPECT_EQ(overview->document().blocks(), (std::vector { paragraph("before"), paragraph(""), paragraph("after") }));
    clock.advance(100);
    history->undo();
    EXPECT_EQ(markdownOf(*overview), Bridge::normalizedThroughEditor(markdown).trimmed());
}

TEST_F(SectionEditorFixture, BackspaceAfterATableSelectsItFirst)
{
    open(QStringLiteral("| a |\n| --- |\n\nafter"));
    caretInto(*overview, { 1 }, 0);
    overviewSection->edit()->setFocus();
    QTest::keyClick(overviewSection->edit(), Qt::Key_Backspace);
    // The first Backspace only selects the table as a whole and deletes nothing, so both blocks
    // are still there.
    EXPECT_EQ(overview->selection(), (MinutesSelection { { { 0 }, 0 }, { { 0 }, 1 } }));
    EXPECT_EQ(overview->document().blocks().size(), 2u);
}

TEST_F(SectionEditorFixture, CopyGivesMinutesMarkdownAndPasteBuildsBlocks)
{
    open(QStringLiteral("first\n\n<!-- align:right -->\nsecond\n\nthird"));
    // Offset 6 is the end of "second", so the third paragraph stays out of the copy while the
    // second one's alignment comment goes with it.
    overview->setSelection(MinutesSelection { { { 0 }, 0 }, { { 1 }, 6 } });
    // Qt hands the new mime data to the caller, who has to delete it.
    std::unique_ptr<QMimeData> copied(overviewSection->edit()->createMimeDataFromSelection());
    EXPECT_EQ(copied->text(), QStringLiteral("first\n\n<!-- align:right -->\nsecond"));

    caretInto(*topics, { 0 }, 0);
    QMimeData table;
    // Only plain text is offered, so the table has to come from reading that text as markdown.
    table.setText(QStringLiteral("| x | y |\n| --- | --- |"));
    topicsSection->edit()->insertFromMimeData(&table);
    EXPECT_EQ(markdownOf(*topics), QStringLiteral("| x | y |\n| --- | --- |"));
    EXPECT_TRUE(topicsSection->edit()->textCursor().currentTable()) << "the caret lands in the pasted table";
    clock.advance(100);
    history->undo();
    EXPECT_EQ(markdownOf(*topics), QString());
}

TEST_F(SectionEditorFixture, FooterAddsOneParagraphAfterATable)
{
    open(QStringLiteral("| a |\n| --- |"));
    QWidget *footer = overviewSection->findChild<QWidget *>(QStringLiteral("minutes-editor-section-footer"));
    ASSERT_NE(footer, nullptr);
    QTest::mouseClick(footer, Qt::LeftButton);
    ASSERT_EQ(overview->document().blocks().size(), 2u);
    EXPECT_EQ(overview->document().blocks()[1], paragraph(""));
    EXPECT_EQ(overview->selection(), MinutesSelection::collapsed({ 1 }, 0));
    // The empty paragraph from the first click already gives the caret a place after the table, so
    // a second click must not add another.
    QTest::mouseClick(footer, Qt::LeftButton);
    EXPECT_EQ(overview->document().blocks().size(), 2u);
}

TEST_F(SectionEditorFixture, FooterPutsTheCaretAfterTheLastTextWithoutAnEdit)
{
    open(QStringLiteral("text"));
    QTest::mouseClick(overviewSection->findChild<QWidget *>(QStringLiteral("minutes-editor-section-footer")), Qt::LeftButton);
    EXPECT_EQ(overview->selection(), MinutesSelection::collapsed({ 0 }, 4));
    // With one block of four letters, the view's document position and the model's offset are both
    // 4.
    EXPECT_EQ(overviewSection->edit()->textCursor().position(), 4);
    EXPECT_FALSE(overview->undoManager().canUndo());
}

TEST_F(SectionEditorFixture, TheSectionGrowsWithItsContent)
{
    open(QStringLiteral("one"));
    const int before = overviewSection->height();
    // One line needs less than the 120 passed to the editor in open(), so that minimum decides the
    // height at first.
    EXPECT_EQ(before, 120);
    caretInto(*overview, { 0 }, 3);
    overviewSection->edit()->setFocus();
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(overviewSection->edit(), Qt::Key_Return);
    settle();
    EXPECT_GT(overviewSection->height(), before);
}

TEST_F(SectionEditorFixture, RowHandleMenuEditsTheTable)
{
    open(QStringLiteral("| a | b |\n| --- | --- |\n| c | d |"));
    overviewSection->edit()->setFocus();
    // Cells are numbered row by row: row 1 of a table two columns wide, column 0, is 1 * 2 + 0 =
    // 2.
    caretInto(*overview, { 0, 2, 0 }, 0); // row 1, column 0
    // The handle belongs to the caret's row, and its rectangle is read only after the layout has
    // caught up with the caret.
    settle();
    const QRect handle = overviewSection->edit()->rowHandleRect();
    ASSERT_TRUE(handle.isValid());
    QMenu *shown = nullptr;
    QObject::connect(overviewSection->edit(), &MinutesRichTextEdit::tableMenuShown, [&](QMenu *menu) { shown = menu; });
    QTest::mouseClick(overviewSection->edit()->viewport(), Qt::LeftButton, {}, handle.center());
    ASSERT_NE(shown, nullptr);
    shown->actions().at(1)->trigger(); // insert below
    shown->close();
    const MinutesNode &table = overview->document().blocks()[0];
    EXPECT_EQ(table.intAttribute(minutes_attr::rowsLen), 3);
    // "c" keeps row 1 and the empty row follows as row 2, which shows that the row went below and
    // not above.
    EXPECT_EQ(minutesTableCellAt(table, 0, 1)->children[0].text.plainText(), QStringLiteral("c"));
    EXPECT_TRUE(minutesTableCellAt(table, 0, 2)->children[0].text.isEmpty());
}

namespace {

// Adds the markdown to open as a parameter, so both typing tests run over the same list of shapes.
class SectionTypingFixture : public SectionEditorFixture, public ::testing::WithParamInterface<const char *>
{
};

} // namespace

// Typing a letter and erasing it again leaves the section as it was opened, whatever it holds.
TEST_P(SectionTypingFixture, TypingAndErasingALetterLeavesTheStructureAlone)
{
    open(QString::fromUtf8(GetParam()));
    // The reference is what the editor writes right after opening, not the parameter: "|---|---|"
    // for example comes back as "| --- | --- |".
    const QString opened = markdownOf(*overview);
    overviewSection->edit()->setFocus();
    Bridge::focusAtDocumentStart(*overview);
    typeInto(overviewSection, QStringLiteral("x"));
    QTest::keyClick(overviewSection->edit(), Qt::Key_Backspace);
    EXPECT_EQ(markdownOf(*overview).toStdString(), opened.toStdString());
}

// The same anywhere in the section: at the end of every block, whatever holds it.
TEST_P(SectionTypingFixture, TypingAndErasingALetterAnywhereLeavesTheStructureAlone)
{
    open(QString::fromUtf8(GetParam()));
    const QString opened = markdownOf(*overview);
    MinutesRichTextEdit *edit = overviewSection->edit();
    edit->setFocus();
    // The block is looked up by number on every pass, because typing may rebuild parts of the
    // view's document and leave an older block or cursor stale.
    for (int number = 0; number < edit->document()->blockCount(); ++number) {
        const QTextBlock block = edit->document()->findBlockByNumber(number);
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock);
        if (cursor.currentTable() || block.blockFormat().property(MinutesTextDocumentAdapter::kindProperty).toString() == QStringLiteral("gap"))
            continue;
        // The caret is set in the view here, not in the model, so this also covers the way from a
        // view position back to a model path.
        edit->setTextCursor(cursor);
        typeInto(overviewSection, QStringLiteral("x"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        clock.advance(100);
        EXPECT_EQ(markdownOf(*overview).toStdString(), opened.toStdString()) << "typed at the end of block " << number << ": "
                                                                             << block.text().toStdString();
    }
}

// The shapes hold text under list items, nested lists, checkboxes, quotes in and around lists, and
// lines holding only a backslash. The emoji and the rare Chinese character lie outside the 16-bit
// range and take two QChars per code point, so a wrong offset would split them.
INSTANTIATE_TEST_SUITE_P(SectionEditor, SectionTypingFixture,
    ::testing::Values("- a\n\n  held by a", "1. a\n\n   held by a\n\n   - under a\n2. b", "- a\n  - b\n    - c",
        "- [ ] open\n- [x] done", "| a | b |\n|---|---|\n| 1 | 2 |\n\ntext",
        "## H\ntext **bold** *it* `code` [l](https://x.test)", "👍🏽 ok 𠀋", "> q\n>\n> - b",
        "> q\n>\n> more\n>\n> - b\n>   - c\n>\n>   held by b\n>\n> > inner\n\nafter", "- a\n\n  > q\n  >\n  > - b\n- c",
        "a\n\\\nb\n\n- c\n  \\\n  d"));

// Enter on an empty item of a list that a quote holds ends the list, not the quote.
TEST_F(SectionEditorFixture, EnterOnAnEmptyItemInAQuoteStaysInTheQuote)
{
    open(QStringLiteral("> q\n>\n> - b\n\nafter"));
    // The quote's first line "q" is the quote's own text, so its first child { 0, 0 } is the item
    // "b".
    caretInto(*overview, { 0, 0 }, 1);
    overviewSection->edit()->setFocus();
    QTest::keyClick(overviewSection->edit(), Qt::Key_Return);
    // The first Enter opens an empty item after "b", and this one ends the list.
    QTest::keyClick(overviewSection->edit(), Qt::Key_Return);
    typeInto(overviewSection, QStringLiteral("still quoted"));
    EXPECT_EQ(markdownOf(*overview), QStringLiteral("> q\n>\n> - b\n>\n> still quoted\n\nafter"));
}

// Enter after a heading that an item or a quote holds starts body text held alike.
TEST_F(SectionEditorFixture, EnterAfterAHeadingThatAnItemHoldsKeepsTheBodyUnderTheItem)
{
    open(QStringLiteral("- a\n\n  ## h\n\n  more\n- b"));
    // "a" is the item's own text, which makes the heading its first child; offset 1 is the end of
    // "h".
    caretInto(*overview, { 0, 0 }, 1);
    overviewSection->edit()->setFocus();
    QTest::keyClick(overviewSection->edit(), Qt::Key_Return);
    typeInto(overviewSection, QStringLiteral("body"));
    EXPECT_EQ(markdownOf(*overview), Bridge::normalizedThroughEditor(QStringLiteral("- a\n\n  ## h\n\n  body\n\n  more\n- b")).trimmed());
}

TEST_F(SectionEditorFixture, EnterAfterAHeadingThatAQuoteHoldsKeepsTheBodyInTheQuote)
{
    open(QStringLiteral("> q\n>\n> ## h\n>\n> more"));
    caretInto(*overview, { 0, 0 }, 1);
    overviewSection->edit()->setFocus();
    QTest::keyClick(overviewSection->edit(), Qt::Key_Return);
    typeInto(overviewSection, QStringLiteral("body"));
    EXPECT_EQ(markdownOf(*overview), QStringLiteral("> q\n>\n> ## h\n> body\n>\n> more"));
}

// Two line breaks typed into a paragraph (Shift+Enter) leave an empty line in it, and the
// paragraph reopens as one.
TEST_F(SectionEditorFixture, AnEmptyLineTypedInAParagraphReopensInTheSameParagraph)
{
    open(QStringLiteral("a\n\nafter"));
    caretInto(*overview, { 0 }, 1);
    overviewSection->edit()->setFocus();
    QTest::keyClick(overviewSection->edit(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(overviewSection->edit(), Qt::Key_Return, Qt::ShiftModifier);
    typeInto(overviewSection, QStringLiteral("b"));
    // A blank line would end a markdown paragraph, so the writer has to mark the empty line in
    // some other way. Comparing the reopened blocks checks that nothing is split or lost without
    // fixing which mark it uses.
    const MinutesDocument reopened = Bridge::documentFromMarkdown(markdownOf(*overview));
    EXPECT_EQ(reopened.blocks(), (std::vector { paragraph("a\n\nb"), paragraph("after") })) << markdownOf(*overview).toStdString();
}
