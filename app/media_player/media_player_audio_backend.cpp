#include "media_player/media_player_audio_backend.h"

#include "common/next_signal.h"
#include "media_player/chosen_media_backend.h"

#include <QAudioOutput>
#include <QDebug>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QMimeDatabase>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <chrono>

namespace vexo {

namespace {

// Whether the player decodes data of mimeType. A type it does not know (or "application/
// octet-stream") is left to the player, which tells the container from the data; so is any type
// when the player lists no formats.
bool decodesMimeType(const QString &mimeType)
{
    const QMimeType wanted = QMimeDatabase().mimeTypeForName(mimeType);
    if (mimeType.isEmpty() || !wanted.isValid() || wanted.isDefault())
        return true;
    const QList<QMediaFormat::FileFormat> formats = QMediaFormat().supportedFileFormats(QMediaFormat::Decode);
    if (formats.isEmpty())
        return true;
    return std::any_of(formats.cbegin(), formats.cend(), [&](QMediaFormat::FileFormat format) {
        const QMimeType decoded = QMediaFormat(format).mimeType();
        return decoded.isValid() && (decoded == wanted || wanted.inherits(decoded.name()));
    });
}

} // namespace

MediaPlayerAudioBackend::MediaPlayerAudioBackend(std::function<bool()> outputPresent)
    : m_outputPresent(outputPresent ? std::move(outputPresent)
                                    : std::function<bool()>([] { return !QMediaDevices::audioOutputs().isEmpty(); }))
{
    makePlayer();
}

MediaPlayerAudioBackend::~MediaPlayerAudioBackend()
{
    dispose();
}

void MediaPlayerAudioBackend::setEvents(Events events)
{
    m_events = std::move(events);
    listen();
}

void MediaPlayerAudioBackend::makePlayer()
{
    m_listeners.reset();
    m_player.reset();
    m_output = makeAudioOutputOnChosenBackend();
    m_player = std::make_unique<QMediaPlayer>();
    m_player->setAudioOutput(m_output.get());
    listen();
}

void MediaPlayerAudioBackend::releasePlayer()
{
    if (!m_player)
        return;
    // Possibly inside the player's own signal, so its objects go from the event loop, unheard from.
    QObject::disconnect(m_player.get(), nullptr, m_listeners.get(), nullptr);
    m_listeners.release()->deleteLater();
    m_player.release()->deleteLater();
    m_output.release()->deleteLater();
}

void MediaPlayerAudioBackend::listen()
{
    m_listeners = std::make_unique<QObject>();
    if (!m_player)
        return;
    QObject *context = m_listeners.get();
    QObject::connect(m_player.get(), &QMediaPlayer::positionChanged, context, [this](qint64 position) {
        if (m_events.position)
            m_events.position(position);
    });
    QObject::connect(m_player.get(), &QMediaPlayer::durationChanged, context, [this](qint64 duration) {
        if (m_events.duration)
            m_events.duration(duration > 0 ? std::optional<qint64>(duration) : std::nullopt);
    });
    QObject::connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, context, [this](QMediaPlayer::MediaStatus status) {
        if (status != QMediaPlayer::EndOfMedia)
            return;
        m_ended = true;
        m_startAfterEndMs = 0;
        // An ended player keeps its sound-server stream open, silent, which holds the device awake:
        // it goes now, and the next play opens the source in a new one.
        releasePlayer();
        if (m_events.completed)
            m_events.completed();
    });
    QObject::connect(m_player.get(), &QMediaPlayer::errorOccurred, context,
                     [this](QMediaPlayer::Error, const QString &reason) {
                         qWarning().noquote() << "[MeetingAudio] player error: " + reason;
                         if (m_events.error)
                             m_events.error(reason);
                     });
}

QCoro::Task<MeetingAudioPlayerBackend::LoadResult> MediaPlayerAudioBackend::load(QString url, QString mimeType)
{
    if (!decodesMimeType(mimeType)) {
        qWarning().noquote() << "[MeetingAudio] the player cannot decode " + mimeType;
        co_return LoadResult{};
    }
    if (m_disposed)
        co_return LoadResult{};
    m_source = QUrl(url);
    m_ended = false;
    if (!m_player)
        makePlayer();
    co_return co_await open(m_source);
}

QCoro::Task<MeetingAudioPlayerBackend::LoadResult> MediaPlayerAudioBackend::open(QUrl url)
{
    if (!m_player)
        co_return LoadResult{};
    QPointer<QMediaPlayer> player(m_player.get());
    player->setSource(url);
    while (player) {
        switch (player->mediaStatus()) {
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::BufferedMedia:
        case QMediaPlayer::BufferingMedia: {
            const qint64 duration = player->duration();
            co_return LoadResult{true, duration > 0 ? std::optional<qint64>(duration) : std::nullopt};
        }
        case QMediaPlayer::InvalidMedia:
        case QMediaPlayer::NoMedia: co_return LoadResult{};
        default: break;
        }
        if (player->error() != QMediaPlayer::NoError)
            co_return LoadResult{};
        const std::optional<QMediaPlayer::MediaStatus> changed =
            co_await nextSignal(player.data(), &QMediaPlayer::mediaStatusChanged, std::chrono::milliseconds(kLoadTimeoutMs));
        if (!changed)
            co_return LoadResult{}; // no answer in time
    }
    co_return LoadResult{};
}

QCoro::Task<bool> MediaPlayerAudioBackend::play()
{
    if (m_disposed || (m_player && m_player->error() != QMediaPlayer::NoError))
        co_return false;
    // Qt's FFmpeg back end crashes its render thread when it starts without any output device.
    if (!hasOutputDevice()) {
        qWarning().noquote() << "[MeetingAudio] no audio output device; playback not started";
        co_return false;
    }
    if (m_ended) {
        // The ended player is never asked to go back: a fresh one opens the source again.
        const qint64 start = m_startAfterEndMs;
        makePlayer();
        m_ended = false;
        QPointer<QMediaPlayer> player(m_player.get());
        auto reopened = open(m_source);
        const LoadResult loaded = co_await reopened;
        if (!player || !loaded.ok)
            co_return false;
        if (start > 0)
            player->setPosition(start);
    }
    if (!m_player)
        co_return false;
    m_player->play();
    co_return true;
}

bool MediaPlayerAudioBackend::hasOutputDevice() const
{
    return m_outputPresent();
}

QCoro::Task<bool> MediaPlayerAudioBackend::pause()
{
    if (m_disposed)
        co_return false;
    if (!m_ended && m_player)
        m_player->pause();
    co_return true;
}

QCoro::Task<bool> MediaPlayerAudioBackend::stop()
{
    if (m_disposed)
        co_return false;
    // Stopping keeps the stream open on the sound server, uncorked; letting the player go closes it.
    releasePlayer();
    m_ended = true;
    m_startAfterEndMs = 0;
    co_return true;
}

QCoro::Task<bool> MediaPlayerAudioBackend::seek(qint64 positionMs)
{
    if (m_disposed)
        co_return false;
    if (m_ended)
        m_startAfterEndMs = std::max<qint64>(0, positionMs);
    else if (m_player)
        m_player->setPosition(positionMs);
    co_return true;
}

void MediaPlayerAudioBackend::dispose()
{
    m_disposed = true;
    m_listeners.reset();
    m_events = {};
    // No stop() first: on a stream the back end cannot seek, stopping reads on this thread.
    m_player.reset();
    m_output.reset();
}

} // namespace vexo
