/*
 * Keeps a column of rows in step with a list of tasks and turns each edit in a row into a new
 * list. Edits, deletions and the add button take the same path: copy m_tasks, alter the copy, pass
 * it to setTasks, which rebuilds the rows, then emit changed. setTasks itself emits nothing, so an
 * owner may hand a list back in answer to changed without starting a loop. Rows are matched to
 * tasks by id, so ids have to be unique within the list.
 */
#include "widgets/minutes/meeting_minutes_task_editor.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/window_texts.h"
#include "widgets/minutes/minutes_task_edit_row.h"

#include <QVBoxLayout>

namespace vexo {

MeetingMinutesTaskEditor::MeetingMinutesTaskEditor(QList<MeetingMinutesEditableTask> tasks, QWidget *parent)
    : QWidget(parent)
    , m_tasks(std::move(tasks))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    column->addLayout(m_rows);
    m_gap = new QWidget(this);
    m_gap->setFixedHeight(static_cast<int>(vexoSpace(this).sectionDefault()));
    column->addWidget(m_gap);
    auto *addButton = new VexoButton(windowTexts(this).meetingMinutesAddTask(), [this] { add(); }, { VexoButtonVariant::ghost }, this);
    addButton->setObjectName(QStringLiteral("minutes-add-task"));
    column->addWidget(addButton, 0, Qt::AlignLeft);
    rebuild();
}

MeetingMinutesTaskEditor::~MeetingMinutesTaskEditor() = default;

void MeetingMinutesTaskEditor::setTasks(const QList<MeetingMinutesEditableTask> &tasks)
{
    m_tasks = tasks;
    rebuild();
}

void MeetingMinutesTaskEditor::rebuild()
{
    // Rows stay with their task ids, so removing a row above keeps the others' text and caret.
    QHash<QString, MinutesTaskEditRow *> kept;
    for (qsizetype i = 0; i < m_tasks.size(); ++i) {
        const MeetingMinutesEditableTask &task = m_tasks[i];
        // take moves the row out of m_rowById, so what remains there after the loop belongs to
        // tasks that are gone: going from A, B, C to A, C leaves B's row.
        MinutesTaskEditRow *row = m_rowById.take(task.id);
        if (!row) {
            // The callbacks hold the id and look up the index when they run, since the row may
            // have moved since it was made. An id that has left the list does nothing.
            const QString id = task.id;
            MinutesTaskEditRow::Callbacks callbacks;
            callbacks.changed = [this, id](const MeetingMinutesEditableTask &changed) {
                for (qsizetype k = 0; k < m_tasks.size(); ++k) {
                    if (m_tasks[k].id == id)
                        return changeAt(static_cast<int>(k), changed);
                }
            };
            callbacks.remove = [this, id] {
                for (qsizetype k = 0; k < m_tasks.size(); ++k) {
                    if (m_tasks[k].id == id)
                        return removeAt(static_cast<int>(k));
                }
            };
            callbacks.focused = [this] { emit fieldFocused(); };
            // m_today is read at the time of the call, so a setToday made after the rows exist
            // still reaches them.
            callbacks.today = [this] { return m_today ? m_today() : QDate::currentDate(); };
            row = new MinutesTaskEditRow(task, std::move(callbacks), this);
        } else {
            row->setTask(task);
        }
        row->setShowDivider(i + 1 < m_tasks.size());
        // Taking a kept row out and inserting it at i puts the layout in the order of the list.
        m_rows->removeWidget(row);
        m_rows->insertWidget(static_cast<int>(i), row);
        kept.insert(task.id, row);
    }
    for (MinutesTaskEditRow *gone : std::as_const(m_rowById)) {
        // The row may be the one whose delete button is still on the stack.
        gone->hide();
        gone->deleteLater();
    }
    m_rowById = std::move(kept);
    m_gap->setVisible(!m_tasks.isEmpty());
}

void MeetingMinutesTaskEditor::changeAt(int index, const MeetingMinutesEditableTask &task)
{
    QList<MeetingMinutesEditableTask> next = m_tasks;
    next[index] = task;
    setTasks(next);
    emit changed(m_tasks);
}

void MeetingMinutesTaskEditor::removeAt(int index)
{
    QList<MeetingMinutesEditableTask> next = m_tasks;
    next.removeAt(index);
    setTasks(next);
    emit changed(m_tasks);
}

void MeetingMinutesTaskEditor::add()
{
    QList<MeetingMinutesEditableTask> next = m_tasks;
    MeetingMinutesEditableTask task;
    task.id = MeetingMinutesEditableTask::nextLocalDraftId();
    next.append(task);
    setTasks(next);
    emit changed(m_tasks);
    // Looked up again after changed, because a listener may have set a list without the new task;
    // value then gives null.
    if (MinutesTaskEditRow *row = m_rowById.value(task.id))
        row->focusEvent();
}

} // namespace vexo
