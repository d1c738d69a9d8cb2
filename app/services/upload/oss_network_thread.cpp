#include "services/upload/oss_network_thread.h"

#include "network/http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>

namespace vexo {

OssNetworkThread::OssNetworkThread(HttpConfig config)
    : m_config(std::move(config))
    , m_home(new QObject)
{
    m_thread.setObjectName(QStringLiteral("OssNetwork"));
    m_home->moveToThread(&m_thread);
    m_thread.start();
}

OssNetworkThread::~OssNetworkThread()
{
    QMetaObject::invokeMethod(
        m_home,
        [this] {
            if (m_network) {
                // abort() answers each waiting transfer before its reply goes.
                const auto replies = m_network->findChildren<QNetworkReply *>();
                for (QNetworkReply *reply : replies) {
                    if (reply->isRunning())
                        reply->abort();
                }
            }
            delete m_home;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QFuture<void> OssNetworkThread::start(std::shared_ptr<OssTransfer> transfer, QNetworkRequest request, QByteArray method,
                                      QByteArray body, Progress onProgress)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    QMetaObject::invokeMethod(
        m_home,
        [this, transfer = std::move(transfer), promise, request = std::move(request), method = std::move(method),
         body = std::move(body), onProgress = std::move(onProgress)]() mutable {
            if (!m_network) {
                m_network = new QNetworkAccessManager(m_home);
                m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
            }
            // A custom HEAD would wait for the body its Content-Length announces.
            QNetworkReply *reply = method == "HEAD" ? m_network->head(request)
                                                    : m_network->sendCustomRequest(request, method, body);
            body = QByteArray(); // the reply holds its own reference
            auto *guard = new TransferGuard(reply, m_config, m_config.receiveTimeoutMs, nullptr);
            guard->setParent(m_home);
            m_running.insert(transfer.get(), guard);
            if (onProgress) {
                QObject::connect(reply, &QNetworkReply::uploadProgress, guard, [onProgress](qint64 sent, qint64 total) {
                    // Qt ends an upload with (0, 0), which would set a bar back to nothing.
                    if (sent > 0 || total > 0)
                        onProgress(sent, total);
                });
            }
            QObject::connect(reply, &QNetworkReply::finished, guard, [this, transfer, promise, reply, guard] {
                m_running.remove(transfer.get());
                if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
                    transfer->response = readResponseHead(reply);
                    if (!guard->abortError())
                        transfer->response->rawBody = reply->readAll();
                }
                transfer->error = guard->abortError();
                if (!transfer->error)
                    transfer->error = errorForReply(reply, transfer->response);
                guard->deleteLater();
                disposeReply(reply);
                promise->finish();
            });
        },
        Qt::QueuedConnection);
    return future;
}

void OssNetworkThread::cancel(const std::shared_ptr<OssTransfer> &transfer, const QString &reason)
{
    QMetaObject::invokeMethod(
        m_home,
        [this, transfer, reason] {
            // Events run in order: a transfer started before this cancel is known by now.
            const QPointer<TransferGuard> guard = m_running.value(transfer.get());
            if (guard)
                guard->abortWith(HttpErrorKind::cancelled, reason.isEmpty() ? QStringLiteral("Request cancelled") : reason);
        },
        Qt::QueuedConnection);
}

} // namespace vexo
