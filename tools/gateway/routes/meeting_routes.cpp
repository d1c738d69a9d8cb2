/*
 * Connects a gateway server to one meeting stream hub, which holds the meeting audio state that
 * the routes here read and change. Live sockets reach the hub through the upgrade route, and late
 * audio reaches it through the backfill route once the session check has passed. The control
 * routes switch faults on and off in that same hub and read back what it collected. Every handler
 * captures the raw hub pointer, so the hub has to live as long as the routes do.
 */
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_request.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/gateway_session.h"
#include "tools/gateway/meeting_stream_hub.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace vexo::gateway {

namespace {

// A missing key comes back as an empty string, which the callers below rely on for their defaults.
QString queryValue(const GatewayRequest &request, const char *key)
{
    return QUrlQuery(request.url()).queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}

} // namespace

void register_meeting_routes(GatewayServer &server)
{
    auto *hub = new MeetingStreamHub(server); // owned by the server
    hub->setObjectName(QStringLiteral("meetingStreamHub"));

    // Hands over the request and the raw socket untouched, so the handshake is entirely the hub's
    // business.
    server.addUpgradeRoute(QStringLiteral("/quarnasst-meeting/meeting"),
                           [hub](const UpgradeRequest &request, QTcpSocket *socket) { hub->handleUpgrade(request, socket); });

    using M = GatewayServer::Method;
    server.addRoute(M::Post, QStringLiteral("/quarnasst-meeting/v2/meeting/realtime-recording/backfill-audio"),
                    [&server, hub](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        // requireSession answers the request itself when it fails, so the handler
                        // must return without writing again.
                        if (!requireSession(server, request, responder))
                            return;
                        // A body that is not a JSON object becomes an empty one, so the hub then
                        // sees an empty meetingId and an empty list.
                        const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
                        QString error;
                        if (!hub->backfill(body.value(QStringLiteral("meetingId")).toString(),
                                           body.value(QStringLiteral("audioList")).toArray(), &error)) {
                            writeFailure(responder, QStringLiteral("BACKFILL_REJECTED"), error);
                            return;
                        }
                        writeOk(responder, QJsonObject{});
                    });

    // Fault injection and inspection for tests.
    const auto control = [&server](const char *name, std::function<void(const GatewayRequest &)> action) {
        // The action is captured by copy because the handler runs long after this helper has
        // returned. It runs before the reply is written, so a test that has its answer knows the
        // call is done. The reply is ok whatever the query held.
        server.addRoute(M::Post, QStringLiteral("/__control/meeting/") + QLatin1String(name),
                        [action](const GatewayRequest &request, QHttpServerResponder &&responder) {
                            action(request);
                            GatewayServer::writeJson(responder, QJsonObject{{QStringLiteral("ok"), true}});
                        });
    };
    control("drop", [hub](const GatewayRequest &) { hub->dropAll(); });
    // Only "0" switches off: a missing "on", or even "false", switches on. The other on/off
    // controls read it the same way.
    control("silence", [hub](const GatewayRequest &r) { hub->setSilent(queryValue(r, "on") != QLatin1String("0")); });
    control("refuse", [hub](const GatewayRequest &r) {
        bool hasCount = false;
        // toInt gives 0 for a missing or non-numeric count, so the flag is needed to tell that
        // from a real 0. For example, status=503 with count=2 passes (503, 2), while status=503
        // alone passes (503, -1).
        const int count = queryValue(r, "count").toInt(&hasCount);
        hub->refuseHandshakes(queryValue(r, "status").toInt(), hasCount ? count : -1);
    });
    control("stall", [hub](const GatewayRequest &r) { hub->setStallHandshakes(queryValue(r, "on") != QLatin1String("0")); });
    control("heartbeat-answers", [hub](const GatewayRequest &r) { hub->setAnswerHeartbeats(queryValue(r, "on") != QLatin1String("0")); });
    control("mark-answers", [hub](const GatewayRequest &r) { hub->setAnswerMarks(queryValue(r, "on") != QLatin1String("0")); });
    // Here a missing count stays 0, unlike in "refuse".
    control("refuse-marks", [hub](const GatewayRequest &r) { hub->refuseMarks(queryValue(r, "count").toInt(), queryValue(r, "message")); });
    control("ack-delay", [hub](const GatewayRequest &r) { hub->setAckDelayMs(queryValue(r, "ms").toInt()); });
    control("restart", [hub](const GatewayRequest &) { hub->restart(); });

    server.addRoute(M::Put, QStringLiteral("/__control/meeting/objects"),
                    [hub](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        GatewayServer::writeJson(responder, QJsonObject{{QStringLiteral("url"), hub->putObject(request.body())}});
                    });
    server.addRoute(M::Get, QStringLiteral("/__control/meeting/audio"),
                    [hub](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const auto report = hub->audioReport(queryValue(request, "meetingId"));
                        // Each hole becomes a two-element array, so a hole from 1000 to 1500 is
                        // sent as [1000,1500].
                        QJsonArray holes;
                        for (const auto &[start, end] : report.holes)
                            holes.append(QJsonArray{start, end});
                        // JSON cannot carry raw bytes, so the audio travels as base64 and the
                        // reader has to decode it before comparing.
                        GatewayServer::writeJson(responder,
                                                 QJsonObject{{QStringLiteral("endMs"), report.endMs},
                                                             {QStringLiteral("duplicates"), report.duplicates},
                                                             {QStringLiteral("holes"), holes},
                                                             {QStringLiteral("liveFrames"), report.liveFrames},
                                                             {QStringLiteral("backfilledFrames"), report.backfilledFrames},
                                                             {QStringLiteral("pcm"), QString::fromLatin1(report.pcm.toBase64())}});
                    });
}

} // namespace vexo::gateway
