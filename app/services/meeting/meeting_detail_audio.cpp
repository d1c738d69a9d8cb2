/*
 * Plays a meeting's recording, resolving its address and loading it only when something is first
 * to be played. toggle(), retry() and toggleSentence() go through ensurePrepared(), and seeks pass
 * through queueSeek(), which lets one run at a time. Actions draw a number from m_action, and a
 * step that wakes with an outdated number gives up before it reaches the player. Coroutines that
 * touch members after a wait keep their own copy of m_alive, because the object can be destroyed
 * while they are suspended.
 */
#include "services/meeting/meeting_detail_audio.h"

#include "common/next_signal.h"
#include "generated/l10n.h"


#include <algorithm>

namespace vexo {

QString meetingAudioFailureText(const S &s, MeetingAudioFailure failure)
{
    switch (failure) {
    case MeetingAudioFailure::noOutputDevice: return s.meetingAudioNoOutputDevice();
    case MeetingAudioFailure::playback: break;
    }
    return s.meetingAudioPlaybackFailed();
}

// The gateway's own words win, then the player's failure; an error holding neither, as when no
// resolver is set, reads as a failed address.
QString meetingAudioErrorText(const S &s, const MeetingAudioError &error)
{
    if (error.gatewayMessage)
        return *error.gatewayMessage;
    return error.failure ? meetingAudioFailureText(s, *error.failure) : s.meetingAudioUrlFailed();
}

MeetingDetailAudio::MeetingDetailAudio(std::unique_ptr<MeetingAudioPlayerController> player, UrlResolver resolver,
                                       QObject *parent)
    : QObject(parent)
    , m_player(std::move(player))
    , m_resolver(std::move(resolver))
{
    if (m_player)
        connect(m_player.get(), &MeetingAudioPlayerController::changed, this, &MeetingDetailAudio::changed);
}

// The flag goes false first: a coroutine resumed later reads it through its own shared pointer and
// leaves without touching members.
MeetingDetailAudio::~MeetingDetailAudio()
{
    *m_alive = false;
    ++m_action;
    if (m_player)
        m_player->dispose();
}

void MeetingDetailAudio::setRecording(const QString &ossUrl, std::chrono::milliseconds duration)
{
    m_ossUrl = ossUrl.trimmed();
    m_duration = duration;
}

const MeetingAudioState &MeetingDetailAudio::playerState() const
{
    static const MeetingAudioState none;
    return m_player ? m_player->state() : none;
}

bool MeetingDetailAudio::hasError() const
{
    return m_error.has_value() || playerState().phase == MeetingAudioPhase::error;
}

// Returns true only when the recording is loaded and the player is not in its error phase. An
// error in m_error blocks it until retry() clears it.
QCoro::Task<bool> MeetingDetailAudio::ensurePrepared(bool retryingFromError)
{
    const std::shared_ptr<bool> alive = m_alive;
    if (!m_player || m_ossUrl.isEmpty() || m_error)
        co_return false;
    if (!retryingFromError && playerState().phase == MeetingAudioPhase::error)
        co_return false;
    if (m_prepared)
        co_return true;
    // A second caller does not wait for the running preparation. Pressing toggle() twice while
    // loading therefore cancels the start: the second press outdates the first one's number and
    // itself gets false here.
    if (m_preparing)
        co_return false;
    m_preparing = true;
    m_error.reset();
    emit changed();
    std::optional<QString> url;
    std::optional<QString> message;
    if (m_resolver) {
        QCoro::Task<AudioUrlResult> resolving = m_resolver(m_ossUrl);
        const AudioUrlResult result = co_await resolving;
        if (!*alive)
            co_return false;
        url = result.url;
        message = result.resMessage;
    }
    if (!url || url->isEmpty()) {
        m_preparing = false;
        m_error = MeetingAudioError{std::nullopt, message};
        emit changed();
        co_return false;
    }
    QCoro::Task<void> loading = m_player->load(*url);
    co_await loading;
    if (!*alive)
        co_return false;
    m_prepared = playerState().phase != MeetingAudioPhase::error;
    m_preparing = false;
    if (const std::optional<MeetingAudioFailure> failure = playerState().failure)
        m_error = MeetingAudioError{failure, std::nullopt};
    else
        m_error.reset();
    emit changed();
    co_return m_prepared;
}

// Callers must have checked m_player. The number is compared after the wait, so of several queued
// seeks those outdated meanwhile never reach the player.
QCoro::Task<bool> MeetingDetailAudio::queueSeek(qint64 positionMs, quint64 action)
{
    const std::shared_ptr<bool> alive = m_alive;
    // One seek at a time: a later one starts when the earlier has finished, however it ended.
    while (m_seeking) {
        // changed() fires for many reasons, hence the loop; clearing m_seeking is followed by
        // changed(), which wakes the waiters.
        co_await nextSignal(this, &MeetingDetailAudio::changed);
        if (!*alive)
            co_return false;
    }
    if (!isCurrent(action))
        co_return false;
    m_seeking = true;
    QCoro::Task<void> seeking = m_player->seek(positionMs);
    co_await seeking;
    if (!*alive)
        co_return false;
    m_seeking = false;
    emit changed();
    co_return playerState().phase != MeetingAudioPhase::error && isCurrent(action);
}

QCoro::Task<> MeetingDetailAudio::toggle()
{
    const quint64 action = nextAction();
    if (!m_player || hasError())
        co_return;
    if (playerState().phase == MeetingAudioPhase::playing) {
        co_await m_player->pause();
        co_return;
    }
    const bool ready = co_await ensurePrepared();
    // The order matters: ready is false when the object has gone, so isCurrent() is not called on
    // a destroyed one.
    if (ready && isCurrent(action))
        co_await m_player->play();
}

QCoro::Task<> MeetingDetailAudio::retry()
{
    nextAction();
    // Without this reset ensurePrepared() would return early and not load again; its argument lets
    // it past the player's error phase.
    m_prepared = false;
    m_error.reset();
    emit changed();
    const quint64 action = nextAction();
    const bool ready = co_await ensurePrepared(true);
    if (ready && isCurrent(action))
        co_await m_player->play();
}

QCoro::Task<> MeetingDetailAudio::seek(qint64 positionMs)
{
    const quint64 action = nextAction();
    if (!m_player || m_error)
        co_return;
    co_await queueSeek(positionMs, action);
}

QCoro::Task<> MeetingDetailAudio::transport(bool play)
{
    const std::shared_ptr<bool> alive = m_alive;
    m_transportBusy = true;
    emit changed();
    QCoro::Task<void> step = play ? m_player->play() : m_player->pause();
    co_await step;
    if (!*alive)
        co_return;
    m_transportBusy = false;
    emit changed();
}

QCoro::Task<> MeetingDetailAudio::toggleSentence(qint64 startMs, qint64 endMs)
{
    const std::shared_ptr<bool> alive = m_alive;
    if (!m_player || m_sentencePending || m_transportBusy || m_error)
        co_return;
    // Drawn after the guards, so an ignored tap leaves the pending action current.
    const quint64 action = nextAction();
    const MeetingAudioState state = playerState();
    // The end is exclusive: for a sentence from 12000 to 15000, position 15000 is already outside,
    // so adjoining sentences never both claim it.
    const bool inside = startMs <= state.positionMs && state.positionMs < endMs;
    if (inside && state.phase == MeetingAudioPhase::playing) {
        co_await transport(false);
        co_return;
    }
    if (m_prepared && inside && state.phase == MeetingAudioPhase::paused) {
        co_await transport(true);
        co_return;
    }
    m_sentencePending = true;
    emit changed();
    const bool ready = co_await ensurePrepared();
    if (*alive && ready && isCurrent(action)) {
        // The player's length counts once known, the recorded one until then. With 60000, a start
        // at 65000 is sought at 60000; the inner max keeps the upper bound from falling below 0,
        // which std::clamp requires.
        const qint64 duration = playerState().durationMs > 0 ? playerState().durationMs : m_duration.count();
        const bool sought = co_await queueSeek(std::clamp<qint64>(startMs, 0, std::max<qint64>(duration, 0)), action);
        if (*alive && sought && isCurrent(action))
            co_await m_player->play();
    }
    if (!*alive)
        co_return;
    // Cleared also when a newer action took over, or the sentence buttons would stay blocked.
    m_sentencePending = false;
    emit changed();
}

QCoro::Task<> MeetingDetailAudio::seekAndPlay(qint64 positionMs)
{
    const std::shared_ptr<bool> alive = m_alive;
    if (hasError() || m_preparing)
        co_return;
    co_await seek(positionMs);
    if (*alive && !m_error)
        co_await m_player->play();
}

} // namespace vexo
