#include "platform/pulse/pulse_loop.h"
#include "tests/support/thread_sleeps.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct Pieces
{
    int fd = -1;
    long long read = 0;
};

} // namespace

// The connection loop under a source that sends a piece every 5 ms, as a monitor does behind a
// playback device with a short period; state.range(0) is the batch interval in ms (0: wake for
// every piece). Counters: the loop thread's sleeps and the pieces it read, per second.
static void BM_PulseLoopPieces(benchmark::State &state)
{
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    Pieces pieces{fds[0]};
    vexo::audio::PulseLoop loop{std::chrono::milliseconds(state.range(0))};
    loop.start();
    pa_io_event *io = nullptr;
    {
        vexo::audio::PulseLoop::Lock lock(loop);
        pa_mainloop_api *api = loop.api();
        io = api->io_new(api, fds[0], PA_IO_EVENT_INPUT,
                         [](pa_mainloop_api *, pa_io_event *, int fd, pa_io_event_flags_t, void *p) {
                             char buffer[256];
                             ssize_t n = 0;
                             while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
                                 static_cast<Pieces *>(p)->read += n;
                         },
                         &pieces);
    }
    std::atomic<bool> stop{false};
    std::thread source([&] {
        const char piece = 1;
        while (!stop.load()) {
            (void)!::write(fds[1], &piece, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const long long sleepsBefore = vexo::test::threadSleeps("pulse-loop");
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long long sleeps = vexo::test::threadSleeps("pulse-loop") - sleepsBefore;
    stop = true;
    source.join();
    {
        vexo::audio::PulseLoop::Lock lock(loop);
        loop.api()->io_free(io);
        state.counters["pieces_per_s"] = double(pieces.read) / seconds;
    }
    loop.stop();
    state.counters["loop_sleeps_per_s"] = double(sleeps) / seconds;
    ::close(fds[0]);
    ::close(fds[1]);
}
BENCHMARK(BM_PulseLoopPieces)->Arg(0)->Arg(40)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
