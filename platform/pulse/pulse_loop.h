#pragma once

// libpulse's main loop on a thread of its own, in the shape of its threaded main loop (a lock,
// wait and signal), with one difference: while nobody waits for an answer, the loop sleeps on the
// server's sockets at most once per batch interval. A monitor source hands over its audio in
// pieces as small as the playback device's period, often every few milliseconds; waking for each
// costs the process far more than the data does, while draining what came in once an interval
// costs one wake-up. Work another thread hands the loop without waiting for it (a disconnect, a
// timer) is taken up at its next wake, at most one interval later. The wakes fall on a grid of the
// monotonic clock, the same for every loop in the process, so the microphone's connection and the
// loopback's hand their packets over together and the window's thread wakes once for both.

#include <pulse/mainloop.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

struct pollfd;

namespace vexo::audio {

// The first multiple of interval on the steady clock's own scale that lies after lastWake.
[[nodiscard]] std::chrono::steady_clock::time_point nextBatchWake(std::chrono::steady_clock::time_point lastWake,
                                                                  std::chrono::milliseconds interval);

class PulseLoop
{
public:
    explicit PulseLoop(std::chrono::milliseconds batchInterval);
    // Stops the thread; without the lock held.
    ~PulseLoop();
    PulseLoop(const PulseLoop &) = delete;
    PulseLoop &operator=(const PulseLoop &) = delete;

    // Starts the loop's thread; false when libpulse could not make a main loop.
    bool start();
    // Ends the thread; nothing when it never ran. Without the lock held, never on the loop's thread.
    void stop();
    // For pa_context_new; the objects made on it are touched only under a Lock.
    [[nodiscard]] pa_mainloop_api *api() const;

    // The loop's lock, on any thread but the loop's own (its callbacks already run under it).
    class Lock
    {
    public:
        explicit Lock(PulseLoop &loop);
        ~Lock() = default;
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

        // Lets go of the lock until a callback calls signal() (or spuriously). Meanwhile the loop
        // reads the server's answer as soon as it comes, without waiting out its interval.
        void wait();

    private:
        PulseLoop &m_loop;
        std::unique_lock<std::mutex> m_guard;
    };

    // Wakes every wait(); from the loop's callbacks.
    void signal();

private:
    static int poll(pollfd *fds, unsigned long count, int timeoutMs, void *userdata);
    void run();

    const std::chrono::milliseconds m_batchInterval;
    pa_mainloop *m_loop = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_signalled;
    // The loop's pause between wake-ups ends early for a waiter or a stop.
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseEnds;
    int m_waiters = 0;
    bool m_stopping = false;
    // On the loop's thread only: when its last sleep on the sockets ended.
    std::chrono::steady_clock::time_point m_lastWake;
    std::thread m_thread;
};

} // namespace vexo::audio
