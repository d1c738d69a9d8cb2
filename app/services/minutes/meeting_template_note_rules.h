#pragma once

#include "models/meeting_template_note.h"

#include <QList>
#include <QSet>
#include <QString>

namespace vexo {

// Template notes a meeting may hold beside its standard minutes (three sets of minutes in all).
inline constexpr qsizetype meetingTemplateNoteLimit = 2;

// True when a new note would pass the limit; notes of every status count, failed ones too.
[[nodiscard]] bool meetingTemplateNoteLimitReached(const QList<MeetingTemplateNote> &notes);
// The templates the meeting already has a note for, whatever the note's status.
[[nodiscard]] QSet<QString> usedMeetingTemplateIds(const QList<MeetingTemplateNote> &notes);

} // namespace vexo
