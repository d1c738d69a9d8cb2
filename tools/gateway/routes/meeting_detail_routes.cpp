#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_request.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/meeting_processing_state.h"
#include "tools/gateway/meeting_state.h"

#include <QDateTime>
#include <QJsonObject>

#include <algorithm>

namespace vexo::gateway {

namespace {

QString processingText(const QJsonObject &body, const char *key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    return value.isDouble() ? QString::number(value.toInteger()) : value.toString().trimmed();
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
        processing.follow(meeting, QDateTime::currentMSecsSinceEpoch(), stageMs);
        return true;
    });
    // {"stageMs"}: the stage length of the processing of files imported from now on.
    server.addRoute(M::Post, QStringLiteral("/__control/meeting/processing/import-stage"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        server.areaState<MeetingProcessingState>().importStageMs = std::max<qint64>(
                            request.bodyObject().value(QStringLiteral("stageMs")).toInteger(MeetingProcessingState::kDefaultStageMs), 1);
                        writeOk(responder);
                    });
    // {"ms"}: how long template notes asked for from now on take to be written; 0: never.
    server.addRoute(M::Post, QStringLiteral("/__control/meeting/template-note/duration"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        server.areaState<MeetingState>().templateNoteMs = std::max<qint64>(
                            request.bodyObject().value(QStringLiteral("ms")).toInteger(MeetingState::kDefaultTemplateNoteMs), 0);
                        writeOk(responder);
                    });
    // {"userId", "meetingId", "stages"}: skips that many stages (1 when absent).
    control("jump", [](MeetingProcessingState &processing, MeetingState::Meeting &meeting, const QJsonObject &body) {
        MeetingProcessingState::Run *run = processing.run(meeting.meetingId);
        if (!run)
            return false;
        run->jumpedStages += body.value(QStringLiteral("stages")).toInt(1);
        processing.bringUpToDate(meeting, QDateTime::currentMSecsSinceEpoch());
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
        processing.bringUpToDate(meeting, QDateTime::currentMSecsSinceEpoch());
        return true;
    });
}

} // namespace vexo::gateway
