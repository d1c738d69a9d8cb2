#pragma once

#include "services/recording/meeting_record_prompts.h"

#include <QPointer>
#include <QWidget>

namespace vexo {

// The recording's decisions asked as the recording screens' dialogs over one window: the session
// awaits each answer. A window gone before or during a dialog answers the cancel value. UI thread.
class MeetingRecordDialogPrompts final : public MeetingRecordPrompts
{
public:
    explicit MeetingRecordDialogPrompts(QWidget *context) : m_context(context) {}

    QCoro::Task<bool> startFailed(MeetingRecordMessage message) override;
    QCoro::Task<MeetingRecordStopChoice> confirmStop(DiscardAction discard) override;
    QCoro::Task<MeetingRecordStopChoice> maxDurationReached(DiscardAction discard) override;
    QCoro::Task<MeetingPointsInsufficientChoice> pointsInsufficient(MeetingPointsInsufficientVariant variant) override;
    QCoro::Task<> resumeRefused(QString message) override;
    QCoro::Task<bool> stopFailed() override;
    QCoro::Task<std::optional<bool>> heldAudioUnsent(HeldAudioRetry retry) override;
    void toast(MeetingRecordMessage message, bool isError) override;

private:
    QPointer<QWidget> m_context;
};

} // namespace vexo
