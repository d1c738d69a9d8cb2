/*
 * Keeps the list of selectable microphones and emits devicesChanged() when a new listing differs.
 * start() lists at once, then on timer ticks and change notices; all of these go through
 * refresh(), which lets one poll() run at a time. Queued notices and polls can outlive the object,
 * so they test m_alive before touching members.
 */
#include "services/media/audio_input_device_monitor.h"

#include <QDebug>

namespace vexo {

AudioInputDeviceMonitor::AudioInputDeviceMonitor(MicrophoneRecorderFactory recorders, Clock &clock, ChangeWatch watch,
                                                 QObject *parent)
    : QObject(parent)
    , m_recorders(std::move(recorders))
    , m_clock(clock)
    , m_watch(std::move(watch))
{
}

AudioInputDeviceMonitor::~AudioInputDeviceMonitor()
{
    *m_alive = false;
}

void AudioInputDeviceMonitor::start()
{
    if (m_disposed)
        return;
    stop();
    if (m_watch && !m_watchHandle) {
        std::weak_ptr<bool> alive = m_alive;
        m_watchHandle = m_watch([this, alive] {
            // stop() may come between the notice and its queued call; the active timer shows that
            // monitoring still runs.
            detail::postToEventLoop([this, alive] {
                if (auto a = alive.lock(); a && *a && m_timer && m_timer->isActive())
                    refresh();
            });
        });
    }
    refresh();
    m_timer = m_clock.createTimer();
    m_timer->start(kPollIntervalMs, true, [this] { refresh(); });
}

void AudioInputDeviceMonitor::stop()
{
    if (m_timer)
        m_timer->stop();
    m_watchHandle.reset();
}

void AudioInputDeviceMonitor::dispose()
{
    m_disposed = true;
    stop();
    m_timer.reset();
}

void AudioInputDeviceMonitor::refresh()
{
    if (m_disposed)
        return;
    // Requests during a poll share one flag: three of them lead to a single further poll.
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    poll().then([alive = std::weak_ptr<bool>(m_alive), this] {
        auto a = alive.lock();
        if (!a || !*a)
            return;
        // Cleared before refresh(), which would otherwise only set the flag again.
        m_refreshing = false;
        if (std::exchange(m_refreshAgain, false))
            refresh();
    });
}

AudioTask<Done> AudioInputDeviceMonitor::poll()
{
    std::weak_ptr<bool> alive = m_alive;
    std::shared_ptr<MicrophoneRecorder> recorder = m_recorders();
    const Result<AudioInputDeviceList> listed = co_await recorder->listInputDevices();
    co_await recorder->dispose();
    // The monitor may have been destroyed or disposed during either await, so this test precedes
    // the use of members.
    auto a = alive.lock();
    if (!a || !*a || m_disposed)
        co_return Done{};
    if (!listed.ok()) {
        qWarning().noquote() << "AudioInputDeviceMonitor.refresh error: " + listed.error().text();
        co_return Done{};
    }
    const AudioInputDeviceList next = filterUserSelectableInputDevices(listed.value());
    // Order, ids and labels all count, so a renamed device is a change.
    if (next != m_devices) {
        m_devices = next;
        emit devicesChanged(m_devices);
    }
    co_return Done{};
}

} // namespace vexo
