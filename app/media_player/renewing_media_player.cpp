/*
 * Keeps a playable QMediaPlayer at hand by replacing it rather than rewinding it. The player, its
 * output, the stream of a web source and the object holding the connections live and go together:
 * makePlayer and setSourceOnPlayer build them, listen connects them, and renew (at once) or letGo
 * (through the event loop) takes them down. m_ended decides whether pause, stop and seeking reach
 * the player. While it plays, a timer feeds the position to the stall watch, and a stall rebuilds
 * the whole set at the same position.
 */
#include "media_player/renewing_media_player.h"

#include "media_player/chosen_media_backend.h"
#include "network/extra_trust.h"
#include "network/ranged_http_stream.h"

#include <QAudioOutput>
#include <QDebug>
#include <QMediaPlayer>
#include <QTimer>

namespace vexo {

namespace {

// Only how often the position is sampled; whether standing still counts as a stall is up to
// PlaybackStallWatch.
constexpr int kStallCheckMs = 500;

} // namespace

RenewingMediaPlayer::RenewingMediaPlayer()
    : m_stallTimer(std::make_unique<QTimer>())
{
    m_stallTimer->setInterval(kStallCheckMs);
    QObject::connect(m_stallTimer.get(), &QTimer::timeout, m_stallTimer.get(), [this] { checkStall(); });
    m_clock.start();
    // m_listen is still empty here, so this connects the end-of-media handler alone.
    renew();
}

RenewingMediaPlayer::~RenewingMediaPlayer()
{
    // The timer and the listeners go first, so that neither a stall check nor a caller's listener
    // runs while the player is being taken down.
    m_stallTimer.reset();
    m_listeners.reset();
    // A read the player is waiting in ends, so that its threads can.
    if (m_stream)
        m_stream->abort();
    m_player.reset();
    m_output.reset();
    m_stream.reset();
}

void RenewingMediaPlayer::setListen(Listen listen)
{
    m_listen = std::move(listen);
    this->listen();
}

void RenewingMediaPlayer::listen()
{
    // A new context object drops the old connections, the one that sets m_ended included, so that
    // one is made again on each call.
    m_listeners = std::make_unique<QObject>();
    // First, so that the callers' listeners already see the end.
    QObject::connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, m_listeners.get(),
                     [this](QMediaPlayer::MediaStatus status) {
                         if (status == QMediaPlayer::EndOfMedia)
                             m_ended = true;
                     });
    if (m_listen)
        m_listen(*m_player, m_listeners.get());
}

QMediaPlayer &RenewingMediaPlayer::renew()
{
    m_stallTimer->stop();
    m_listeners.reset();
    if (m_stream)
        m_stream->abort();
    m_player.reset();
    m_stream.reset();
    makePlayer();
    listen();
    return *m_player;
}

void RenewingMediaPlayer::makePlayer()
{
    // Assigning here deletes an output left from before, so the player that used it must already
    // be gone, as it is after renew and letGo.
    m_output = makeAudioOutputOnChosenBackend();
    m_player = std::make_unique<QMediaPlayer>();
    m_player->setAudioOutput(m_output.get());
    m_ended = false;
}

QMediaPlayer &RenewingMediaPlayer::setSource(const QUrl &source)
{
    // A player never lets go of a stream it reads while it lives.
    if (m_ended || m_stream)
        renew();
    m_stallTimer->stop();
    m_stallWatch = {};
    m_source = source;
    setSourceOnPlayer(source);
    return *m_player;
}

void RenewingMediaPlayer::setSourceOnPlayer(const QUrl &source)
{
    // m_stream must be empty here, since assigning over it would delete a stream its player still
    // reads; setSource renews first and reopenStalled lets go first.
    if (source.scheme() == QLatin1String("https") || source.scheme() == QLatin1String("http")) {
        m_stream = std::make_unique<RangedHttpStream>(source, extraTrustConfiguration());
        m_player->setSourceDevice(m_stream.get(), source);
    } else {
        m_player->setSource(source);
    }
}

void RenewingMediaPlayer::letGo()
{
    m_stallTimer->stop();
    // deleteLater leaves these objects alive until the event loop runs, so the connections are cut
    // now. Afterwards m_player is null, and the caller must make a new one before anything else
    // uses it.
    QObject::disconnect(m_player.get(), nullptr, m_listeners.get(), nullptr);
    m_listeners.release()->deleteLater();
    if (m_stream)
        m_stream->abort();
    m_player.release()->deleteLater();
    m_output.release()->deleteLater();
    // After the player, which reads it until it goes.
    if (m_stream)
        m_stream.release()->deleteLater();
}

void RenewingMediaPlayer::release()
{
    letGo();
    renew();
    // Has to follow renew, which clears the flag. It also makes the next setSource start on
    // another fresh player.
    m_ended = true;
}

void RenewingMediaPlayer::play()
{
    m_player->play();
    if (m_ended || m_source.isEmpty())
        return;
    m_stallWatch.start(m_player->position(), m_clock.elapsed());
    m_stallTimer->start();
}

void RenewingMediaPlayer::checkStall()
{
    // The timer ends itself after a pause, a stop or the end of the media; play starts it again.
    if (m_ended || m_player->playbackState() != QMediaPlayer::PlayingState) {
        m_stallTimer->stop();
        return;
    }
    const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
    // The back end's own waits; what it reads through the stream is seen there.
    const bool waiting = status == QMediaPlayer::LoadingMedia || status == QMediaPlayer::StalledMedia;
    if (m_stallWatch.stalled(m_player->position(), waiting || (m_stream && m_stream->waitingForBytes()), m_clock.elapsed()))
        reopenStalled();
}

void RenewingMediaPlayer::reopenStalled()
{
    // Read before letGo empties m_player.
    const qint64 at = m_player->position();
    qWarning().noquote() << QStringLiteral("[MediaPlayer] playback stood still at %1 ms (status %2); reopening it there")
                                .arg(at)
                                .arg(int(m_player->mediaStatus()));
    letGo();
    makePlayer();
    setSourceOnPlayer(m_source);
    if (at > 0)
        m_player->setPosition(at);
    m_player->play();
    // The listeners join the playing player: to them it has played on.
    listen();
    // The watch still holds the old player's readings and letGo stopped the timer, so both start
    // over.
    m_stallWatch.start(m_player->position(), m_clock.elapsed());
    m_stallTimer->start();
}

void RenewingMediaPlayer::pause()
{
    if (!m_ended)
        m_player->pause();
}

void RenewingMediaPlayer::stop()
{
    if (!m_ended)
        m_player->stop();
}

void RenewingMediaPlayer::setPosition(qint64 positionMs)
{
    if (!m_ended)
        m_player->setPosition(positionMs);
}

} // namespace vexo
