/*
 * Holds minutes as an editable value, compares it with a baseline, and builds an edit request from
 * the parts that differ. A document is made from the stored minutes, and its pass through the
 * editor serves as the baseline for the difference checks; applyTo writes the edited copy back
 * into the minutes type. Text is trimmed for comparison, so outer whitespace alone is no edit, yet
 * the request carries the Markdown untrimmed.
 */
#include "services/minutes/meeting_minutes_editable_document.h"

#include "services/minutes/meeting_minutes_editor_bridge.h"

#include <QJsonArray>

#include <chrono>

namespace vexo {

MeetingMinutesEditableTask MeetingMinutesEditableTask::fromTodo(const MeetingTodoItem &todo)
{
    // Filled by position, so the order must follow the struct's fields; the assignee is given
    // twice because it also fills assigneeId.
    return { todo.id, todo.event, todo.assignee, todo.assignee, todo.datetime, todo.completed, todo.status, todo.isRecorderTodo };
}

QString MeetingMinutesEditableTask::nextLocalDraftId()
{
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return QStringLiteral("draft-") + QString::number(micros.count());
}

// Recognises ids by the prefix nextLocalDraftId writes, so the two must change together.
bool MeetingMinutesEditableTask::isLocalDraftId(const QString &id)
{
    return id.trimmed().startsWith(QLatin1String("draft-"));
}

// The id, status and recorder flag cannot be changed here. Changing assignee does not update
// assigneeId, so a caller has to set both to keep them equal.
MeetingMinutesEditableTask MeetingMinutesEditableTask::copyWith(const Change &change) const
{
    MeetingMinutesEditableTask task = *this;
    task.event = change.event.value_or(event);
    task.assignee = change.assignee.value_or(assignee);
    task.assigneeId = change.assigneeId.value_or(assigneeId);
    task.datetime = change.datetime.value_or(datetime);
    task.completed = change.completed.value_or(completed);
    return task;
}

QJsonObject MeetingMinutesEditableTask::toJson() const
{
    return QJsonObject { { "id", id }, { "event", event }, { "assignee", assignee }, { "assigneeId", assigneeId },
        { "datetime", datetime }, { "status", status }, { "completed", completed }, { "isRecorderTodo", isRecorderTodo } };
}

// Leaves out assigneeId, status and the recorder flag, which toJson includes.
QJsonObject MeetingMinutesEditableTask::toEditApiJson() const
{
    QJsonObject json { { "event", event }, { "assignee", assignee }, { "datetime", datetime }, { "completed", completed } };
    const QString trimmedId = id.trimmed();
    if (!trimmedId.isEmpty() && !isLocalDraftId(trimmedId))
        json.insert(QStringLiteral("id"), trimmedId);
    return json;
}

bool MeetingMinutesEditableTask::differsForEditing(const MeetingMinutesEditableTask &other) const
{
    // The done flag is an edit like the others: toggling it alone must reach the server.
    return id.trimmed() != other.id.trimmed() || event.trimmed() != other.event.trimmed()
        || assignee.trimmed() != other.assignee.trimmed() || datetime.trimmed() != other.datetime.trimmed()
        || completed != other.completed;
}

MeetingMinutesEditableDocument MeetingMinutesEditableDocument::fromMeetingMinutes(const MeetingMinutes &minutes, const QString &title)
{
    MeetingMinutesEditableDocument document;
    document.title = title.trimmed();
    document.overviewMarkdown = minutes.summary;
    // Only a truly empty string falls back to the groups; Markdown made of whitespace is kept as
    // it is.
    document.topicsMarkdown
        = minutes.topicsMarkdown.isEmpty() ? meetingGroupsToMarkdown(minutes.detailGroups) : minutes.topicsMarkdown;
    for (const MeetingTodoItem &todo : minutes.todos)
        document.tasks.append(MeetingMinutesEditableTask::fromTodo(todo));
    return document;
}

MeetingMinutesEditableDocument MeetingMinutesEditableDocument::copyWith(const Change &change) const
{
    MeetingMinutesEditableDocument document = *this;
    document.overviewMarkdown = change.overviewMarkdown.value_or(overviewMarkdown);
    document.topicsMarkdown = change.topicsMarkdown.value_or(topicsMarkdown);
    // An empty list is still a set value and clears the tasks; only an unset one keeps them.
    if (change.tasks)
        document.tasks = *change.tasks;
    return document;
}

MeetingMinutesEditableDocument MeetingMinutesEditableDocument::throughEditor() const
{
    // Only the two Markdown texts go through the editor's import and writer; the unset third field
    // leaves the tasks alone, and the title is kept too.
    return copyWith({ MeetingMinutesEditorBridge::normalizedThroughEditor(overviewMarkdown),
        MeetingMinutesEditorBridge::normalizedThroughEditor(topicsMarkdown), std::nullopt });
}

MeetingMinutes MeetingMinutesEditableDocument::applyTo(const MeetingMinutes &minutes) const
{
    MeetingMinutes applied = minutes;
    applied.summary = overviewMarkdown;
    if (!title.isEmpty())
        applied.summaryTitle = title;
    applied.topicsMarkdown = topicsMarkdown.trimmed();
    // The groups are rebuilt from the same trimmed text so that both forms of the topics agree;
    // blank topics leave no groups.
    applied.detailGroups = applied.topicsMarkdown.isEmpty() ? QList<MeetingMinutesGroup>()
                                                            : groupsFromTopicsMarkdown(applied.topicsMarkdown);
    applied.todos.clear();
    // The task list replaces the old one completely, in the document's order; assigneeId has no
    // place in the result.
    for (const MeetingMinutesEditableTask &task : tasks) {
        applied.todos.append(MeetingTodoItem { task.id, task.event, task.assignee, task.datetime, task.completed,
            task.status, task.isRecorderTodo });
    }
    return applied;
}

bool MeetingMinutesEditableDocument::overviewDiffers(const MeetingMinutesEditableDocument &baseline) const
{
    return overviewMarkdown.trimmed() != baseline.overviewMarkdown.trimmed();
}

bool MeetingMinutesEditableDocument::topicsDiffer(const MeetingMinutesEditableDocument &baseline) const
{
    return topicsMarkdown.trimmed() != baseline.topicsMarkdown.trimmed();
}

// Compares position by position, so reordering tasks with different contents counts as an edit.
// The size check comes first and keeps the baseline index in range.
bool MeetingMinutesEditableDocument::tasksDiffer(const MeetingMinutesEditableDocument &baseline) const
{
    if (tasks.size() != baseline.tasks.size())
        return true;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        if (tasks[i].differsForEditing(baseline.tasks[i]))
            return true;
    }
    return false;
}

