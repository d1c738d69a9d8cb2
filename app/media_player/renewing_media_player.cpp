#include "media_player/renewing_media_player.h"

#include "media_player/chosen_media_backend.h"
#include "network/extra_trust.h"
#include "network/ranged_http_stream.h"

#include <QAudioOutput>
#include <QMediaPlayer>

namespace vexo {

RenewingMediaPlayer::RenewingMediaPlayer()
{
    renew();
}

RenewingMediaPlayer::~RenewingMediaPlayer()
{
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
    m_listeners.reset();
    if (m_stream)
        m_stream->abort();
    m_player.reset();
    m_stream.reset();
    m_output = makeAudioOutputOnChosenBackend();
    m_player = std::make_unique<QMediaPlayer>();
    m_player->setAudioOutput(m_output.get());
    m_ended = false;
    listen();
    return *m_player;
}

QMediaPlayer &RenewingMediaPlayer::setSource(const QUrl &source)
{
    // A player never lets go of a stream it reads while it lives.
    if (m_ended || m_stream)
        renew();
    if (source.scheme() == QLatin1String("https") || source.scheme() == QLatin1String("http")) {
        m_stream = std::make_unique<RangedHttpStream>(source, extraTrustConfiguration());
        m_player->setSourceDevice(m_stream.get(), source);
    } else {
        m_player->setSource(source);
    }
    return *m_player;
}

void RenewingMediaPlayer::release()
{
    QObject::disconnect(m_player.get(), nullptr, m_listeners.get(), nullptr);
    m_listeners.release()->deleteLater();
    if (m_stream)
        m_stream->abort();
    m_player.release()->deleteLater();
    m_output.release()->deleteLater();
    // After the player, which reads it until it goes.
    if (m_stream)
        m_stream.release()->deleteLater();
    renew();
    m_ended = true;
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
