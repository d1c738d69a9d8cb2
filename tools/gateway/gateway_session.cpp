#include "tools/gateway/gateway_session.h"

#include "tools/gateway/account_state.h"
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_server.h"

namespace vexo::gateway {

std::optional<QString> sessionUser(GatewayServer &server, const GatewayRequest &request)
{
    const QString userId = QString::fromUtf8(request.value("x-user-id")).trimmed();
    const QString token = QString::fromUtf8(request.value("x-user-token")).trimmed();
    if (userId.isEmpty() || token.isEmpty())
        return std::nullopt;
    bool ok = false;
    const int platform = QString::fromUtf8(request.value("x-platform-type")).trimmed().toInt(&ok);
    if (!server.areaState<AccountState>().verifyToken(userId, ok ? platform : 5, token))
        return std::nullopt;
    return userId;
}

std::optional<QString> requireSession(GatewayServer &server, const GatewayRequest &request,
                                      QHttpServerResponder &responder)
{
    std::optional<QString> user = sessionUser(server, request);
    if (!user)
        writeFailure(responder, QStringLiteral("UNAUTHORIZED"), QStringLiteral("user session expired"),
                     QHttpServerResponder::StatusCode::Unauthorized);
    return user;
}

} // namespace vexo::gateway
