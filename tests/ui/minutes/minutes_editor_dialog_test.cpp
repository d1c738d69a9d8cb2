/*
 * Drives the minutes editor dialog with synthetic clicks and keys, then checks the document it
 * holds, what it saves, where the focus lands and how it is laid out. Each test sets the fixture's
 * document and locale first, because opening copies them into the dialog, and then reaches
 * controls by object name. Edits go through the real text fields, while results are mostly read
 * back from the section states or as markdown. The save and close callbacks write into the
 * fixture, and a hand-driven clock supplies the editor's time. Qt delivers layout and focus
 * changes over several event loop turns, so clicks and resizes are followed by a settling wait.
 */
#include "widgets/minutes/meeting_minutes_editor_dialog.h"

#include "i18n/message_facility.h"
#include "i18n/messages_all.h"
#include "tests/ui/minutes/minutes_test_window.h"
#include "services/minutes/meeting_minutes_editor_bridge.h"
#include "services/minutes/meeting_minutes_merged_undo_redo.h"
#include "services/minutes/minutes_table_node.h"
#include "tests/support/manual_minutes_clock.h"
#include "tests/ui/minutes/minutes_toolbar_menu.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/window_texts.h"
#include "widgets/minutes/meeting_minutes_editor_header.h"
#include "widgets/minutes/meeting_minutes_section_editor.h"
#include "widgets/minutes/meeting_minutes_task_editor.h"
#include "widgets/minutes/minutes_rich_text_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QLineEdit>
#include <QTest>
#include <QTextTable>

#include <gtest/gtest.h>

using namespace vexo;
using namespace vexo::test;

namespace {

// Topics parse into two top-level blocks, the heading at path {0} and the table at {1}, and the
// caret paths in the tests depend on that. The blank lines ending the overview are why saved or
// exported overviews are trimmed before they are compared.
MeetingMinutesEditableDocument dialogDocument()
{
    MeetingMinutesEditableDocument document;
    document.title = QStringLiteral("Weekly");
    document.overviewMarkdown = QStringLiteral("Overview text\n\n\n");
    document.topicsMarkdown = QStringLiteral("## Topic\n|a|b|\n|-|-|\n|c|d|");
    MeetingMinutesEditableTask task;
    task.id = QStringLiteral("t1");
    task.event = QStringLiteral("Send notes");
    task.datetime = QStringLiteral("2026-12-20T18:00");
    document.tasks = { task };
    return document;
}

// The editor dialog in a themed window, recording how it closed and what it saved.
class EditorDialogFixture : public ::testing::Test
{
protected:
    // Builds the dialog directly as a child of the test window. With saveResult false the save
    // callback still records the document but reports failure, which is how a failed save is
    // played.
    void open(MeetingMinutesSectionId section = MeetingMinutesSectionId::overview, bool saveResult = true)
    {
        // Assigning a new window destroys the previous one with its children, so a test may open
        // several times. The dialog pointer is stale from here until it is set again below.
        window = makeMinutesTestWindow();
        // An empty locale leaves the window's own texts and direction alone. A test that needs a
        // language must therefore set the field before it calls open().
        if (!locale.isEmpty()) {
            // As the app's window has them before any page opens in it.
            ASSERT_TRUE(intl::initializeMessages(messages, locale));
            messages.setCurrentLocaleName(locale);
            new WindowTextsScope(window.get(), messages); // owned by the window
            window->setLayoutDirection(locale == QLatin1String("ar_AE") ? Qt::RightToLeft : Qt::LeftToRight);
        }
        MeetingMinutesEditorDialog::Options options;
        options.document = document;
        options.initialSection = section;
        options.title = QStringLiteral("Weekly");
        options.clock = &clock;
        // The parameter hides the fixture's field of the same name, so what is recorded is the
        // document the dialog hands over, not the one it was opened with.
        options.onSave = [this, saveResult](MeetingMinutesEditableDocument document) -> QCoro::Task<bool> {
            saved.append(document);
            co_return saveResult;
        };
        dialog = new MeetingMinutesEditorDialog(std::move(options), [this](bool result) { closedWith = result; }, window.get());
        dialog->resize(980, 680);
        window->resize(1000, 720);
        window->show();
        // Qt reports a focus widget just for the active window, so without this the focus checks
        // and the focus-dependent typing would have nothing to work on.
        QApplication::setActiveWindow(window.get());
        settle();
    }

