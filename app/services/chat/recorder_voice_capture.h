#pragma once

#include "services/chat/chat_voice_capture.h"

#include <memory>

namespace vexo {

class AppContext;
class AudioRecorderService;
class AudioRecordingHandoffGuard;
class DesktopPermissions;

using MicPermissionQuery = void (DesktopPermissions::*)(std::function<void(MicPermissionState)>) const;
// The answer of one of the permissions' microphone questions; denied without permissions or an answer.
QCoro::Task<MicPermissionState> askMicrophonePermission(std::shared_ptr<DesktopPermissions> permissions, MicPermissionQuery query);

// Voice input on the window's own recorder: the shared microphone capture, its hand-off guard
// and the desktop permission store. The recorder is reached only when a recording starts, so a
// chat page that never records opens no sound server. Main thread only.
class RecorderVoiceCapture final : public ChatVoiceCapture
{
public:
    // context and handoff must outlive this.
    RecorderVoiceCapture(AppContext &context, AudioRecordingHandoffGuard &handoff,
                         std::shared_ptr<DesktopPermissions> permissions);

    QCoro::Task<> waitForStartWindow() override;
    QCoro::Task<MicPermissionState> microphoneStatus() override;
    QCoro::Task<MicPermissionState> requestMicrophone() override;
    void openMicrophoneSettings() override;
    QCoro::Task<bool> start(FrameSink onFrame) override;
    QCoro::Task<> stop() override;

private:
    AppContext &m_context;
    AudioRecorderService *m_recorder = nullptr; // the window's, once a recording started
    AudioRecordingHandoffGuard &m_handoff;
    std::shared_ptr<DesktopPermissions> m_permissions;
};

} // namespace vexo
