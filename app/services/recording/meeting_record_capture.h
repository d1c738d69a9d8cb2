#pragma once

#include "services/media/audio_task.h"

#include <QString>

#include <functional>
#include <memory>

namespace vexo {

class AudioRecorderService;

// The record page's use of the window's recorder: frames arrive as base64 PCM with a volume
// level, one 320 ms frame each. Event-loop thread only.
class MeetingRecordCapture
{
public:
    using FrameCallback = std::function<void(const QString &base64Frame, int volume)>;

    virtual ~MeetingRecordCapture() = default;
    virtual void setFrameCallback(FrameCallback callback) = 0;
    virtual AudioTask<bool> start() = 0;
    virtual AudioTask<Done> pause() = 0;
    virtual AudioTask<bool> resume() = 0;
    virtual AudioTask<Done> stop() = 0;
    // Elapsed recording time in ms, pauses excluded.
    [[nodiscard]] virtual qint64 elapsedMs() const = 0;
};

// The window's AudioRecorderService with system audio and the microphone together.
[[nodiscard]] std::unique_ptr<MeetingRecordCapture> meetingRecordCaptureOf(std::shared_ptr<AudioRecorderService> recorder);

} // namespace vexo
