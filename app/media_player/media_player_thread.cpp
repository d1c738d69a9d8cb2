/*
 * Splits a media player over two threads: commands become closures queued to a host object on the
 * player's thread, and the host's signals come back to the UI thread, where the last status, error
 * and duration are kept. Each source gets a number that goes out with it and returns on its
 * signals, which is how late ones are told apart. Loading is a loop over that kept state, woken by
 * heard(). Destruction only queues the shutdown and leaves the thread in a list that is waited for
 * at exit.
 */
#include "media_player/media_player_thread.h"

#include "common/next_signal.h"
#include "media_player/chosen_media_backend.h"
#include "media_player/renewing_media_player.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QPointer>
#include <QThread>

#include <vector>

namespace vexo {

namespace detail {

// Constructor and destructor are defined here, where RenewingMediaPlayer is complete: the
// unique_ptr cannot destroy a type that is only forward-declared.
MediaPlayerHost::MediaPlayerHost() = default;

MediaPlayerHost::~MediaPlayerHost() = default;

void MediaPlayerHost::start()
{
    m_player = std::make_unique<RenewingMediaPlayer>();
    // Each signal carries the generation current when it is sent: one sent before a new source was
    // set belongs to the source before.
    m_player->setListen([this](QMediaPlayer &player, QObject *context) {
        QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, context,
                         [this](QMediaPlayer::MediaStatus status) { emit mediaStatusChanged(m_generation, status); });
        QObject::connect(&player, &QMediaPlayer::playbackStateChanged, context,
                         [this](QMediaPlayer::PlaybackState state) { emit playbackStateChanged(m_generation, state); });
        QObject::connect(&player, &QMediaPlayer::positionChanged, context,
                         [this](qint64 position) { emit positionChanged(m_generation, position); });
        QObject::connect(&player, &QMediaPlayer::durationChanged, context,
                         [this](qint64 duration) { emit durationChanged(m_generation, duration); });
        QObject::connect(&player, &QMediaPlayer::errorOccurred, context,
                         [this](QMediaPlayer::Error error, const QString &reason) {
                             emit errorOccurred(m_generation, error, reason);
                         });
    });
}

void MediaPlayerHost::setSource(const QUrl &source, quint64 generation)
{
    // Set before the player gets the source, so that signals emitted during that call already
    // carry the new number; with the old one the UI side would drop them.
    m_generation = generation;
    if (m_player)
        m_player->setSource(source);
}

void MediaPlayerHost::play()
{
    if (m_player)
        m_player->play();
}

void MediaPlayerHost::pause()
{
    if (m_player)
        m_player->pause();
}

void MediaPlayerHost::stop()
{
    if (m_player)
        m_player->stop();
}

void MediaPlayerHost::setPosition(qint64 positionMs)
{
    if (m_player)
        m_player->setPosition(positionMs);
}

void MediaPlayerHost::release()
{
    if (m_player)
        m_player->release();
}

void MediaPlayerHost::shutDown()
{
    // The player and its output go here, on the thread they were made on; the host's own deletion
    // is run as the thread ends.
    m_player.reset();
    deleteLater();
    // Takes effect once control is back in the event loop. The destructor posts shutDown last, so
    // no command is left waiting behind it.
    thread()->quit();
}

} // namespace detail

namespace {

// Threads of destroyed players that may not have ended yet. UI thread.
std::vector<QPointer<QThread>> &endingThreads()
{
    // QPointers, because a thread that has ended may be deleted from the event loop; its entry
    // then reads null instead of dangling.
    static std::vector<QPointer<QThread>> threads;
    return threads;
}

void waitForEndingAtExit()
{
    if (!MediaPlayerThread::waitForEnding(MediaPlayerThread::kExitWait))
        qWarning().noquote() << "[MediaPlayer] a player thread had not ended at exit";
}

} // namespace

bool MediaPlayerThread::waitForEnding(std::chrono::milliseconds limit)
{
    // One deadline is shared by all the waits: with a limit of 3000 ms, a first thread that takes
    // 2000 ms leaves 1000 ms for the rest.
    const QDeadlineTimer deadline(limit);
    auto &threads = endingThreads();
    // The loop below dereferences each entry, so those already deleted have to go first.
    std::erase_if(threads, [](const QPointer<QThread> &thread) { return thread.isNull(); });
    for (QPointer<QThread> &thread : threads) {
        // Deleted directly, as at exit no event loop may be left to run a deleteLater. A thread
        // that misses the deadline keeps its entry, which makes the result false.
        if (thread->wait(deadline))
            delete thread.data();
    }
    std::erase_if(threads, [](const QPointer<QThread> &thread) { return thread.isNull(); });
    return threads.empty();
}

