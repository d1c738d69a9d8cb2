#pragma once

#include "network/http_types.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vexo {

class Clock;
class ClockTimer;
class HttpByteStream;

// A guarded stream went quiet ("idle 60s") or the gateway stopped answering ("network unreachable").
class SseIdleTimeoutException : public std::exception
{
public:
    explicit SseIdleTimeoutException(QString reason)
        : m_reason(std::move(reason))
        , m_text(QStringLiteral("SseIdleTimeoutException: %1").arg(m_reason).toStdString())
    {
    }
    [[nodiscard]] const QString &reason() const { return m_reason; }
    [[nodiscard]] QString toString() const { return QString::fromStdString(m_text); }
    [[nodiscard]] const char *what() const noexcept override { return m_text.c_str(); }

private:
    QString m_reason;
    std::string m_text;
};

// Passes an event-stream body through unchanged and ends it when no bytes arrive for 60 s, or when a
// gateway probe (every 8 s after the latest chunk) fails. UI thread only.
class SseIdleWatchdog : public QObject
{
    Q_OBJECT

public:
    using Probe = std::function<QCoro::Task<bool>()>;
    static constexpr qint64 kProbeIntervalMs = 8000;
    static constexpr qint64 kIdleLimitMs = 60000;
    static inline const QString kIdleReason = QStringLiteral("idle 60s");
    static inline const QString kUnreachableReason = QStringLiteral("network unreachable");

    // Nothing runs until start(). The clock must outlive the watchdog.
    SseIdleWatchdog(std::shared_ptr<HttpByteStream> input, Probe probe, Clock &clock, QObject *parent = nullptr);
    ~SseIdleWatchdog() override;

    // Subscribes to the input and arms both timers.
    void start();
    // The next chunk; none once the guarded stream has ended (cleanly, by failure or cancelled) or
    // the watchdog is gone. One reader at a time.
    QCoro::Task<std::optional<QByteArray>> next();
    // Stops everything and cancels the input; no error is put into the stream.
    void cancel();

    [[nodiscard]] bool isClosed() const { return m_state->closed; }
    // Why the guard ended the stream, if it did.
    [[nodiscard]] const std::optional<SseIdleTimeoutException> &timeout() const { return m_timeout; }
    // The input's own error, passed through unchanged.
    [[nodiscard]] const std::optional<HttpError> &inputError() const { return m_inputError; }

signals:
    void chunkArrived();
    void closed();
    // Either of the above.
    void stateChanged();

private:
    void armTimers();
    void stopTimers();
    void onReadyRead();
    void onInputFinished();
    QCoro::Task<void> onProbeTick();
    void fail(const QString &reason);
    void close();
    void disconnectInput();

    // What a suspended next() or probe reads when it resumes. They hold their own reference, so
    // cancelling or destroying the watchdog while they wait leaves them nothing freed to touch.
    struct State
    {
        QList<QByteArray> pending;
        std::coroutine_handle<> reader; // a next() waiting for a chunk or the end
        bool closed = false;
        void wakeReader();
    };
    class ReaderWake;

    std::shared_ptr<HttpByteStream> m_input;
    Probe m_probe;
    Clock &m_clock;
    std::unique_ptr<ClockTimer> m_probeTimer;
    std::unique_ptr<ClockTimer> m_idleTimer;
    std::shared_ptr<State> m_state;
    std::optional<SseIdleTimeoutException> m_timeout;
    std::optional<HttpError> m_inputError;
    QList<QMetaObject::Connection> m_connections;
    bool m_started = false;
};

} // namespace vexo
