/*
 * Adapts the shared recorder to the capture interface by passing calls through, adding only a
 * reset of the device preference at start and of the frame callback at destruction.
 */
#include "services/recording/meeting_record_capture.h"

#include "services/media/audio_recorder_service.h"

namespace vexo {
namespace {

class RecorderServiceCapture final : public MeetingRecordCapture
{
public:
    explicit RecorderServiceCapture(std::shared_ptr<AudioRecorderService> recorder)
        : m_recorder(std::move(recorder))
    {
    }
    // The recorder is shared and can outlive this object, so the callback must be dropped here or
    // frames would still reach its consumer.
    ~RecorderServiceCapture() override { m_recorder->onAudioFrame = nullptr; }

    void setFrameCallback(FrameCallback callback) override { m_recorder->onAudioFrame = std::move(callback); }
    AudioTask<bool> start() override
    {
        // Comes before the start so that a device preferred earlier does not carry over into this
        // recording.
        m_recorder->clearInputDevicePreference();
        return m_recorder->startStreamRecording(true, false);
    }
    AudioTask<Done> pause() override { return m_recorder->pauseRecording(); }
    AudioTask<bool> resume() override { return m_recorder->resumeRecording(); }
    AudioTask<Done> stop() override { return m_recorder->stopRecording(); }
    [[nodiscard]] qint64 elapsedMs() const override { return m_recorder->elapsedMs(); }

private:
    std::shared_ptr<AudioRecorderService> m_recorder;
};

} // namespace

std::unique_ptr<MeetingRecordCapture> meetingRecordCaptureOf(std::shared_ptr<AudioRecorderService> recorder)
{
    return std::make_unique<RecorderServiceCapture>(std::move(recorder));
}

} // namespace vexo
