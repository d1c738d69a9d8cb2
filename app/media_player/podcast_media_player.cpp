#include "media_player/podcast_media_player.h"

#include "media_player/renewing_media_player.h"

#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace vexo {

PodcastMediaPlayer::PodcastMediaPlayer()
    : m_player(std::make_unique<RenewingMediaPlayer>())
{
}

PodcastMediaPlayer::~PodcastMediaPlayer() = default;

void PodcastMediaPlayer::setEvents(Events events)
{
    m_player->setListen([events = std::move(events)](QMediaPlayer &player, QObject *context) {
        if (events.stateChanged) {
            QObject::connect(&player, &QMediaPlayer::playbackStateChanged, context,
                             [changed = events.stateChanged](QMediaPlayer::PlaybackState state) {
                                 changed(state == QMediaPlayer::PlayingState);
                             });
        }
        if (events.completed) {
            QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, context,
                             [completed = events.completed](QMediaPlayer::MediaStatus status) {
                                 if (status == QMediaPlayer::EndOfMedia)
                                     completed();
                             });
        }
    });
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
    QMediaPlayer &player = m_player->setSource(source);
    player.play();
    if (player.error() != QMediaPlayer::NoError)
        co_return player.errorString();
    co_return std::nullopt;
}

void PodcastMediaPlayer::pause()
{
    m_player->pause();
}

} // namespace vexo
