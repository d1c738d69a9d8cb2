#pragma once

#include "services/core/desktop_permissions.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace vexo {

// The microphone as chat voice input uses it: the hand-off wait after a meeting window, the
// permission, and a stream of 320 ms PCM frames (Base64, with a 0…100 volume). Main thread only.
class ChatVoiceCapture
{
public:
    using FrameSink = std::function<void(const QString &base64Frame, int volume)>;

    virtual ~ChatVoiceCapture() = default;
    // Completes once a chat recording may open the microphone.
    virtual QCoro::Task<> waitForStartWindow() = 0;
    virtual QCoro::Task<MicPermissionState> microphoneStatus() = 0;
    virtual QCoro::Task<MicPermissionState> requestMicrophone() = 0;
    // Opens the system's microphone privacy settings.
    virtual void openMicrophoneSettings() = 0;
    // Microphone only, 16 kHz mono PCM16; frames go to onFrame until stop. False when it did not start.
    virtual QCoro::Task<bool> start(FrameSink onFrame) = 0;
    // Stops and forgets the frame sink; always ends stopped.
    virtual QCoro::Task<> stop() = 0;
};

} // namespace vexo
