#pragma once

#include "network/http_client.h"
#include "network/http_config.h"
#include "network/http_types.h"

#include <QFuture>
#include <QHash>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace vexo {

// One request carried out on the object store's network thread. The answer is written there
// before the future finishes; read it only after that.
struct OssTransfer
{
    std::optional<HttpResponse> response;
    std::optional<HttpError> error;
};

// The object store's network access on a thread of its own. Qt pulls a request's body from the
// thread that owns its network manager, one chunk per round trip; on the window's thread every
// stall there stretches a part's upload, here nothing else waits in line.
class OssNetworkThread
{
public:
    // Called on the network thread with (sent, expected) of the body.
    using Progress = std::function<void(qint64 sent, qint64 total)>;

    explicit OssNetworkThread(HttpConfig config);
    // Aborts every request still under way (each answers a transport error) and ends the thread.
    ~OssNetworkThread();
    OssNetworkThread(const OssNetworkThread &) = delete;
    OssNetworkThread &operator=(const OssNetworkThread &) = delete;

    // Starts the request with the whole body handed over; the future finishes once the answer
    // (or the failure) is in the transfer.
    QFuture<void> start(std::shared_ptr<OssTransfer> transfer, QNetworkRequest request, QByteArray method,
                        QByteArray body, Progress onProgress);
    // Aborts the transfer as cancelled, unless it already ended.
    void cancel(const std::shared_ptr<OssTransfer> &transfer, const QString &reason);

private:
    HttpConfig m_config;
    QThread m_thread;
    QObject *m_home; // lives on m_thread, parent of the network manager and of every guard
    QNetworkAccessManager *m_network = nullptr; // m_thread only
    QHash<const OssTransfer *, QPointer<TransferGuard>> m_running; // m_thread only
};

} // namespace vexo
