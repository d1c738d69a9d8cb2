#pragma once

#include "network/http_config.h"
#include "network/http_types.h"
#include "services/upload/oss_network_thread.h"
#include "services/upload/oss_v1_signer.h"

#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vexo {

// The window's one HTTP client for the object store. Requests go to
// "https://<bucket>.<host>/<key>", or path-style to "<endpoint override>/<bucket>/<key>" when an
// override is set (a local store); the signed resource is "/<bucket>/<key>" either way. Redirects
// are not followed; answers outside 2xx are the client's errors carrying the response. Log lines
// name the method, the object key and the status, never a header. Called on the UI thread; the
// requests themselves run on a network thread of the client's own.
class OssObjectClient
{
public:
    static constexpr int kConnectTimeoutMs = 120'000;
    static constexpr int kReceiveTimeoutMs = 120'000;
    static constexpr int kSendTimeoutMs = 1'800'000;
    // Environment setting of a path-style store, for a local stand-in.
    static inline const char *kEndpointOverrideVariable = "VEXO_OSS_ENDPOINT_URL";

    using Progress = std::function<void(qint64 sent, qint64 total)>;

    explicit OssObjectClient(std::optional<QUrl> endpointOverride = std::nullopt);
    // The override of the process environment, when it holds a usable http(s) URL.
    [[nodiscard]] static std::optional<QUrl> endpointOverrideFromEnvironment();

    [[nodiscard]] QUrl urlFor(const QString &host, const OssRequest &request) const;
    // Sends one signed request with the body. Progress reports (sent, expected) of the body.
    QCoro::Task<HttpResult> send(QString host, OssRequest request, QByteArray body, CancelTokenPtr cancel,
                                 Progress onProgress = {});

private:
    std::optional<QUrl> m_endpointOverride;
    HttpConfig m_config;
    QObject m_home; // progress comes back through this object's thread
    OssNetworkThread m_network; // ends before m_home goes, so nothing is posted to a gone object
};

} // namespace vexo
