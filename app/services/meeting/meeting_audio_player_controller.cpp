/*
 * Turns playback commands and player events into one published state. Each command asks the
 * backend, waits for its answer and publishes the outcome, while events update the same state in
 * between. Only a load or the disposal changes the operation number, so a play, pause or seek
 * still waiting at that moment finds its number stale and publishes nothing; these three do not
 * overtake one another. The controller may be gone after a wait, so that is checked before a
 * member is read.
 */
#include "services/meeting/meeting_audio_player_controller.h"

#include <QPointer>

namespace vexo {

MeetingAudioPlayerController::MeetingAudioPlayerController(std::unique_ptr<MeetingAudioPlayerBackend> backend,
                                                           QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend))
{
    QPointer<MeetingAudioPlayerController> alive(this);
    m_backend->setEvents(MeetingAudioPlayerBackend::Events{
        [this, alive](qint64 position) {
            // A position reported late, after the end, would otherwise replace the 0 that
            // onCompleted published.
            if (!alive || m_disposed || m_state.phase == MeetingAudioPhase::completed)
                return;
            publish(m_state.phase, position, m_state.durationMs, m_state.failure);
        },
        [this, alive](std::optional<qint64> duration) {
            // When the player cannot tell the duration, the last known one stays.
            if (alive)
                publish(m_state.phase, m_state.positionMs, duration.value_or(m_state.durationMs), m_state.failure);
        },
        [this, alive] {
            if (alive && !m_disposed)
                onCompleted();
        },
        [this, alive](const QString &) {
            if (alive)
                publish(MeetingAudioPhase::error, m_state.positionMs, m_state.durationMs, MeetingAudioFailure::playback);
        }});
}

MeetingAudioPlayerController::~MeetingAudioPlayerController()
{
    dispose();
}

void MeetingAudioPlayerController::publish(MeetingAudioPhase phase, qint64 position, qint64 duration,
                                           std::optional<MeetingAudioFailure> failure)
{
    if (m_disposed)
        return;
    m_state = MeetingAudioState{phase, position, duration, failure};
    emit changed();
}

QCoro::Task<void> MeetingAudioPlayerController::load(QString url)
{
    if (m_disposed)
        co_return;
    // Raised before the wait: of two loads in quick succession the first holds 1, finds 2 on
    // waking and is dropped.
    const quint64 operation = ++m_operation;
    publish(MeetingAudioPhase::loading, 0, 0, std::nullopt);
    QPointer<MeetingAudioPlayerController> alive(this);
    auto loadedTask = m_backend->load(std::move(url), QString());
    const MeetingAudioPlayerBackend::LoadResult loaded = co_await loadedTask;
    if (!alive || overtaken(operation))
        co_return;
    if (!loaded.ok) {
        publish(MeetingAudioPhase::error, 0, 0, MeetingAudioFailure::playback);
        co_return;
    }
    publish(MeetingAudioPhase::paused, 0, loaded.durationMs.value_or(0), std::nullopt);
}

QCoro::Task<void> MeetingAudioPlayerController::play()
{
    if (m_disposed)
        co_return;
    const quint64 operation = m_operation;
    QPointer<MeetingAudioPlayerController> alive(this);
    // onCompleted resets only the published position and leaves the backend at its end, so the
    // backend has to be sent back before it plays again.
    const bool fromStart = m_state.phase == MeetingAudioPhase::completed;
    if (fromStart) {
        auto soughtTask = m_backend->seek(0);
        const bool sought = co_await soughtTask;
        if (!alive || overtaken(operation))
            co_return;
        if (!sought) {
            publish(MeetingAudioPhase::error, m_state.positionMs, m_state.durationMs, MeetingAudioFailure::playback);
            co_return;
        }
    }
    // Published before the backend is asked, so position events during the start already carry the
    // playing phase. A successful start publishes nothing more, which leaves an end or error
    // reported meanwhile in place.
    publish(MeetingAudioPhase::playing, fromStart ? 0 : m_state.positionMs, m_state.durationMs, std::nullopt);
    auto startedTask = m_backend->play();
    const bool started = co_await startedTask;
    if (!started && alive && !overtaken(operation)) {
        publish(MeetingAudioPhase::error, m_state.positionMs, m_state.durationMs,
                m_backend->hasOutputDevice() ? MeetingAudioFailure::playback : MeetingAudioFailure::noOutputDevice);
    }
}

QCoro::Task<void> MeetingAudioPlayerController::pause()
{
    if (m_disposed)
        co_return;
    const quint64 operation = m_operation;
    QPointer<MeetingAudioPlayerController> alive(this);
    auto pausedTask = m_backend->pause();
    const bool paused = co_await pausedTask;
    if (!alive || overtaken(operation))
        co_return;
    if (!paused) {
        publish(MeetingAudioPhase::error, m_state.positionMs, m_state.durationMs, MeetingAudioFailure::playback);
        co_return;
    }
    // Position and duration are read after the wait, so what events brought meanwhile is kept.
    publish(MeetingAudioPhase::paused, m_state.positionMs, m_state.durationMs, std::nullopt);
}

QCoro::Task<void> MeetingAudioPlayerController::seek(qint64 positionMs)
{
    if (m_disposed)
        co_return;
    const quint64 operation = m_operation;
    QPointer<MeetingAudioPlayerController> alive(this);
    auto soughtTask = m_backend->seek(positionMs);
    const bool sought = co_await soughtTask;
    if (!alive || overtaken(operation))
        co_return;
    if (!sought) {
        publish(MeetingAudioPhase::error, m_state.positionMs, m_state.durationMs, MeetingAudioFailure::playback);
        co_return;
    }
    // A seek after the end chooses where the next play starts.
    const MeetingAudioPhase phase =
        m_state.phase == MeetingAudioPhase::completed ? MeetingAudioPhase::paused : m_state.phase;
    // With completed turned into paused, play() skips its seek to 0: after the end, a seek to 5000
    // makes the next play start at 5000.
    publish(phase, positionMs, m_state.durationMs, m_state.failure);
}

void MeetingAudioPlayerController::onCompleted()
{
    // The player is not asked to pause or go back here: at its end that can block on the stream.
    // The next play starts from the start (or where a seek since put it).
    publish(MeetingAudioPhase::completed, 0, m_state.durationMs, std::nullopt);
}

void MeetingAudioPlayerController::dispose()
{
    if (m_disposed)
        return;
    // Set before the backend is touched, so an event fired while it closes is ignored. In the
    // destructor the QPointer is not cleared yet, and this flag alone stops such events.
    m_disposed = true;
    ++m_operation;
    m_backend->setEvents({});
    m_backend->dispose();
}

} // namespace vexo