    // As the meeting page opens it: over the window, in the dialog route that takes the focus of
    // any click inside it that no control takes.
    void openAsThePageDoes()
    {
        window = makeMinutesTestWindow();
        window->resize(1000, 720);
        window->show();
        QApplication::setActiveWindow(window.get());
        MeetingMinutesEditorDialog::Options options;
        options.document = document;
        options.title = QStringLiteral("Weekly");
        options.clock = &clock;
        options.onSave = [this](MeetingMinutesEditableDocument document) -> QCoro::Task<bool> {
            saved.append(document);
            co_return true;
        };
        // The dialog is created inside this call, so it has to be looked up by type in the window
        // afterwards. No initial section is given here, which leaves the option at its default.
        ASSERT_NE(showMeetingMinutesEditorDialog(window.get(), std::move(options), [this](bool result) { closedWith = result; }), nullptr);
        settle();
        dialog = window->findChild<MeetingMinutesEditorDialog *>();
        ASSERT_NE(dialog, nullptr);
    }

    // Three rounds rather than one, because handling one batch of events can post the next, such
    // as a layout request that follows a resize. Slow layouts may need longer, which is what the
    // explicit waits are for.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QTest::qWait(10);
        }
    }

    // Searches the dialog's children by object name and type, and gives null when either differs.
    // Use it after the dialog is open.
    template<typename T>
    T *find(const char *name) const
    {
        return dialog->findChild<T *>(QLatin1String(name));
    }

    // Clicks the middle of the widget and lets the effects arrive. A null widget records a fatal
    // failure but returns from this helper alone, so the calling test carries on with its next
    // line.
    static void press(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }

    // Whether the field already shows its whole document. Nested layouts settle over several
    // turns, more of them on a busy machine, so the checks below wait for this first.
    bool wholeDocumentShown(MeetingMinutesSectionEditor *section) const
    {
        // The text width must match the viewport first: a document still laid out for an older
        // width has a height that says nothing about the present one.
        MinutesRichTextEdit *edit = section->edit();
        if (edit->document()->textWidth() != edit->viewport()->width()
            || edit->viewport()->height() < edit->document()->documentLayout()->documentSize().height()
            || edit->verticalScrollBar()->maximum() != 0 || edit->verticalScrollBar()->value() != 0)
            return false;
        const QWidget *content = find<QScrollArea>("minutes-editor-body")->widget();
        // Climbs from the field to the scroll area's content and stops there, since the scroll
        // area itself is allowed to cut the content off. QRect's bottom is the last row inside: a
        // widget at y 10 with height 50 has bottom 59 and fits a parent at least 60 high.
        for (const QWidget *w = edit; w != content && w->parentWidget(); w = w->parentWidget()) {
            if (w->geometry().bottom() > w->parentWidget()->height() - 1)
                return false;
        }
        return true;
    }

    // The section's field shows its whole laid-out document: nothing left to scroll inside it,
    // and no ancestor inside the dialog's body cuts it off.
    void expectWholeDocumentShown(MeetingMinutesSectionEditor *section, const char *stage) const
    {
        (void)QTest::qWaitFor([&] { return wholeDocumentShown(section); }, 5000);
        // The outcome of the wait is dropped on purpose. The same conditions are checked again one
        // by one, so a failure names the measure or the ancestor that is wrong and the stage it
        // happened in.
        MinutesRichTextEdit *edit = section->edit();
        const double layoutHeight = edit->document()->documentLayout()->documentSize().height();
        EXPECT_DOUBLE_EQ(edit->document()->textWidth(), edit->viewport()->width()) << stage;
        EXPECT_GE(edit->viewport()->height(), layoutHeight) << stage;
        EXPECT_EQ(edit->verticalScrollBar()->maximum(), 0) << stage;
        EXPECT_EQ(edit->verticalScrollBar()->value(), 0) << stage;
        const QWidget *content = find<QScrollArea>("minutes-editor-body")->widget();
        for (const QWidget *w = edit; w != content && w->parentWidget(); w = w->parentWidget())
            EXPECT_LE(w->geometry().bottom(), w->parentWidget()->height() - 1) << stage << " " << w->metaObject()->className();
    }

    // Needs an open dialog that already contains the overlay, because the lookup result is used
    // without a null check.
    [[nodiscard]] bool discardShown() const { return find<QWidget>("minutes-discard-overlay")->isVisible(); }

    MeetingMinutesEditableDocument document = dialogDocument();
    // Declared before the window, as the messages are, so both outlive it: members are destroyed
    // in reverse order, and the dialog holds a pointer to this clock.
    ManualMinutesClock clock;
    QString locale;
    MessageFacility messages;
    std::unique_ptr<QWidget> window;
    MeetingMinutesEditorDialog *dialog = nullptr;
    // Empty while the dialog has not reported closing, false when it closed without saving, true
    // after a successful save. Comparing it with false therefore also fails when the dialog is
    // still open.
    std::optional<bool> closedWith;
    QList<MeetingMinutesEditableDocument> saved;
};

} // namespace

