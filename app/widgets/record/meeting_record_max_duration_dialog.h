#pragma once

#include "widgets/record/meeting_record_stop_dialog.h"

namespace vexo {

enum class MeetingRecordMaxDurationDialogResult
{
    endAndTranscribe,
    discard,
};

// The forced end at the recording time limit: end and save, or discard after the same
// confirmation as the stop dialog. No close icon and no click outside: the user must choose.
class MeetingRecordMaxDurationDialog
{
public:
    // None when the dialog went away by other means (its window closed).
    static QCoro::Task<std::optional<MeetingRecordMaxDurationDialogResult>> show(
        QWidget *context, MeetingRecordStopDialog::DiscardAction onDiscard);
};

} // namespace vexo
