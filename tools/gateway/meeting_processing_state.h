#pragma once

#include "tools/gateway/meeting_state.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

namespace vexo::gateway {

// Server-side processing of recorded meetings: each run walks its meeting through "Uploading",
// "Transcribing" and "Analyzing" to "Completed", one stage per stage length of the gateway's
// clock, and writes what each stage has produced (transcript, minutes, insight, knowledge,
// interpretation) from the meeting's recorded segments. Tests jump stages or fail a module
// through the control routes. Gateway thread only.
class MeetingProcessingState
{
public:
    enum Stage { uploading, transcribing, analyzing, completed };
    static constexpr qint64 kDefaultStageMs = 6000;

    struct Run
    {
        QString userId;
        qint64 startedMs = 0;
        qint64 stageMs = kDefaultStageMs;
        int jumpedStages = 0;
        QList<QJsonObject> recordedSegments;
        QSet<QString> failedModules; // "transcript", "minutes", "insight", "knowledge"
        bool pipelineFailed = false;
    };

    // Starts (or restarts) processing of the meeting; its recorded segments are held back until transcribed.
    void start(MeetingState::Meeting &meeting, qint64 nowMs, qint64 stageMs = kDefaultStageMs);
    // Starts processing and has every later answer that shows the meeting follow the run;
    // skippedStages are stages done before the server took the meeting on (an imported file is uploaded).
    void follow(MeetingState::Meeting &meeting, qint64 nowMs, qint64 stageMs = kDefaultStageMs, int skippedStages = 0);
    // What follow() does before each answer: speaker edits are kept across stages, and a failed run
    // that the retry route put back to "Transcribing" starts over.
    void bringUpToDate(MeetingState::Meeting &meeting, qint64 nowMs);
    [[nodiscard]] Run *run(const QString &meetingId);
    // Brings the meeting's stored fields up to what its run has produced by now.
    void advance(MeetingState::Meeting &meeting, qint64 nowMs);
    [[nodiscard]] static Stage stageOf(const Run &run, qint64 nowMs);

    // The content each finished module shows, built from the recorded segments.
    [[nodiscard]] static QJsonObject minutesOf(const QList<QJsonObject> &segments);
    [[nodiscard]] static QJsonObject insightOf(const QList<QJsonObject> &segments, const QString &identity);
    [[nodiscard]] static QJsonObject knowledgeOf(const QList<QJsonObject> &segments);
    [[nodiscard]] static QJsonArray interpretationOf(const QList<QJsonObject> &segments);

    // Stage length of the processing of an imported file (tests lengthen it and jump stages).
    qint64 importStageMs = kDefaultStageMs;

private:
    QHash<QString, Run> m_runs; // by meeting id
};

} // namespace vexo::gateway
