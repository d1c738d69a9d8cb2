/*
 * Delivers pushes over two kinds of long-lived responses: a per-user event stream held in
 * PushState and per-computer channels held in PushChannelState. Both kinds write their headers,
 * then move the responder into shared state so that later requests can write to it. Device tokens
 * link the two, since a user's token may be the URI of a channel. The control routes send a frame
 * or payload through these states and report how far it got, or close what is open.
 */
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/gateway_session.h"
#include "tools/gateway/push_channel_state.h"
#include "tools/gateway/push_state.h"

#include <QJsonObject>

namespace vexo::gateway {

// The silent-push event stream and its test controls.
void register_push_routes(GatewayServer &server)
{
    using Method = GatewayServer::Method;
    server.addRoute(Method::Get, QStringLiteral("/grpc-central-provider/api/sse/subscribe"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const std::optional<QString> userId = requireSession(server, request, responder);
                        if (!userId)
                            return;
                        // The socket has to be read before the responder is moved from further
                        // down; afterwards the local responder no longer owns the connection.
                        QTcpSocket *socket = responder.socket();
                        // No length: the stream lasts until the connection closes.
                        responder.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
                        responder.writeHeader("Content-Type", "text/event-stream");
                        responder.writeHeader("Cache-Control", "no-cache");
                        responder.writeHeader("Connection", "close");
                        // A line that starts with a colon is a comment in the event-stream format,
                        // so the client receives bytes at once without seeing an event.
                        responder.writeBody(": connected\n\n");
                        // Shared ownership keeps the responder alive after this handler returns.
                        // The user id is stored with the stream so that a broadcast can pick out
                        // one user's streams.
                        server.areaState<PushState>().add(
                            {std::make_shared<QHttpServerResponder>(std::move(responder)), socket, *userId});
                    });

    // The user's device-token mapping: POST {userId, deviceToken, platform}, DELETE {userId, deviceToken}.
    const QString deviceTokenPath = QStringLiteral("/quarnasst-management/api/v0/push/device-token");
    // Builds the handler for both methods: bind true stores the token, bind false removes it. The
    // flag is captured by value because the handler outlives this call.
    const auto deviceTokenRoute = [&server](bool bind) {
        return [&server, bind](const GatewayRequest &request, QHttpServerResponder &&responder) {
            const std::optional<QString> userId = requireSession(server, request, responder);
            if (!userId)
                return;
            const QJsonObject body = request.bodyObject();
            const QString claimed = body.value(QStringLiteral("userId")).toString();
            const QString token = body.value(QStringLiteral("deviceToken")).toString().trimmed();
            const QString platform = body.value(QStringLiteral("platform")).toString().trimmed();
            // A different user is refused before the other fields are checked, so a foreign userId
            // gives FORBIDDEN even when the token is missing too. An absent userId falls through
            // to PARAM_INVALID.
            if (!claimed.isEmpty() && claimed != *userId) {
                writeFailure(responder, QStringLiteral("FORBIDDEN"), QStringLiteral("user mismatch"));
                return;
            }
            // The platform is needed only for binding: a DELETE with just userId and deviceToken
            // passes, while the same POST is refused.
            if (claimed.isEmpty() || token.isEmpty() || (bind && platform.isEmpty())) {
                writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("userId, deviceToken and platform are required"));
                return;
            }
            // The map is keyed by the session's user and created on first use. Binding a known
            // token again replaces its platform, and removing an unknown one changes nothing and
            // still succeeds.
            QHash<QString, QString> &tokens = server.areaState<PushState>().deviceTokens[*userId];
            if (bind)
                tokens.insert(token, platform);
            else
                tokens.remove(token);
            writeOk(responder);
        };
    };
    server.addRoute(Method::Post, deviceTokenPath, deviceTokenRoute(true));
    server.addRoute(Method::Delete, deviceTokenPath, deviceTokenRoute(false));

