/*
 * Gives a task editor a list of tasks, works its rows with mouse and keyboard, and checks the
 * lists it reports, the row widgets and the pixels drawn. The fixture records every reported list
 * and hands it straight back to the editor, so a row has to survive receiving its own change. Rows
 * are found by task id and their fields by object name. The last tests grab the window as an image
 * and compare the text's strongest colour with the theme's.
 */
#include "widgets/minutes/meeting_minutes_task_editor.h"

#include "tests/ui/minutes/minutes_test_window.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/minutes/minutes_task_edit_row.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace vexo;
using namespace vexo::test;

namespace {

// Builds a task with the given texts and leaves the other fields, such as assignee and completed,
// at their defaults. An empty due text means that no date is set.
MeetingMinutesEditableTask editorTask(const char *id, const char *event, const char *due = "")
{
    MeetingMinutesEditableTask task;
    task.id = QString::fromUtf8(id);
    task.event = QString::fromUtf8(event);
    task.datetime = QString::fromUtf8(due);
    return task;
}

// A task editor that, like the dialog, takes every reported list back.
class TaskEditorFixture : public ::testing::Test
{
protected:
    void open(QList<MeetingMinutesEditableTask> tasks)
    {
        window = makeMinutesTestWindow();
        editor = new MeetingMinutesTaskEditor(std::move(tasks), window.get());
        // The list is handed back while the signal is still being sent, so setTasks runs inside
        // the editor's own report. It is recorded first, so a test sees what was reported and not
        // what the editor made of it afterwards.
        QObject::connect(editor, &MeetingMinutesTaskEditor::changed, [this](const QList<MeetingMinutesEditableTask> &tasks) {
            reported.append(tasks);
            editor->setTasks(tasks);
        });
        window->resize(760, 400);
        // The window has no layout, so the editor needs its size set by hand.
        editor->resize(760, 400);
        window->show();
        QApplication::processEvents();
    }

    // Null when no row has that id.
    [[nodiscard]] MinutesTaskEditRow *row(const QString &id) const
    {
        return editor->findChild<MinutesTaskEditRow *>(QStringLiteral("minutes-task-") + id);
    }

    // The row must exist, since the lookup goes through it; a missing field in an existing row
    // gives null.
    template<typename T>
    [[nodiscard]] T *in(const QString &id, const char *name) const
    {
        return row(id)->findChild<T *>(QLatin1String(name));
    }

    // Owns the editor as its child.
    std::unique_ptr<QWidget> window;
    MeetingMinutesTaskEditor *editor = nullptr;
    // One entry per report, and each entry is the whole list, not only the changed task.
    QList<QList<MeetingMinutesEditableTask>> reported;
};

} // namespace

TEST_F(TaskEditorFixture, AddingAppendsAnEmptyDraftTask)
{
    open({});
    auto *add = editor->findChild<QWidget *>(QStringLiteral("minutes-add-task"));
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    ASSERT_EQ(reported.size(), 1);
    ASSERT_EQ(reported[0].size(), 1);
    const MeetingMinutesEditableTask &task = reported[0][0];
    EXPECT_TRUE(MeetingMinutesEditableTask::isLocalDraftId(task.id));
    EXPECT_TRUE(task.event.isEmpty() && task.assignee.isEmpty() && task.datetime.isEmpty() && !task.completed);
    // Without a date the button shows its invitation to pick one.
    EXPECT_EQ(in<QPushButton>(task.id, "minutes-task-due")->text(), QStringLiteral("选择日期"));
}

TEST_F(TaskEditorFixture, AddingPutsTheCaretInTheNewRowSoTypingFillsIt)
{
    open({ editorTask("a", "one") });
    window->activateWindow();
    // Qt names a focus widget for the application only while one of its windows is active, so the
    // checks below need to wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QLineEdit *first = in<QLineEdit>("a", "minutes-task-event");
    // The focus starts in the old row, so finding it in the new one shows that adding moved it.
    first->setFocus();
    QApplication::processEvents();
    auto *add = editor->findChild<QWidget *>(QStringLiteral("minutes-add-task"));
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    QApplication::processEvents();
    ASSERT_EQ(reported.size(), 1);
    // The editor makes up the draft's id, so it can only be learned from the report.
    const QString added = reported[0].last().id;
    QLineEdit *event = in<QLineEdit>(added, "minutes-task-event");
    EXPECT_EQ(QApplication::focusWidget(), event);
    // The keys go to whatever holds the focus, as they would for a user, and not to a field the
    // test picked.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("call back"));
    // The first report is the added row; typing gives at least one more, and the number is left
    // open.
    ASSERT_GE(reported.size(), 2);
    EXPECT_EQ(reported.last()[0].event, QStringLiteral("one"));
    EXPECT_EQ(reported.last()[1].event, QStringLiteral("call back"));
}

