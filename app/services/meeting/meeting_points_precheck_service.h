#pragma once

#include "models/meeting_points.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace vexo {

class HttpManager;

// Asks the server whether the user's plan and points allow a meeting recording. Never throws:
// failures are unsuccessful results (no reason for a failed request). UI thread.
class MeetingPointsPrecheckService
{
public:
    static inline const QString kPath = QStringLiteral("/quarnasst-admin/points/tasks/precheck");
    static inline const QString kAbilityCode = QStringLiteral("MEETING_RECORDING");

    explicit MeetingPointsPrecheckService(HttpManager &http) : m_http(http) {}

    QCoro::Task<MeetingPointsPrecheckResult> precheck(QString userId);

private:
    HttpManager &m_http;
};

enum class MeetingEntryPointsDecision { proceedToPermission, abortPrecheckFailed, showSubscriptionRequired, showCreditsInsufficient };

// Failed check, allowed, free account, otherwise not enough credits, in this order.
[[nodiscard]] MeetingEntryPointsDecision meetingEntryPointsDecision(const MeetingPointsPrecheckResult &result);
// "MeetingEntryPointsDecision." and the value name, as the log lines print it.
[[nodiscard]] QString meetingEntryPointsDecisionName(MeetingEntryPointsDecision decision);
// The one "[POINTS] decision=" line of a decision and the check it was taken from.
void logMeetingEntryPointsDecision(MeetingEntryPointsDecision decision, const MeetingPointsPrecheckResult &result);

} // namespace vexo
