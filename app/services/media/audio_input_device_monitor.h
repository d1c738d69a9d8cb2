#pragma once

#include "services/media/audio_input_device.h"
#include "services/media/microphone_recorder.h"

#include <QObject>

#include <functional>
#include <memory>

namespace vexo {

// Polls the microphones every 2 s and publishes the list when it really changed (ids, labels or
// order). A device-change notification of the sound server, where given, polls at once. Each poll
// lists through a fresh recorder disposed right after. Event-loop thread only.
class AudioInputDeviceMonitor : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kPollIntervalMs = 2000;

    // Subscribes onChange to the server's input-device events (called on any thread); the returned
    // object ends the subscription when dropped.
    using ChangeWatch = std::function<std::shared_ptr<void>(std::function<void()> onChange)>;

    AudioInputDeviceMonitor(MicrophoneRecorderFactory recorders, Clock &clock, ChangeWatch watch = {},
                            QObject *parent = nullptr);
    ~AudioInputDeviceMonitor() override;

    [[nodiscard]] const AudioInputDeviceList &devices() const { return m_devices; }

    // Polls at once, then every 2 s. Does nothing once disposed.
    void start();
    void stop();
    // One poll; skipped while another runs (the running one is followed by one more).
    void refresh();
    // Final: a poll that finishes later publishes nothing.
    void dispose();

signals:
    void devicesChanged(const vexo::AudioInputDeviceList &devices);

private:
    AudioTask<Done> poll();

    MicrophoneRecorderFactory m_recorders;
    Clock &m_clock;
    ChangeWatch m_watch;
    std::shared_ptr<void> m_watchHandle;
    std::unique_ptr<ClockTimer> m_timer;
    AudioInputDeviceList m_devices;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_refreshing = false;
    bool m_refreshAgain = false;
    bool m_disposed = false;
};

} // namespace vexo
