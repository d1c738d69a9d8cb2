/*
 * Turns a meeting's detail and the page's flags into decisions for the detail page, without
 * keeping any state. artifactState weighs a tab's content, its module status and the flags into
 * one state, and canEditMinutes builds on that. needsDetailGeneratingPoll and
 * generatingPollContinues answer whether to begin and whether to go on polling, sharing the
 * identity and pipeline checks. The remaining functions serve the translation signature, the tab
 * order, the playback position in the transcript and the time texts; the current time and zone are
 * passed in by the caller.
 */
#include "services/meeting/meeting_detail_rules.h"

#include "models/meeting_list_item.h"
#include "services/meeting/recording_list_time.h"

#include <algorithm>

namespace vexo {

bool tabHasContent(const MeetingDetail &detail, MeetingDetailTab tab)
{
    switch (tab) {
    case MeetingDetailTab::transcript: return !detail.segments.isEmpty();
    case MeetingDetailTab::minutes: return detail.minutes.hasContent();
    case MeetingDetailTab::insight: return detail.insight.hasAiContent();
    case MeetingDetailTab::knowledge: return detail.knowledge.hasContent();
    case MeetingDetailTab::realtimeInterpret: return !detail.realtimeInterpretBlocks.isEmpty();
    // Judged by the transcript, the text there is to translate, not by whether a translation
    // exists.
    case MeetingDetailTab::translation: return !detail.segments.isEmpty();
    }
    return false;
}

// Both conditions are needed: an edited identity whose insight module is no longer transcribing
// does not count.
bool isInsightIdentityRegenerating(const MeetingDetail &detail)
{
    return detail.insight.identityJudgmentEdited
        && effectiveModuleStatus(detail, MeetingDetailTab::insight) == MeetingModuleStatus::transcribing;
}

// The first matching rule wins, so the order of the checks sets the priority. For example,
// knowledge that is marked regenerating and also has an error status shows retrying if it has
// content, not failed.
MeetingArtifactState artifactState(const MeetingDetail &detail, MeetingDetailTab tab, const MeetingDetailFlags &flags)
{
    // These two tabs are ready even when empty; their content plays no part here.
    if (tab == MeetingDetailTab::translation || tab == MeetingDetailTab::realtimeInterpret)
        return MeetingArtifactState::ready;
    const bool content = tabHasContent(detail, tab);
    // During a pipeline retry the module statuses are not consulted. A transcript with text stays
    // ready, other tabs with content show retrying, and empty ones show processing.
    if (flags.pipelineRetryRunning) {
        if (tab == MeetingDetailTab::transcript && content)
            return MeetingArtifactState::ready;
        return content ? MeetingArtifactState::retrying : MeetingArtifactState::processing;
    }
    const std::optional<MeetingModuleStatus> status = effectiveModuleStatus(detail, tab);
    // The transcript is settled here, so the regenerating and stale flags never affect it. A
    // missing status counts as ready.
    if (tab == MeetingDetailTab::transcript) {
        if (status == MeetingModuleStatus::transcribing)
            return MeetingArtifactState::processing;
        return status == MeetingModuleStatus::error ? MeetingArtifactState::failed : MeetingArtifactState::ready;
    }
    // Has to come before the regenerating rule below: a changed identity shows processing even
    // when earlier insight content exists, where that rule would give retrying.
    if (tab == MeetingDetailTab::insight
        && (isInsightIdentityRegenerating(detail)
            || (flags.identityRegenerating && flags.regenerating.contains(MeetingDetailTab::insight))))
        return MeetingArtifactState::processing;
    if (status == MeetingModuleStatus::transcribing)
        return MeetingArtifactState::processing;
    if (flags.regenerating.contains(tab))
        return content ? MeetingArtifactState::retrying : MeetingArtifactState::processing;
    // Minutes the reader could not make sense of fail on their own; the other tabs stay readable.
    if (status == MeetingModuleStatus::error || (tab == MeetingDetailTab::minutes && detail.minutes.malformed))
        return MeetingArtifactState::failed;
    // An empty tab is never stale; it falls through to ready.
    if (flags.artifactsStale && content)
        return MeetingArtifactState::stale;
    return MeetingArtifactState::ready;
}

// Stale and retrying minutes stay editable; only processing and failed ones are refused, and only
// once summaryStatus is 1.
bool canEditMinutes(const MeetingDetail &detail, const MeetingDetailFlags &flags, bool hasService)
{
    if (!hasService || detail.summaryStatus != 1)
        return false;
    const MeetingArtifactState state = artifactState(detail, MeetingDetailTab::minutes, flags);
    return state != MeetingArtifactState::processing && state != MeetingArtifactState::failed;
}

// The status word outranks summaryStatus: a failed word gives false even with summaryStatus 0, and
// an in-progress word gives true even with 1. Only a word that is neither leaves the decision to
// summaryStatus.
bool isPipelineGenerating(const MeetingDetail &detail)
{
    const QString word = detail.status.trimmed();
    if (isMeetingProcessingFailed(word))
        return false;
    if (isMeetingProcessingInProgress(word))
        return true;
    return detail.summaryStatus != 1;
}

bool needsDetailGeneratingPoll(const std::optional<MeetingDetail> &detail, const MeetingDetailFlags &flags)
{
    if (!detail)
        return false;
    if (isInsightIdentityRegenerating(*detail))
        return true;
    // Covers an identity change requested on this page while the module status does not yet say
    // transcribing.
    if (flags.identityRegenerating && flags.regenerating.contains(MeetingDetailTab::insight))
        return true;
    if (detail->hasInFlightTemplateNotes())
        return true;
    return isPipelineGenerating(*detail);
}

// Unlike the starting check, this trusts the page's identity flag for the first cycle only. From
// then on the detail itself must show something generating, or the poll ends even if the flag is
// still set.
bool generatingPollContinues(const std::optional<MeetingDetail> &detail, const MeetingDetailFlags &flags,
                             bool firstCycle)
{
    if (detail && isInsightIdentityRegenerating(*detail))
        return true;
    if (flags.identityRegenerating && firstCycle)
        return true;
    return detail && (isPipelineGenerating(*detail) || detail->hasInFlightTemplateNotes());
}

std::optional<QString> regenerateModuleWord(MeetingDetailTab tab)
{
    switch (tab) {
    case MeetingDetailTab::minutes: return QStringLiteral("DETAILED_SUMMARY");
    case MeetingDetailTab::insight: return QStringLiteral("AI_INSIGHT");
    case MeetingDetailTab::knowledge: return QStringLiteral("KNOWLEDGE");
    // Transcript, realtimeInterpret and translation have no word, so callers must handle an empty
    // result.
    default: return std::nullopt;
    }
}

// Equal signatures mean the same meeting, languages and spoken text. Meeting "7" from "zh" to "en"
// with segment s1 " hi " gives "7|en|zh|s1:hi". Blank segments are left out, so their arrival
// changes nothing.
QString translationHydrateSignature(const MeetingDetail &detail, const QString &pageMeetingId)
{
    const QString id = detail.meetingId.trimmed().isEmpty() ? pageMeetingId.trimmed() : detail.meetingId.trimmed();
    QString signature = id + QLatin1Char('|') + detail.translateLanguage.value_or(QString()).trimmed()
        + QLatin1Char('|') + detail.transcriptLanguage.value_or(QString()).trimmed();
    for (const MeetingTranscriptSegment &segment : detail.segments) {
        const QString text = segment.text.trimmed();
        if (!text.isEmpty())
            signature += QLatin1Char('|') + segment.segmentId + QLatin1Char(':') + text;
    }
    return signature;
}

// Gives the last matching index even if other tabs lie between, and -1 when the group has no tab.
int minutesGroupEndIndex(const QList<MeetingDetailPageTab> &tabs)
{
    int end = -1;
    for (int i = 0; i < tabs.size(); ++i) {
        if (tabs.at(i).isInMinutesGroup())
            end = i;
    }
    return end;
}

// Negative durations count as zero and part seconds are cut off. 65000 ms gives "01:05"; 3725000
// ms is 3725 s and gives "01:02:05".
QString formatMeetingPlaybackDuration(std::chrono::milliseconds duration)
{
    const qint64 seconds = std::max<qint64>(duration.count(), 0) / 1000;
    const qint64 hours = seconds / 3600;
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    const QString minutesSeconds = two(seconds / 60 % 60) + QLatin1Char(':') + two(seconds % 60);
    return hours == 0 ? minutesSeconds : two(hours) + QLatin1Char(':') + minutesSeconds;
}

// i must be a valid index. A row whose end is not after its start borrows the next row's start:
// start 5000, end 0 and a next start of 8000 give 8000. The last such row runs to the end of the
// recording.
qint64 transcriptRowEnd(const QList<MeetingTranscriptSegment> &segments, qsizetype i, std::chrono::milliseconds duration)
{
    const MeetingTranscriptSegment &segment = segments.at(i);
    if (segment.startTime < segment.endTime)
        return segment.endTime;
    if (i + 1 < segments.size())
        return segments.at(i + 1).startTime;
    return duration.count();
}

// The start is inclusive and the end exclusive, so with rows 0 to 4000 and 4000 to 9000 position
// 4000 selects index 1. Where rows overlap the first in the list wins; a position in a gap gives
// none.
std::optional<qsizetype> activeTranscriptIndex(std::chrono::milliseconds duration, qint64 positionMs,
                                               const QList<MeetingTranscriptSegment> &segments)
{
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (segments.at(i).startTime <= positionMs && positionMs < transcriptRowEnd(segments, i, duration))
            return i;
    }
    return std::nullopt;
}

bool meetingDetailUsesMonthDayTimeTemplate(const QString &localeName)
{
    const QString lower = localeName.toLower();
    return lower.startsWith(QLatin1String("zh")) || lower.startsWith(QLatin1String("en"))
        || lower.startsWith(QLatin1String("ja")) || lower.startsWith(QLatin1String("ko"));
}

// now is used only for the locales handed to the recording list's format; the month-day template
// ignores it.
QString formatMeetingCreatedAt(const S &texts, const QDateTime &created, const QString &localeName,
                               const QDateTime &now, const QTimeZone &zone)
{
    if (!meetingDetailUsesMonthDayTimeTemplate(localeName))
        return formatRecordingListDateTime(texts, created, localeName, now, zone);
    // The zone is applied before the parts are read because it can move the date: 31 January 23:30
    // UTC shown at UTC+8 gives "02", "01" and "07:30".
    const QDateTime local = created.toTimeZone(zone);
    const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return texts.meetingMonthDayTime(two(local.date().month()), two(local.date().day()),
                                     two(local.time().hour()) + QLatin1Char(':') + two(local.time().minute()));
}

} // namespace vexo
