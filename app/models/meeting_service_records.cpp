/*
 * Reads speaker candidates and maps share modules and feedback statuses to or from their wire
 * words.
 */
#include "models/meeting_service_records.h"

#include "common/json_read.h"

namespace vexo {

MeetingSpeakerCandidate MeetingSpeakerCandidate::fromJson(const json::WireValue &json)
{
    return {json::trimmedText(json::at(json, "speakerId")), json::trimmedText(json::at(json, "speakerName")),
            json::trimmedText(json::at(json, "speakerAvatar")), json::trimmedText(json::at(json, "kind"))};
}

QString wireWord(MeetingShareModule module)
{
    // There is no default case, so compilers that check enum switches can point out a module added
    // without a word. A value outside the enum reaches the end and gives a null string.
    switch (module) {
    case MeetingShareModule::recording: return QStringLiteral("RECORDING");
    case MeetingShareModule::transcript: return QStringLiteral("TRANSCRIPT");
    case MeetingShareModule::realtimeInterpretation: return QStringLiteral("REALTIME_INTERPRETATION");
    case MeetingShareModule::detailedSummary: return QStringLiteral("DETAILED_SUMMARY");
    case MeetingShareModule::aiInsight: return QStringLiteral("AI_INSIGHT");
    case MeetingShareModule::translate: return QStringLiteral("TRANSLATE");
    }
    return {};
}

std::optional<MeetingFeedbackStatus> tryParseMeetingFeedbackStatus(const QString &word)
{
    const QString trimmed = word.trimmed();
    // Each status is compared through its own wireWord, so the spelling is not repeated here. A
    // new status must be added to this list to be recognised.
    for (const MeetingFeedbackStatus status :
         {MeetingFeedbackStatus::like, MeetingFeedbackStatus::dislike, MeetingFeedbackStatus::cancel}) {
        if (wireWord(status) == trimmed)
            return status;
    }
    return std::nullopt;
}

} // namespace vexo