TEST_F(EditorDialogFixture, ClosingAnUntouchedDocumentAsksNothing)
{
    open();
    EXPECT_FALSE(dialog->session().hasChanges());
    press(find<QWidget>("minutes-editor-exit"));
    EXPECT_EQ(closedWith, false);
    EXPECT_TRUE(saved.isEmpty());
}

TEST_F(EditorDialogFixture, OpensOnTheRequestedSectionWithTheCaretAtItsStart)
{
    open(MeetingMinutesSectionId::topics);
    EXPECT_EQ(dialog->focusSection(), MeetingMinutesSectionId::topics);
    // The caret is a collapsed selection in block 0 at offset 0. The section that was not asked
    // for has no selection at all, rather than one at its start.
    EXPECT_EQ(dialog->topicsSection()->state().selection(), MinutesSelection::collapsed({ 0 }, 0));
    EXPECT_EQ(dialog->overviewSection()->state().selection(), std::nullopt);
}

TEST_F(EditorDialogFixture, TypingThenClosingAsksToDiscardAndContinueKeepsTheEdit)
{
    open();
    MinutesRichTextEdit *edit = dialog->overviewSection()->edit();
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("New "));
    press(find<QWidget>("minutes-editor-exit"));
    EXPECT_FALSE(closedWith.has_value());
    EXPECT_TRUE(discardShown());
    EXPECT_FALSE(dialog->header()->findChild<QWidget *>(QStringLiteral("minutes-editor-undo"))->isEnabled())
        << "the toolbar rests while the question is open";

    // Going back to editing must not count as an answer for later: the next press on exit has to
    // raise the question again before the confirm button can be used.
    dialog->continueEditing();
    EXPECT_FALSE(discardShown());
    press(find<QWidget>("minutes-editor-exit"));
    press(find<QWidget>("minutes-discard-confirm"));
    EXPECT_EQ(closedWith, false);
    EXPECT_TRUE(saved.isEmpty());
}

TEST_F(EditorDialogFixture, SaveHandsOverExactlyTheEditedDocument)
{
    open();
    // Puts the caret in front of the first letter, so the typed text comes out as "New Overview
    // text" whatever caret the dialog opened with.
    dialog->overviewSection()->state().setSelection(MinutesSelection::collapsed({ 0 }, 0));
    MinutesRichTextEdit *edit = dialog->overviewSection()->edit();
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("New "));
    press(find<QWidget>("minutes-editor-save"));
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].overviewMarkdown.trimmed(), QStringLiteral("New Overview text"));
    // An untouched section still passes through the editor, which may write its markdown
    // differently from the source. The expected value takes the same round trip instead of being
    // the raw text.
    EXPECT_EQ(saved[0].topicsMarkdown, MeetingMinutesEditorBridge::normalizedThroughEditor(dialogDocument().topicsMarkdown));
    EXPECT_EQ(saved[0].tasks, dialogDocument().tasks);
    EXPECT_EQ(closedWith, true);
}

