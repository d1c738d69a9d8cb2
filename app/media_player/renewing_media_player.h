#pragma once

#include "media_player/playback_stall_watch.h"

#include <QElapsedTimer>
#include <QUrl>

#include <functional>
#include <memory>

class QAudioOutput;
class QMediaPlayer;
class QObject;
class QTimer;

namespace vexo {

class RangedHttpStream;

// One QMediaPlayer on the chosen audio output that is never asked to go back once it has played to
// its end: Qt 6.4's FFmpeg back end answers a pause, stop, seek or new source there by reading the
// stream again on the calling thread, which over https can wait for ever. Such calls are dropped
// on an ended player, and whatever must open a source again gets a fresh player. Destroying never
// stops first (stopping a stream the back end cannot seek reads on this thread too). The thread it
// is made on, which the app keeps off the UI thread (see MediaPlayerThread).
// A web source is read through a RangedHttpStream, never by the back end itself: FFmpeg's own
// https client takes any certificate.
// A player that plays yet stands still (see PlaybackStallWatch) is reopened where it stood, out of
// its listeners' sight.
class RenewingMediaPlayer
{
public:
    // Connects a caller's listeners to player; they die with context, which goes with the player.
    using Listen = std::function<void(QMediaPlayer &player, QObject *context)>;

    RenewingMediaPlayer();
    ~RenewingMediaPlayer();
    RenewingMediaPlayer(const RenewingMediaPlayer &) = delete;
    RenewingMediaPlayer &operator=(const RenewingMediaPlayer &) = delete;

    // The current player; another one after renew() or a source set on an ended one.
    [[nodiscard]] QMediaPlayer &player() const { return *m_player; }
    // Whether the current player has played to its end.
    [[nodiscard]] bool ended() const { return m_ended; }

    // Replaces the listeners, on this player and on every later one; empty: none.
    void setListen(Listen listen);
    // A new player and output in place of the current one, which is dropped without being stopped.
    QMediaPlayer &renew();
    // Sets the source, on a fresh player when this one has ended or was reading a web source.
    QMediaPlayer &setSource(const QUrl &source);

    // Lets the current player go, from the event loop (this may be inside its own signal), with
    // its sound-server stream: an ended or stopped QMediaPlayer keeps that open, silent and uncorked,
    // which holds the device awake. A fresh player without a source takes its place, as ended.
    void release();

    void play();
    // Each does nothing on an ended player.
    void pause();
    void stop();
    void setPosition(qint64 positionMs);

private:
    void listen();
    // Hands the current player, its output, stream and listeners to the event loop to delete.
    void letGo();
    void makePlayer();
    void setSourceOnPlayer(const QUrl &source);
    void checkStall();
    void reopenStalled();

    std::unique_ptr<QObject> m_listeners; // connections to the current player
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
    // What the current player reads a web source from; it goes after the player.
    std::unique_ptr<RangedHttpStream> m_stream;
    Listen m_listen;
    QUrl m_source;
    bool m_ended = false;
    std::unique_ptr<QTimer> m_stallTimer;
    PlaybackStallWatch m_stallWatch;
    QElapsedTimer m_clock;
};

} // namespace vexo
