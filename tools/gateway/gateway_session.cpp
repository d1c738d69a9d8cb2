/*
 * Decides which user a request belongs to from its user id, token and platform headers. HTTP
 * requests and websocket handshakes differ only in how a header is read; both end in one check
 * against the server's account state. Route handlers that need a user call requireSession(), which
 * also writes the refusal.
 */
#include "tools/gateway/gateway_session.h"

#include "tools/gateway/account_state.h"
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_request.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/socket_front.h"

namespace vexo::gateway {

namespace {

// A missing or blank id or token fails here, before the account state is asked.
std::optional<QString> verifiedUser(GatewayServer &server, const QByteArray &userIdHeader, const QByteArray &tokenHeader,
                                    const QByteArray &platformHeader)
{
    const QString userId = QString::fromUtf8(userIdHeader).trimmed();
    const QString token = QString::fromUtf8(tokenHeader).trimmed();
    if (userId.isEmpty() || token.isEmpty())
        return std::nullopt;
    bool ok = false;
    const int platform = QString::fromUtf8(platformHeader).trimmed().toInt(&ok);
    // A platform header that is absent or not a number counts as 5, so such a client passes only
    // with a token valid for platform 5.
    if (!server.areaState<AccountState>().verifyToken(userId, ok ? platform : 5, token))
        return std::nullopt;
    return userId;
}

} // namespace

std::optional<QString> sessionUser(GatewayServer &server, const GatewayRequest &request)
{
    return verifiedUser(server, request.value("x-user-id"), request.value("x-user-token"),
                        request.value("x-platform-type"));
}

std::optional<QString> sessionUser(GatewayServer &server, const UpgradeRequest &request)
{
    return verifiedUser(server, request.header("x-user-id"), request.header("x-user-token"),
                        request.header("x-platform-type"));
}

std::optional<QString> requireSession(GatewayServer &server, const GatewayRequest &request,
                                      QHttpServerResponder &responder)
{
    std::optional<QString> user = sessionUser(server, request);
    // The responder is used up once this answer is written: a caller that gets no user must return
    // without answering again.
    if (!user)
        writeFailure(responder, QStringLiteral("UNAUTHORIZED"), QStringLiteral("user session expired"),
                     QHttpServerResponder::StatusCode::Unauthorized);
    return user;
}

} // namespace vexo::gateway
