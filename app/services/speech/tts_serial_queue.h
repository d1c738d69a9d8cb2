#pragma once

#include "services/media/audio_task.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace vexo {

// How a queued operation ended: done, or failed with the text of what it threw.
struct TtsSerialOutcome
{
    bool ok = true;
    QString error;
};

// Runs asynchronous operations one after another: each waits for the one queued before it and
// signals its own end whether it succeeded or threw, so a failure never blocks the queue. The
// queue must outlive the operations it runs. Callers name the task before awaiting it: g++ 12 may
// destroy a temporary of a co_await expression twice. Event-loop thread only.
class TtsSerialQueue
{
public:
    TtsSerialQueue() { m_tail.resolve(Done {}); }
    ~TtsSerialQueue() { *m_alive = false; }
    TtsSerialQueue(const TtsSerialQueue &) = delete;
    TtsSerialQueue &operator=(const TtsSerialQueue &) = delete;

    // Completes once `operation` has run after everything queued before it; a throw ends only it.
    // An operation still waiting when the queue goes is dropped, since its owner is gone too.
    QCoro::Task<bool> run(std::function<QCoro::Task<>()> operation)
    {
        QCoro::Task<TtsSerialOutcome> running = runReporting(std::move(operation));
        const TtsSerialOutcome outcome = co_await std::move(running);
        co_return outcome.ok;
    }
    // As run, and a failure names what the operation threw.
    QCoro::Task<TtsSerialOutcome> runReporting(std::function<QCoro::Task<>()> operation)
    {
        const std::shared_ptr<bool> alive = m_alive;
        const Completion<Done> previous = m_tail;
        const Completion<Done> mine;
        m_tail = mine;
        co_await previous;
        TtsSerialOutcome outcome;
        if (!*alive) {
            outcome = { false, QStringLiteral("the queue went before it ran") };
        } else {
            try {
                co_await operation();
            } catch (const std::exception &error) {
                outcome = { false, QString::fromUtf8(error.what()) };
            } catch (...) {
                outcome = { false, QStringLiteral("unknown error") };
            }
        }
        mine.resolve(Done {});
        co_return outcome;
    }

private:
    Completion<Done> m_tail;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vexo
