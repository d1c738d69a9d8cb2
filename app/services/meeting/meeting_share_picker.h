#pragma once

#include "models/meeting_service_records.h"
#include "models/meeting_template_note.h"

#include <QCborValue>
#include <QList>

namespace vexo {

// What a share link shall contain.
struct MeetingShareSelection
{
    QList<MeetingShareModule> modules;
    QList<QCborValue> summaryTemplates;
};

struct MeetingShareOption
{
    MeetingShareModule module;
    bool locked = false;
};

// The options the picker lists, in order: the minutes (always ticked), then the optional modules.
[[nodiscard]] QList<MeetingShareOption> meetingShareOptions(bool hasRealtimeInterpretation, bool hasTranslation);

// The share picker's ticks while it is open; every opening starts again from the minutes and
// the default minutes. At least one minutes entry always stays ticked.
class MeetingSharePickerModel
{
public:
    MeetingSharePickerModel(bool hasRealtimeInterpretation, bool hasTranslation, QList<MeetingTemplateNote> notes);

    // The meeting changed while the picker is open: new options and notes, the ticks kept where
    // they still apply (a note that is no longer finished drops out; the default minutes come
    // back when nothing else is left).
    void setFacts(bool hasRealtimeInterpretation, bool hasTranslation, QList<MeetingTemplateNote> notes);

    [[nodiscard]] const QList<MeetingShareOption> &options() const { return m_options; }
    [[nodiscard]] const QList<MeetingTemplateNote> &notes() const { return m_notes; }
    [[nodiscard]] bool showsTemplateMinutes() const { return !m_notes.isEmpty(); }

    [[nodiscard]] bool isModuleSelected(MeetingShareModule module) const { return m_modules.contains(module); }
    void toggleModule(MeetingShareModule module);

    static inline const QCborValue kDefaultMinutes = QCborValue(QStringLiteral("default"));
    [[nodiscard]] bool isMinutesSelected(const QCborValue &entry) const { return m_minutes.contains(entry); }
    // A minutes checkbox is disabled while its entry is the only one ticked; unfinished notes always are.
    [[nodiscard]] bool isMinutesEnabled(const QCborValue &entry) const;
    [[nodiscard]] bool isNoteSelectable(const MeetingTemplateNote &note) const;
    void toggleMinutes(const QCborValue &entry);
    void toggleNote(const MeetingTemplateNote &note);

    [[nodiscard]] MeetingShareSelection selection() const;

private:
    QList<MeetingShareOption> m_options;
    QList<MeetingTemplateNote> m_notes;
    QList<MeetingShareModule> m_modules { MeetingShareModule::detailedSummary }; // in the order ticked
    QList<QCborValue> m_minutes { kDefaultMinutes };                            // in the order ticked
};

} // namespace vexo
