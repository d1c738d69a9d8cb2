/*
 * Keeps one event stream to the gateway open and feeds its message records to the dispatcher.
 * start() leads to connectNow(), which launches readStream; its callbacks report the opening, each
 * record and the end. Every record rearms the idle and probe timers, and an end from the reader,
 * the silence limit or a failed probe meets in onStreamEnded(), which tears down and schedules the
 * next connectNow(). m_generation ties callbacks and timers to their stream, so late ones are
 * ignored.
 */
#include "services/push/silent_push_channel.h"

#include "network/http_byte_stream.h"
#include "network/http_manager.h"
#include "network/network_reachability.h"
#include "network/sse_frame_parser.h"
#include "network/sse_record_stream.h"
#include "services/push/silent_push_bus.h"

#include <QDebug>
#include <QPointer>

#include <qcoro/qcorotask.h>

namespace vexo {

namespace {

QCoro::Task<void> readStream(QPointer<SilentPushChannel> self, HttpManager *http, CancelTokenPtr token,
                             std::function<void(std::shared_ptr<HttpByteStream>)> onOpened,
                             std::function<void(const SseRecord &)> onRecord, std::function<void(QString)> onEnded)
{
    const HttpStreamResult result = co_await http->getStream(token);
    // The channel may be destroyed or stopped during any wait. The callbacks hold its bare
    // pointer, so this check has to come before each use of them that follows a wait.
    if (!self || token->isCancelled())
        co_return;
    if (!result.ok()) {
        onEnded(result.error ? result.error->message : QStringLiteral("no stream"));
        co_return;
    }
    std::shared_ptr<HttpByteStream> stream = result.stream;
    onOpened(stream);
    // An oversized frame ends the stream here with the parser's reason; the channel then backs off.
    SseRecordStream records(stream);
    while (const std::optional<SseRecordBatch> batch = co_await records.next()) {
        if (!self || token->isCancelled())
            co_return;
        for (const SseRecord &record : *batch) {
            onRecord(record);
            // Handling a record can stop or destroy the channel through a listener, so the rest of
            // the batch is given up at once.
            if (!self || token->isCancelled())
                co_return;
        }
    }
    if (!self || token->isCancelled())
        co_return;
    onEnded(records.error().value_or(QStringLiteral("stream ended")));
}

} // namespace

SilentPushChannel::SilentPushChannel(HttpManager &http, SilentPushDispatcher &dispatcher, Clock &clock, Timing timing,
                                     QObject *parent)
    : QObject(parent), m_http(http), m_dispatcher(dispatcher), m_clock(clock), m_timing(timing),
      m_idleTimer(clock.createTimer()), m_probeTimer(clock.createTimer()), m_retryTimer(clock.createTimer())
{
}

SilentPushChannel::Probe SilentPushChannel::gatewayProbe(HttpManager &http)
{
    return NetworkReachability::gatewayProbe(http);
}

SilentPushChannel::~SilentPushChannel()
{
    stop();
}

void SilentPushChannel::start()
{
    if (m_running)
        return;
    m_running = true;
    // A fresh start forgets earlier failures, so its first retry waits the shortest time.
    m_failures = 0;
    connectNow();
}

void SilentPushChannel::stop()
{
    m_running = false;
    // Moving the number on makes callbacks still under way for the old stream fail their
    // comparison, even if start() follows at once.
    ++m_generation;
    m_idleTimer->stop();
    m_probeTimer->stop();
    m_retryTimer->stop();
    if (m_token)
        m_token->cancel(QStringLiteral("silent push stopped"));
    m_token.reset();
    // The member is emptied before cancelling, so isConnected() is already false for anything the
    // cancel sets off.
    if (auto stream = std::exchange(m_stream, nullptr))
        stream->cancel();
}

qint64 SilentPushChannel::nextBackoffMs() const
{
    qint64 delay = m_timing.firstBackoffMs;
    // With the default timing, failures 1, 2 and 3 wait 1000, 2000 and 4000 ms. The seventh
    // reaches 64000 and is cut to 60000; stopping the doubling at the limit also keeps a long
    // outage from overflowing the value.
    for (int i = 1; i < m_failures && delay < m_timing.maxBackoffMs; ++i)
        delay *= 2;
    return std::min(delay, m_timing.maxBackoffMs);
}

void SilentPushChannel::connectNow()
{
    // A listener may call stop() from disconnected(), after which onStreamEnded() still starts the
    // retry timer; that retry ends here.
    if (!m_running)
        return;
    const quint64 generation = ++m_generation;
    m_token = CancelToken::create();
    QPointer<SilentPushChannel> self(this);
    readStream(
        self, &m_http, m_token,
        [this, generation](std::shared_ptr<HttpByteStream> stream) {
            if (generation != m_generation)
                return;
            m_stream = std::move(stream);
            // Cleared for each stream, so records of an earlier one cannot count as proof that
            // this one worked.
            m_delivered = false;
            qInfo() << "[SilentPush] stream open";
            armIdle();
            emit connected();
        },
        [this, generation](const SseRecord &record) {
            if (generation == m_generation)
                onRecord(record);
        },
        [this, generation](const QString &reason) { onStreamEnded(generation, reason); });
}

void SilentPushChannel::armIdle()
{
    // The number is taken when the timers are set, so a timeout left from a replaced stream cannot
    // end the current one.
    const quint64 generation = m_generation;
    m_idleTimer->start(m_timing.idleLimitMs, false, [this, generation] {
        if (generation == m_generation)
            onStreamEnded(generation, kIdleReason);
    });
    if (m_probe)
        m_probeTimer->start(m_timing.probeIntervalMs, true, [this, generation] { onProbeTick(generation); });
}

void SilentPushChannel::onProbeTick(quint64 generation)
{
    // One probe at a time: a slow probe makes later ticks pass without starting another, even when
    // the stream has changed meanwhile.
    if (generation != m_generation || m_probing || !m_probe)
        return;
    m_probing = true;
    QPointer<SilentPushChannel> self(this);
    // The lambda object is gone once this statement ends, while the coroutine may still be
    // waiting. Its data therefore comes as parameters, which the coroutine frame copies, and not
    // as captures.
    [](QPointer<SilentPushChannel> self, Probe probe, quint64 generation) -> QCoro::Task<void> {
        bool reachable = false;
        try {
            reachable = co_await probe();
        } catch (const std::exception &error) {
            // A probe that throws leaves reachable false and counts as a failed one.
            qWarning().noquote() << "[SilentPush] gateway probe failed:" << error.what();
        }
        if (!self)
            co_return;
        self->m_probing = false;
        // A probe that outlived its stream changes nothing.
        if (!reachable && generation == self->m_generation)
            self->onStreamEnded(generation, kUnreachableReason);
    }(self, m_probe, generation);
}

void SilentPushChannel::onRecord(const SseRecord &record)
{
    // Keep-alives and empty records are signs of life too.
    m_delivered = true;
    armIdle();
    if (record.isKeepalive())
        return;
    const auto data = record.value(QStringLiteral("data"));
    if (!data || data->trimmed().isEmpty())
        return;
    // A record without an event name counts as "message", the default for server-sent events;
    // other names only feed the watchdog.
    if (record.value(QStringLiteral("event")).value_or(QStringLiteral("message")) != QLatin1String("message"))
        return;
    m_dispatcher.dispatchPayload(*data);
}

void SilentPushChannel::onStreamEnded(quint64 generation, const QString &reason)
{
    // Reader, idle timer and probe can all report the same end. The first to arrive moves the
    // number on, so the others stop here and one end schedules one retry.
    if (generation != m_generation || !m_running)
        return;
    ++m_generation; // whatever is still reading belongs to the old stream
    m_idleTimer->stop();
    m_probeTimer->stop();
    // Read before the stream is released below. A failed connection attempt has no stream, so an
    // old m_delivered value does not count.
    const bool lived = m_stream && m_delivered;
    if (m_token)
        m_token->cancel(reason);
    m_token.reset();
    if (auto stream = std::exchange(m_stream, nullptr))
        stream->cancel();
    // A stream that delivered something restarts the count at 1, giving the first back-off step;
    // otherwise the wait grows from the previous failure.
    m_failures = lived ? 1 : m_failures + 1;
    const qint64 delay = nextBackoffMs();
    qInfo() << "[SilentPush] stream ended:" << reason << "retry in" << delay << "ms";
    emit disconnected(reason);
    m_retryTimer->start(delay, false, [this] { connectNow(); });
}

} // namespace vexo
