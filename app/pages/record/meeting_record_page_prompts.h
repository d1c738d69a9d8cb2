#pragma once

#include "services/recording/meeting_record_prompts.h"

#include <QPointer>
#include <QWidget>

namespace vexo {

// The record page's answers while the recording dialogs are not shown: failures and refusals
// become toasts, a stop ends and transcribes, and every other choice takes its cancel value.
class MeetingRecordPagePrompts final : public MeetingRecordPrompts
{
public:
    explicit MeetingRecordPagePrompts(QWidget *context) : m_context(context) {}

    QCoro::Task<bool> startFailed(MeetingRecordMessage message) override;
    QCoro::Task<MeetingRecordStopChoice> confirmStop(DiscardAction discard) override;
    QCoro::Task<MeetingRecordStopChoice> maxDurationReached(DiscardAction discard) override;
    QCoro::Task<MeetingPointsInsufficientChoice> pointsInsufficient(MeetingPointsInsufficientVariant variant) override;
    QCoro::Task<> resumeRefused(QString message) override;
    QCoro::Task<bool> stopFailed() override;
    void toast(MeetingRecordMessage message, bool isError) override;

private:
    QPointer<QWidget> m_context;
};

} // namespace vexo