TEST_F(TaskEditorFixture, AssigneeSetsBothFieldsAndStopsAtThirtyTwoCharacters)
{
    open({ editorTask("a", "one") });
    QLineEdit *assignee = in<QLineEdit>("a", "minutes-task-assignee");
    assignee->setFocus();
    // 33 letters are typed and 32 are kept: the last key has no effect. The id field follows the
    // typed name.
    QTest::keyClicks(assignee, QString(33, QLatin1Char('x')));
    const MeetingMinutesEditableTask task = editor->tasks()[0];
    EXPECT_EQ(task.assignee, QString(32, QLatin1Char('x')));
    EXPECT_EQ(task.assigneeId, task.assignee);
}

TEST_F(TaskEditorFixture, DeletingARowKeepsTheOthersWithTheirTextAndCaret)
{
    open({ editorTask("a", "first"), editorTask("b", "second"), editorTask("c", "third") });
    QLineEdit *third = in<QLineEdit>("c", "minutes-task-event");
    third->setFocus();
    third->setCursorPosition(2);
    auto *remove = in<QWidget>("a", "minutes-task-delete");
    QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
    QApplication::processEvents();
    ASSERT_EQ(editor->tasks().size(), 2);
    EXPECT_EQ(editor->tasks()[0].id, QStringLiteral("b"));
    EXPECT_EQ(in<QLineEdit>("b", "minutes-task-event")->text(), QStringLiteral("second"));
    // Comparing the pointers shows that handing the shorter list back kept the row of "c" instead
    // of building a new one, which would have lost the caret at 2.
    EXPECT_EQ(in<QLineEdit>("c", "minutes-task-event"), third) << "the row stays the same widget";
    EXPECT_EQ(third->cursorPosition(), 2);
}

TEST_F(TaskEditorFixture, TogglingChangesOnlyTheDoneFlag)
{
    open({ editorTask("a", "one", "2024-03-05") });
    auto *check = in<QWidget>("a", "minutes-task-check");
    QTest::mouseClick(check, Qt::LeftButton, {}, check->rect().center());
    MeetingMinutesEditableTask expected = editorTask("a", "one", "2024-03-05");
    expected.completed = true;
    // The whole task is compared, so a toggle that also touched the text or the date would fail
    // here.
    EXPECT_EQ(editor->tasks()[0], expected);
}

TEST_F(TaskEditorFixture, APickedDateKeepsTheDueTime)
{
    open({ editorTask("a", "one", "2024-03-05T14:30") });
    // Goes straight to the row's handler for a picked date, without opening a calendar. Only the
    // part before the "T" changes, and the label shows the day without the time.
    row("a")->pickDueDate(QDate(2024, 3, 7));
    EXPECT_EQ(editor->tasks()[0].datetime, QStringLiteral("2024-03-07T14:30"));
    EXPECT_EQ(in<QPushButton>("a", "minutes-task-due")->text(), QStringLiteral("2024年3月7日"));
}

// The fields and the due label sit under style sheets that name no font: each one takes the caption type itself.
TEST_F(TaskEditorFixture, FieldsAndDueDateAreInTheCaptionType)
{
    open({ editorTask("a", "one") });
    // The expected font is resolved from the row itself, so it follows the theme that applies
    // there.
    const QFont caption = vexoType(row(QStringLiteral("a"))).supportingCaption().toFont();
    for (const char *name : { "minutes-task-event", "minutes-task-assignee", "minutes-task-due" }) {
        auto *text = in<QWidget>(QStringLiteral("a"), name);
        ASSERT_NE(text, nullptr) << name;
        EXPECT_EQ(text->font().family(), caption.family()) << name;
        EXPECT_EQ(text->font().pixelSize(), caption.pixelSize()) << name;
        EXPECT_EQ(text->font().weight(), caption.weight()) << name;
    }
}

namespace {

// The colour of the field's most contrasting pixel as the window draws it: the fullest stroke of its text.
QColor strongestInk(QWidget *window, QWidget *field)
{
    // The window is grabbed and not the field alone, so whatever lies behind a see-through field
    // is in the image too.
    const QImage image = window->grab(QRect(field->mapTo(window, QPoint(0, 0)), field->size())).toImage();
    // A pixel just inside the corner stands for the background, so the field must not draw text or
    // a border there.
    const QColor background = image.pixelColor(1, 1);
    QColor strongest = background;
    // Below any real distance, so the first pixel is taken at once; a field with one flat colour
    // returns that colour.
    int farthest = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int distance = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                + std::abs(c.blue() - background.blue());
            if (distance > farthest) {
                farthest = distance;
                strongest = c;
            }
        }
    }
    return strongest;
}

