#include "network/sse_idle_watchdog.h"

#include "common/clock.h"
#include "network/http_byte_stream.h"

#include <QPointer>

#include <qcoro/qcorosignal.h>

namespace vexo {

SseIdleWatchdog::SseIdleWatchdog(std::shared_ptr<HttpByteStream> input, Probe probe, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_input(std::move(input))
    , m_probe(std::move(probe))
    , m_clock(clock)
{
}

SseIdleWatchdog::~SseIdleWatchdog()
{
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
}

void SseIdleWatchdog::start()
{
    if (m_started || m_closed)
        return;
    m_started = true;
    if (!m_input) {
        close();
        return;
    }
    m_connections.append(connect(m_input.get(), &HttpByteStream::readyRead, this, &SseIdleWatchdog::onReadyRead));
    m_connections.append(connect(m_input.get(), &HttpByteStream::finished, this, &SseIdleWatchdog::onInputFinished));
    armTimers();
    // Bytes that arrived before we listened.
    onReadyRead();
    if (m_input->isFinished())
        onInputFinished();
}

void SseIdleWatchdog::armTimers()
{
    stopTimers();
    if (m_closed)
        return;
    if (!m_probeTimer)
        m_probeTimer = m_clock.createTimer();
    m_probeTimer->start(kProbeIntervalMs, true, [this] { onProbeTick(); });
    if (!m_idleTimer)
        m_idleTimer = m_clock.createTimer();
    m_idleTimer->start(kIdleLimitMs, false, [this] { fail(kIdleReason); });
}

void SseIdleWatchdog::stopTimers()
{
    // Stopped, not destroyed: this may run inside one of their own callbacks.
    if (m_probeTimer)
        m_probeTimer->stop();
    if (m_idleTimer)
        m_idleTimer->stop();
}

void SseIdleWatchdog::onReadyRead()
{
    if (m_closed)
        return;
    QByteArray bytes = m_input->readAll();
    if (bytes.isEmpty())
        return;
    armTimers();
    m_pending.append(std::move(bytes));
    emit chunkArrived();
    emit stateChanged();
}

void SseIdleWatchdog::onInputFinished()
{
    if (m_closed)
        return;
    onReadyRead();
    if (m_input->error())
        m_inputError = m_input->error();
    close();
}

QCoro::Task<void> SseIdleWatchdog::onProbeTick()
{
    if (m_closed)
        co_return;
    QPointer<SseIdleWatchdog> self(this);
    bool reachable = false;
    try {
        reachable = m_probe ? co_await m_probe() : true;
    } catch (...) {
        reachable = false;
    }
    // A probe that finishes after the stream closed changes nothing.
    if (!self || m_closed)
        co_return;
    if (!reachable)
        fail(kUnreachableReason);
}

void SseIdleWatchdog::fail(const QString &reason)
{
    if (m_closed)
        return;
    qWarning().noquote() << "[SSE] stream ended by watchdog:" << reason;
    m_timeout.emplace(reason);
    m_closed = true;
    stopTimers();
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    if (m_input)
        m_input->cancel();
    emit closed();
    emit stateChanged();
}

void SseIdleWatchdog::close()
{
    if (m_closed)
        return;
    m_closed = true;
    stopTimers();
    emit closed();
    emit stateChanged();
}

void SseIdleWatchdog::cancel()
{
    const bool wasClosed = m_closed;
    m_closed = true;
    stopTimers();
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    if (m_input && !wasClosed)
        m_input->cancel();
    if (!wasClosed)
        emit closed();
    emit stateChanged();
}

QCoro::Task<std::optional<QByteArray>> SseIdleWatchdog::next()
{
    QPointer<SseIdleWatchdog> self(this);
    if (!m_started)
        start();
    while (self && m_pending.isEmpty() && !m_closed) {
        // Either signal wakes us; both come from the event loop.
        co_await qCoro(this, &SseIdleWatchdog::stateChanged);
    }
    if (!self || m_pending.isEmpty())
        co_return std::nullopt;
    co_return m_pending.takeFirst();
}

} // namespace vexo
