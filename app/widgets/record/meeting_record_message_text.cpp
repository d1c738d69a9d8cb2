/*
 * Puts a record message into words: text from the server wins when it holds more than whitespace,
 * otherwise the message's code picks an entry of the language catalogue.
 */
#include "widgets/record/meeting_record_message_text.h"

namespace vexo {

QString meetingRecordTextOf(const S &s, MeetingRecordText text)
{
    switch (text) {
    case MeetingRecordText::none: return {};
    case MeetingRecordText::checkingPoints: return s.meetingRecordCheckingPoints();
    case MeetingRecordText::serviceTimeout: return s.meetingRecordServiceTimeout();
    case MeetingRecordText::connectFailed: return s.meetingRecordConnectFailed();
    case MeetingRecordText::serviceError: return s.meetingRecordServiceError();
    case MeetingRecordText::audioStartFailed: return s.meetingAudioStartFailedMessage();
    case MeetingRecordText::networkError: return s.meetingDetailNetworkError();
    case MeetingRecordText::pointsCheckFailed: return s.meetingRecordPointsCheckFailed();
    case MeetingRecordText::resumeFailed: return s.meetingRecordResumeFailed();
    case MeetingRecordText::notRestored: return s.meetingRecordNotRestored();
    case MeetingRecordText::markFailed: return s.meetingMarkFailed();
    case MeetingRecordText::interpretQuotaExhausted: return s.meetingRecordFreeInterpretExhausted();
    case MeetingRecordText::interpretToggleFailed: return s.meetingRecordInterpretToggleFailed();
    }
    // Reached only by a value outside the listed cases; it reads as empty, like none.
    return {};
}

QString meetingRecordMessageText(const S &s, const MeetingRecordMessage &message)
{
    // Trimming serves the test alone: a text of two spaces counts as missing, while one with words
    // is returned with its outer spaces kept.
    if (!message.serverText.trimmed().isEmpty())
        return message.serverText;
    return meetingRecordTextOf(s, message.text);
}

} // namespace vexo
