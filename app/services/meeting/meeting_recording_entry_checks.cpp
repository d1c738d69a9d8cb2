/*
 * Decides whether a recording may start by running injected steps one after another in a single
 * coroutine. Each step that stops the run returns at once with its own outcome, so later steps,
 * the microphone prompt among them, are not reached. The callback-style permission query is turned
 * into an awaitable here, so run() can wait for it like the other steps.
 */
#include "services/meeting/meeting_recording_entry_checks.h"

#include "common/async_context.h"
#include "services/core/desktop_permissions.h"
#include "services/media/audio_task.h"

#include <functional>
#include <memory>

namespace vexo {

namespace {

// A coroutine of its own, so the permission object lives in its frame and not in a lambda's captures.
// The answer resumes it as the window that asked, whichever turn delivers it, so the entry's later
// lines are that window's.
QCoro::Task<bool> microphoneAllowed(std::shared_ptr<DesktopPermissions> permissions)
{
    if (!permissions)
        co_return false;
    Completion<bool> answer;
    auto allowed = std::make_shared<bool>(false);
    // The two lambdas share the flag: the permission callback writes it first and then calls
    // settle, which reads it to resolve the completion.
    std::function<void()> settle = carryAsyncContext([answer, allowed] { answer.resolve(*allowed); });
    permissions->checkMeetingRecord([allowed, settle](MeetingRecordPermissionResult result) {
        *allowed = result.allowed;
        settle();
    });
    const Result<bool> outcome = co_await answer;
    // An await that ends without a value counts as a refusal.
    co_return outcome.ok() && outcome.value();
}

} // namespace

QCoro::Task<MeetingEntryCheckResult> MeetingRecordingEntryChecks::run()
{
    MeetingEntryCheckResult result;
    // An unset step is skipped. Without this one the run goes straight on to the user id.
    if (m_steps.ensureSession) {
        auto checking = m_steps.ensureSession();
        if (!co_await checking)
            co_return result; // sessionMissing
    }
    const std::optional<QString> userId = m_steps.userId ? m_steps.userId() : std::nullopt;
    // Set before the service is consulted, so a run without a service is judged as a failed
    // pre-check and not by a default-constructed result.
    result.precheck = MeetingPointsPrecheckResult::fail();
    if (m_steps.precheck) {
        auto prechecking = m_steps.precheck->precheck(userId.value_or(QString()));
        result.precheck = co_await prechecking;
    }
    // Must come before the points decision: the outcome still holds its initial sessionMissing
    // here, which is the right answer for this case.
    if (result.precheck.isMissingUserId())
        co_return result; // sessionMissing
    const MeetingEntryPointsDecision decision = meetingEntryPointsDecision(result.precheck);
    logMeetingEntryPointsDecision(decision, result.precheck);
    switch (decision) {
    case MeetingEntryPointsDecision::abortPrecheckFailed:
        result.outcome = MeetingEntryCheckOutcome::precheckFailed;
        co_return result;
    case MeetingEntryPointsDecision::showSubscriptionRequired:
        result.outcome = MeetingEntryCheckOutcome::subscriptionRequired;
        co_return result;
    case MeetingEntryPointsDecision::showCreditsInsufficient:
        result.outcome = MeetingEntryCheckOutcome::creditsInsufficient;
        co_return result;
    case MeetingEntryPointsDecision::proceedToPermission: break;
    }
    if (m_steps.microphoneAllowed) {
        auto asking = m_steps.microphoneAllowed();
        if (!co_await asking) {
            result.outcome = MeetingEntryCheckOutcome::microphoneDenied;
            co_return result;
        }
    }
    // Stays empty when no probe is set, which the storage alert receives as an unknown figure.
    std::optional<qint64> freeBytes;
    if (m_steps.freeDiskBytes) {
        auto probing = m_steps.freeDiskBytes();
        freeBytes = co_await probing;
    }
    result.storage = meetingLocalStorageAlert(freeBytes);
    // An unknown figure lets the recording start: the monitor keeps probing while it runs.
    result.outcome = result.storage == MeetingLocalStorageAlert::exhausted ? MeetingEntryCheckOutcome::storageExhausted
                                                                           : MeetingEntryCheckOutcome::ready;
    co_return result;
}

std::function<QCoro::Task<bool>()> meetingMicrophoneCheckOf(std::shared_ptr<DesktopPermissions> permissions)
{
    return [permissions] { return microphoneAllowed(permissions); };
}

} // namespace vexo
