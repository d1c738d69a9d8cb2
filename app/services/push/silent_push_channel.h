#pragma once

#include "common/clock.h"
#include "network/http_types.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace vexo {

class HttpManager;
class HttpByteStream;
class SilentPushDispatcher;
class SseRecord;

// The gateway's silent-push event stream: subscribes, reads records, hands their data to the
// dispatcher, and reconnects after every end or error with back-off. Its watchdog counts every
// record, keep-alive or not, as a sign of life: 8 s after the latest one it probes the gateway
// (and again every 8 s), and a failed probe or a silence past the idle limit drops the stream,
// which is then reopened. A stream that delivered anything, a keep-alive included, proved the way
// to the gateway works: the next attempt starts the back-off again. UI thread only.
class SilentPushChannel : public QObject
{
    Q_OBJECT

public:
    struct Timing
    {
        qint64 idleLimitMs = 60000;
        qint64 probeIntervalMs = 8000;
        qint64 firstBackoffMs = 1000;
        qint64 maxBackoffMs = 60000;
    };

    SilentPushChannel(HttpManager &http, SilentPushDispatcher &dispatcher, Clock &clock, Timing timing,
                      QObject *parent = nullptr);
    SilentPushChannel(HttpManager &http, SilentPushDispatcher &dispatcher, Clock &clock, QObject *parent = nullptr)
        : SilentPushChannel(http, dispatcher, clock, Timing{}, parent)
    {
    }
    ~SilentPushChannel() override;

    // True when the gateway can be reached; none: the stream is only watched for silence.
    using Probe = std::function<QCoro::Task<bool>()>;
    void setProbe(Probe probe) { m_probe = std::move(probe); }
    // A TCP connection to the HTTP client's gateway within 3 s.
    [[nodiscard]] static Probe gatewayProbe(HttpManager &http);
    static inline const QString kIdleReason = QStringLiteral("idle");
    static inline const QString kUnreachableReason = QStringLiteral("network unreachable");

    void start();
    void stop();
    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] bool isConnected() const { return bool(m_stream); }
    // The wait before the next attempt, as it would be scheduled now.
    [[nodiscard]] qint64 nextBackoffMs() const;

signals:
    void connected();
    void disconnected(const QString &reason);

private:
    void connectNow();
    void onRecord(const SseRecord &record);
    void onStreamEnded(quint64 generation, const QString &reason);
    void armIdle();
    void onProbeTick(quint64 generation);

    HttpManager &m_http;
    SilentPushDispatcher &m_dispatcher;
    Clock &m_clock;
    Timing m_timing;
    std::unique_ptr<ClockTimer> m_idleTimer;
    std::unique_ptr<ClockTimer> m_probeTimer;
    Probe m_probe;
    bool m_probing = false;
    std::unique_ptr<ClockTimer> m_retryTimer;
    std::shared_ptr<HttpByteStream> m_stream;
    CancelTokenPtr m_token;
    quint64 m_generation = 0;
    int m_failures = 0;
    // The current stream delivered a record or a keep-alive.
    bool m_delivered = false;
    bool m_running = false;
};

} // namespace vexo