    // The desktop push service. A client asks for a channel (no user: the channel belongs to the
    // computer) and keeps a connection to its URI open; what is sent to the channel arrives on it.
    server.addRoute(Method::Post, QStringLiteral("/wns/v1/channels"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const QString id = server.areaState<PushChannelState>().create();
                        // Starting from the request's own URL keeps the scheme, host and port the
                        // client used, so the returned URI leads back to this server. Only the
                        // path is replaced and the query dropped.
                        QUrl uri = request.url();
                        uri.setPath(PushChannelState::kPathPrefix + id);
                        uri.setQuery(QString());
                        GatewayServer::writeJson(responder, QJsonObject{{"channelUri", uri.toString()}});
                    });
    server.addPrefixRoute(Method::Get, PushChannelState::kPathPrefix,
                          [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                              PushChannelState &channels = server.areaState<PushChannelState>();
                              // What follows the prefix is the id, the reverse of how the channel
                              // URI was put together above.
                              const QString id = request.path().mid(PushChannelState::kPathPrefix.size());
                              // The check has to come before the status line is written, since a
                              // 404 can't be sent once the stream has started.
                              if (!channels.exists(id)) {
                                  responder.write(QHttpServerResponder::StatusCode::NotFound);
                                  return;
                              }
                              QTcpSocket *socket = responder.socket();
                              responder.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
                              responder.writeHeader("Content-Type", "application/x-ndjson");
                              responder.writeHeader("Cache-Control", "no-cache");
                              responder.writeHeader("Connection", "close");
                              // An empty line ends the headers; readers skip it.
                              responder.writeBody("\n");
                              // As with the event stream, the moved responder lives on in the
                              // shared state, and the socket was fetched before the move.
                              channels.open(id, std::make_shared<QHttpServerResponder>(std::move(responder)), socket);
                          });

    // {"event": "...", "data": "...", "userId": optional}: one frame to the open streams; a user's frame
    // that reaches none waits for that user's next subscription. As the real server does, a user's
    // push also goes to every push channel bound to that user, with the data as its payload.
    server.addRoute(Method::Post, QStringLiteral("/__control/push"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const QJsonObject body = request.bodyObject();
                        const QString data = body.value(QStringLiteral("data")).toString();
                        const QString userId = body.value(QStringLiteral("userId")).toString();
                        QByteArray frame;
                        // Without an event name the line is left out, and an event-stream client
                        // then treats the frame as its default "message" type.
                        if (const QString event = body.value(QStringLiteral("event")).toString(); !event.isEmpty())
                            frame += "event: " + event.toUtf8() + '\n';
                        // A data field cannot hold a line break, so each line gets its own prefix.
                        // Event "x" with data "a\nb" becomes "event: x", "data: a", "data: b" and
                        // a blank line. Empty data still yields one empty data line.
                        for (const QString &line : data.split(QLatin1Char('\n')))
                            frame += "data: " + line.toUtf8() + '\n';
                        // The blank line ends the frame; without it the client would keep waiting
                        // and not dispatch the event.
                        frame += '\n';
                        PushState &push = server.areaState<PushState>();
                        const int reached = push.broadcast(frame, userId);
                        int channels = 0;
                        if (!userId.isEmpty()) {
                            PushChannelState &wns = server.areaState<PushChannelState>();
                            // value() returns a copy, so asking for a user without tokens does not
                            // add an entry to the map.
                            for (const QString &token : push.deviceTokens.value(userId).keys()) {
                                // Tokens that don't resolve to a channel are skipped, so a user
                                // may hold other kinds of token alongside channel URIs.
                                if (const QString id = wns.idOf(token); !id.isEmpty()) {
                                    // The channel gets the plain data, not the framed text built
                                    // above. The count below goes up per resolved token, whatever
                                    // deliver returns.
                                    wns.deliver(id, data.toUtf8());
                                    ++channels;
                                }
                            }
                        }
                        writeOk(responder, QJsonObject{{"reached", reached}, {"channels", channels}});
                    });
    // {"channelUri": "...", "payload": "..."}: one push straight to a channel.
    server.addRoute(Method::Post, QStringLiteral("/__control/push/channel"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const QJsonObject body = request.bodyObject();
                        PushChannelState &wns = server.areaState<PushChannelState>();
                        // The full URI goes in, as the create route returned it, and an empty id
                        // means that it names no channel.
                        const QString id = wns.idOf(body.value(QStringLiteral("channelUri")).toString());
                        if (id.isEmpty()) {
                            writeFailure(responder, QStringLiteral("NOT_FOUND"), QStringLiteral("no such channel"));
                            return;
                        }
                        const int reached = wns.deliver(id, body.value(QStringLiteral("payload")).toString().toUtf8());
                        writeOk(responder, QJsonObject{{"reached", reached}});
                    });
    server.addRoute(Method::Delete, QStringLiteral("/__control/push/channel"),
                    [&server](const GatewayRequest &, QHttpServerResponder &&responder) {
                        writeOk(responder, QJsonObject{{"closed", server.areaState<PushChannelState>().closeAll()}});
                    });
    server.addRoute(Method::Delete, QStringLiteral("/__control/push"),
                    [&server](const GatewayRequest &, QHttpServerResponder &&responder) {
                        writeOk(responder, QJsonObject{{"closed", server.areaState<PushState>().closeAll()}});
                    });
}

} // namespace vexo::gateway
