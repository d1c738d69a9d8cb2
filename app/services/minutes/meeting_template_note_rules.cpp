/*
 * Derives from a meeting's template notes whether the limit is reached and which templates are
 * taken.
 */
#include "services/minutes/meeting_template_note_rules.h"

namespace vexo {

bool meetingTemplateNoteLimitReached(const QList<MeetingTemplateNote> &notes)
{
    return notes.size() >= meetingTemplateNoteLimit;
}

QSet<QString> usedMeetingTemplateIds(const QList<MeetingTemplateNote> &notes)
{
    QSet<QString> ids;
    for (const MeetingTemplateNote &note : notes) {
        // A note without a template id still counts towards the limit.
        if (!note.templateId.isEmpty())
            ids.insert(note.templateId);
    }
    return ids;
}

} // namespace vexo
