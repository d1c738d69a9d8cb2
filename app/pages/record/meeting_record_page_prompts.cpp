/*
 * Answers each prompt at once, with no co_await and so no wait for the user; what has to be told
 * goes through toast(), which works only while the context widget lives.
 */
#include "pages/record/meeting_record_page_prompts.h"

#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_record_message_text.h"

namespace vexo {

QCoro::Task<bool> MeetingRecordPagePrompts::startFailed(MeetingRecordMessage message)
{
    toast(message, true);
    co_return false;
}

// The discard action is never called here.
QCoro::Task<MeetingRecordStopChoice> MeetingRecordPagePrompts::confirmStop(DiscardAction)
{
    co_return MeetingRecordStopChoice::endAndTranscribe;
}

QCoro::Task<MeetingRecordStopChoice> MeetingRecordPagePrompts::maxDurationReached(DiscardAction)
{
    co_return MeetingRecordStopChoice::endAndTranscribe;
}

QCoro::Task<MeetingPointsInsufficientChoice> MeetingRecordPagePrompts::pointsInsufficient(MeetingPointsInsufficientVariant)
{
    co_return MeetingPointsInsufficientChoice::cancelled;
}

QCoro::Task<> MeetingRecordPagePrompts::resumeRefused(QString message)
{
    // The refusal's own text is wrapped with the kind none to fit toast().
    toast({MeetingRecordText::none, message}, true);
    co_return;
}

QCoro::Task<bool> MeetingRecordPagePrompts::stopFailed()
{
    // Unlike startFailed, this shows no toast.
    co_return false;
}

void MeetingRecordPagePrompts::toast(MeetingRecordMessage message, bool isError)
{
    // The QPointer is null once the widget is destroyed, so a late message is dropped.
    if (!m_context)
        return;
    const QString text = meetingRecordMessageText(windowTexts(m_context), message);
    if (text.isEmpty())
        return;
    VexoToastOptions options;
    if (isError)
        options.tone = VexoTone::danger;
    showVexoToast(m_context, text, options);
}

} // namespace vexo
