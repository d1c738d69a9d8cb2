#pragma once

#include "models/meeting_detail_parts.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace vexo {

// One action item as the minutes editor edits it.
struct MeetingMinutesEditableTask
{
    QString id; // the server's id, a local "draft-" id for a new task, or empty
    QString event;
    QString assignee;
    QString assigneeId; // always the same text as assignee
    QString datetime;
    bool completed = false;
    qint64 status = 0;
    bool isRecorderTodo = false;

    // The fields copyWith may change; an unset field keeps its value.
    struct Change
    {
        std::optional<QString> event;
        std::optional<QString> assignee;
        std::optional<QString> assigneeId;
        std::optional<QString> datetime;
        std::optional<bool> completed;
    };

    [[nodiscard]] static MeetingMinutesEditableTask fromTodo(const MeetingTodoItem &todo);
    // "draft-" and the current time in microseconds since the epoch.
    [[nodiscard]] static QString nextLocalDraftId();
    [[nodiscard]] static bool isLocalDraftId(const QString &id);

    [[nodiscard]] MeetingMinutesEditableTask copyWith(const Change &change) const;
    [[nodiscard]] QJsonObject toJson() const;
    // The task as the edit request sends it; a local or empty id is left out.
    [[nodiscard]] QJsonObject toEditApiJson() const;
    // Differs in what the edit request sends: id, event, assignee, due date (each trimmed) or
    // the done flag.
    [[nodiscard]] bool differsForEditing(const MeetingMinutesEditableTask &other) const;

    bool operator==(const MeetingMinutesEditableTask &) const = default;
};

// The working copy of a meeting's minutes in the minutes editor. A value: every change makes a
// new document.
struct MeetingMinutesEditableDocument
{
    QString title;
    QString overviewMarkdown;
    QString topicsMarkdown;
    QList<MeetingMinutesEditableTask> tasks;

    struct Change
    {
        std::optional<QString> overviewMarkdown;
        std::optional<QString> topicsMarkdown;
        std::optional<QList<MeetingMinutesEditableTask>> tasks;
    };

    [[nodiscard]] static MeetingMinutesEditableDocument fromMeetingMinutes(const MeetingMinutes &minutes, const QString &title);

    [[nodiscard]] MeetingMinutesEditableDocument copyWith(const Change &change) const;
    [[nodiscard]] MeetingMinutesEditableDocument deepClone() const { return *this; }
    // The document as the editor writes it back unedited: the baseline to compare edits with,
    // so that opening and closing the editor changes nothing.
    [[nodiscard]] MeetingMinutesEditableDocument throughEditor() const;
    // The minutes with this document's overview, title (the minutes' own when this one is
    // empty), trimmed topics with their groups, and tasks.
    [[nodiscard]] MeetingMinutes applyTo(const MeetingMinutes &minutes) const;

    [[nodiscard]] bool overviewDiffers(const MeetingMinutesEditableDocument &baseline) const;
    [[nodiscard]] bool topicsDiffer(const MeetingMinutesEditableDocument &baseline) const;
    [[nodiscard]] bool tasksDiffer(const MeetingMinutesEditableDocument &baseline) const;
    [[nodiscard]] bool hasEditsAgainst(const MeetingMinutesEditableDocument &baseline) const;

    // The summary-edit request body with only the changed parts, or nothing when nothing changed.
    [[nodiscard]] std::optional<QJsonObject> buildEditApiBody(const MeetingMinutesEditableDocument &baseline,
        const QString &topicsTitle, const QString &meetingId, const QString &overviewTitle, const QString &userId) const;

    bool operator==(const MeetingMinutesEditableDocument &) const = default;
};

} // namespace vexo
