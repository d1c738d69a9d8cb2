#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_request.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/meeting_processing_state.h"
#include "tools/gateway/meeting_state.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

namespace vexo::gateway {

namespace {

QString processingText(const QJsonObject &body, const char *key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    return value.isDouble() ? QString::number(value.toInteger()) : value.toString().trimmed();
}

// The feedback the user gave, as the detail's "feedback" entries.
QJsonArray feedbackEntries(const MeetingState::Meeting &meeting)
{
    QJsonArray entries;
    for (auto it = meeting.feedback.cbegin(); it != meeting.feedback.cend(); ++it)
        entries.append(QJsonObject { { QStringLiteral("tab"), it.key() }, { QStringLiteral("status"), it.value() } });
    return entries;
}

void prepareProcessedDetail(MeetingProcessingState &processing, MeetingState::Meeting &meeting)
{
    MeetingProcessingState::Run *run = processing.run(meeting.meetingId);
    if (!run)
        return;
    // Speaker changes land on the stored segments; keep them across stages.
    if (!meeting.segments.isEmpty())
        run->recordedSegments = meeting.segments;
    // The retry route put a failed meeting back to work: processing starts over.
    if (run->pipelineFailed && meeting.status == QLatin1String("Transcribing")) {
        const qint64 stageMs = run->stageMs;
        run->pipelineFailed = false;
        run->failedModules.clear();
        processing.start(meeting, QDateTime::currentMSecsSinceEpoch(), stageMs);
    }
    processing.advance(meeting, QDateTime::currentMSecsSinceEpoch());
    meeting.generated.insert(QStringLiteral("feedback"), feedbackEntries(meeting));
}

} // namespace

// Test controls of the server-side processing of recorded meetings.
void register_meeting_detail_routes(GatewayServer &server)
{
    using M = GatewayServer::Method;
    const auto control = [&server](const char *name,
                                   std::function<bool(MeetingProcessingState &, MeetingState::Meeting &, const QJsonObject &)> act) {
        server.addRoute(M::Post, QStringLiteral("/__control/meeting/processing/") + QLatin1String(name),
                        [&server, act](const GatewayRequest &request, QHttpServerResponder &&responder) {
                            const QJsonObject body = request.bodyObject();
                            MeetingState &meetings = server.areaState<MeetingState>();
                            MeetingState::Meeting *meeting = meetings.find(processingText(body, "userId"),
                                                                           processingText(body, "meetingId"));
                            if (!meeting || !act(server.areaState<MeetingProcessingState>(), *meeting, body)) {
                                writeFailure(responder, QStringLiteral("NOT_FOUND"), QStringLiteral("no such processing"));
                                return;
                            }
                            writeOk(responder);
                        });
    };
    // {"userId", "meetingId", "stageMs"}: processing starts now, one stage per stageMs.
    control("start", [](MeetingProcessingState &processing, MeetingState::Meeting &meeting, const QJsonObject &body) {
        const qint64 stageMs = body.value(QStringLiteral("stageMs")).toInteger(MeetingProcessingState::kDefaultStageMs);
        processing.start(meeting, QDateTime::currentMSecsSinceEpoch(), stageMs);
        meeting.prepareDetail = [&processing](MeetingState::Meeting &m) { prepareProcessedDetail(processing, m); };
        return true;
    });
    // {"userId", "meetingId", "stages"}: skips that many stages (1 when absent).
    control("jump", [](MeetingProcessingState &processing, MeetingState::Meeting &meeting, const QJsonObject &body) {
        MeetingProcessingState::Run *run = processing.run(meeting.meetingId);
        if (!run)
            return false;
        run->jumpedStages += body.value(QStringLiteral("stages")).toInt(1);
        prepareProcessedDetail(processing, meeting);
        return true;
    });
    // {"userId", "meetingId", "module"}: "transcript", "minutes", "insight" or "knowledge" fails; "pipeline" fails the meeting.
    control("fail", [](MeetingProcessingState &processing, MeetingState::Meeting &meeting, const QJsonObject &body) {
        MeetingProcessingState::Run *run = processing.run(meeting.meetingId);
        if (!run)
            return false;
        const QString module = processingText(body, "module");
        if (module == QLatin1String("pipeline"))
            run->pipelineFailed = true;
        else
            run->failedModules.insert(module);
        prepareProcessedDetail(processing, meeting);
        return true;
    });
}

} // namespace vexo::gateway