TEST_F(EditorDialogFixture, AFailedSaveStaysOpenWithTheEdits)
{
    open(MeetingMinutesSectionId::overview, false);
    MinutesRichTextEdit *edit = dialog->overviewSection()->edit();
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("x"));
    press(find<QWidget>("minutes-editor-save"));
    EXPECT_EQ(saved.size(), 1);
    EXPECT_FALSE(closedWith.has_value());
    // The saving state has to end after a failure as well, and the edits must still count as
    // changes so that closing would ask about them.
    EXPECT_FALSE(dialog->session().saving());
    EXPECT_TRUE(dialog->session().hasChanges());
}

TEST_F(EditorDialogFixture, ToolbarUndoWorksAcrossBothSections)
{
    open();
    MinutesRichTextEdit *overview = dialog->overviewSection()->edit();
    MinutesRichTextEdit *topics = dialog->topicsSection()->edit();
    overview->setFocus();
    QTest::keyClicks(overview, QStringLiteral("A"));
    clock.advance(100);
    // Offset 5 is the end of "Topic", so the heading reads "TopicB" after the key. The clock moves
    // between the two edits, giving them different times.
    dialog->topicsSection()->state().setSelection(MinutesSelection::collapsed({ 0 }, 5));
    topics->setFocus();
    QTest::keyClicks(topics, QStringLiteral("B"));
    clock.advance(100);
    settle();
    auto *undo = dialog->header()->findChild<QWidget *>(QStringLiteral("minutes-editor-undo"));
    ASSERT_TRUE(undo->isEnabled());
    press(undo);
    // The first undo reverts the later edit, in the topics, although one button serves both
    // sections. The A in the overview must survive it and go with the second press.
    EXPECT_EQ(MeetingMinutesEditorBridge::markdownFromEditorState(dialog->topicsSection()->state()).left(8), QStringLiteral("## Topic"));
    EXPECT_FALSE(MeetingMinutesEditorBridge::markdownFromEditorState(dialog->topicsSection()->state()).contains(QLatin1Char('B')));
    EXPECT_TRUE(MeetingMinutesEditorBridge::markdownFromEditorState(dialog->overviewSection()->state()).contains(QLatin1Char('A')));
    press(undo);
    EXPECT_FALSE(MeetingMinutesEditorBridge::markdownFromEditorState(dialog->overviewSection()->state()).contains(QLatin1Char('A')));
    auto *redo = dialog->header()->findChild<QWidget *>(QStringLiteral("minutes-editor-redo"));
    EXPECT_TRUE(redo->isEnabled());
}

TEST_F(EditorDialogFixture, FormattingInTheTasksSectionDoesNothing)
{
    open(MeetingMinutesSectionId::tasks);
    auto *bullet = dialog->header()->findChild<QWidget *>(QStringLiteral("minutes-editor-bullet-list"));
    EXPECT_FALSE(bullet->isEnabled());
    EXPECT_FALSE(dialog->header()->findChild<QWidget *>(QStringLiteral("minutes-editor-undo"))->isEnabled());
    // Clicks the disabled button all the same, to show that the click does not reach a text
    // section and change the document.
    press(bullet);
    EXPECT_FALSE(dialog->session().hasChanges());
}

TEST_F(EditorDialogFixture, TheCaretInATableDisablesStylesButNotTheHistory)
{
    open(MeetingMinutesSectionId::topics);
    // The path reads table block 1, cell 0, paragraph 0 inside that cell. List and style buttons
    // must be off there while the table button stays usable.
    dialog->topicsSection()->state().setSelection(MinutesSelection::collapsed({ 1, 0, 0 }, 0));
    settle();
    EXPECT_FALSE(dialog->header()->findChild<QWidget *>(QStringLiteral("minutes-editor-bullet-list"))->isEnabled());
    EXPECT_FALSE(dialog->header()->findChild<QWidget *>(QStringLiteral("minutes-editor-style"))->isEnabled());
    EXPECT_TRUE(dialog->header()->findChild<QWidget *>(QStringLiteral("minutes-editor-table"))->isEnabled());
}

