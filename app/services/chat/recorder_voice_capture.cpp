/*
 * Turns the callback-style microphone permission store and the shared recorder into awaitable
 * voice input. Permission questions go through askMicrophonePermission(), which turns a missing
 * store or a failed wait into denied. start() looks the recorder up and remembers it, so stop()
 * does nothing until a start was attempted. Frames go from the recorder to the caller's sink,
 * which is cleared when a start fails or recording stops.
 */
#include "services/chat/recorder_voice_capture.h"

#include "app/app_context.h"
#include "services/core/desktop_permissions.h"
#include "services/media/audio_recorder_service.h"
#include "services/media/audio_recording_handoff_guard.h"

namespace vexo {

QCoro::Task<MicPermissionState> askMicrophonePermission(std::shared_ptr<DesktopPermissions> permissions, MicPermissionQuery query)
{
    if (!permissions)
        co_return MicPermissionState::denied;
    // The query answers through a callback, which resolves the Completion awaited below.
    // permissions is held by value, so the store stays alive across the wait.
    Completion<MicPermissionState> answer;
    ((*permissions).*query)([answer](MicPermissionState state) { answer.resolve(state); });
    const Result<MicPermissionState> state = co_await answer;
    co_return state.ok() ? state.value() : MicPermissionState::denied;
}

RecorderVoiceCapture::RecorderVoiceCapture(AppContext &context, AudioRecordingHandoffGuard &handoff,
                                           std::shared_ptr<DesktopPermissions> permissions)
    : m_context(context), m_handoff(handoff), m_permissions(std::move(permissions))
{
}

QCoro::Task<> RecorderVoiceCapture::waitForStartWindow()
{
    (void)co_await m_handoff.waitForChatStartWindow();
}

QCoro::Task<MicPermissionState> RecorderVoiceCapture::microphoneStatus()
{
    return askMicrophonePermission(m_permissions, &DesktopPermissions::microphoneStatus);
}

QCoro::Task<MicPermissionState> RecorderVoiceCapture::requestMicrophone()
{
    return askMicrophonePermission(m_permissions, &DesktopPermissions::requestMicrophone);
}

void RecorderVoiceCapture::openMicrophoneSettings()
{
    if (m_permissions)
        (void)m_permissions->openSystemSettings(DesktopPermissionKind::microphone);
}

QCoro::Task<bool> RecorderVoiceCapture::start(FrameSink onFrame)
{
    AudioRecorderService &recorder = AudioRecorderService::of(m_context);
    m_recorder = &recorder;
    // Set before the start is awaited, so frames that arrive meanwhile already reach the sink.
    recorder.onAudioFrame = std::move(onFrame);
    const Result<bool> started = co_await recorder.startStreamRecording();
    if (started.ok() && started.value())
        co_return true;
    recorder.onAudioFrame = {};
    co_return false;
}

QCoro::Task<> RecorderVoiceCapture::stop()
{
    if (!m_recorder)
        co_return;
    // The sink goes first, so no frame is passed on while the stop is awaited.
    m_recorder->onAudioFrame = {};
    (void)co_await m_recorder->stopRecording();
}

} // namespace vexo
