/*
 * Decides which tabs a meeting's detail page has, in what order, and how each is labelled, keyed
 * and marked as ready, in progress or failed. The page list starts from the available standard
 * tabs and slips the template notes in behind the minutes; each entry then forwards label and key
 * requests to whichever kind it holds. The state of a tab is worked out separately, from the tab's
 * own module status first and the meeting-wide status after it. The functions keep no state of
 * their own and leave the detail unchanged.
 */
#include "models/meeting_detail_tabs.h"

#include "models/meeting_list_item.h"

namespace vexo {

// These words become part of the selection key, so renaming one changes the key of that tab and a
// selection held under the old key no longer matches.
QString meetingDetailTabName(MeetingDetailTab tab)
{
    switch (tab) {
    case MeetingDetailTab::transcript: return QStringLiteral("transcript");
    case MeetingDetailTab::realtimeInterpret: return QStringLiteral("realtimeInterpret");
    case MeetingDetailTab::minutes: return QStringLiteral("minutes");
    case MeetingDetailTab::insight: return QStringLiteral("insight");
    case MeetingDetailTab::knowledge: return QStringLiteral("knowledge");
    case MeetingDetailTab::translation: return QStringLiteral("translation");
    }
    // Reached only for a value outside the declared enumerators. Leaving out a default case lets
    // compilers warn when a new tab is not handled.
    return QString();
}

MessageKey meetingDetailTabLabelKey(MeetingDetailTab tab)
{
    switch (tab) {
    case MeetingDetailTab::transcript: return MessageKey::meetingTabTranscript;
    case MeetingDetailTab::realtimeInterpret: return MessageKey::meetingTabRealtimeInterpret;
    case MeetingDetailTab::minutes: return MessageKey::meetingTabMinutes;
    case MeetingDetailTab::insight: return MessageKey::meetingTabInsight;
    case MeetingDetailTab::knowledge: return MessageKey::meetingTabKnowledge;
    case MeetingDetailTab::translation: return MessageKey::meetingTabTranslation;
    }
    return MessageKey::meetingTabTranscript;
}

// The two enums differ in names and order, so a cast would pick the wrong entry: minutes maps to
// summary and insight to interpretation.
MeetingFeedbackTab feedbackTabOf(MeetingDetailTab tab)
{
    switch (tab) {
    case MeetingDetailTab::transcript: return MeetingFeedbackTab::transcript;
    case MeetingDetailTab::realtimeInterpret: return MeetingFeedbackTab::realtimeInterpretation;
    case MeetingDetailTab::minutes: return MeetingFeedbackTab::summary;
    case MeetingDetailTab::insight: return MeetingFeedbackTab::interpretation;
    case MeetingDetailTab::knowledge: return MeetingFeedbackTab::knowledge;
    case MeetingDetailTab::translation: return MeetingFeedbackTab::translate;
    }
    return MeetingFeedbackTab::transcript;
}

ModelLabel MeetingDetailStandardTab::label() const
{
    return ModelLabel::ofKey(meetingDetailTabLabelKey(tab));
}

QString MeetingDetailStandardTab::selectionKey() const
{
    // The prefix keeps the two kinds of tab apart, as template notes use "template-" with a
    // number.
    return QStringLiteral("standard-") + meetingDetailTabName(tab);
}

ModelLabel MeetingDetailTemplateNoteTab::label() const
{
    return ModelLabel::ofText(note.tabLabel());
}

QString MeetingDetailTemplateNoteTab::selectionKey() const
{
    // Built from the note's id only, so a note whose text or label changes keeps its key and stays
    // selected.
    return QStringLiteral("template-") + QString::number(note.noteId);
}

bool MeetingDetailPageTab::isInMinutesGroup() const
{
    const MeetingDetailStandardTab *standard = asStandard();
    // A null pointer means the entry holds a template note, which belongs to the group; the test
    // also guards the dereference after it.
    return !standard || standard->tab == MeetingDetailTab::minutes;
}

ModelLabel MeetingDetailPageTab::label() const
{
    // The generic lambda compiles only while each kind in the variant offers label() with the same
    // return type; a new kind must do so too.
    return std::visit([](const auto &tab) { return tab.label(); }, m_kind);
}

QString MeetingDetailPageTab::selectionKey() const
{
    return std::visit([](const auto &tab) { return tab.selectionKey(); }, m_kind);
}

namespace {

// Asked only once the word is known to be a failure. Three words hit whichever tab asks, while
// MinutesFailed hits the minutes alone.
bool failureAffects(const QString &word, MeetingDetailTab tab)
{
    if (word == QLatin1String("Failed") || word == QLatin1String("Error") || word == QLatin1String("UploadFailed"))
        return true;
    return word == QLatin1String("MinutesFailed") && tab == MeetingDetailTab::minutes;
}

// Gives none only when the word is not in progress and summaryStatus is 1; a summaryStatus of 0
// reads as transcribing whatever the word says.
std::optional<MeetingModuleStatus> commonTail(const QString &word, qint64 summaryStatus)
{
    if (isMeetingProcessingInProgress(word) || summaryStatus != 1)
        return MeetingModuleStatus::transcribing;
    return std::nullopt;
}

} // namespace

// The checks run from most specific to most general and the first match wins, so their order
// matters.
std::optional<MeetingModuleStatus> effectiveModuleStatus(const MeetingDetail &detail, MeetingDetailTab tab)
{
    // The comparisons below are exact, so surrounding blanks would defeat them; a word of blanks
    // alone counts as empty.
    const QString word = detail.status.trimmed();
    const bool unfinished = word.isEmpty() && detail.summaryStatus != 1;
    const bool failed = isMeetingProcessingFailed(word);
    switch (tab) {
    case MeetingDetailTab::translation:
    case MeetingDetailTab::realtimeInterpret:
        return std::nullopt;
    case MeetingDetailTab::transcript:
        // Stored segments settle it: the transcript shows even if the meeting's status is a
        // failure.
        if (!detail.segments.isEmpty())
            return std::nullopt;
        if (unfinished)
            return MeetingModuleStatus::transcribing;
        if (failed)
            return word == QLatin1String("MinutesFailed") ? MeetingModuleStatus::transcribing : MeetingModuleStatus::error;
        return commonTail(word, detail.summaryStatus);
    case MeetingDetailTab::minutes:
    case MeetingDetailTab::insight:
    case MeetingDetailTab::knowledge: {
        const auto own = tab == MeetingDetailTab::minutes ? detail.minutes.status
            : tab == MeetingDetailTab::insight          ? detail.insight.status
                                                        : detail.knowledge.status;
        // The module's own status outranks the meeting's, so a module in error stays so while the
        // meeting is still processing.
        if (own)
            return own;
        if (unfinished)
            return MeetingModuleStatus::transcribing;
        // With MinutesFailed and no module status, the minutes give error while insight and
        // knowledge give transcribing.
        if (failed)
            return failureAffects(word, tab) ? MeetingModuleStatus::error : MeetingModuleStatus::transcribing;
        // Knowledge returns none here without reaching the summaryStatus check. The explicit
        // std::optional gives both branches of the conditional a common type.
        if (word == QLatin1String("Analyzing"))
            return tab == MeetingDetailTab::knowledge ? std::nullopt : std::optional(MeetingModuleStatus::transcribing);
        return commonTail(word, detail.summaryStatus);
    }
    }
    return std::nullopt;
}

bool shouldUsePipelineRetry(const MeetingDetail &detail)
{
    return isMeetingProcessingFailed(detail.status);
}

// The list order is the page order. Only the realtime tab depends on content; the others are
// listed even when empty.
QList<MeetingDetailTab> availableTabs(const MeetingDetail &detail)
{
    QList<MeetingDetailTab> tabs { MeetingDetailTab::transcript };
    if (!detail.realtimeInterpretBlocks.isEmpty())
        tabs.append(MeetingDetailTab::realtimeInterpret);
    tabs.append({ MeetingDetailTab::minutes, MeetingDetailTab::insight, MeetingDetailTab::knowledge,
        MeetingDetailTab::translation });
    return tabs;
}

// Notes hang on the minutes entry, so they appear only because availableTabs includes it. With two
// notes and no realtime blocks the result has seven tabs: transcript, minutes, both notes,
// insight, knowledge, translation.
QList<MeetingDetailPageTab> pageTabs(const MeetingDetail &detail)
{
    QList<MeetingDetailPageTab> tabs;
    for (MeetingDetailTab tab : availableTabs(detail)) {
        tabs.append(MeetingDetailStandardTab { tab });
        if (tab == MeetingDetailTab::minutes) {
            for (const MeetingTemplateNote &note : detail.templateNotes)
                tabs.append(MeetingDetailTemplateNoteTab { note });
        }
    }
    return tabs;
}

} // namespace vexo