TEST_F(EditorDialogFixture, ATaskChangedAndChangedBackNeedsNoConfirmation)
{
    open(MeetingMinutesSectionId::tasks);
    auto *event = dialog->taskEditor()->findChild<QLineEdit *>(QStringLiteral("minutes-task-event"));
    ASSERT_NE(event, nullptr);
    event->setFocus();
    // Moves the caret to the end without selecting, so the key appends one letter and Backspace
    // removes exactly that letter. The text is then equal to the original again, and the session
    // must report no changes.
    event->end(false);
    QTest::keyClick(event, Qt::Key_X);
    EXPECT_TRUE(dialog->session().hasChanges());
    QTest::keyClick(event, Qt::Key_Backspace);
    EXPECT_FALSE(dialog->session().hasChanges());
    press(find<QWidget>("minutes-editor-exit"));
    EXPECT_EQ(closedWith, false);
}

// The table menu is opened by a click, which takes the keyboard focus; the keys typed next must
// still land in the new table's first cell, and in the document.
TEST_F(EditorDialogFixture, TypingAfterInsertingATableFillsItsFirstCell)
{
    open();
    MinutesEditorState &overview = dialog->overviewSection()->state();
    MinutesRichTextEdit *edit = dialog->overviewSection()->edit();
    overview.setSelection(MinutesSelection::collapsed({ 0 }, 13)); // after "Overview text"
    settle();
    ASSERT_TRUE(chooseMinutesToolbarEntry(dialog->header(), "minutes-editor-table", windowTexts(dialog).meetingMinutesTableInit()));
    ASSERT_EQ(overview.document().blocks().size(), 2u);
    ASSERT_TRUE(overview.document().blocks()[1].is(minutes_node::table));
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(overview.selection(), MinutesSelection::collapsed({ 1, 0, 0 }, 0));
    // The model's selection was checked above; this checks that the text field's own cursor stands
    // in the same cell, since typed keys go in at that cursor.
    ASSERT_NE(edit->textCursor().currentTable(), nullptr);
    EXPECT_EQ(edit->textCursor().currentTable()->cellAt(edit->textCursor()).row(), 0);
    EXPECT_EQ(edit->textCursor().currentTable()->cellAt(edit->textCursor()).column(), 0);
    EXPECT_TRUE(dialog->session().hasChanges());

    clock.advance(100);
    // Typing goes to whichever widget has the focus, as a real keyboard would. Sending keys
    // straight to the field would hide a focus left behind on the toolbar.
    QWidget *typedInto = QApplication::focusWidget();
    ASSERT_NE(typedInto, nullptr);
    QTest::keyClicks(typedInto, QStringLiteral("Owner"));
    clock.advance(100);
    settle();
    // Looks the cell up anew on each call, because typing and undo change the document between
    // calls. Block 1 must still be a table when it is called.
    const auto firstCellText = [&] {
        return minutesTableCellAt(overview.document().blocks()[1], 0, 0)->children[0].text.plainText();
    };
    EXPECT_EQ(firstCellText(), QStringLiteral("Owner"));
    EXPECT_EQ(overview.document().blocks()[0].text.plainText(), QStringLiteral("Overview text"));

    auto *undo = dialog->header()->findChild<QWidget *>(QStringLiteral("minutes-editor-undo"));
    press(undo);
    // This must stop the test on failure: if the undo had taken the table too, the next line would
    // read a block that no longer exists.
    ASSERT_EQ(overview.document().blocks().size(), 2u) << "the first undo takes back only the typing";
    EXPECT_TRUE(firstCellText().isEmpty());
    press(undo);
    EXPECT_EQ(MeetingMinutesEditorBridge::markdownFromEditorState(overview).trimmed(), QStringLiteral("Overview text"));
}

