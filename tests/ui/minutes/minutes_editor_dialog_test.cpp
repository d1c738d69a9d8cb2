#include "widgets/minutes/meeting_minutes_editor_dialog.h"

#include "tests/ui/minutes/minutes_test_window.h"
#include "services/minutes/meeting_minutes_editor_bridge.h"
#include "services/minutes/meeting_minutes_merged_undo_redo.h"
#include "tests/support/manual_minutes_clock.h"
#include "widgets/base/vexo_button.h"
#include "widgets/minutes/meeting_minutes_editor_header.h"
#include "widgets/minutes/meeting_minutes_section_editor.h"
#include "widgets/minutes/meeting_minutes_task_editor.h"
#include "widgets/minutes/minutes_rich_text_edit.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace vexo;
using namespace vexo::test;

namespace {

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
    void open(MeetingMinutesSectionId section = MeetingMinutesSectionId::overview, bool saveResult = true)
    {
        window = makeMinutesTestWindow();
        MeetingMinutesEditorDialog::Options options;
        options.document = dialogDocument();
        options.initialSection = section;
        options.title = QStringLiteral("Weekly");
        options.clock = &clock;
        options.onSave = [this, saveResult](MeetingMinutesEditableDocument document) -> QCoro::Task<bool> {
            saved.append(document);
            co_return saveResult;
        };
        dialog = new MeetingMinutesEditorDialog(std::move(options), [this](bool result) { closedWith = result; }, window.get());
        dialog->resize(980, 680);
        window->resize(1000, 720);
        window->show();
        QApplication::setActiveWindow(window.get());
        settle();
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QTest::qWait(10);
        }
    }

    template<typename T>
    T *find(const char *name) const
    {
        return dialog->findChild<T *>(QLatin1String(name));
    }

    static void press(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }

    [[nodiscard]] bool discardShown() const { return find<QWidget>("minutes-discard-overlay")->isVisible(); }

    ManualMinutesClock clock;
    std::unique_ptr<QWidget> window;
    MeetingMinutesEditorDialog *dialog = nullptr;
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
    dialog->overviewSection()->state().setSelection(MinutesSelection::collapsed({ 0 }, 0));
    MinutesRichTextEdit *edit = dialog->overviewSection()->edit();
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("New "));
    press(find<QWidget>("minutes-editor-save"));
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].overviewMarkdown.trimmed(), QStringLiteral("New Overview text"));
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
    dialog->topicsSection()->state().setSelection(MinutesSelection::collapsed({ 0 }, 5));
    topics->setFocus();
    QTest::keyClicks(topics, QStringLiteral("B"));
    clock.advance(100);
    settle();
    auto *undo = dialog->header()->findChild<QWidget *>(QStringLiteral("minutes-editor-undo"));
    ASSERT_TRUE(undo->isEnabled());
    press(undo);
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
    press(bullet);
    EXPECT_FALSE(dialog->session().hasChanges());
}

TEST_F(EditorDialogFixture, TheCaretInATableDisablesStylesButNotTheHistory)
{
    open(MeetingMinutesSectionId::topics);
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
    event->end(false);
    QTest::keyClick(event, Qt::Key_X);
    EXPECT_TRUE(dialog->session().hasChanges());
    QTest::keyClick(event, Qt::Key_Backspace);
    EXPECT_FALSE(dialog->session().hasChanges());
    press(find<QWidget>("minutes-editor-exit"));
    EXPECT_EQ(closedWith, false);
}
