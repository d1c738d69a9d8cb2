#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace vexo {

class HttpManager;

// The server's mapping from a signed-in user to this computer's push channel URI, so that pushes
// for the user reach the host's push channel. UI thread only.
class PushDeviceTokenService
{
public:
    static inline const QString kPath = QStringLiteral("/quarnasst-management/api/v0/push/device-token");
    // The platform word sent with a binding.
    static inline const QString kPlatform = QStringLiteral("windows");

    explicit PushDeviceTokenService(HttpManager &http) : m_http(http) {}

    // POST {userId, deviceToken, platform}; true when the server took it. Blank inputs send nothing.
    QCoro::Task<bool> bind(QString userId, QString deviceToken);
    // DELETE {userId, deviceToken}; true when the server took it. Blank inputs send nothing.
    QCoro::Task<bool> unbind(QString userId, QString deviceToken);

private:
    HttpManager &m_http;
};

} // namespace vexo
