/*
 * Runs the supplied points check, turns its result into a decision and logs both. Exceptions
 * become a failed check.
 */
#include "services/meeting/meeting_entry_points_gate.h"

namespace vexo {

QCoro::Task<MeetingEntryPointsGateResult> MeetingEntryPointsGate::evaluate(std::optional<QString> userId) const
{
    MeetingPointsPrecheckResult precheck;
    try {
        // Stays the result when no check was supplied.
        precheck = MeetingPointsPrecheckResult::fail();
        if (m_precheck)
            precheck = co_await m_precheck(userId.value_or(QString()));
    } catch (...) {
        precheck = MeetingPointsPrecheckResult::fail();
    }
    const MeetingEntryPointsDecision decision = decisionFromPrecheck(precheck);
    logMeetingEntryPointsDecision(decision, precheck);
    co_return MeetingEntryPointsGateResult{decision, std::move(precheck)};
}

} // namespace vexo
