#pragma once

#include "services/chat/chat_voice_capture.h"

#include <memory>

namespace vexo {

class AudioRecorderService;
class AudioRecordingHandoffGuard;
class DesktopPermissions;

// Voice input on the window's own recorder: the shared microphone capture, its hand-off guard
// and the desktop permission store. Main thread only.
class RecorderVoiceCapture final : public ChatVoiceCapture
{
public:
    // All three must outlive this.
    RecorderVoiceCapture(AudioRecorderService &recorder, AudioRecordingHandoffGuard &handoff,
                         std::shared_ptr<DesktopPermissions> permissions);

    QCoro::Task<> waitForStartWindow() override;
    QCoro::Task<MicPermissionState> microphoneStatus() override;
    QCoro::Task<MicPermissionState> requestMicrophone() override;
    void openMicrophoneSettings() override;
    QCoro::Task<bool> start(FrameSink onFrame) override;
    QCoro::Task<> stop() override;

private:
    AudioRecorderService &m_recorder;
    AudioRecordingHandoffGuard &m_handoff;
    std::shared_ptr<DesktopPermissions> m_permissions;
};

} // namespace vexo