bool MeetingMinutesEditableDocument::hasEditsAgainst(const MeetingMinutesEditableDocument &baseline) const
{
    return overviewDiffers(baseline) || topicsDiffer(baseline) || tasksDiffer(baseline);
}

std::optional<QJsonObject> MeetingMinutesEditableDocument::buildEditApiBody(const MeetingMinutesEditableDocument &baseline,
    const QString &topicsTitle, const QString &meetingId, const QString &overviewTitle, const QString &userId) const
{
    QJsonObject summary;
    if (overviewDiffers(baseline))
        summary.insert(QStringLiteral("summaryInfo"), QJsonObject { { "title", overviewTitle }, { "content", overviewMarkdown } });
    if (topicsDiffer(baseline)) {
        summary.insert(QStringLiteral("detailInfo"),
            QJsonObject { { "type", "markdown" }, { "title", topicsTitle }, { "content", topicsMarkdown } });
    }
    // The two ids are present even without edits, so an unchanged document cannot be recognised by
    // an empty body.
    QJsonObject body { { "meetingId", meetingId.trimmed() }, { "userId", userId.trimmed() } };
    if (!summary.isEmpty())
        body.insert(QStringLiteral("detailedSummary"), summary);
    // One changed task sends the whole list: toggling one of three sends all three that have an
    // event text. Tasks with a blank event are skipped, and removing the last task sends an empty
    // array.
    if (tasksDiffer(baseline)) {
        QJsonArray todo;
        for (const MeetingMinutesEditableTask &task : tasks) {
            if (!task.event.trimmed().isEmpty())
                todo.append(task.toEditApiJson());
        }
        body.insert(QStringLiteral("todo"), todo);
    }
    if (!body.contains(QLatin1String("detailedSummary")) && !body.contains(QLatin1String("todo")))
        return std::nullopt;
    return body;
}

} // namespace vexo
