/*
 * Runs the credits check before a recording and reduces it to one answer: true to go on, or false
 * after a toast or a dialog. It suspends at the gate and again at the dialog, and after each it
 * checks that the screen still exists before using it.
 */
#include "widgets/record/meeting_entry_points_ui.h"

#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_points_insufficient_dialog.h"

#include <QPointer>
#include <QWidget>

namespace vexo {

QCoro::Task<bool> MeetingEntryPointsUi::ensureProceedForMeetingRecording(QWidget *context,
                                                                         std::optional<QString> userId) const
{
    QPointer<QWidget> screen(context);
    // Copied before the first suspension, so the code after each co_await reads no member of this
    // object.
    const FollowUps followUps = m_followUps;
    const MeetingEntryPointsGateResult gate = co_await m_gate.evaluate(std::move(userId));
    if (!screen)
        co_return false;
    const S s = windowTexts(screen);
    // Handled ahead of the decision, so a missing user id gets the network error whatever the gate
    // decided.
    if (gate.precheck.isMissingUserId()) {
        showVexoToast(screen, s.meetingDetailNetworkError(), {.tone = VexoTone::danger});
        co_return false;
    }
    switch (gate.decision) {
    case MeetingEntryPointsDecision::proceedToPermission:
        co_return true;
    case MeetingEntryPointsDecision::abortPrecheckFailed:
        showVexoToast(screen,
                      gate.precheck.isNetworkFailure() ? s.meetingDetailNetworkError() : s.meetingRecordPointsCheckFailed(),
                      {.tone = VexoTone::danger});
        co_return false;
    // Both refusals share the dialog below; the decision only picks its variant.
    case MeetingEntryPointsDecision::showSubscriptionRequired:
    case MeetingEntryPointsDecision::showCreditsInsufficient:
        break;
    }
    const MeetingPointsGateDialogResult choice = co_await MeetingPointsInsufficientDialog::show(
        screen, gate.decision == MeetingEntryPointsDecision::showSubscriptionRequired
                    ? MeetingPointsInsufficientVariant::subscriptionRequired
                    : MeetingPointsInsufficientVariant::creditsInsufficient);
    if (!screen)
        co_return false;
    // A choice whose follow-up was not set opens nothing.
    if (choice == MeetingPointsGateDialogResult::openRecordingPack && followUps.openRecordingPack)
        followUps.openRecordingPack(screen);
    else if (choice == MeetingPointsGateDialogResult::openPlans && followUps.openPlans)
        followUps.openPlans(screen);
    co_return false;
}

} // namespace vexo
