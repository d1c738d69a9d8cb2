/*
 * Drives a pa_mainloop on its own thread and replaces its poll function, which is where the lock
 * is let go and the batching pause takes place. m_mutex guards the loop and the objects made on
 * it, while m_pauseMutex guards just the waiter count and the stop flag that cut a pause short.
 * Where both are held, m_mutex is taken first.
 */
#include "platform/pulse/pulse_loop.h"

#include <poll.h>
#include <pthread.h>

#include <algorithm>

namespace vexo::audio {

using Clock = std::chrono::steady_clock;

// Counting whole steps from the clock's epoch puts the result on a fixed grid: with a 20 ms
// interval, 1003 ms gives (50 + 1) * 20 = 1020 ms, and exactly 1020 ms gives 1040 ms. An interval
// of zero or less returns lastWake, so poll() does not pause.
Clock::time_point nextBatchWake(Clock::time_point lastWake, std::chrono::milliseconds interval)
{
    const Clock::duration step = interval;
    if (step <= Clock::duration::zero())
        return lastWake;
    const Clock::duration since = lastWake.time_since_epoch();
    return Clock::time_point((since / step + 1) * step);
}

PulseLoop::PulseLoop(std::chrono::milliseconds batchInterval)
    : m_batchInterval(batchInterval)
    , m_loop(pa_mainloop_new())
{
    if (m_loop)
        pa_mainloop_set_poll_func(m_loop, &PulseLoop::poll, this);
}

PulseLoop::~PulseLoop()
{
    stop();
    if (m_loop)
        pa_mainloop_free(m_loop);
}

bool PulseLoop::start()
{
    if (!m_loop)
        return false;
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
    return true;
}

void PulseLoop::stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        pa_mainloop_quit(m_loop, 0);
    }
    {
        // The pause does not watch the sockets, so the quit alone would not end it. Setting the
        // flag under m_pauseMutex keeps the notification from falling between the loop's check and
        // its sleep.
        std::lock_guard pause(m_pauseMutex);
        m_stopping = true;
    }
    m_pauseEnds.notify_all();
    m_thread.join();
}

pa_mainloop_api *PulseLoop::api() const
{
    return m_loop ? pa_mainloop_get_api(m_loop) : nullptr;
}

void PulseLoop::signal()
{
    m_signalled.notify_all();
}

void PulseLoop::run()
{
    pthread_setname_np(pthread_self(), "pulse-loop");
    std::unique_lock lock(m_mutex);
    m_lastWake = Clock::now();
    while (pa_mainloop_iterate(m_loop, 1, nullptr) >= 0) {
    }
}

// Runs on the loop's thread with the lock held; lets go of it while it sleeps.
int PulseLoop::poll(pollfd *fds, unsigned long count, int timeoutMs, void *userdata)
{
    auto *self = static_cast<PulseLoop *>(userdata);
    self->m_mutex.unlock();
    // What has come in already is handled at once, so a batch is drained in one wake-up.
    int result = ::poll(fds, count, 0);
    if (result == 0 && timeoutMs != 0) {
        const Clock::time_point now = Clock::now();
        Clock::time_point pauseEnd = nextBatchWake(self->m_lastWake, self->m_batchInterval);
        if (timeoutMs > 0)
            pauseEnd = std::min(pauseEnd, now + std::chrono::milliseconds(timeoutMs));
        if (pauseEnd > now) {
            std::unique_lock pause(self->m_pauseMutex);
            self->m_pauseEnds.wait_until(pause, pauseEnd, [self] { return self->m_waiters > 0 || self->m_stopping; });
        }
        // -1 blocks until a descriptor is ready; a finite timeout keeps only what the pause left,
        // so 50 ms with 12 slept polls for 38.
        int remainingMs = -1;
        if (timeoutMs > 0) {
            const auto slept = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - now).count();
            remainingMs = int(std::max<long long>(0, timeoutMs - slept));
        }
        result = ::poll(fds, count, remainingMs);
        self->m_lastWake = Clock::now();
    }
    self->m_mutex.lock();
    return result;
}

PulseLoop::Lock::Lock(PulseLoop &loop)
    : m_loop(loop)
    , m_guard(loop.m_mutex)
{
}

void PulseLoop::Lock::wait()
{
    {
        // m_mutex is still held here, so no callback can signal before the wait below has begun.
        std::lock_guard pause(m_loop.m_pauseMutex);
        ++m_loop.m_waiters;
    }
    m_loop.m_pauseEnds.notify_all();
    m_loop.m_signalled.wait(m_guard);
    std::lock_guard pause(m_loop.m_pauseMutex);
    --m_loop.m_waiters;
}

} // namespace vexo::audio
