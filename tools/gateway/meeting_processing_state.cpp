/*
 * Simulates the processing of a recorded meeting by deriving its visible state from elapsed time;
 * no timer runs. start() keeps a Run per meeting id with the start time and the recorded segments,
 * and advance() rewrites the meeting's status, transcript, minutes and generated content from that
 * Run. follow() hooks bringUpToDate() into the meeting's prepareDetail callback, which
 * MeetingState calls to refresh a user's meetings. The Run, not the meeting, holds the full
 * recording, so edits made on the meeting must be copied back before advance() overwrites them.
 */
#include "tools/gateway/meeting_processing_state.h"

#include <QDateTime>
#include <QJsonArray>

#include <algorithm>

namespace vexo::gateway {

namespace {

QString textOf(const QJsonObject &segment)
{
    return segment.value(QStringLiteral("text")).toString().trimmed();
}

// A blank name falls back to the speaker id, so the grouping by speaker below still has something
// to tell speakers apart.
QString speakerOf(const QJsonObject &segment)
{
    const QString name = segment.value(QStringLiteral("speakerName")).toString().trimmed();
    return name.isEmpty() ? segment.value(QStringLiteral("speakerId")).toString() : name;
}

// The content argument is built by the caller even when the module failed; it is then dropped for
// the status object.
QJsonValue failedOr(bool failed, const QJsonValue &content)
{
    return failed ? QJsonValue(QJsonObject { { QStringLiteral("status"), QStringLiteral("Failed") } }) : content;
}

// The feedback the user gave, as the detail's "feedback" entries.
QJsonArray feedbackEntries(const MeetingState::Meeting &meeting)
{
    QJsonArray entries;
    for (auto it = meeting.feedback.cbegin(); it != meeting.feedback.cend(); ++it)
        entries.append(QJsonObject { { QStringLiteral("tab"), it.key() }, { QStringLiteral("status"), it.value() } });
    return entries;
}

} // namespace

void MeetingProcessingState::follow(MeetingState::Meeting &meeting, qint64 nowMs, qint64 stageMs, int skippedStages)
{
    start(meeting, nowMs, stageMs);
    // Set after start(), which stores a new Run with no jumped stages; the second advance() then
    // corrects the stage start() has written. With one skipped stage the meeting begins at
    // "Transcribing".
    m_runs[meeting.meetingId].jumpedStages = skippedStages;
    advance(meeting, nowMs);
    // The callback gets the meeting as an argument instead of capturing it, because meetings are
    // moved into and within their list. It does capture this object, which must outlive the
    // callback.
    meeting.prepareDetail = [this](MeetingState::Meeting &m) { bringUpToDate(m, QDateTime::currentMSecsSinceEpoch()); };
}

void MeetingProcessingState::bringUpToDate(MeetingState::Meeting &meeting, qint64 nowMs)
{
    Run *current = run(meeting.meetingId);
    if (!current)
        return;
    // Keeps speaker edits made on the visible transcript. An empty list usually means advance() is
    // holding the segments back, so it must not replace the recording.
    if (!meeting.segments.isEmpty())
        current->recordedSegments = meeting.segments;
    // advance() writes "Failed" for such a run, so "Transcribing" is taken as a request to retry.
    // The new Run has no jumped stages and begins at "Uploading".
    if (current->pipelineFailed && meeting.status == QLatin1String("Transcribing")) {
        const qint64 stageMs = current->stageMs;
        current->pipelineFailed = false;
        current->failedModules.clear();
        start(meeting, nowMs, stageMs);
    }
    advance(meeting, nowMs);
    // Comes after advance(), which replaces the whole generated object and would drop the
    // feedback.
    meeting.generated.insert(QStringLiteral("feedback"), feedbackEntries(meeting));
}

void MeetingProcessingState::start(MeetingState::Meeting &meeting, qint64 nowMs, qint64 stageMs)
{
    Run run;
    run.userId = meeting.userId;
    run.startedMs = nowMs;
    // stageOf() divides by this, so it must be at least 1.
    run.stageMs = std::max<qint64>(stageMs, 1);
    // On a restart the meeting's own list may be empty because its transcript is held back; the
    // earlier run still has the recording.
    if (const Run *earlier = this->run(meeting.meetingId))
        run.recordedSegments = earlier->recordedSegments;
    else
        run.recordedSegments = meeting.segments;
    m_runs.insert(meeting.meetingId, run);
    advance(meeting, nowMs);
}

// The pointer leads into the hash and must not be kept across a start(), which inserts and may
// move the entries.
MeetingProcessingState::Run *MeetingProcessingState::run(const QString &meetingId)
{
    const auto it = m_runs.find(meetingId);
    return it == m_runs.end() ? nullptr : &it.value();
}

MeetingProcessingState::Stage MeetingProcessingState::stageOf(const Run &run, qint64 nowMs)
{
    // At 6000 ms per stage, 13000 ms after the start gives 2, "Analyzing"; one jumped stage makes
    // it 3, "Completed". A clock behind the start counts as no time passed.
    const qint64 passed = std::max<qint64>(nowMs - run.startedMs, 0) / run.stageMs + run.jumpedStages;
    return Stage(std::clamp<qint64>(passed, uploading, completed));
}

// Recomputes the fields from the Run each time, so repeated calls at the same stage give the same
// result and a changed Run shows at the next call.
void MeetingProcessingState::advance(MeetingState::Meeting &meeting, qint64 nowMs)
{
    Run *current = run(meeting.meetingId);
    if (!current)
        return;
    const Stage stage = stageOf(*current, nowMs);
    // A failed pipeline changes just these two fields; transcript and generated content stay as
    // the last call left them.
    if (current->pipelineFailed) {
        meeting.status = QStringLiteral("Failed");
        meeting.summaryStatus = 0;
        return;
    }
    // Indexed by Stage, so the order must match the enum.
    static const char *const words[] = { "Uploading", "Transcribing", "Analyzing", "Completed" };
    meeting.status = QLatin1String(words[stage]);
    meeting.summaryStatus = stage == completed ? 1 : 0;
    const QSet<QString> &failed = current->failedModules;
    if (failed.contains(QStringLiteral("transcript")) && stage >= analyzing)
        meeting.status = QStringLiteral("TranscriptFailed");
    const bool transcribed = stage >= analyzing && !failed.contains(QStringLiteral("transcript"));
    // Hiding the transcript loses nothing, since the Run keeps its own copy.
    meeting.segments = transcribed ? current->recordedSegments : QList<QJsonObject>();
    // Until completion the status word takes the place of the insight and knowledge objects.
    const QString working = stage == completed ? QString() : meeting.status;
    QJsonObject generated;
    if (!transcribed) {
        meeting.detailedSummary = QJsonObject();
        meeting.generated = QJsonObject { { QStringLiteral("aiInsight"), working },
                                          { QStringLiteral("knowledge"), working } };
        return;
    }
    // Minutes and interpretation appear from "Analyzing" on, one stage before insight and
    // knowledge.
    meeting.detailedSummary = failed.contains(QStringLiteral("minutes"))
        ? QJsonObject { { QStringLiteral("status"), QStringLiteral("Failed") } }
        : minutesOf(current->recordedSegments);
    generated.insert(QStringLiteral("realtimeInterpretBlocks"), interpretationOf(current->recordedSegments));
    if (stage == completed) {
        generated.insert(QStringLiteral("aiInsight"),
                         failedOr(failed.contains(QStringLiteral("insight")),
                                  insightOf(current->recordedSegments, meeting.identityDescription)));
        generated.insert(QStringLiteral("knowledge"),
                         failedOr(failed.contains(QStringLiteral("knowledge")), knowledgeOf(current->recordedSegments)));
    } else {
        generated.insert(QStringLiteral("aiInsight"), working);
        generated.insert(QStringLiteral("knowledge"), working);
    }
    meeting.generated = generated;
}

// Writes one heading per segment, but names each speaker once, in order of first speech: four
// segments by two alternating speakers give four headings and two participants.
QJsonObject MeetingProcessingState::minutesOf(const QList<QJsonObject> &segments)
{
    QString topics = QStringLiteral("## 讨论要点\n");
    QStringList speakers;
    for (const QJsonObject &segment : segments) {
        topics += QStringLiteral("### %1\n%2\n").arg(speakerOf(segment), textOf(segment));
        if (!speakers.contains(speakerOf(segment)))
            speakers.append(speakerOf(segment));
    }
    const QString overview = QStringLiteral("共 %1 段发言，参与者：%2。").arg(segments.size()).arg(speakers.join(QStringLiteral("、")));
    return QJsonObject { { QStringLiteral("detailedSummary"),
                           QJsonObject { { QStringLiteral("summaryInfo"),
                                           QJsonObject { { QStringLiteral("title"), QStringLiteral("会议概况") },
                                                         { QStringLiteral("content"), overview } } },
                                         { QStringLiteral("detailMarkdown"),
                                           QJsonObject { { QStringLiteral("type"), QStringLiteral("markdown") },
                                                         { QStringLiteral("content"), topics } } } } } };
}

// Gives one chapter per segment and one attendee per distinct speaker, whose subtext is the start
// of that speaker's first segment.
QJsonObject MeetingProcessingState::insightOf(const QList<QJsonObject> &segments, const QString &identity)
{
    QJsonArray chapters;
    QJsonArray attendees;
    QStringList seen;
    for (const QJsonObject &segment : segments) {
        chapters.append(QJsonObject { { QStringLiteral("timestamp"), segment.value(QStringLiteral("startTime")) },
                                      { QStringLiteral("content"), textOf(segment).left(24) },
                                      { QStringLiteral("bexInterpretation"),
                                        QStringLiteral("%1 提出了这一点。").arg(speakerOf(segment)) } });
        if (!seen.contains(speakerOf(segment))) {
            seen.append(speakerOf(segment));
            attendees.append(QJsonObject { { QStringLiteral("name"), speakerOf(segment) },
                                           { QStringLiteral("role"), QStringLiteral("发言人") },
                                           { QStringLiteral("subtext"), textOf(segment).left(30) } });
        }
    }
    QJsonObject insight { { QStringLiteral("meetingType"), QStringLiteral("讨论会") },
                          { QStringLiteral("summary"), QStringLiteral("本次会议共 %1 段发言。").arg(segments.size()) },
                          { QStringLiteral("chapterSkim"), chapters },
                          { QStringLiteral("attendeeBexAnalysis"), attendees } };
    // An identity set on the meeting is reported as edited; without one both keys are left out.
    if (!identity.isEmpty()) {
        insight.insert(QStringLiteral("identityJudgment"), QJsonObject { { QStringLiteral("role"), identity } });
        insight.insert(QStringLiteral("identityJudgmentEdited"), true);
    }
    return insight;
}

// Facts are not merged by speaker: someone who spoke twice gets two groups with the same title.
QJsonObject MeetingProcessingState::knowledgeOf(const QList<QJsonObject> &segments)
{
    QJsonArray facts;
    for (const QJsonObject &segment : segments)
        facts.append(QJsonObject { { QStringLiteral("groupTitle"), speakerOf(segment) },
                                   { QStringLiteral("detailList"), QJsonArray { textOf(segment) } } });
    return QJsonObject { { QStringLiteral("factLayer"), facts } };
}

QJsonArray MeetingProcessingState::interpretationOf(const QList<QJsonObject> &segments)
{
    QJsonArray blocks;
    for (const QJsonObject &segment : segments) {
        // The segment's startTime passes through unconverted, so it has to be in milliseconds
        // already.
        blocks.append(QJsonObject { { QStringLiteral("offsetMs"), segment.value(QStringLiteral("startTime")) },
                                    { QStringLiteral("content"),
                                      QStringLiteral("**%1**：%2").arg(speakerOf(segment), textOf(segment)) } });
    }
    return blocks;
}

} // namespace vexo::gateway