MediaPlayerThread::MediaPlayerThread()
    : m_thread(new QThread)
    , m_host(new detail::MediaPlayerHost)
{
    // Qt reads its media back end and makes its device list on first use: here, on the UI thread,
    // so that neither belongs to a player's thread that ends.
    const std::unique_ptr<QAudioOutput> firstOutput = makeAudioOutputOnChosenBackend();
    m_thread->setObjectName(QStringLiteral("vexo-media-player"));
    // Must be called from the thread the host lives on now, and works only because the host has no
    // parent.
    m_host->moveToThread(m_thread);
    // The initialiser of a local static runs once, so the exit wait is registered a single time
    // however many players are made.
    static const bool exitWaitAdded = [] {
        qAddPostRoutine(waitForEndingAtExit);
        return true;
    }();
    Q_UNUSED(exitWaitAdded);

    // Compared on arrival, not on sending: if a second setSource raises the number from 1 to 2
    // while a signal tagged 1 is still queued, that signal is dropped.
    const auto current = [this](quint64 generation) { return generation == m_generation; };
    connect(m_host, &detail::MediaPlayerHost::mediaStatusChanged, this,
            [this, current](quint64 generation, QMediaPlayer::MediaStatus status) {
                if (!current(generation))
                    return;
                // Kept before anything is emitted, so that slots and a waiting load() read the new
                // value. The ended mark set next outlasts later statuses; setSource clears it.
                m_status = status;
                if (status == QMediaPlayer::EndOfMedia)
                    m_ended = true;
                emit mediaStatusChanged(status);
                emit heard();
            });
    connect(m_host, &detail::MediaPlayerHost::playbackStateChanged, this,
            [this, current](quint64 generation, QMediaPlayer::PlaybackState state) {
                if (!current(generation))
                    return;
                emit playbackStateChanged(state);
                emit heard();
            });
    connect(m_host, &detail::MediaPlayerHost::positionChanged, this, [this, current](quint64 generation, qint64 position) {
        if (!current(generation))
            return;
        emit positionChanged(position);
        emit heard();
    });
    connect(m_host, &detail::MediaPlayerHost::durationChanged, this, [this, current](quint64 generation, qint64 duration) {
        if (!current(generation))
            return;
        m_duration = duration;
        emit durationChanged(duration);
        emit heard();
    });
    connect(m_host, &detail::MediaPlayerHost::errorOccurred, this,
            [this, current](quint64 generation, QMediaPlayer::Error error, const QString &reason) {
                if (!current(generation))
                    return;
                m_error = error;
                m_errorString = reason;
                emit errorOccurred(error, reason);
                emit heard();
            });

    m_thread->start();
    // First in the host's queue, so later commands find the player already made.
    post([](detail::MediaPlayerHost &host) { host.start(); });
}

MediaPlayerThread::~MediaPlayerThread()
{
    // Signals already queued to this object are dropped with it; none is sent to it after this.
    disconnect(m_host, nullptr, this, nullptr);
    post([](detail::MediaPlayerHost &host) { host.shutDown(); });
    // Deleted from the UI thread's loop once it has ended, or at exit by waitForEnding.
    QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    endingThreads().emplace_back(m_thread);
}

// Queues work to run on the host's thread, in the order posted. The closure holds the host pointer
// and not this object, so a command can still run after this object is gone, as the shutdown does.
template<typename Work>
void MediaPlayerThread::post(Work work)
{
    detail::MediaPlayerHost *host = m_host;
    QMetaObject::invokeMethod(host, [host, work = std::move(work)] { work(*host); }, Qt::QueuedConnection);
}

// Looks at the kept state before each wait, and each signal heard starts the limit afresh. It
// therefore bounds silence, not the whole load: with a limit of 15 s and signals at 10 s and 20 s,
// the wait lasts until 35 s.
QCoro::Task<bool> MediaPlayerThread::load(QUrl source, std::chrono::milliseconds limit)
{
    QPointer<MediaPlayerThread> self(this);
    setSource(source);
    const quint64 generation = m_generation;
    // The object may be destroyed or given another source during the wait, so self is tested
    // before any member is read, and a changed number ends this load without touching the newer
    // one's state.
    while (self && generation == m_generation) {
        // First: a refused source may still be reported loaded after its error.
        if (m_error != QMediaPlayer::NoError)
            co_return false;
        switch (m_status) {
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::BufferedMedia:
        case QMediaPlayer::BufferingMedia: co_return true;
        case QMediaPlayer::InvalidMedia:
        // NoMedia is the player's own report here, since setSource has replaced the initial value
        // with LoadingMedia.
        case QMediaPlayer::NoMedia: co_return false;
        default: break;
        }
        if (!co_await nextSignal(this, &MediaPlayerThread::heard, limit))
            co_return false; // nothing heard in time
    }
    co_return false;
}

void MediaPlayerThread::setSource(const QUrl &source)
{
    // Raised at once, not when the host gets the source, so signals of the previous source are
    // stale from here on.
    const quint64 generation = ++m_generation;
    // Without this reset load() could take the previous source's LoadedMedia, or its error, for an
    // answer about the new one.
    m_status = QMediaPlayer::LoadingMedia;
    m_error = QMediaPlayer::NoError;
    m_errorString.clear();
    m_duration = 0;
    m_ended = false;
    post([source, generation](detail::MediaPlayerHost &host) { host.setSource(source, generation); });
}

void MediaPlayerThread::play()
{
    post([](detail::MediaPlayerHost &host) { host.play(); });
}

void MediaPlayerThread::pause()
{
    post([](detail::MediaPlayerHost &host) { host.pause(); });
}

void MediaPlayerThread::stop()
{
    post([](detail::MediaPlayerHost &host) { host.stop(); });
}

void MediaPlayerThread::setPosition(qint64 positionMs)
{
    post([positionMs](detail::MediaPlayerHost &host) { host.setPosition(positionMs); });
}

void MediaPlayerThread::release()
{
    // Marked before the host has acted, so a caller that asks ended() straight afterwards knows to
    // open the source again. The generation stays the same, so signals the released player has
    // already sent are still delivered.
    m_ended = true;
    post([](detail::MediaPlayerHost &host) { host.release(); });
}

} // namespace vexo