// The paragraph style menu takes the focus the same way; typing goes on in the restyled line.
TEST_F(EditorDialogFixture, TypingAfterChoosingAStyleGoesOnInTheLine)
{
    open();
    MinutesEditorState &overview = dialog->overviewSection()->state();
    overview.setSelection(MinutesSelection::collapsed({ 0 }, 13));
    settle();
    ASSERT_TRUE(chooseMinutesToolbarEntry(dialog->header(), "minutes-editor-style", windowTexts(dialog).meetingMinutesStyleHeading1()));
    // The style replaces the block's type and keeps its text, so the caret should still be at
    // offset 13, and the "!" typed next ends the line.
    ASSERT_TRUE(overview.document().blocks()[0].is(minutes_node::heading));
    EXPECT_EQ(QApplication::focusWidget(), dialog->overviewSection()->edit());
    QWidget *typedInto = QApplication::focusWidget();
    ASSERT_NE(typedInto, nullptr);
    QTest::keyClicks(typedInto, QStringLiteral("!"));
    EXPECT_EQ(overview.document().blocks()[0].text.plainText(), QStringLiteral("Overview text!"));
}

// A click on a toolbar button takes the keyboard focus; the keys typed next must still land in
// the line the button acted on.
TEST_F(EditorDialogFixture, TypingAfterAToolbarButtonGoesOnInTheLine)
{
    struct Case
    {
        const char *button;
        const char *overview;
        // Paths follow the nesting of the list: {1} is the second top-level item, {0, 0} the first
        // item nested under the first one.
        MinutesPath caretBlock;
        int caretOffset;
        const char *typedBefore; // typed (and merged into one undo step) before the button is pressed
        int undoPresses;         // pressed before the button, to give redo something to do
        // For redo, "X" is typed, undone once and then brought back by the button, so the "Q"
        // lands after it: "Overview textXQ".
        const char *expected;    // the line after the button and a typed "Q"
    } cases[] = {
        { "minutes-editor-bullet-list", "Overview text", { 0 }, 13, "", 0, "- Overview textQ" },
        { "minutes-editor-ordered-list", "Overview text", { 0 }, 13, "", 0, "1. Overview textQ" },
        { "minutes-editor-indent", "- one\n- two", { 1 }, 3, "", 0, "  - twoQ" },
        { "minutes-editor-outdent", "- one\n  - two", { 0, 0 }, 3, "", 0, "- twoQ" },
        { "minutes-editor-undo", "Overview text", { 0 }, 13, "X", 0, "Overview textQ" },
        { "minutes-editor-redo", "Overview text", { 0 }, 13, "X", 1, "Overview textXQ" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        // Has to be set before the dialog opens, which copies the document into its options.
        document.overviewMarkdown = QString::fromUtf8(c.overview);
        openAsThePageDoes();
        MinutesEditorState &overview = dialog->overviewSection()->state();
        MinutesRichTextEdit *edit = dialog->overviewSection()->edit();
        overview.setSelection(MinutesSelection::collapsed(c.caretBlock, c.caretOffset));
        edit->setFocus();
        settle();
        QTest::keyClicks(edit, QString::fromUtf8(c.typedBefore));
        clock.advance(100);
        auto *undo = dialog->header()->findChild<QWidget *>(QStringLiteral("minutes-editor-undo"));
        for (int i = 0; i < c.undoPresses; ++i) {
            press(undo);
            // The undo click may leave the focus elsewhere, so it is put back to have the button
            // under test start from a focused field.
            edit->setFocus();
        }
        auto *button = dialog->header()->findChild<QWidget *>(QLatin1String(c.button));
        ASSERT_NE(button, nullptr);
        settle();
        ASSERT_TRUE(button->isEnabled());
        press(button);
        EXPECT_EQ(QApplication::focusWidget(), edit);
        QWidget *typedInto = QApplication::focusWidget();
        ASSERT_NE(typedInto, nullptr);
        QTest::keyClicks(typedInto, QStringLiteral("Q"));
        settle();
        const QStringList lines = MeetingMinutesEditorBridge::markdownFromEditorState(overview).split(QLatin1Char('\n'));
        // Matches whole lines, indentation included. For outdent, "- twoQ" is found just when the
        // item really moved out, not when the line is still "  - twoQ".
        EXPECT_TRUE(lines.contains(QString::fromUtf8(c.expected))) << lines.join(QLatin1Char('|')).toStdString();
    }
}

// The field grows with its table: new rows and columns, lines typed in a cell, a narrower dialog.
TEST_F(EditorDialogFixture, TheFieldFollowsTheHeightOfItsTable)
{
    open();
    MeetingMinutesSectionEditor *section = dialog->overviewSection();
    MinutesEditorState &overview = section->state();
    overview.setSelection(MinutesSelection::collapsed({ 0 }, 13));
    MeetingMinutesEditorBridge::insertTable(overview);
    settle();
    expectWholeDocumentShown(section, "inserted");

    // The inserted table starts with two rows; inserting at 2, 3, 4 and 5 appends four more, which
    // gives the six checked below.
    for (int row = 2; row < 6; ++row)
        MeetingMinutesEditorBridge::insertRowAt(overview, { 1 }, row);
    settle();
    ASSERT_EQ(overview.document().blocks()[1].intAttribute(minutes_attr::rowsLen), 6);
    expectWholeDocumentShown(section, "rows added");

    // Cells are numbered row by row: with two columns, row 5 and column 0 give 5 * 2 + 0 = 10.
    overview.setSelection(MinutesSelection::collapsed({ 1, 10, 0 }, 0)); // last row, first column
    section->edit()->setFocus();
    for (const char *line : { "one", "two", "three", "a last line long enough to wrap in a narrow column" }) {
        QTest::keyClicks(section->edit(), QLatin1String(line));
        QTest::keyClick(section->edit(), Qt::Key_Return);
    }
    settle();
    expectWholeDocumentShown(section, "lines typed in the last row");

    MeetingMinutesEditorBridge::insertColumnAt(overview, { 1 }, 2);
    settle();
    expectWholeDocumentShown(section, "column added");

    // Taken after the last change to the content, so any later difference in height comes from the
    // dialog's width alone. Going back to 980 must restore exactly this value, not leave the
    // taller field behind.
    const int wide = section->height();
    dialog->resize(420, 680);
    settle();
    expectWholeDocumentShown(section, "narrower");
    (void)QTest::qWaitFor([&] { return section->height() > wide; }, 5000);
    EXPECT_GT(section->height(), wide) << "the cell's text wraps over more lines";
    dialog->resize(980, 680);
    settle();
    expectWholeDocumentShown(section, "wider again");
    (void)QTest::qWaitFor([&] { return section->height() == wide; }, 5000);
    EXPECT_EQ(section->height(), wide);
}

// Sections longer than the dialog: the requested one comes into view at its start, where the caret is.
TEST_F(EditorDialogFixture, ALongSectionOpensAtItsStartWhereTheCaretIs)
{
    QStringList topics;
    for (int i = 0; i < 120; ++i)
        topics << QStringLiteral("## Speaker %1\n\nSentence number %1, long enough to wrap around the line.").arg(i);
    document.overviewMarkdown = topics.mid(0, 40).join(QStringLiteral("\n\n"));
    document.topicsMarkdown = topics.join(QStringLiteral("\n\n"));
    for (const MeetingMinutesSectionId section : { MeetingMinutesSectionId::overview, MeetingMinutesSectionId::topics }) {
        open(section);
        MinutesRichTextEdit *edit = (section == MeetingMinutesSectionId::overview ? dialog->overviewSection()
                                                                                  : dialog->topicsSection())->edit();
        auto *body = find<QScrollArea>("minutes-editor-body");
        ASSERT_GT(edit->height(), body->viewport()->height()); // the section does not fit
        // The caret rectangle is in the coordinates of the field's viewport. It is mapped into the
        // scroll area's viewport, where 0 up to its height is the part that can be seen.
        const QRect caret = edit->cursorRect(edit->textCursor());
        const QPoint top = edit->viewport()->mapTo(body->viewport(), caret.topLeft());
        const QPoint bottom = edit->viewport()->mapTo(body->viewport(), caret.bottomLeft());
        EXPECT_GE(top.y(), 0) << int(section);
        EXPECT_LE(bottom.y(), body->viewport()->height()) << int(section) << " scrolled to " << body->verticalScrollBar()->value();
        EXPECT_EQ(edit->textCursor().position(), 0);
        // Deleting a widget removes it from its parent, so the window replaced by the next open()
        // does not delete it a second time. The pointer is cleared because it would dangle.
        delete dialog;
        dialog = nullptr;
    }
}

namespace {

// The leftmost and rightmost columns of the field where anything differs from its background.
std::pair<int, int> inkColumns(QLineEdit *field)
{
    const QImage image = field->grab().toImage();
    const QColor background = image.pixelColor(1, 1);
    // These start values mean that nothing was found: when no pixel differs, right stays -1, which
    // callers check before they trust the columns.
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Sums the differences of the three channels, so faint shades do not count as ink. On
            // a white background, 240 in each channel gives 45 and is skipped, while 230 gives 75
            // and counts.
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) + std::abs(c.blue() - background.blue()) > 60) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return { left, right };
}

} // namespace

