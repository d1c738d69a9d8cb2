#include "services/upload/oss_network_thread.h"

#include "common/engine_plugin.h"

#include <QPromise>

namespace vexo {

OssNetworkThread::OssNetworkThread(HttpConfig config, QByteArray caCertificatesPem)
{
    const auto create = reinterpret_cast<OssNetworkEngineEntry>(
        engine_plugin::resolve(engine_plugin::kTransferLibrary, kOssNetworkEngineEntry));
    if (create)
        m_engine.reset(create(config, caCertificatesPem));
}

OssNetworkThread::~OssNetworkThread() = default;

QFuture<void> OssNetworkThread::start(std::shared_ptr<OssTransfer> transfer, OssWireRequest request, Progress onProgress)
{
    if (m_engine)
        return m_engine->start(std::move(transfer), std::move(request), std::move(onProgress));
    // The resolve above logged why the plug-in is missing.
    transfer->error = HttpError{HttpErrorKind::unknown, QStringLiteral("The object store's network library is missing"),
                                QString(), std::nullopt};
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

void OssNetworkThread::cancel(const std::shared_ptr<OssTransfer> &transfer, const QString &reason)
{
    if (m_engine)
        m_engine->cancel(transfer, reason);
}

} // namespace vexo
