/*
 * Asks the PulseAudio server whether it has a source that is not the monitor of a sink, and waits
 * about the given time at most. It runs a main loop of its own on the calling thread, so the
 * callback runs there too and Probe needs no lock. No server, a lost connection and a timeout all
 * give false.
 */
#include "platform/pulse/pulse_audio_system.h"

#include <pulse/pulseaudio.h>

#include <chrono>

namespace vexo::audio {
namespace {

struct Probe
{
    bool done = false;
    bool found = false;
};

void onSource(pa_context *, const pa_source_info *info, int eol, void *userdata)
{
    auto *probe = static_cast<Probe *>(userdata);
    // A positive eol marks the end of the list and a negative one an error; both stop the waiting.
    if (eol != 0) {
        probe->done = true;
        return;
    }
    if (info && info->monitor_of_sink == PA_INVALID_INDEX)
        probe->found = true;
}

} // namespace

bool pulse::hasCaptureSource(int timeoutMs)
{
    pa_mainloop *loop = pa_mainloop_new();
    if (!loop)
        return false;
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "vexo-permissions");
    Probe probe;
    bool listing = false;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!probe.done && std::chrono::steady_clock::now() < deadline) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            // The list is asked for once, when the context is ready; the unref gives up our handle
            // and does not cancel the request.
            if (state == PA_CONTEXT_READY && !listing) {
                if (pa_operation *op = pa_context_get_source_info_list(context, onSource, &probe))
                    pa_operation_unref(op);
                listing = true;
            }
            // Wait at most 50 ms per round so the deadline holds.
            pa_mainloop_prepare(loop, 50 * 1000);
            pa_mainloop_poll(loop);
            pa_mainloop_dispatch(loop);
        }
        pa_context_disconnect(context);
    }
    if (context)
        pa_context_unref(context);
    pa_mainloop_free(loop);
    return probe.done && probe.found;
}

} // namespace vexo::audio
