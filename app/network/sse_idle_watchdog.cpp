#include "network/sse_idle_watchdog.h"

#include "common/clock.h"
#include "network/http_byte_stream.h"

#include <QCoreApplication>

namespace vexo {

// Parks next() until State::wakeReader. Unlike a signal awaiter, it leaves nothing behind that a
// later emission could call into once the reader has moved on.
class SseIdleWatchdog::ReaderWake
{
public:
    explicit ReaderWake(State &state)
        : m_state(state)
    {
    }
    bool await_ready() const noexcept { return !m_state.pending.isEmpty() || m_state.closed; }
    void await_suspend(std::coroutine_handle<> reader) noexcept { m_state.reader = reader; }
    void await_resume() const noexcept {}

private:
    State &m_state;
};

void SseIdleWatchdog::State::wakeReader()
{
    const std::coroutine_handle<> waiting = std::exchange(reader, {});
    if (!waiting)
        return;
    // From the event loop, never from inside the input's signals or a caller's cancel(); posted to the
    // application so it still runs when the watchdog is deleted in the meantime. The handle was
    // taken out above, so it is resumed exactly once.
    if (auto *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    else
        waiting.resume();
}

SseIdleWatchdog::SseIdleWatchdog(std::shared_ptr<HttpByteStream> input, Probe probe, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_input(std::move(input))
    , m_probe(std::move(probe))
    , m_clock(clock)
    , m_state(std::make_shared<State>())
{
}

SseIdleWatchdog::~SseIdleWatchdog()
{
    disconnectInput();
    // A reader still waiting gets none; a probe still running finds the stream closed.
    m_state->closed = true;
    m_state->wakeReader();
}

void SseIdleWatchdog::start()
{
    if (m_started || m_state->closed)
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
    if (m_state->closed)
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

void SseIdleWatchdog::disconnectInput()
{
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
}

void SseIdleWatchdog::onReadyRead()
{
    if (m_state->closed)
        return;
    QByteArray bytes = m_input->readAll();
    if (bytes.isEmpty())
        return;
    armTimers();
    m_state->pending.append(std::move(bytes));
    m_state->wakeReader();
    emit chunkArrived();
    emit stateChanged();
}

void SseIdleWatchdog::onInputFinished()
{
    if (m_state->closed)
        return;
    onReadyRead();
    if (m_input->error())
        m_inputError = m_input->error();
    close();
}

QCoro::Task<void> SseIdleWatchdog::onProbeTick()
{
    // The frame keeps its own state and probe: the watchdog may be cancelled or deleted, and the probe
    // replaced, while the check is out, and a coroutine probe's captures live in the probe object.
    const std::shared_ptr<State> state = m_state;
    if (state->closed)
        co_return;
    const Probe probe = m_probe;
    bool reachable = true;
    if (probe) {
        try {
            reachable = co_await probe();
        } catch (...) {
            reachable = false;
        }
    }
    // A probe that finishes after the stream closed changes nothing; closed is set before the watchdog goes.
    if (state->closed)
        co_return;
    if (!reachable)
        fail(kUnreachableReason);
}

void SseIdleWatchdog::fail(const QString &reason)
{
    if (m_state->closed)
        return;
    qWarning().noquote() << "[SSE] stream ended by watchdog:" << reason;
    m_timeout.emplace(reason);
    m_state->closed = true;
    stopTimers();
    disconnectInput();
    if (m_input)
        m_input->cancel();
    m_state->wakeReader();
    emit closed();
    emit stateChanged();
}

void SseIdleWatchdog::close()
{
    if (m_state->closed)
        return;
    m_state->closed = true;
    stopTimers();
    m_state->wakeReader();
    emit closed();
    emit stateChanged();
}

void SseIdleWatchdog::cancel()
{
    const bool wasClosed = m_state->closed;
    m_state->closed = true;
    stopTimers();
    disconnectInput();
    if (m_input && !wasClosed)
        m_input->cancel();
    m_state->wakeReader();
    if (!wasClosed) {
        emit closed();
        emit stateChanged();
    }
}

QCoro::Task<std::optional<QByteArray>> SseIdleWatchdog::next()
{
    const std::shared_ptr<State> state = m_state;
    if (!m_started)
        start();
    // Only the shared state is touched after a suspension.
    while (state->pending.isEmpty() && !state->closed)
        co_await ReaderWake(*state);
    if (state->pending.isEmpty())
        co_return std::nullopt;
    co_return state->pending.takeFirst();
}

} // namespace vexo
