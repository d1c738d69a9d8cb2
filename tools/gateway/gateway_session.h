#pragma once

#include <QHttpServerResponder>
#include <QString>

#include <optional>

namespace vexo::gateway {

class GatewayRequest;
class GatewayServer;
struct UpgradeRequest;

// The signed-in user of a request: its "x-user-id", when its "x-user-token" is one this gateway
// issued to that user on the platform of "x-platform-type" and has not revoked.
[[nodiscard]] std::optional<QString> sessionUser(GatewayServer &server, const GatewayRequest &request);
// The same check for a websocket handshake, whose headers arrive before any HTTP request exists.
[[nodiscard]] std::optional<QString> sessionUser(GatewayServer &server, const UpgradeRequest &request);

// The signed-in user, or none after answering with the envelope's session-expired answer (HTTP 401,
// "UNAUTHORIZED"), as the real gateway does on every signed-in route.
std::optional<QString> requireSession(GatewayServer &server, const GatewayRequest &request,
                                      QHttpServerResponder &responder);

} // namespace vexo::gateway
