/*
 * Creates the media objects behind plain C functions: players, a speech sink, a camera backend and
 * an audio output that pulls its samples from a QIODevice. The creating functions return a bare
 * pointer to a new object, which the caller then owns. Compile-time checks at the end tie each
 * function's signature to the type it is called through.
 */
#include "media_player/media_player_audio_backend.h"
#include "media_player/podcast_media_player.h"
#include "media_player/qt_audio_pcm_sink.h"
#include "platform/media/media_plugin_entries.h"
#include "platform/media/qt_camera_backend.h"
#include "services/media/media_plugin.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

// The media plug-in's entries (platform/media/media_plugin_entries.h, services/media/media_plugin.h).

namespace {

class QtPullAudioOutput : public vexo::media_plugin::PullAudioOutput
{
public:
    QtPullAudioOutput(QIODevice *source, const QAudioFormat &format, int bufferBytes)
        : m_sink(QMediaDevices::defaultAudioOutput(), format)
    {
        // Qt applies a buffer size set before start, so this order matters.
        m_sink.setBufferSize(bufferBytes);
        // Pull mode: the sink reads from source by itself, so source must stay open and alive as
        // long as this object.
        m_sink.start(source);
    }
    ~QtPullAudioOutput() override { m_sink.stop(); }

private:
    QAudioSink m_sink;
};

} // namespace

extern "C" Q_DECL_EXPORT void vexo_media_share_async_context(vexo::AsyncContextHooks hooks)
{
    vexo::setAsyncContextHooks(hooks);
}

extern "C" Q_DECL_EXPORT vexo::MeetingAudioPlayerBackend *vexo_media_create_meeting_player()
{
    return new vexo::MediaPlayerAudioBackend();
}

extern "C" Q_DECL_EXPORT vexo::ChatPodcastPlayer *vexo_media_create_podcast_player()
{
    return new vexo::PodcastMediaPlayer();
}

extern "C" Q_DECL_EXPORT vexo::PcmSink *vexo_media_create_speech_sink()
{
    return new vexo::QtAudioPcmSink();
}

extern "C" Q_DECL_EXPORT vexo::camera::CameraBackend *vexo_media_create_camera_backend()
{
    // Ownership leaves the smart pointer here and passes to the caller as a bare pointer.
    return vexo::camera::makeQtCameraBackend().release();
}

extern "C" Q_DECL_EXPORT vexo::media_plugin::PullAudioOutput *vexo_media_open_pull_output(QIODevice *source, int sampleRate,
                                                                                          int channels, int bufferBytes)
{
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    // Samples are 16-bit, so 48000 Hz in stereo is 48000 * 2 * 2 = 192000 bytes a second, and a
    // bufferBytes of 19200 holds 100 ms.
    format.setSampleFormat(QAudioFormat::Int16);
    return new QtPullAudioOutput(source, format, bufferBytes);
}

// The entries must match the types the callers cast them to.
static_assert(std::is_same_v<decltype(&vexo_media_share_async_context), vexo::media_plugin::ShareAsyncContext>);
static_assert(std::is_same_v<decltype(&vexo_media_create_meeting_player), vexo::media_plugin::CreateMeetingPlayer>);
static_assert(std::is_same_v<decltype(&vexo_media_create_podcast_player), vexo::media_plugin::CreatePodcastPlayer>);
static_assert(std::is_same_v<decltype(&vexo_media_create_speech_sink), vexo::media_plugin::CreateSpeechSink>);
static_assert(std::is_same_v<decltype(&vexo_media_create_camera_backend), vexo::media_plugin::CreateCameraBackend>);
static_assert(std::is_same_v<decltype(&vexo_media_open_pull_output), vexo::media_plugin::OpenPullOutput>);
