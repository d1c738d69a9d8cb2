/*
 * Opens the transfer plug-in when the first request is started and hands requests and cancels to
 * the engine it gives. The load is tried once, and its outcome holds for the life of the object.
 * Without an engine, start() puts an error into the transfer and returns a future that has already
 * finished.
 */
#include "services/upload/oss_network_thread.h"

#include "common/engine_plugin.h"

#include <QPromise>

namespace vexo {

OssNetworkThread::OssNetworkThread(HttpConfig config, QByteArray caCertificatesPem)
    : m_config(std::move(config)), m_caCertificatesPem(std::move(caCertificatesPem))
{
}

OssNetworkThread::~OssNetworkThread() = default;

OssNetworkEngine *OssNetworkThread::engine()
{
    if (!m_opened) {
        m_opened = true;
        const auto create = reinterpret_cast<OssNetworkEngineEntry>(
            engine_plugin::resolve(engine_plugin::kTransferLibrary, kOssNetworkEngineEntry));
        if (create)
            m_engine.reset(create(m_config, m_caCertificatesPem));
    }
    return m_engine.get();
}

QFuture<void> OssNetworkThread::start(std::shared_ptr<OssTransfer> transfer, OssWireRequest request, Progress onProgress)
{
    if (OssNetworkEngine *network = engine())
        return network->start(std::move(transfer), std::move(request), std::move(onProgress));
    // The resolve above logged why the plug-in is missing.
    transfer->error = HttpError{HttpErrorKind::unknown, QStringLiteral("The object store's network library is missing"),
                                QString(), std::nullopt};
    // The error is in the transfer before the future finishes, so callers read it in the same way
    // as an engine's answer.
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

void OssNetworkThread::cancel(const std::shared_ptr<OssTransfer> &transfer, const QString &reason)
{
    // Nothing was started before the engine opened, so there is nothing to abort.
    if (m_engine)
        m_engine->cancel(transfer, reason);
}

} // namespace vexo
