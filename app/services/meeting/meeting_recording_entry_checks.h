#pragma once

#include "models/meeting_points.h"
#include "services/meeting/meeting_disk_probe.h"
#include "services/meeting/meeting_points_precheck_service.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class DesktopPermissions;

enum class MeetingEntryCheckOutcome {
    sessionMissing,       // no signed-in user, or the pre-check found none
    precheckFailed,       // the pre-check itself failed (network or server)
    subscriptionRequired, // a free account
    creditsInsufficient,
    microphoneDenied,
    storageExhausted,
    ready,
};

struct MeetingEntryCheckResult
{
    MeetingEntryCheckOutcome outcome = MeetingEntryCheckOutcome::sessionMissing;
    MeetingPointsPrecheckResult precheck;
    MeetingLocalStorageAlert storage = MeetingLocalStorageAlert::unknown;
};

// What a recording must pass before it starts, in this order, each only after the one before
// passed: a signed-in session, the server's points pre-check, the microphone permission, and
// enough free disk for offline audio. UI thread.
class MeetingRecordingEntryChecks
{
public:
    struct Steps
    {
        std::function<QCoro::Task<bool>()> ensureSession;
        std::function<std::optional<QString>()> userId;
        std::shared_ptr<MeetingPointsPrecheckService> precheck;
        std::function<QCoro::Task<bool>()> microphoneAllowed;
        std::function<QCoro::Task<std::optional<qint64>>()> freeDiskBytes;
    };

    explicit MeetingRecordingEntryChecks(Steps steps) : m_steps(std::move(steps)) {}

    QCoro::Task<MeetingEntryCheckResult> run();

private:
    Steps m_steps;
};

// The window's microphone permission as an awaitable step.
[[nodiscard]] std::function<QCoro::Task<bool>()> meetingMicrophoneCheckOf(std::shared_ptr<DesktopPermissions> permissions);

} // namespace vexo
