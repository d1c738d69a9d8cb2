#pragma once

// The audio facility behind the capture code: what loopback and microphone capture need of the
// sound server, small enough for tests to stand in for it. The PulseAudio backend is
// platform/pulse/pulse_audio_system.h, built into the audio plug-in; callers include only this header.

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace vexo::audio {

enum class SampleEncoding
{
    Pcm16,
    Float32,
    Pcm32,
    Other,
};

struct StreamFormat
{
    SampleEncoding encoding = SampleEncoding::Other;
    int bitsPerSample = 0;
    int sampleRate = 0;
    int channels = 0;

    [[nodiscard]] int frameBytes() const { return bitsPerSample / 8 * channels; }
};

// One capture endpoint the user could choose. Monitors of playback devices are never listed.
struct InputDeviceInfo
{
    QString id;
    QString label;
};

// A capture stream read by polling, in the shape of a packet-based capture client: ask the size
// of the next packet, read it, and the stream moves on. Used from one thread at a time.
class PacketCaptureStream
{
public:
    enum class Status
    {
        Ok,
        Failed,
    };

    virtual ~PacketCaptureStream() = default;
    [[nodiscard]] virtual StreamFormat format() const = 0;
    // Friendly name of the device the stream reads from.
    [[nodiscard]] virtual QString deviceName() const = 0;
    // Id of the device the stream reads from (the one an empty id resolved to); empty when unknown.
    [[nodiscard]] virtual QString deviceId() const { return {}; }
    // Bytes of the next packet, 0 when none is waiting. Failed once the stream died.
    virtual Status nextPacketSize(qsizetype &bytes) = 0;
    // Removes the next packet. silent is set for a hole in the stream (out holds its length in zeros).
    virtual Status readPacket(QByteArray &out, bool &silent) = 0;
    // Blocks the reading thread until a packet may be waiting or the stream failed, at most
    // timeoutMs; the next nextPacketSize tells. A stream that cannot tell when packets arrive is
    // polled: it returns after 1 ms.
    virtual void waitForPacket(int timeoutMs)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(timeoutMs, 0, 1)));
    }
    // Ends a waitForPacket under way at once, or the next one when none is: how another thread
    // stops the reader without the reader waking on a short bound. Any thread.
    virtual void interruptWait() {}
};

// Unsubscribes when destroyed.
class Subscription
{
public:
    virtual ~Subscription() = default;
};

class AudioSystem
{
public:
    virtual ~AudioSystem() = default;

    // Loopback of the default playback device in the device's own mix format. Blocks until the
    // stream runs or fails (reason set). Any thread but the server's.
    virtual std::unique_ptr<PacketCaptureStream> openLoopback(QString *reason) = 0;
    // Microphone capture as 16-bit PCM at the given rate and channels; empty deviceId = default input.
    virtual std::unique_ptr<PacketCaptureStream> openMicrophone(const QString &deviceId, int sampleRate, int channels,
                                                               QString *reason)
        = 0;
    // Id of the default input, empty when there is none. Blocking.
    virtual QString defaultInputId() = 0;
    // Capture endpoints without monitors; ok is false when the server could not be asked. Blocking.
    virtual QList<InputDeviceInfo> inputDevices(bool *ok) = 0;
    // Called (on a server thread) whenever the default playback device changes or a playback device
    // goes away. Keep the returned object as long as the calls are wanted.
    virtual std::unique_ptr<Subscription> watchPlaybackDevices(std::function<void()> onChange) = 0;
    // Called (on a server thread) whenever an input device appears, disappears or changes.
    virtual std::unique_ptr<Subscription> watchInputDevices(std::function<void()> onChange) = 0;
};

// How long a connection lets the server's packets gather before its readers get them. Live audio
// (calls, the host's microphone) is handed on each 80 ms packet. Capture that is cut into 320 ms frames
// anyway (a recording, the meeting's system audio) gathers a frame's worth: the whole chain up to the
// window's thread then wakes a quarter as often, and the connections doing so wake on one clock grid,
// so a recording's two sources reach the window together.
inline constexpr std::chrono::milliseconds kLivePacketBatch{80};
inline constexpr std::chrono::milliseconds kFramePacketBatch{320};

// The session's sound server. Opens the audio plug-in and connects on first use, and again after the
// server went away; while no server answers (or the plug-in is missing) every call fails the way a
// missing device would.
[[nodiscard]] std::unique_ptr<AudioSystem> createPulseAudioSystem(const QString &clientName,
                                                                  std::chrono::milliseconds packetBatch = kLivePacketBatch);

} // namespace vexo::audio
