#include "media_player/podcast_media_player.h"

#include "media_player/chosen_media_backend.h"

#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace vexo {

PodcastMediaPlayer::PodcastMediaPlayer()
    : m_output(makeAudioOutputOnChosenBackend())
    , m_player(std::make_unique<QMediaPlayer>())
{
    m_player->setAudioOutput(m_output.get());
}

PodcastMediaPlayer::~PodcastMediaPlayer()
{
    m_listeners.reset();
    m_player->stop();
}

void PodcastMediaPlayer::setEvents(Events events)
{
    m_listeners = std::make_unique<QObject>();
    if (events.stateChanged) {
        QObject::connect(m_player.get(), &QMediaPlayer::playbackStateChanged, m_listeners.get(),
                         [changed = events.stateChanged](QMediaPlayer::PlaybackState state) {
                             changed(state == QMediaPlayer::PlayingState);
                         });
    }
    if (events.completed) {
        QObject::connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, m_listeners.get(),
                         [completed = events.completed](QMediaPlayer::MediaStatus status) {
                             if (status == QMediaPlayer::EndOfMedia)
                                 completed();
                         });
    }
}

void PodcastMediaPlayer::stop()
{
    m_player->stop();
}

QCoro::Task<std::optional<QString>> PodcastMediaPlayer::play(QString url)
{
    const QUrl source(url);
    // Only web addresses reach the player; a card cannot make it open a local file.
    if (!source.isValid() || (source.scheme() != QLatin1String("https") && source.scheme() != QLatin1String("http")))
        co_return QStringLiteral("unsupported play url");
    // Qt's FFmpeg back end crashes its render thread when it starts without any output device.
    if (QMediaDevices::audioOutputs().isEmpty())
        co_return QStringLiteral("no audio output device");
    m_player->setSource(source);
    m_player->play();
    if (m_player->error() != QMediaPlayer::NoError)
        co_return m_player->errorString();
    co_return std::nullopt;
}

void PodcastMediaPlayer::pause()
{
    m_player->pause();
}

} // namespace vexo
