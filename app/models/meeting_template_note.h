#pragma once

#include "common/wire_tree.h"

#include <QCborMap>
#include <QCborValue>
#include <QList>
#include <QString>

#include <optional>

namespace vexo {

enum class MeetingTemplateNoteStatus { submitting, pending, processing, succeeded, failed, cancelled, noMatch };

// Reads the wire word ("PENDING", "NO_MATCH", ...) after trimming and upper-casing; none otherwise.
[[nodiscard]] std::optional<MeetingTemplateNoteStatus> tryParseMeetingTemplateNoteStatus(const QCborValue &value);
[[nodiscard]] std::optional<MeetingTemplateNoteStatus> tryParseMeetingTemplateNoteStatus(const json::WireValue &value);
[[nodiscard]] bool isInFlight(MeetingTemplateNoteStatus status);

struct MeetingTemplateNoteSubmitResult
{
    std::optional<qint64> noteId;
    std::optional<MeetingTemplateNoteStatus> status;
    std::optional<QString> templateId;
    QCborValue templateIdValue { QCborValue::Undefined }; // a string or a number; undefined for none
    std::optional<QString> errorMessage;

    [[nodiscard]] static MeetingTemplateNoteSubmitResult fromJson(const QCborMap &json);
    [[nodiscard]] static MeetingTemplateNoteSubmitResult failure(const QString &message);
};

// An extra set of minutes the server writes for a meeting by following a template.
struct MeetingTemplateNote
{
    qint64 noteId = 0;
    QString templateId;
    QCborValue templateIdValue { QString() }; // the id as sent: a string or a number
    QString templateName;
    MeetingTemplateNoteStatus status = MeetingTemplateNoteStatus::pending;
    QString markdownContent;
    QString errorMessage;

    [[nodiscard]] static MeetingTemplateNote fromJson(const QCborMap &json);
    [[nodiscard]] static MeetingTemplateNote fromJson(const json::WireValue &json);
    // The optimistic note of a successful submission (the result carries a noteId).
    [[nodiscard]] static MeetingTemplateNote fromSubmitResult(const MeetingTemplateNoteSubmitResult &result,
        const QString &chosenTemplateId, const QString &shownName);

    [[nodiscard]] QString tabLabel() const;
    // A number when the server sent the id as a number, else the text; the note id otherwise.
    [[nodiscard]] QCborValue shareSummaryTemplateId() const;

    [[nodiscard]] bool operator==(const MeetingTemplateNote &) const = default;
};

// The latest notes, each optimistic note replacing the one with its noteId in place or
// appended when new.
[[nodiscard]] QList<MeetingTemplateNote> mergeMeetingTemplateNotes(
    const QList<MeetingTemplateNote> &optimistic, const QList<MeetingTemplateNote> &latest);

} // namespace vexo
