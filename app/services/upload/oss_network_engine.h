#pragma once

#include "network/http_config.h"
#include "network/http_types.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QPair>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

// One request carried out on the object store's network thread. The answer is written there
// before the future finishes; read it only after that.
struct OssTransfer
{
    std::optional<HttpResponse> response;
    std::optional<HttpError> error;
};

// What goes on the wire, made on the window's thread.
struct OssWireRequest
{
    QByteArray url; // encoded
    QByteArray method;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body; // shared with the caller, never copied
    // "http://host:port", "socks5h://host:port" or empty for a direct connection.
    QByteArray proxy;
    QByteArray proxyUser;
    QByteArray proxyPassword;
};

// The object store's network access as the transfer plug-in gives it (libcurl on a thread of its
// own), so that start-up and the idle footprint carry no libcurl and the libraries it brings.
class OssNetworkEngine
{
public:
    // Called on the network thread with (sent, expected) of the body.
    using Progress = std::function<void(qint64 sent, qint64 total)>;

    virtual ~OssNetworkEngine() = default;
    // Starts the request; the future finishes once the answer (or the failure) is in the transfer.
    virtual QFuture<void> start(std::shared_ptr<OssTransfer> transfer, OssWireRequest request, Progress onProgress) = 0;
    // Aborts the transfer as cancelled, unless it already ended.
    virtual void cancel(const std::shared_ptr<OssTransfer> &transfer, const QString &reason) = 0;
};

// The plug-in's entry: a new engine with the app's time-outs and, when not empty, the authorities
// to trust instead of the system's. The caller owns it.
using OssNetworkEngineEntry = OssNetworkEngine *(*)(const HttpConfig &config, const QByteArray &caCertificatesPem);
inline constexpr char kOssNetworkEngineEntry[] = "vexo_oss_network_engine_create";

} // namespace vexo
