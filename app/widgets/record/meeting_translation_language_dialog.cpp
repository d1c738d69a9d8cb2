/*
 * Wraps the callback-style language dialog as a coroutine: the pick goes into an outcome as an
 * integer variant, and the awaiting caller gets it back as the enum, or none.
 */
#include "widgets/record/meeting_translation_language_dialog.h"

#include "widgets/meeting_detail/meeting_translation_language_dialog.h"
#include "widgets/record/meeting_record_dialog_outcome.h"

namespace vexo {

QCoro::Task<std::optional<MeetingTranslationTarget>> askMeetingTranslationLanguage(
    QWidget *context, MeetingTranslationTarget current, std::optional<MeetingTranslationTarget> disabledTarget)
{
    MeetingRecordDialogOutcome outcome;
    VexoDialogRoute *route = showMeetingTranslationLanguageDialog(
        context, current, disabledTarget, [outcome](std::optional<MeetingTranslationTarget> picked) {
            // An enum value of 0 still counts as a pick, because only an empty optional stands for
            // no choice.
            outcome.resolve(picked ? std::optional<QVariant>(int(*picked)) : std::nullopt);
        });
    outcome.watch(route);
    QCoro::Task<std::optional<QVariant>> waiting = outcome.result();
    const std::optional<QVariant> value = co_await std::move(waiting);
    co_return meetingRecordDialogChoice<MeetingTranslationTarget>(value);
}

} // namespace vexo