// In a right-to-left window a task's description starts at the right, beside its checkbox, and its
// assignee ends at the left, whatever script they are typed in; a Latin description still reads
// left to right (its full stop last). Also once the window turns right to left with the editor open.
TEST_F(EditorDialogFixture, TaskFieldsKeepToTheWindowsEdgesAndTheirTextsOwnReadingInArabic)
{
    document.tasks[0].event = QStringLiteral("Send notes.");
    document.tasks[0].assignee = QStringLiteral("Li");
    for (const bool turnedLater : { false, true }) {
        SCOPED_TRACE(turnedLater ? "turned right to left while open" : "opened right to left");
        locale = turnedLater ? QStringLiteral("en_US") : QStringLiteral("ar_AE");
        open(MeetingMinutesSectionId::tasks);
        if (turnedLater) {
            // Child widgets without a direction of their own inherit the window's, so this one
            // call has to turn the open editor around, fields included.
            window->setLayoutDirection(Qt::RightToLeft);
            settle();
        }
        auto *event = find<QLineEdit>("minutes-task-event");
        auto *assignee = find<QLineEdit>("minutes-task-assignee");
        auto *check = find<QWidget>("minutes-task-check");
        ASSERT_TRUE(event && assignee && check);
        ASSERT_TRUE(event->isRightToLeft());
        // Both left edges are mapped to window coordinates first, because the two widgets need not
        // share a parent.
        ASSERT_GT(check->mapTo(window.get(), QPoint(0, 0)).x(), event->mapTo(window.get(), QPoint(0, 0)).x())
            << "the checkbox is not at the right";
        const auto [eventLeft, eventRight] = inkColumns(event);
        ASSERT_GE(eventRight, 0) << "nothing drawn";
        // Within the field's side padding and a letter's side bearing of its right edge.
        EXPECT_GT(eventRight, event->width() - 24) << "the description ends at " << eventRight << " of " << event->width();
        const auto [assigneeLeft, assigneeRight] = inkColumns(assignee);
        ASSERT_GE(assigneeRight, 0);
        EXPECT_LT(assigneeLeft, 24) << "the assignee starts at " << assigneeLeft << " of " << assignee->width();
        // Read left to right the caret before the first letter lies left of the one after the full stop.
        event->setCursorPosition(0);
        // The input method query gives the caret's rectangle for the position just set. Comparing
        // its x at both ends of the text shows the reading direction without looking at glyphs.
        const int first = event->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
        event->setCursorPosition(int(event->text().size()));
        const int last = event->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
        EXPECT_LT(first, last) << "the description reads right to left";
        // Assignment in open() would create the new window before destroying the old one. The
        // reset ends the old window first, so the two passes never overlap.
        window.reset();
    }
}
