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

// The object store's network access on a thread of its own, through libcurl: a part's body goes
// to the socket straight from its buffer, with no hand-over between threads while it is sent.
// Connections are kept between requests. TLS peers are verified, against the system's
// authorities or against the ones given.
class OssNetworkThread
{
public:
    // Called on the network thread with (sent, expected) of the body.
    using Progress = std::function<void(qint64 sent, qint64 total)>;

    // caCertificatesPem: the authorities to trust instead of curl's system bundle; empty keeps it.
    OssNetworkThread(HttpConfig config, QByteArray caCertificatesPem);
    // Aborts every request still under way (each answers a cancel) and ends the thread.
    ~OssNetworkThread();
    OssNetworkThread(const OssNetworkThread &) = delete;
    OssNetworkThread &operator=(const OssNetworkThread &) = delete;

    // Starts the request; the future finishes once the answer (or the failure) is in the transfer.
    QFuture<void> start(std::shared_ptr<OssTransfer> transfer, OssWireRequest request, Progress onProgress);
    // Aborts the transfer as cancelled, unless it already ended.
    void cancel(const std::shared_ptr<OssTransfer> &transfer, const QString &reason);

private:
    struct Loop;
    std::unique_ptr<Loop> m_loop;
};

} // namespace vexo
