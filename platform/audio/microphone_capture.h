#pragma once

#include "platform/audio/audio_system.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace vexo::audio {

// One microphone capture run on a thread of its own: opens the device, then hands every packet
// to onChunk until stopped or the stream dies. The one polling loop over a capture stream for
// both the recorder streams and the host's shared capture. The callbacks run on the capture thread.
class MicrophoneCapture
{
public:
    struct Callbacks
    {
        // Once: an empty reason when the device opened, else why not.
        std::function<void(const QString &reason)> onOpened;
        // Once, just before an opened run's onOpened: the device it reads from (the default input
        // resolved when no id was given).
        std::function<void(const InputDeviceInfo &device)> onDevice;
        // silent: the packet is a hole in the stream, delivered as zeros.
        std::function<void(const QByteArray &chunk, bool silent)> onChunk;
        // The stream died after it had opened.
        std::function<void(const QString &reason)> onFailed;
    };

    MicrophoneCapture(std::shared_ptr<AudioSystem> system, QString deviceId, int sampleRate, int channels);
    // Stops; a thread still opening the device is left to end on its own.
    ~MicrophoneCapture();
    MicrophoneCapture(const MicrophoneCapture &) = delete;
    MicrophoneCapture &operator=(const MicrophoneCapture &) = delete;

    void start(Callbacks callbacks);
    // Blocks at most 400 ms for the thread; no callback runs after it returns. False when the
    // thread was still busy and is left to end on its own.
    bool stop();

    struct Run;

private:
    std::shared_ptr<AudioSystem> m_system;
    QString m_deviceId;
    int m_sampleRate;
    int m_channels;
    std::shared_ptr<Run> m_run;
};

} // namespace vexo::audio
