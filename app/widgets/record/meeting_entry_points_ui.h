#pragma once

#include "services/meeting/meeting_entry_points_gate.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace vexo {

// The credits step before a recording for screens outside the record window (the recordings
// list's start and import): the gate's decision, its toasts, and the billing follow-up the user
// picks in the insufficient-credits dialog. UI thread.
class MeetingEntryPointsUi
{
public:
    struct FollowUps
    {
        // The recording-pack checkout dialog.
        std::function<void(QWidget *context)> openRecordingPack;
        // The first-pay cashier, or the upgrade dialog for a paying account.
        std::function<void(QWidget *context)> openPlans;
    };

    MeetingEntryPointsUi(MeetingEntryPointsGate gate, FollowUps followUps)
        : m_gate(std::move(gate)), m_followUps(std::move(followUps))
    {
    }

    // True: the caller may go on. False after every refusal, also after a purchase through the
    // follow-up: the user starts again. A screen gone meanwhile gets false and nothing shown.
    QCoro::Task<bool> ensureProceedForMeetingRecording(QWidget *context, std::optional<QString> userId) const;

private:
    MeetingEntryPointsGate m_gate;
    FollowUps m_followUps;
};

} // namespace vexo
