/*
 * Reads template notes and submit answers, builds a placeholder note from a submit answer, and
 * merges such notes with a fetched list. A template id is held twice: as trimmed text for labels
 * and fallbacks, and as templateIdValue, which keeps a numeric id numeric for
 * shareSummaryTemplateId. Status words pass through one table, whichever container they come from.
 */
#include "models/meeting_template_note.h"

#include "common/json_read.h"
#include "common/json_text_form.h"

namespace vexo {

using namespace json;

namespace {

// The scalar value rule: numbers stay numbers, texts are trimmed, empty gives none.
QCborValue scalarValueOrNone(const auto &value)
{
    if (isAbsent(value))
        return QCborValue(QCborValue::Undefined);
    // Integers are tested before numbers in general, so an id of 42 stays an integer and does not
    // become a double.
    if (isInteger(value))
        return QCborValue(value.toInteger());
    if (isNumber(value))
        return QCborValue(value.toDouble());
    const QString text = textForm(value).trimmed();
    return text.isEmpty() ? QCborValue(QCborValue::Undefined) : QCborValue(text);
}

std::optional<MeetingTemplateNoteStatus> statusOf(const auto &value)
{
    if (isAbsent(value))
        return std::nullopt;
    // Case and outer spaces are ignored, so " succeeded " matches. An unknown word gives none, and
    // the caller picks the default.
    const QString word = textForm(value).trimmed().toUpper();
    static const std::pair<const char *, MeetingTemplateNoteStatus> words[] = {
        { "SUBMITTING", MeetingTemplateNoteStatus::submitting },
        { "PENDING", MeetingTemplateNoteStatus::pending },
        { "PROCESSING", MeetingTemplateNoteStatus::processing },
        { "SUCCEEDED", MeetingTemplateNoteStatus::succeeded },
        { "FAILED", MeetingTemplateNoteStatus::failed },
        { "CANCELLED", MeetingTemplateNoteStatus::cancelled },
        { "NO_MATCH", MeetingTemplateNoteStatus::noMatch },
    };
    for (const auto &[wire, status] : words) {
        if (word == QLatin1String(wire))
            return status;
    }
    return std::nullopt;
}

MeetingTemplateNote readNote(const auto &json)
{
    MeetingTemplateNote note;
    note.noteId = exactInteger(json.value(QLatin1String("noteId")));
    note.templateId = trimmedText(json.value(QLatin1String("templateId")));
    const QCborValue idValue = scalarValueOrNone(json.value(QLatin1String("templateId")));
    // An absent or blank id becomes an empty string, so a note read here never holds an undefined
    // templateIdValue.
    note.templateIdValue = idValue.isUndefined() ? QCborValue(QString()) : idValue;
    note.templateName = trimmedText(json.value(QLatin1String("templateName")));
    // A missing or unknown status reads as pending, which isInFlight counts as still running.
    note.status = statusOf(json.value(QLatin1String("status"))).value_or(MeetingTemplateNoteStatus::pending);
    note.markdownContent = trimmedText(json.value(QLatin1String("markdownContent")));
    note.errorMessage = trimmedText(json.value(QLatin1String("errorMessage")));
    return note;
}

} // namespace

std::optional<MeetingTemplateNoteStatus> tryParseMeetingTemplateNoteStatus(const QCborValue &value)
{
    return statusOf(value);
}

std::optional<MeetingTemplateNoteStatus> tryParseMeetingTemplateNoteStatus(const json::WireValue &value)
{
    return statusOf(value);
}

bool isInFlight(MeetingTemplateNoteStatus status)
{
    // The remaining statuses, noMatch and cancelled among them, count as finished.
    return status == MeetingTemplateNoteStatus::submitting || status == MeetingTemplateNoteStatus::pending
        || status == MeetingTemplateNoteStatus::processing;
}

MeetingTemplateNoteSubmitResult MeetingTemplateNoteSubmitResult::fromJson(const QCborMap &json)
{
    MeetingTemplateNoteSubmitResult result;
    result.status = tryParseMeetingTemplateNoteStatus(json.value(QLatin1String("status")));
    result.templateId = trimmedTextOrNone(json.value(QLatin1String("templateId")));
    result.noteId = exactInteger(json.value(QLatin1String("noteId")));
    // Undefined is kept here, unlike in readNote, because fromSubmitResult uses it to tell that
    // the answer had no id.
    result.templateIdValue = scalarValueOrNone(json.value(QLatin1String("templateId")));
    return result;
}

MeetingTemplateNoteSubmitResult MeetingTemplateNoteSubmitResult::failure(const QString &message)
{
    MeetingTemplateNoteSubmitResult result;
    result.errorMessage = message;
    return result;
}

MeetingTemplateNote MeetingTemplateNote::fromJson(const QCborMap &json)
{
    return readNote(json);
}

MeetingTemplateNote MeetingTemplateNote::fromJson(const json::WireValue &json)
{
    return readNote(json);
}

MeetingTemplateNote MeetingTemplateNote::fromSubmitResult(
    const MeetingTemplateNoteSubmitResult &result, const QString &chosenTemplateId, const QString &shownName)
{
    MeetingTemplateNote note;
    const QString resultId = result.templateId.value_or(QString()).trimmed();
    // The server's id wins over the chosen one. This must be set before templateIdValue below,
    // which falls back to it.
    note.templateId = resultId.isEmpty() ? chosenTemplateId : resultId;
    note.noteId = result.noteId.value_or(0);
    // A blank name is replaced by the chosen id, so the tab has a label whenever that id is not
    // blank.
    note.templateName = shownName.trimmed().isEmpty() ? chosenTemplateId : shownName.trimmed();
    note.status = result.status.value_or(MeetingTemplateNoteStatus::pending);
    note.templateIdValue = result.templateIdValue.isUndefined() ? QCborValue(note.templateId) : result.templateIdValue;
    return note;
}

QString MeetingTemplateNote::tabLabel() const
{
    const QString name = templateName.trimmed();
    return name.isEmpty() ? templateId : name;
}

QCborValue MeetingTemplateNote::shareSummaryTemplateId() const
{
    // A numeric id goes out as a number, and a text id goes out trimmed. toString() gives an empty
    // string for other types, so those and blank texts fall back to the note's own id.
    if (isNumber(templateIdValue))
        return templateIdValue;
    const QString text = templateIdValue.toString().trimmed();
    if (!text.isEmpty())
        return text;
    return noteId;
}

QList<MeetingTemplateNote> mergeMeetingTemplateNotes(
    const QList<MeetingTemplateNote> &optimistic, const QList<MeetingTemplateNote> &latest)
{
    // The latest list sets the order. An optimistic note replaces the one with the same noteId in
    // place, and the rest go to the end: latest 1, 2 with optimistic 2, 3 gives 1, the optimistic
    // 2, then 3.
    QList<MeetingTemplateNote> merged = latest;
    for (const MeetingTemplateNote &note : optimistic) {
        // The search also covers notes appended earlier in this loop, so of two optimistic notes
        // with one noteId the later one remains.
        const auto it = std::find_if(merged.begin(), merged.end(),
            [&](const MeetingTemplateNote &existing) { return existing.noteId == note.noteId; });
        if (it != merged.end())
            *it = note;
        else
            merged.append(note);
    }
    return merged;
}

} // namespace vexo
