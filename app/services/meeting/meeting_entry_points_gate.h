#pragma once

#include "models/meeting_points.h"
#include "services/meeting/meeting_points_precheck_service.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vexo {

struct MeetingEntryPointsGateResult
{
    MeetingEntryPointsDecision decision = MeetingEntryPointsDecision::abortPrecheckFailed;
    MeetingPointsPrecheckResult precheck;
};

// Whether the user's credits allow a meeting recording: the server's points check and the decision
// taken from it, logged once. Never throws. UI thread.
class MeetingEntryPointsGate
{
public:
    // The points check of one user id (absent: the check itself answers the missing id).
    using Precheck = std::function<QCoro::Task<MeetingPointsPrecheckResult>(QString userId)>;

    explicit MeetingEntryPointsGate(Precheck precheck) : m_precheck(std::move(precheck)) {}

    QCoro::Task<MeetingEntryPointsGateResult> evaluate(std::optional<QString> userId) const;
    [[nodiscard]] static MeetingEntryPointsDecision decisionFromPrecheck(const MeetingPointsPrecheckResult &result)
    {
        return meetingEntryPointsDecision(result);
    }

private:
    Precheck m_precheck;
};

} // namespace vexo
