#include "media_player/media_player_audio_backend.h"

#include "media_player/media_player_thread.h"

#include <QDebug>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMimeDatabase>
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
    : m_player(std::make_unique<MediaPlayerThread>())
    , m_outputPresent(outputPresent ? std::move(outputPresent)
                                    : std::function<bool()>([] { return !QMediaDevices::audioOutputs().isEmpty(); }))
{
    // The player's signals arrive queued, from its thread.
    MediaPlayerThread *player = m_player.get();
    QObject *context = player;
    QObject::connect(player, &MediaPlayerThread::positionChanged, context, [this](qint64 position) {
        if (m_events.position)
            m_events.position(position);
    });
    QObject::connect(player, &MediaPlayerThread::durationChanged, context, [this](qint64 duration) {
        if (m_events.duration)
            m_events.duration(duration > 0 ? std::optional<qint64>(duration) : std::nullopt);
    });
    QObject::connect(player, &MediaPlayerThread::mediaStatusChanged, context, [this](QMediaPlayer::MediaStatus status) {
        if (status != QMediaPlayer::EndOfMedia)
            return;
        m_startAfterEndMs = 0;
        // The ended player would keep its stream open; the next play opens the source anew.
        m_player->release();
        if (m_events.completed)
            m_events.completed();
    });
    QObject::connect(player, &MediaPlayerThread::errorOccurred, context, [this](QMediaPlayer::Error, const QString &reason) {
        qWarning().noquote() << "[MeetingAudio] player error: " + reason;
        if (m_events.error)
            m_events.error(reason);
    });
}

MediaPlayerAudioBackend::~MediaPlayerAudioBackend()
{
    dispose();
}

void MediaPlayerAudioBackend::setEvents(Events events)
{
    m_events = std::move(events);
}

QCoro::Task<MeetingAudioPlayerBackend::LoadResult> MediaPlayerAudioBackend::load(QString url, QString mimeType)
{
    if (!decodesMimeType(mimeType)) {
        qWarning().noquote() << "[MeetingAudio] the player cannot decode " + mimeType;
        co_return LoadResult{};
    }
    m_source = QUrl(url);
    co_return co_await open(m_source);
}

QCoro::Task<MeetingAudioPlayerBackend::LoadResult> MediaPlayerAudioBackend::open(QUrl url)
{
    if (!m_player)
        co_return LoadResult{};
    QCoro::Task<bool> loading = m_player->load(std::move(url), std::chrono::milliseconds(kLoadTimeoutMs));
    const bool loaded = co_await std::move(loading);
    if (!loaded || !m_player)
        co_return LoadResult{};
    const qint64 duration = m_player->duration();
    co_return LoadResult{true, duration > 0 ? std::optional<qint64>(duration) : std::nullopt};
}

QCoro::Task<bool> MediaPlayerAudioBackend::play()
{
    if (!m_player || m_player->error() != QMediaPlayer::NoError)
        co_return false;
    // Qt's FFmpeg back end crashes its render thread when it starts without any output device.
    if (!hasOutputDevice()) {
        qWarning().noquote() << "[MeetingAudio] no audio output device; playback not started";
        co_return false;
    }
    if (m_player->ended()) {
        // The ended player is never asked to go back: opening the source again takes a fresh one.
        const qint64 start = m_startAfterEndMs;
        auto reopened = open(m_source);
        const LoadResult loaded = co_await reopened;
        if (!m_player || !loaded.ok)
            co_return false;
        if (start > 0)
            m_player->setPosition(start);
    }
    m_player->play();
    co_return true;
}

bool MediaPlayerAudioBackend::hasOutputDevice() const
{
    return m_outputPresent();
}

QCoro::Task<bool> MediaPlayerAudioBackend::pause()
{
    if (!m_player)
        co_return false;
    m_player->pause();
    co_return true;
}

QCoro::Task<bool> MediaPlayerAudioBackend::stop()
{
    if (!m_player)
        co_return false;
    // A stopped player keeps its stream open too: it goes, and the next play starts from the start.
    m_startAfterEndMs = 0;
    m_player->release();
    co_return true;
}

QCoro::Task<bool> MediaPlayerAudioBackend::seek(qint64 positionMs)
{
    if (!m_player)
        co_return false;
    if (m_player->ended())
        m_startAfterEndMs = std::max<qint64>(0, positionMs);
    m_player->setPosition(positionMs);
    co_return true;
}

void MediaPlayerAudioBackend::dispose()
{
    m_events = {};
    m_player.reset();
}

} // namespace vexo
