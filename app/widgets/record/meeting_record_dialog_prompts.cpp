/*
 * Asks the user the questions of a recording through dialogs and hands the answers back as plain
 * choices. Each method first checks that there is a context widget and, without one, returns at
 * once with an answer that starts nothing. Otherwise it awaits the dialog and translates its
 * result into the caller's own enumeration or a bool. Dismissing a dialog therefore ends up as
 * cancelled or as no retry, except for held audio, where the dialog's answer is passed on as it
 * is.
 */
#include "widgets/record/meeting_record_dialog_prompts.h"

#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_points_insufficient_dialog.h"
#include "widgets/record/meeting_record_dialog_outcome.h"
#include "widgets/record/meeting_record_held_audio_dialog.h"
#include "widgets/record/meeting_record_max_duration_dialog.h"
#include "widgets/record/meeting_record_message_text.h"
#include "widgets/record/meeting_record_stop_dialog.h"
#include "widgets/record/meeting_resume_behind_server_dialog.h"

namespace vexo {

namespace {

// For the two retry questions: a click outside the dialog does not close it, so a failed start or
// stop is not brushed aside by a stray click.
VexoConfirmationOptions meetingRecordRetryOptions()
{
    VexoConfirmationOptions options;
    options.barrierDismissible = false;
    return options;
}

} // namespace

QCoro::Task<bool> MeetingRecordDialogPrompts::startFailed(MeetingRecordMessage message)
{
    if (!m_context)
        co_return false;
    const std::optional<bool> retry = co_await askMeetingRecordConfirmation(
        m_context,
        [message = std::move(message)](const S &s) {
            return VexoConfirmationTexts{s.meetingRecordStartFailed(), meetingRecordMessageText(s, message),
                                         s.meetingRetry(), s.meetingCancel()};
        },
        meetingRecordRetryOptions());
    // True only for the retry button. Comparing the optional covers the rest: false from cancel
    // and none from a lost window both give false.
    co_return retry == true;
}

// Moves the discard action on to the dialog; only the choice comes back here.
QCoro::Task<MeetingRecordStopChoice> MeetingRecordDialogPrompts::confirmStop(DiscardAction discard)
{
    if (!m_context)
        co_return MeetingRecordStopChoice::cancelled;
    // Named before the switch: gcc 12 mishandles a co_await in a switch condition.
    const MeetingRecordStopDialogResult result = co_await MeetingRecordStopDialog::show(m_context, std::move(discard));
    switch (result) {
    case MeetingRecordStopDialogResult::endAndTranscribe:
        co_return MeetingRecordStopChoice::endAndTranscribe;
    case MeetingRecordStopDialogResult::discard:
        co_return MeetingRecordStopChoice::discard;
    // Leaves the switch for the shared return below, so a result outside the listed cases would
    // count as cancelled as well, and nothing is stopped or discarded by default.
    case MeetingRecordStopDialogResult::cancelled:
        break;
    }
    co_return MeetingRecordStopChoice::cancelled;
}

QCoro::Task<MeetingRecordStopChoice> MeetingRecordDialogPrompts::maxDurationReached(DiscardAction discard)
{
    if (!m_context)
        co_return MeetingRecordStopChoice::cancelled;
    const std::optional<MeetingRecordMaxDurationDialogResult> choice
        = co_await MeetingRecordMaxDurationDialog::show(m_context, std::move(discard));
    // An empty choice equals neither value, so a dialog that ended without an answer passes both
    // tests and reaches cancelled.
    if (choice == MeetingRecordMaxDurationDialogResult::endAndTranscribe)
        co_return MeetingRecordStopChoice::endAndTranscribe;
    if (choice == MeetingRecordMaxDurationDialogResult::discard)
        co_return MeetingRecordStopChoice::discard;
    co_return MeetingRecordStopChoice::cancelled;
}

QCoro::Task<MeetingPointsInsufficientChoice> MeetingRecordDialogPrompts::pointsInsufficient(
    MeetingPointsInsufficientVariant variant)
{
    if (!m_context)
        co_return MeetingPointsInsufficientChoice::cancelled;
    // The variant only selects what the dialog shows; the mapping of its result is the same for
    // each.
    const MeetingPointsGateDialogResult result = co_await MeetingPointsInsufficientDialog::show(m_context, variant);
    switch (result) {
    case MeetingPointsGateDialogResult::openPlans:
        co_return MeetingPointsInsufficientChoice::openPlans;
    case MeetingPointsGateDialogResult::openRecordingPack:
        co_return MeetingPointsInsufficientChoice::openRecordingPack;
    case MeetingPointsGateDialogResult::cancel:
        break;
    }
    co_return MeetingPointsInsufficientChoice::cancelled;
}

// There is nothing to choose, so the task carries no value; awaiting it holds the caller until the
// dialog is done.
QCoro::Task<> MeetingRecordDialogPrompts::resumeRefused(QString message)
{
    if (!m_context)
        co_return;
    co_await MeetingResumeBehindServerDialog::show(m_context, std::move(message));
}

// Unlike startFailed() it takes no message and its wording is fixed. The "later" button stands in
// the cancel place and so gives false.
QCoro::Task<bool> MeetingRecordDialogPrompts::stopFailed()
{
    if (!m_context)
        co_return false;
    const std::optional<bool> retry = co_await askMeetingRecordConfirmation(
        m_context,
        [](const S &s) {
            return VexoConfirmationTexts{s.meetingFinalizeFailedTitle(), s.meetingFinalizeFailedMessage(),
                                         s.meetingRetry(), s.meetingFinalizeFailedLater()};
        },
        meetingRecordRetryOptions());
    co_return retry == true;
}

QCoro::Task<std::optional<bool>> MeetingRecordDialogPrompts::heldAudioUnsent(HeldAudioRetry retry)
{
    // False and not none without a context, so a caller that tells the two apart sees a missing
    // window as a given "no".
    if (!m_context)
        co_return false;
    co_return co_await MeetingRecordHeldAudioDialog::ask(m_context, std::move(retry));
}

// Returns without waiting, unlike the dialogs. The text is worded once, in the window's language
// at the time of the call.
void MeetingRecordDialogPrompts::toast(MeetingRecordMessage message, bool isError)
{
    if (!m_context)
        return;
    const QString text = meetingRecordMessageText(windowTexts(m_context), message);
    // A message that has no wording shows nothing, rather than an empty toast.
    if (text.isEmpty())
        return;
    VexoToastOptions options;
    // Only errors set a tone; other messages keep the default of VexoToastOptions.
    if (isError)
        options.tone = VexoTone::danger;
    showVexoToast(m_context, text, options);
}

} // namespace vexo
