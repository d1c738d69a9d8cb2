/*
 * Opens the stop dialog's body in its time-limit form, awaits the outcome and narrows the stop
 * dialog's result to the two choices offered there.
 */
#include "widgets/record/meeting_record_max_duration_dialog.h"

#include "widgets/record/meeting_record_dialog_outcome.h"

namespace vexo {

QCoro::Task<std::optional<MeetingRecordMaxDurationDialogResult>> MeetingRecordMaxDurationDialog::show(
    QWidget *context, MeetingRecordStopDialog::DiscardAction onDiscard)
{
    MeetingRecordDialogOutcome outcome;
    MeetingRecordStopDialog::open(context, MeetingRecordStopDialog::Kind::maxDuration, std::move(onDiscard), outcome);
    const std::optional<MeetingRecordStopDialogResult> choice
        = meetingRecordDialogChoice<MeetingRecordStopDialogResult>(co_await outcome.result());
    if (choice == MeetingRecordStopDialogResult::endAndTranscribe)
        co_return MeetingRecordMaxDurationDialogResult::endAndTranscribe;
    if (choice == MeetingRecordStopDialogResult::discard)
        co_return MeetingRecordMaxDurationDialogResult::discard;
    // Both a dialog that went without a choice and a cancelled result end here, so the caller gets
    // none instead of a default.
    co_return std::nullopt;
}

} // namespace vexo
