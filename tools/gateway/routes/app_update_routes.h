#pragma once

#include <QJsonObject>

namespace vexo::gateway {

class GatewayServer;

// Makes the version check answer a forced update. Missing fields of `release` get defaults: a title
// and description, and a download page served by this gateway.
void forceAppUpdate(GatewayServer &server, const QJsonObject &release = {});

} // namespace vexo::gateway
