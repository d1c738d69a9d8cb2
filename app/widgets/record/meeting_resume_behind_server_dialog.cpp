#include "widgets/record/meeting_resume_behind_server_dialog.h"

#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_record_dialog_outcome.h"

namespace vexo {

QCoro::Task<> MeetingResumeBehindServerDialog::show(QWidget *context, QString message)
{
    MeetingRecordDialogOutcome outcome;
    const S s = windowTexts(context);
    showMeetingRecordPanelDialog(context, outcome, [&](VexoDialogRoute *route) {
        VexoDesktopDialogPanel::Options panel;
        panel.title = s.meetingResumeClientBehindServerTitle();
        panel.message = message;
        panel.primaryAction = VexoDesktopDialogAction{s.commonConfirm(), outcome.closer(route, true)};
        panel.primaryAction->buttonKey = QStringLiteral("meeting-record-resume-refused-confirm");
        panel.width = VexoDesktopDialogWidth::standard;
        return panel;
    });
    co_await outcome.result();
}

} // namespace vexo
