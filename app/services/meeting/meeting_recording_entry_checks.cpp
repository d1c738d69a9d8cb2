#include "services/meeting/meeting_recording_entry_checks.h"

#include "services/core/desktop_permissions.h"

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

namespace vexo {

namespace {

// A coroutine of its own, so the permission object lives in its frame and not in a lambda's captures.
QCoro::Task<bool> microphoneAllowed(std::shared_ptr<DesktopPermissions> permissions)
{
    if (!permissions)
        co_return false;
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> answer = promise->future();
    permissions->checkMeetingRecord([promise](MeetingRecordPermissionResult result) {
        promise->addResult(result.allowed);
        promise->finish();
    });
    auto pending = answer;
    co_return co_await pending;
}

} // namespace

QCoro::Task<MeetingEntryCheckResult> MeetingRecordingEntryChecks::run()
{
    MeetingEntryCheckResult result;
    if (m_steps.ensureSession) {
        auto checking = m_steps.ensureSession();
        if (!co_await checking)
            co_return result; // sessionMissing
    }
    const std::optional<QString> userId = m_steps.userId ? m_steps.userId() : std::nullopt;
    result.precheck = MeetingPointsPrecheckResult::fail();
    if (m_steps.precheck) {
        auto prechecking = m_steps.precheck->precheck(userId.value_or(QString()));
        result.precheck = co_await prechecking;
    }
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
