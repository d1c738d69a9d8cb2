/*
 * Shows a notice with a single Confirm button and suspends the caller until the dialog has ended.
 * One function makes the wording from a set of window texts; it serves the first build and is also
 * handed to the dialog helper.
 */
#include "widgets/record/meeting_resume_behind_server_dialog.h"

#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_record_dialog_outcome.h"

namespace vexo {

QCoro::Task<> MeetingResumeBehindServerDialog::show(QWidget *context, QString message)
{
    MeetingRecordDialogOutcome outcome;
    // The lambda owns the message, so it can be called again with other texts. Trimming only tests
    // for blank: a message of spaces gives the service error, any other is shown untrimmed.
    const auto words = [message = std::move(message)](const S &s) {
        // The server's own words when it gave any; they stay as it wrote them.
        return VexoConfirmationTexts{s.meetingResumeClientBehindServerTitle(),
                                     message.trimmed().isEmpty() ? s.meetingRecordServiceError() : message,
                                     s.commonConfirm(), std::nullopt};
    };
    const VexoConfirmationTexts shown = words(windowTexts(context));
    showMeetingRecordPanelDialog(
        context, outcome,
        [&](VexoDialogRoute *route) {
            VexoDesktopDialogPanel::Options panel;
            panel.title = shown.title;
            panel.message = shown.message;
            panel.primaryAction = VexoDesktopDialogAction{shown.confirmLabel, outcome.closer(route, true)};
            panel.primaryAction->buttonKey = QStringLiteral("meeting-record-resume-refused-confirm");
            panel.width = VexoDesktopDialogWidth::standard;
            return panel;
        },
        words);
    co_await outcome.result();
}

} // namespace vexo
