#pragma once

#include "services/media/audio_task.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace vexo {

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
        const std::shared_ptr<bool> alive = m_alive;
        const Completion<Done> previous = m_tail;
        const Completion<Done> mine;
        m_tail = mine;
        co_await previous;
        bool ok = *alive;
        if (ok) {
            try {
                co_await operation();
            } catch (...) {
                ok = false;
            }
        }
        mine.resolve(Done {});
        co_return ok;
    }

private:
    Completion<Done> m_tail;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vexo
