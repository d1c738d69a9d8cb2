#pragma once

#include "services/upload/oss_network_engine.h"

namespace vexo {

// The object store's network access on a thread of its own, through libcurl: a part's body goes
// to the socket straight from its buffer, with no hand-over between threads while it is sent.
// Connections are kept between requests. TLS peers are verified, against the system's
// authorities or against the ones given. libcurl comes from the transfer plug-in, opened with the
// first request (a signed-in window that uploads nothing never maps it); without the plug-in every
// request fails.
class OssNetworkThread
{
public:
    using Progress = OssNetworkEngine::Progress;

    // caCertificatesPem: the authorities to trust instead of curl's system bundle; empty keeps it.
    OssNetworkThread(HttpConfig config, QByteArray caCertificatesPem);
    // Aborts every request still under way (each answers a cancel) and ends the thread.
    ~OssNetworkThread();
    OssNetworkThread(const OssNetworkThread &) = delete;
    OssNetworkThread &operator=(const OssNetworkThread &) = delete;

    // Starts the request; the future finishes once the answer (or the failure) is in the transfer.
    // The first call opens the plug-in (blocks while it loads). Same thread as every other call.
    QFuture<void> start(std::shared_ptr<OssTransfer> transfer, OssWireRequest request, Progress onProgress);
    // Aborts the transfer as cancelled, unless it already ended.
    void cancel(const std::shared_ptr<OssTransfer> &transfer, const QString &reason);

private:
    OssNetworkEngine *engine();

    HttpConfig m_config;
    QByteArray m_caCertificatesPem;
    bool m_opened = false;
    std::unique_ptr<OssNetworkEngine> m_engine;
};

} // namespace vexo
