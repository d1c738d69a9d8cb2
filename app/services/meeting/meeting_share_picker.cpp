/*
 * Works out which parts of a meeting go into a share link. The options on offer follow from two
 * facts about the meeting, and the model keeps the user's ticks in two lists, modules and minutes.
 * The toggles enforce the rules between ticks, setFacts prunes them when the meeting changes, and
 * selection() turns them into the content of the link.
 */
#include "services/meeting/meeting_share_picker.h"

#include <algorithm>

namespace vexo {

QList<MeetingShareOption> meetingShareOptions(bool hasRealtimeInterpretation, bool hasTranslation)
{
    // locked is set for the minutes alone; toggleModule ignores the same module, so the two must
    // stay in step.
    QList<MeetingShareOption> options { { MeetingShareModule::detailedSummary, true },
                                        { MeetingShareModule::recording },
                                        { MeetingShareModule::aiInsight } };
    if (hasRealtimeInterpretation)
        options.append({ MeetingShareModule::realtimeInterpretation });
    options.append({ MeetingShareModule::transcript });
    if (hasTranslation)
        options.append({ MeetingShareModule::translate });
    return options;
}

MeetingSharePickerModel::MeetingSharePickerModel(bool hasRealtimeInterpretation, bool hasTranslation,
                                                 QList<MeetingTemplateNote> notes)
    : m_options(meetingShareOptions(hasRealtimeInterpretation, hasTranslation))
    , m_notes(std::move(notes))
{
}

void MeetingSharePickerModel::setFacts(bool hasRealtimeInterpretation, bool hasTranslation,
                                       QList<MeetingTemplateNote> notes)
{
    m_options = meetingShareOptions(hasRealtimeInterpretation, hasTranslation);
    m_notes = std::move(notes);
    // The options must be replaced before this check: once the translation is gone its tick goes
    // too, while the transcript it brought along stays.
    m_modules.removeIf([this](MeetingShareModule module) {
        return std::none_of(m_options.cbegin(), m_options.cend(),
                            [module](const MeetingShareOption &option) { return option.module == module; });
    });
    m_minutes.removeIf([this](const QCborValue &entry) {
        if (entry == kDefaultMinutes)
            return false;
        return std::none_of(m_notes.cbegin(), m_notes.cend(), [this, &entry](const MeetingTemplateNote &note) {
            return isNoteSelectable(note) && note.shareSummaryTemplateId() == entry;
        });
    });
    if (m_minutes.isEmpty())
        m_minutes.append(kDefaultMinutes);
}

void MeetingSharePickerModel::toggleModule(MeetingShareModule module)
{
    if (module == MeetingShareModule::detailedSummary)
        return;
    const bool tick = !m_modules.contains(module);
    const auto add = [this](MeetingShareModule m) {
        if (!m_modules.contains(m))
            m_modules.append(m);
    };
    if (tick) {
        add(module);
        // A translation is shared beside its source transcript.
        if (module == MeetingShareModule::translate)
            add(MeetingShareModule::transcript);
        return;
    }
    // Unticking the transcript takes the translation along, but unticking the translation leaves
    // the transcript ticked.
    m_modules.removeAll(module);
    if (module == MeetingShareModule::transcript)
        m_modules.removeAll(MeetingShareModule::translate);
}

bool MeetingSharePickerModel::isMinutesEnabled(const QCborValue &entry) const
{
    // An unticked entry stays enabled, so a user swaps minutes by ticking the new entry before
    // clearing the old one.
    return !(m_minutes.size() == 1 && m_minutes.first() == entry);
}

bool MeetingSharePickerModel::isNoteSelectable(const MeetingTemplateNote &note) const
{
    return note.status == MeetingTemplateNoteStatus::succeeded;
}

void MeetingSharePickerModel::toggleMinutes(const QCborValue &entry)
{
    if (!m_minutes.contains(entry)) {
        m_minutes.append(entry);
        return;
    }
    if (m_minutes.size() <= 1)
        return;
    m_minutes.removeAll(entry);
}

void MeetingSharePickerModel::toggleNote(const MeetingTemplateNote &note)
{
    if (isNoteSelectable(note))
        toggleMinutes(note.shareSummaryTemplateId());
}

MeetingShareSelection MeetingSharePickerModel::selection() const
{
    MeetingShareSelection selection;
    // Walking the options gives display order and skips modules not on offer: ticking translate,
    // then recording yields detailedSummary, recording, transcript, translate.
    for (const MeetingShareOption &option : m_options) {
        if (m_modules.contains(option.module))
            selection.modules.append(option.module);
    }
    // Without notes there are no minutes to choose from, so the default goes out whatever is
    // ticked.
    selection.summaryTemplates = showsTemplateMinutes() ? m_minutes : QList<QCborValue> { kDefaultMinutes };
    return selection;
}

} // namespace vexo
