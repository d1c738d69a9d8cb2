#pragma once

#include <QMediaPlayer>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

class QThread;

namespace vexo {

class RenewingMediaPlayer;

namespace detail {
class MediaPlayerHost;
}

// A RenewingMediaPlayer on a thread of its own. Qt 6.4's FFmpeg back end opens a source, and lets
// the previous one go, on the thread that sets it, reading the stream there (over https a round
// trip or more); it pauses and seeks there too. So the UI thread only posts its commands, in order,
// and hears the player's signals back queued; what the current source's player last said is kept
// here. Signals of a source set before the current one are dropped. UI thread.
class MediaPlayerThread : public QObject
{
    Q_OBJECT
public:
    MediaPlayerThread();
    // Never waits for the player's thread (a player that is opening a stream can be held for as
    // long as a read takes): the player and its output are destroyed there, the thread then ends
    // and is deleted here. No signal of the player's reaches this object after it is gone. The
    // threads still ending when the application object goes are waited for then (see
    // waitForEnding), so none outlives the objects Qt's media back end keeps for the process.
    ~MediaPlayerThread() override;
    MediaPlayerThread(const MediaPlayerThread &) = delete;
    MediaPlayerThread &operator=(const MediaPlayerThread &) = delete;

    // The current source's player, as last heard.
    [[nodiscard]] QMediaPlayer::MediaStatus mediaStatus() const { return m_status; }
    [[nodiscard]] QMediaPlayer::Error error() const { return m_error; }
    [[nodiscard]] QString errorString() const { return m_errorString; }
    [[nodiscard]] qint64 duration() const { return m_duration; }
    // Whether it has played to its end or been released; a new source then takes a fresh player.
    [[nodiscard]] bool ended() const { return m_ended; }

    // Sets the source and waits until the player has loaded it (true) or refused it, gone silent
    // for `limit`, or been given another source (false).
    QCoro::Task<bool> load(QUrl source, std::chrono::milliseconds limit);
    void setSource(const QUrl &source);
    void play();
    // Pause, stop and seek do nothing on an ended player.
    void pause();
    void stop();
    void setPosition(qint64 positionMs);
    // Lets the current player go with its sound-server stream (see RenewingMediaPlayer::release).
    void release();

    // Waits, up to limit in all, for the threads of destroyed players to end, and deletes those that
    // have; whether none is left. Run from the application object's destruction with a bound, so
    // that a stuck network read cannot hang the exit.
    static bool waitForEnding(std::chrono::milliseconds limit);
    static constexpr std::chrono::milliseconds kExitWait{3000};

signals:
    void mediaStatusChanged(QMediaPlayer::MediaStatus status);
    void playbackStateChanged(QMediaPlayer::PlaybackState state);
    void positionChanged(qint64 position);
    void durationChanged(qint64 duration);
    void errorOccurred(QMediaPlayer::Error error, const QString &reason);
    // After any of the above.
    void heard();

private:
    template<typename Work>
    void post(Work work);

    QThread *m_thread = nullptr; // deleted once it has ended, after this object is gone
    detail::MediaPlayerHost *m_host = nullptr; // lives on m_thread and is deleted there
    quint64 m_generation = 0; // of the current source
    QMediaPlayer::MediaStatus m_status = QMediaPlayer::NoMedia;
    QMediaPlayer::Error m_error = QMediaPlayer::NoError;
    QString m_errorString;
    qint64 m_duration = 0;
    bool m_ended = false;
};

namespace detail {

// The player's side: made on the UI thread, moved to the player's thread before it makes its
// player there. Its signals carry the generation of the source they belong to.
class MediaPlayerHost : public QObject
{
    Q_OBJECT
public:
    MediaPlayerHost();
    ~MediaPlayerHost() override;

    // On the player's thread.
    void start();
    void setSource(const QUrl &source, quint64 generation);
    void play();
    void pause();
    void stop();
    void setPosition(qint64 positionMs);
    void release();
    void shutDown();

signals:
    void mediaStatusChanged(quint64 generation, QMediaPlayer::MediaStatus status);
    void playbackStateChanged(quint64 generation, QMediaPlayer::PlaybackState state);
    void positionChanged(quint64 generation, qint64 position);
    void durationChanged(quint64 generation, qint64 duration);
    void errorOccurred(quint64 generation, QMediaPlayer::Error error, const QString &reason);

private:
    std::unique_ptr<RenewingMediaPlayer> m_player; // made and destroyed on the player's thread
    quint64 m_generation = 0;
};

} // namespace detail

} // namespace vexo
