#pragma once

#include "services/recording/meeting_record_phase.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

namespace vexo {

class MeetingRecordDialogOutcome;
class VexoDialogRoute;

enum class MeetingPointsGateDialogResult
{
    cancel,
    openPlans,
    openRecordingPack,
};

// The offer when the credits check refuses a recording: a plan for a free account; a recording
// pack or a better plan for a paying one without enough credits. It opens nothing itself: the
// caller acts on the choice. Not dismissible by a click outside.
class MeetingPointsInsufficientDialog : public QWidget
{
    Q_OBJECT

public:
    // A close without a choice counts as cancel.
    static QCoro::Task<MeetingPointsGateDialogResult> show(QWidget *context, MeetingPointsInsufficientVariant variant);

    MeetingPointsInsufficientDialog(MeetingPointsInsufficientVariant variant, VexoDialogRoute *route,
                                    const MeetingRecordDialogOutcome &outcome, QWidget *parent = nullptr);
};

} // namespace vexo
