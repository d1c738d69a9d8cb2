#pragma once

#include "services/recording/meeting_record_phase.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vexo {

// The decisions a recording asks of the user. The recording screens show them as dialogs; a
// dialog closed without a choice answers its cancel value.
class MeetingRecordPrompts
{
public:
    using DiscardAction = std::function<QCoro::Task<bool>()>;

    virtual ~MeetingRecordPrompts() = default;
    // True: try again.
    virtual QCoro::Task<bool> startFailed(MeetingRecordMessage message) = 0;
    // The dialog runs `discard` itself after its own confirmation and answers `discard` only when
    // that succeeded.
    virtual QCoro::Task<MeetingRecordStopChoice> confirmStop(DiscardAction discard) = 0;
    // The 6 h limit was reached; same choices as the stop dialog, without resuming.
    virtual QCoro::Task<MeetingRecordStopChoice> maxDurationReached(DiscardAction discard) = 0;
    virtual QCoro::Task<MeetingPointsInsufficientChoice> pointsInsufficient(MeetingPointsInsufficientVariant variant) = 0;
    virtual QCoro::Task<> resumeRefused(QString message) = 0;
    // True: retry the stop; false: exit anyway.
    virtual QCoro::Task<bool> stopFailed() = 0;
    // Stores or sends the audio held only in memory once more: true once none is left there.
    using HeldAudioRetry = std::function<QCoro::Task<bool>()>;
    // The window is about to go while audio the disk refused is neither stored nor sent. "Try
    // again" runs `retry` while the question stays up, and the question stays after a retry that
    // left audio in memory. True: a retry left none; false: close anyway; none: the question was
    // closed, and so is not the window.
    virtual QCoro::Task<std::optional<bool>> heldAudioUnsent(HeldAudioRetry retry) = 0;
    virtual void toast(MeetingRecordMessage message, bool isError) = 0;
};

} // namespace vexo
