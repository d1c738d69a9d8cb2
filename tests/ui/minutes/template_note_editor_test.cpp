/*
 * Opens the note editor dialog on a stored markdown note and checks when it saves, when it asks
 * before closing and what it reports on closing. Each test calls open first, then works through
 * the dialog's editor state, key events or handleSave and handleClose. The dialog's two callbacks
 * leave their traces in the fixture: saved holds the texts sent and closedWith the final result,
 * empty as long as the dialog is open.
 */
#include "widgets/minutes/meeting_template_note_editor_dialog.h"

#include "tests/ui/minutes/minutes_test_window.h"
#include "services/minutes/minutes_table_node.h"
#include "tests/support/manual_minutes_clock.h"
#include "tests/ui/minutes/minutes_toolbar_menu.h"
#include "widgets/base/window_texts.h"
#include "widgets/minutes/meeting_minutes_editor_header.h"
#include "widgets/minutes/meeting_minutes_section_editor.h"
#include "widgets/minutes/minutes_rich_text_edit.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace vexo;
using namespace vexo::test;

namespace {

// Stored as the server wrote it: the editor writes the same content differently.
const QString storedNote = QStringLiteral("## Decisions\n|Owner|Item|\n|-|-|\n|Li|Ship|\n\n\n* first\n* second");

class TemplateNoteEditorFixture : public ::testing::Test
{
protected:
    void open()
    {
        window = makeMinutesTestWindow();
        MeetingTemplateNoteEditorDialog::Options options;
        options.markdown = storedNote;
        options.title = QStringLiteral("Plan");
        // The dialog receives the clock's address. clock is declared before window, so it is
        // destroyed after the window and the dialog in it.
        options.clock = &clock;
        // Answers true at once, so a save succeeds, and saved tells how often and with which text
        // it was asked for.
        options.onSave = [this](QString markdown) -> QCoro::Task<bool> {
            saved.append(markdown);
            co_return true;
        };
        // The window owns the dialog; the fixture's pointer is only for reaching it.
        dialog = new MeetingTemplateNoteEditorDialog(std::move(options), [this](bool result) { closedWith = result; }, window.get());
        dialog->resize(980, 680);
        window->resize(1000, 700);
        window->show();
        QApplication::processEvents();
    }

    // The overlay is part of the dialog even while nothing is asked, so its visibility is the
    // test. That needs a shown window, which open provides.
    [[nodiscard]] bool confirming() const
    {
        return dialog->findChild<QWidget *>(QStringLiteral("minutes-discard-overlay"))->isVisible();
    }

    ManualMinutesClock clock;
    std::unique_ptr<QWidget> window;
    MeetingTemplateNoteEditorDialog *dialog = nullptr;
    std::optional<bool> closedWith;
    QStringList saved;
};

} // namespace

// The note is compared with itself as the editor writes it, not with the stored text.
TEST_F(TemplateNoteEditorFixture, AnUntouchedNoteIsNeverSentAgain)
{
    open();
    EXPECT_FALSE(dialog->hasEdits());
    // Saving without edits closes with true, as a real save does, but sends nothing.
    dialog->handleSave();
    EXPECT_EQ(closedWith, true);
    EXPECT_TRUE(saved.isEmpty());
}

TEST_F(TemplateNoteEditorFixture, ClosingAnUntouchedNoteAsksNothing)
{
    open();
    dialog->handleClose();
    EXPECT_FALSE(confirming());
    EXPECT_EQ(closedWith, false);
}

TEST_F(TemplateNoteEditorFixture, TypingAndDeletingTheSameTextLeavesNothingToConfirm)
{
    open();
    // Puts the caret at the start of block 0, the heading, so the typed letters have a known
    // place.
    dialog->section()->state().setSelection(MinutesSelection::collapsed({ 0 }, 0));
    MinutesRichTextEdit *edit = dialog->section()->edit();
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("ab"));
    EXPECT_TRUE(dialog->hasEdits());
    // Two backspaces undo "ab". The content then equals the opening content, so closing asks
    // nothing although keys were pressed.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    dialog->handleClose();
    EXPECT_FALSE(confirming());
    EXPECT_EQ(closedWith, false);
}

TEST_F(TemplateNoteEditorFixture, AnEditIsSavedAndAnUnsavedOneAsksFirst)
{
    open();
    // "Decisions" has nine letters, so offset 9 is the end of the heading and typing " made" gives
    // "Decisions made".
    dialog->section()->state().setSelection(MinutesSelection::collapsed({ 0 }, 9));
    MinutesRichTextEdit *edit = dialog->section()->edit();
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral(" made"));
    dialog->handleClose();
    EXPECT_TRUE(confirming());
    // While the question is up the dialog has not reported anything, so its owner still sees it as
    // open.
    EXPECT_FALSE(closedWith.has_value());
    dialog->continueEditing();
    EXPECT_FALSE(confirming());
    dialog->handleSave();
    ASSERT_EQ(saved.size(), 1);
    // Only the start is compared, because the editor writes the table and the list after the
    // heading in its own form.
    EXPECT_TRUE(saved[0].startsWith(QStringLiteral("## Decisions made\n")));
    EXPECT_EQ(closedWith, true);
}

TEST_F(TemplateNoteEditorFixture, TypingAfterInsertingATableFillsItsFirstCell)
{
    open();
    // focusWidget returns null while no window of the application is active, so the window is
    // activated before focus is checked.
    QApplication::setActiveWindow(window.get());
    MinutesEditorState &note = dialog->section()->state();
    note.setSelection(MinutesSelection::collapsed({ 0 }, 9)); // after "Decisions"
    QApplication::processEvents();
    ASSERT_TRUE(chooseMinutesToolbarEntry(dialog->findChild<MeetingMinutesEditorHeader *>(), "minutes-editor-table",
        windowTexts(dialog).meetingMinutesTableInit()));
    // The stored note has a table right after its heading too, so the block's type alone does not
    // prove the insertion. The cell checked below does: a new table's first cell holds just "Due",
    // while the stored one begins with "Owner".
    ASSERT_TRUE(note.document().blocks()[1].is(minutes_node::table));
    // Choosing from the toolbar must hand the focus back to the editor, so that the user can type
    // without clicking first.
    EXPECT_EQ(QApplication::focusWidget(), dialog->section()->edit());
    QWidget *typedInto = QApplication::focusWidget();
    ASSERT_NE(typedInto, nullptr);
    QTest::keyClicks(typedInto, QStringLiteral("Due"));
    EXPECT_EQ(minutesTableCellAt(note.document().blocks()[1], 0, 0)->children[0].text.plainText(), QStringLiteral("Due"));
    EXPECT_TRUE(dialog->hasEdits());
}