// Sums the differences of the three channels: 0 for equal colours and 765 between black and white.
int colourDistance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

} // namespace

// The row's texts take the theme's colours in either brightness: the description in the secondary
// text colour (primary once done), its hint, the assignee and its hint in the tertiary one. In the
// dark the application's own text colour would draw them dark on dark.
TEST_F(TaskEditorFixture, TheRowsTextsTakeTheThemesColoursInEitherBrightness)
{
    // One row of the table: the theme and task to show, the field to look at, and the theme colour
    // its text should have. The colour is a pointer to a member, so it can be looked up in
    // whichever theme the case builds. An empty event or assignee makes the field draw its hint,
    // which is then what gets measured.
    struct Case
    {
        VexoBrightness brightness;
        bool completed;
        const char *event;
        const char *assignee;
        const char *field;
        VexoColor VexoColors::*expected;
    } cases[] = {
        { VexoBrightness::dark, false, "IIIl", "", "minutes-task-event", &VexoColors::textSecondary },
        { VexoBrightness::dark, true, "IIIl", "", "minutes-task-event", &VexoColors::textPrimary },
        { VexoBrightness::dark, false, "", "", "minutes-task-event", &VexoColors::textTertiary },
        { VexoBrightness::dark, false, "IIIl", "IIIl", "minutes-task-assignee", &VexoColors::textTertiary },
        { VexoBrightness::dark, false, "IIIl", "", "minutes-task-assignee", &VexoColors::textTertiary },
        { VexoBrightness::light, false, "IIIl", "", "minutes-task-event", &VexoColors::textSecondary },
        { VexoBrightness::light, false, "", "", "minutes-task-event", &VexoColors::textTertiary },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.brightness == VexoBrightness::dark ? "dark " : "light ") + c.field + " '" + c.event + "'"
                     + (c.completed ? " done" : ""));
        // Replacing the window deletes the previous case's window along with its editor. A plain
        // widget is used because the case brings its own theme scope.
        window = std::make_unique<QWidget>();
        new VexoThemeScope(window.get(), VexoTheme::build(c.brightness, VexoThemeStyle::classic, nullptr)); // owned by window
        window->setAutoFillBackground(true);
        QPalette background = window->palette();
        // The surface colour of the same theme is painted behind the row, so the ink is picked out
        // against the right background. The function needs its qualified name, since plain vexo
        // could also mean the namespace.
        background.setColor(QPalette::Window, vexo::vexo(window.get()).backgroundSurface.toQColor());
        window->setPalette(background);
        MeetingMinutesEditableTask task = editorTask("a", c.event);
        task.assignee = QString::fromUtf8(c.assignee);
        task.completed = c.completed;
        editor = new MeetingMinutesTaskEditor({ task }, window.get());
        window->resize(760, 200);
        editor->resize(760, 200);
        window->show();
        QApplication::processEvents();
        auto *field = in<QLineEdit>(QStringLiteral("a"), c.field);
        ASSERT_NE(field, nullptr);
        const QColor expected = (vexo::vexo(field).*c.expected).toQColor();
        const QColor ink = strongestInk(window.get(), field);
        // Smoothed edges rarely reach the exact colour, so a summed difference below 90 of the
        // possible 765 passes.
        EXPECT_LT(colourDistance(ink, expected), 90)
            << "drawn in " << ink.name().toStdString() << ", not " << expected.name().toStdString();
    }
}

// Ticking a task off redraws its description in the primary colour, as a task opened done has it.
TEST_F(TaskEditorFixture, TickingATaskOffRedrawsItsDescriptionInThePrimaryColour)
{
    open({ editorTask("a", "IIIl") });
    auto *field = in<QLineEdit>(QStringLiteral("a"), "minutes-task-event");
    ASSERT_NE(field, nullptr);
    const VexoColors &colors = vexo::vexo(field);
    // Checked before the tick as well, so the later check proves a change and not a colour that
    // was there from the start.
    EXPECT_LT(colourDistance(strongestInk(window.get(), field), colors.textSecondary.toQColor()), 90);
    auto *check = in<QWidget>(QStringLiteral("a"), "minutes-task-check");
    QTest::mouseClick(check, Qt::LeftButton, {}, check->rect().center());
    QApplication::processEvents();
    ASSERT_TRUE(editor->tasks()[0].completed);
    // Looked up again, so the check holds whether or not the row kept its field when the list came
    // back.
    field = in<QLineEdit>(QStringLiteral("a"), "minutes-task-event");
    const QColor ink = strongestInk(window.get(), field);
    EXPECT_LT(colourDistance(ink, colors.textPrimary.toQColor()), 60) << ink.name().toStdString();
}
