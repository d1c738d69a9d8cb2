/*
 * Writes a clip to a temporary file, hands its URL to a media backend and reports after short
 * waits whether playback took hold. The backend's completion and error events set
 * m_completedSincePlay, which playBytes reads to tell a clip that runs from one that ended at
 * once. m_suppressCompletion keeps events raised while stopping and loading from changing the
 * public flags halfway. The coroutines suspend between steps, so a guarded pointer is tested
 * before members are used again.
 */
#include "services/speech/local_wav_preview_player.h"

#include "common/clock.h"
#include "services/media/audio_task.h"
#include "services/meeting/meeting_audio_player_backend.h"

#include <QDir>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QUrl>
#include <QtDebug>

namespace vexo {

namespace {

// The key names the file; only letters, digits, "-" and "_" of it may reach the path.
QString fileSafe(const QString &key)
{
    // One underscore for each unsafe character: "a/b c" becomes "a_b_c". Different keys may end up
    // alike, which does no harm because the file name also gets a random part.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
    QString safe = key;
    safe.replace(unsafe, QStringLiteral("_"));
    return safe.left(64);
}

} // namespace

LocalWavPreviewPlayer::LocalWavPreviewPlayer(std::unique_ptr<MeetingAudioPlayerBackend> player, Clock &clock,
    QString temporaryFolder, QString logTag, QObject *parent)
    : QObject(parent)
    , m_player(std::move(player))
    , m_clock(clock)
    , m_folder(temporaryFolder.isEmpty() ? QDir::tempPath() : std::move(temporaryFolder))
    , m_tag(std::move(logTag))
{
    MeetingAudioPlayerBackend::Events events;
    events.completed = [this] { onCompleted(); };
    // An error ends the clip just as a completion does, so the flags cannot stay set after the
    // backend gave up.
    events.error = [this](const QString &reason) {
        qWarning().noquote() << QStringLiteral("[%1] player error: %2").arg(m_tag, reason);
        onCompleted();
    };
    m_player->setEvents(std::move(events));
}

LocalWavPreviewPlayer::~LocalWavPreviewPlayer()
{
    // The handlers capture this object, so they are taken away before dispose() could trigger one.
    m_player->setEvents({});
    m_player->dispose();
}

QString LocalWavPreviewPlayer::currentFilePath() const
{
    return m_file ? m_file->fileName() : QString();
}

void LocalWavPreviewPlayer::setFlags(bool preparing, bool playing)
{
    m_preparing = preparing;
    m_playing = playing;
    emit changed();
}

void LocalWavPreviewPlayer::onCompleted()
{
    // Recorded even while completions are suppressed, because playBytes looks at it after its
    // waits.
    m_completedSincePlay = true;
    if (m_suppressCompletion)
        return;
    setFlags(false, false);
}

QCoro::Task<LocalWavPreviewPlayer::Result> LocalWavPreviewPlayer::playBytes(QByteArray bytes, QString key)
{
    // 999 bytes are refused and 1000 accepted; a refusal leaves the flags and the current clip as
    // they were.
    if (bytes.size() < minimumBytes)
        co_return Result { false, QStringLiteral("audio too small (%1)").arg(bytes.size()) };
    // Decides only the file suffix and the MIME type; the bytes are written unchanged either way.
    const bool wav = bytes.size() >= 12 && bytes.startsWith("RIFF");
    // m_playing is passed through, since an earlier clip may still be sounding at this point.
    setFlags(true, m_playing);

    // A private file (owner only), named so that a stray one says where it came from.
    auto file = std::make_unique<QTemporaryFile>(QDir(m_folder).filePath(QStringLiteral("vexo_%1_%2_%3_XXXXXX%4")
            .arg(fileSafe(m_tag), fileSafe(key)).arg(m_clock.nowMs()).arg(wav ? QStringLiteral(".wav") : QStringLiteral(".bin"))));
    // The flush matters because the backend opens the file by its name and would not see bytes
    // still in the write buffer. On failure the new file is removed and the previous clip's file
    // stays.
    if (!file->open() || file->write(bytes) != bytes.size() || !file->flush()) {
        const QString error = file->errorString();
        setFlags(false, m_playing);
        co_return Result { false, error };
    }
    m_file = std::move(file); // the previous clip's file goes with its owner

    QPointer<LocalWavPreviewPlayer> self(this);
    // Stopping the earlier clip may raise a completion that says nothing about the new one.
    m_suppressCompletion = true;
    // Each task is named before it is awaited: g++ 12 may destroy a temporary of a co_await twice.
    QCoro::Task<bool> stopping = m_player->stop();
    co_await std::move(stopping);
    if (!self)
        co_return Result { false, QStringLiteral("player gone") };
    QCoro::Task<MeetingAudioPlayerBackend::LoadResult> loading = m_player->load(
        QUrl::fromLocalFile(m_file->fileName()).toString(), wav ? QStringLiteral("audio/wav") : QStringLiteral("application/octet-stream"));
    const MeetingAudioPlayerBackend::LoadResult loaded = co_await std::move(loading);
    if (!self)
        co_return Result { false, QStringLiteral("player gone") };
    // Cleared after stop and load but before play(), so only events from here on count against
    // this clip.
    m_completedSincePlay = false;
    bool playing = false;
    if (loaded.ok) {
        QCoro::Task<bool> starting = m_player->play();
        playing = co_await std::move(starting);
    }
    if (!self)
        co_return Result { false, QStringLiteral("player gone") };
    if (!playing) {
        // Gives late events of the failed start time to arrive while they are still suppressed.
        co_await sleepFor(m_clock, 50);
        if (self) {
            m_suppressCompletion = false;
            setFlags(false, false);
        }
        co_return Result { false, loaded.ok ? QStringLiteral("player refused to play") : QStringLiteral("player could not load the clip") };
    }
    // For the first 50 ms an ending is only recorded; during the next 80 ms it also clears the
    // flags. In both cases the test at 130 ms sees it and reports a failure.
    co_await sleepFor(m_clock, 50);
    if (!self)
        co_return Result { false, QStringLiteral("player gone") };
    m_suppressCompletion = false;
    co_await sleepFor(m_clock, 80);
    if (!self)
        co_return Result { false, QStringLiteral("player gone") };
    if (!m_completedSincePlay) {
        setFlags(false, true);
        qInfo().noquote() << QStringLiteral("[%1] playing bytes=%2 duration=%3").arg(m_tag).arg(bytes.size()).arg(loaded.durationMs.value_or(-1));
        co_return Result { true, {} };
    }
    // An ending within the suppressed 50 ms left the preparing flag set, so it is cleared here.
    setFlags(false, false);
    co_return Result { false, QStringLiteral("player completed immediately (%1 bytes)").arg(bytes.size()) };
}

QCoro::Task<> LocalWavPreviewPlayer::stop()
{
    QPointer<LocalWavPreviewPlayer> self(this);
    m_suppressCompletion = true;
    QCoro::Task<bool> stopping = m_player->stop();
    co_await std::move(stopping);
    if (!self)
        co_return;
    // Suppression outlasts the stop by 40 ms, so that a late completion does not change the flags
    // on its own.
    co_await sleepFor(m_clock, 40);
    if (!self)
        co_return;
    m_suppressCompletion = false;
    setFlags(false, false);
}

} // namespace vexo
