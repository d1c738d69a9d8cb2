#include "media_player/podcast_media_player.h"

#include "media_player/media_player_thread.h"

#include <QMediaDevices>
#include <QPointer>
#include <QUrl>

#include <chrono>

namespace vexo {

PodcastMediaPlayer::PodcastMediaPlayer()
    : m_player(std::make_unique<MediaPlayerThread>())
{
    // The player's signals arrive queued, from its thread.
    MediaPlayerThread *player = m_player.get();
    QObject::connect(player, &MediaPlayerThread::playbackStateChanged, player, [this](QMediaPlayer::PlaybackState state) {
        if (m_events.stateChanged)
            m_events.stateChanged(state == QMediaPlayer::PlayingState);
    });
    QObject::connect(player, &MediaPlayerThread::mediaStatusChanged, player, [this](QMediaPlayer::MediaStatus status) {
        if (status != QMediaPlayer::EndOfMedia)
            return;
        // The ended player would keep its stream open. Its own stop and end signals have already
        // been sent across, so letting it go loses none of them.
        m_player->release();
        if (m_events.completed)
            m_events.completed();
    });
}

PodcastMediaPlayer::~PodcastMediaPlayer() = default;

void PodcastMediaPlayer::setEvents(Events events)
{
    m_events = std::move(events);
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
    QPointer<MediaPlayerThread> player(m_player.get());
    QCoro::Task<bool> loading = player->load(source, std::chrono::milliseconds(kLoadTimeoutMs));
    const bool loaded = co_await std::move(loading);
    if (!player)
        co_return QStringLiteral("player released");
    if (!loaded) {
        if (player->error() != QMediaPlayer::NoError)
            co_return player->errorString();
        co_return QStringLiteral("episode not loaded");
    }
    player->play();
    co_return std::nullopt;
}

void PodcastMediaPlayer::pause()
{
    m_player->pause();
}

} // namespace vexo
