#pragma once

#include "models/meeting_detail.h"
#include "models/meeting_detail_tabs.h"

#include <QDateTime>
#include <QSet>
#include <QTimeZone>
#include <QString>

#include <chrono>
#include <optional>

namespace vexo {

class S;

// What a standard tab of the detail page shows around (or instead of) its content.
enum class MeetingArtifactState { ready, processing, retrying, failed, stale };

// The page's own flags that change how the server's detail is shown while actions settle.
struct MeetingDetailFlags
{
    QSet<MeetingDetailTab> regenerating;
    bool pipelineRetryRunning = false;
    bool artifactsStale = false;
    bool identityRegenerating = false;
};

[[nodiscard]] bool tabHasContent(const MeetingDetail &detail, MeetingDetailTab tab);
[[nodiscard]] bool isInsightIdentityRegenerating(const MeetingDetail &detail);
[[nodiscard]] MeetingArtifactState artifactState(const MeetingDetail &detail, MeetingDetailTab tab,
                                                 const MeetingDetailFlags &flags);
[[nodiscard]] bool canEditMinutes(const MeetingDetail &detail, const MeetingDetailFlags &flags, bool hasService);

// The server still works on the meeting: the generating poll runs while this holds.
[[nodiscard]] bool isPipelineGenerating(const MeetingDetail &detail);
[[nodiscard]] bool needsDetailGeneratingPoll(const std::optional<MeetingDetail> &detail, const MeetingDetailFlags &flags);
// After a poll cycle: whether another one follows.
[[nodiscard]] bool generatingPollContinues(const std::optional<MeetingDetail> &detail, const MeetingDetailFlags &flags,
                                           bool firstCycle);

// The module word of the regenerate request; none for tabs that cannot be regenerated.
[[nodiscard]] std::optional<QString> regenerateModuleWord(MeetingDetailTab tab);

// Changes exactly when the languages or the transcript text change.
[[nodiscard]] QString translationHydrateSignature(const MeetingDetail &detail, const QString &pageMeetingId);

// Index of the last tab of the minutes group (the minutes tab or its last template note); -1 when absent.
[[nodiscard]] int minutesGroupEndIndex(const QList<MeetingDetailPageTab> &tabs);

// "mm:ss" while the whole hours are 0, else "HH:mm:ss" (hours may run past two digits).
[[nodiscard]] QString formatMeetingPlaybackDuration(std::chrono::milliseconds duration);
[[nodiscard]] inline QString formatMeetingOffset(qint64 offsetMs)
{
    return formatMeetingPlaybackDuration(std::chrono::milliseconds(offsetMs));
}

// zh, en, ja and ko write the creation time with the catalogue's month-day-time template.
[[nodiscard]] bool meetingDetailUsesMonthDayTimeTemplate(const QString &localeName);
// The header's creation time in the window's locale and time zone.
[[nodiscard]] QString formatMeetingCreatedAt(const S &texts, const QDateTime &created, const QString &localeName,
                                             const QDateTime &now, const QTimeZone &zone);

// The end of segment i's row: its own end when after its start, else the next start, else the meeting's end.
[[nodiscard]] qint64 transcriptRowEnd(const QList<MeetingTranscriptSegment> &segments, qsizetype i,
                                      std::chrono::milliseconds duration);
// The first segment whose row span holds the position; none when no span does.
[[nodiscard]] std::optional<qsizetype> activeTranscriptIndex(std::chrono::milliseconds duration, qint64 positionMs,
                                                             const QList<MeetingTranscriptSegment> &segments);

} // namespace vexo
