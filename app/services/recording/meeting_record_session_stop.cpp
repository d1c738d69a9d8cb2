// Pause, resume, the stop decision, the stop sequence and the recording limit.

#include "services/recording/meeting_record_session.h"

#include "services/recording/meeting_record_capture.h"
#include "services/recording/meeting_record_prompts.h"

#include <QDebug>
#include <QPointer>

namespace vexo {

// Calling this in any phase but recording does nothing, so the disk, microphone and dialog paths
// may all call it. The server hears of the pause after the capture call has returned, whatever its
// result.
QCoro::Task<> MeetingRecordSession::pauseRecording()
{
    if (m_phase != MeetingRecordPhase::recording)
        co_return;
    QPointer<MeetingRecordSession> self(this);
    (void)co_await m_deps.capture->pause();
    if (!self)
        co_return;
    m_deps.ws->sendPause();
    if (m_mounted)
        setPhase(MeetingRecordPhase::paused);
}

QCoro::Task<> MeetingRecordSession::resumeRecording()
{
    if (m_phase != MeetingRecordPhase::paused)
        co_return;
    QPointer<MeetingRecordSession> self(this);
    // At the limit, resuming brings the limit dialog back instead of more audio. The time is
    // compared as well, in case the limit was met without the flag being set.
    if (m_maxDurationReached || m_elapsedMs >= maxSessionDurationMs) {
        m_maxDurationReached = true;
        co_await handleMaxDurationReached();
        co_return;
    }
    bool ready = m_deps.ws->canSendAudio();
    if (!ready) {
        ready = co_await reconnectWithMeetingContext();
        if (!self)
            co_return;
    }
    // The phase stays paused after a failed reconnect, so the user can try to resume again.
    if (!ready) {
        if (!m_mounted)
            co_return;
        co_await applyReconnectFailureState();
        if (!self)
            co_return;
        m_statusText = MeetingRecordText::notRestored;
        emit changed();
        co_return;
    }
    const Result<bool> resumed = co_await m_deps.capture->resume();
    if (!self)
        co_return;
    if (resumed.ok() && resumed.value()) {
        // Sent only once the capture runs again; a failed resume leaves the server's side paused
        // too.
        m_deps.ws->sendResume();
        // Silence measured before the pause must not count towards a warning after it.
        resetSilentRecoveryWindow();
        if (m_mounted) {
            m_phase = MeetingRecordPhase::recording;
            m_statusText = MeetingRecordText::none;
            emit changed();
        }
    } else if (m_mounted) {
        m_statusText = MeetingRecordText::resumeFailed;
        emit changed();
    }
}

QCoro::Task<> MeetingRecordSession::confirmStop()
{
    // The recording is already saved and only waiting for hand-over, so there is nothing to ask:
    // the page is left with the choice kept by finalizeStop(), or 1 if none was kept.
    if (m_blockingKind == MeetingRecordBlockingKind::handoff) {
        co_await leave({m_pendingNeedSave.value_or(1)});
        co_return;
    }
    if (!isLive() || m_stopDialogOpen || m_saving)
        co_return;
    if (m_maxDurationReached) {
        co_await handleMaxDurationReached();
        co_return;
    }
    QPointer<MeetingRecordSession> self(this);
    m_stopDialogOpen = true;
    emit changed();
    // Noted before the pause changes the phase. On cancel, only a recording that this dialog
    // paused is resumed; one the user had paused stays paused.
    const bool wasRecording = m_phase == MeetingRecordPhase::recording;
    if (wasRecording)
        co_await pauseRecording();
    if (!self)
        co_return;
    if (!m_mounted) {
        m_stopDialogOpen = false;
        co_return;
    }
    // Named first: temporaries inside a co_await expression are not safe with this compiler.
    MeetingRecordPrompts::DiscardAction discard = [this, self]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        co_return co_await finalizeStop(0, false);
    };
    QCoro::Task<MeetingRecordStopChoice> dialog = m_deps.prompts->confirmStop(discard);
    const MeetingRecordStopChoice choice = co_await std::move(dialog);
    if (!self)
        co_return;
    m_stopDialogOpen = false;
    emit changed();
    if (!m_mounted)
        co_return;
    // The failure prompt inside finalizeStop() may have left the page already. The flag is used up
    // here, so the page is not left twice.
    if (std::exchange(m_surfaceLeftByFailurePrompt, false))
        co_return;
    switch (choice) {
    case MeetingRecordStopChoice::discard: co_await leave({0}); break;
    case MeetingRecordStopChoice::endAndTranscribe: (void)co_await finalizeStop(1); break;
    case MeetingRecordStopChoice::cancelled:
        if (wasRecording)
            co_await resumeRecording();
        break;
    }
}

QCoro::Task<> MeetingRecordSession::safeStopRecorder()
{
    QPointer<MeetingRecordSession> self(this);
    // Frames are cut off first, so none arrive while the recorder shuts down. A timeout or an
    // error is only logged, and the caller's stop sequence goes on either way.
    m_deps.capture->setFrameCallback(nullptr);
    const AudioError timedOut = AudioError::timeout(QStringLiteral("recorder stop"));
    AudioTask<Done> stopping = withTimeout(*m_deps.clock, m_deps.capture->stop(), recorderStopTimeoutMs, timedOut);
    const Result<Done> stopped = co_await std::move(stopping);
    if (!self)
        co_return;
    resetVoiceprintLevels(*m_waveLevels);
    if (!stopped.ok()) {
        if (stopped.error().kind == AudioError::Kind::Timeout)
            qWarning().noquote() << "[MEETING] local recorder stop timed out";
        else
            qWarning().noquote() << "[MEETING] local recorder stop failed: " << stopped.error().text();
    }
}

// needSave 1 keeps the recording and 0 throws it away. True comes back only when the server has
// acknowledged the stop, directly or after a retry; the phase, the saving flag and the block are
// settled on both paths.
QCoro::Task<bool> MeetingRecordSession::finalizeStop(int needSave, bool leaveOnSuccess, bool promptOnFailure)
{
    if (m_saving)
        co_return false;
    // A failed stop sets the phase to idle, so the retry is let past the live test by this flag.
    // It is used up at once and covers a single call.
    const bool retry = std::exchange(m_finalizeRetryPending, false);
    if (!retry && !isLive())
        co_return false;
    QPointer<MeetingRecordSession> self(this);
    m_pendingNeedSave = needSave;
    m_saving = true;
    m_statusText = MeetingRecordText::none;
    // A first discard shows no finalizing block, and neither does a retried one while the stop
    // dialog is open; a save always does.
    if (needSave == 1 || (retry && !m_stopDialogOpen)) {
        m_blockingKind = MeetingRecordBlockingKind::finalizing;
        m_blockingMessage = {};
    }
    emit changed();

    if (needSave == 1)
        m_transcript.noteChanged(mergeStreamingTailIntoFixed(m_transcript.segments));
    const QString meetingId = m_meetingId.value_or(QString()).trimmed();
    const qint64 audioTimelineMs = audioPositionMs();
    m_deps.capture->setFrameCallback(nullptr);
    if (needSave != 0) {
        // Whatever the disk takes is stored now; what it refuses stays in memory for the
        // retries and never holds the stop.
        m_gaps.closeGap();
        m_gaps.retry();
    } else {
        // Discarding removes the audio twice over: what is held in memory here, and what the store
        // has under the meeting id below.
        m_gaps.discard();
        if (!meetingId.isEmpty())
            m_deps.store->deleteMeeting(meetingId);
    }
    qInfo().noquote() << QStringLiteral("[MEETING] finalize stop totalDurationMs=%1 audioTimelineMs=%2 needSave=%3 meetingId=%4")
                             .arg(m_elapsedMs)
                             .arg(audioTimelineMs)
                             .arg(needSave)
                             .arg(meetingId.isEmpty() ? QStringLiteral("-") : meetingId);
    if (!meetingId.isEmpty())
        m_deps.store->debugDumpPendingForMeeting(meetingId);

    // The waiter is in place before the recorder stops and before anything is sent, so even an
    // immediate ack finds it.
    Completion<BackMeetingStopAckData> ack;
    m_stopAck = ack;
    const quint64 ackSerial = ++m_stopAckSerial;
    bool acknowledged = false;

    co_await safeStopRecorder();
    if (!self)
        co_return false;
    // A stop needs a working stream. If it is down, one reconnect is tried; if that fails, the
    // stop counts as unacknowledged without a stop being sent.
    bool canStop = m_deps.ws->canSendAudio();
    if (!canStop) {
        canStop = co_await reconnectWithMeetingContext();
        if (!self)
            co_return false;
    }
    if (!canStop) {
        qWarning().noquote().nospace() << "[MEETING] stop failed needSave=" << needSave << ": stop reconnect failed";
    } else {
        m_deps.ws->sendStop(needSave);
        qInfo().noquote().nospace() << "[MEETING] stop sent needSave=" << needSave << ", waiting for ack...";
        const AudioError timedOut = AudioError::timeout({});
        AudioTask<BackMeetingStopAckData> waiting = withTimeout(*m_deps.clock, ack.task(), stopAckTimeoutMs, timedOut);
        const Result<BackMeetingStopAckData> answer = co_await std::move(waiting);
        if (!self)
            co_return false;
        // Timeout, another failure and a refusal by the server differ only in the log; all three
        // leave acknowledged false.
        if (!answer.ok() && answer.error().kind == AudioError::Kind::Timeout)
            qWarning().noquote().nospace() << "[MEETING] stop ack timeout needSave=" << needSave;
        else if (!answer.ok() || !answer.value().isSuccess())
            qWarning().noquote().nospace() << "[MEETING] stop failed needSave=" << needSave << ": "
                                 << (answer.ok() ? answer.value().message.value_or(QString()) : answer.error().text());
        else
            acknowledged = true;
    }

    if (acknowledged) {
        if (needSave == 1 && !meetingId.isEmpty()) {
            // Frames the stream took after the last settled point are the server's now.
            m_gaps.retry();
            const bool usable = m_deps.networkUsable ? co_await m_deps.networkUsable() : true;
            if (!self)
                co_return false;
            if (usable && m_deps.flushMeeting) {
                // What the disk refused goes with the stored gaps, from its part file and from memory:
                // the window's end would lose the memory and leave the part file unlisted.
                auto flushing = m_deps.flushMeeting(meetingId, heldAudio());
                // A failed flush does not undo the stop: the server has acknowledged it, and the
                // audio kept locally stays pending.
                const bool flushed = co_await std::move(flushing);
                if (!self)
                    co_return false;
                if (!flushed)
                    qWarning().noquote() << "[MEETING][BACKFILL] post-stop flush failed, keep local pending meetingId="
                                         << meetingId;
            } else if (!usable && m_gaps.heldInMemoryBytes() > 0 && m_deps.flushMeetingLater) {
                // Stored gaps wait for the main window's flushes; audio only in memory has this window alone.
                m_deps.flushMeetingLater(meetingId, heldAudio());
            }
        }
        co_await m_deps.ws->disconnect();
        if (!self)
            co_return false;
        if (leaveOnSuccess) {
            if (needSave == 1) {
                // A saved recording does not leave the page here. It shows the hand-over block,
                // and confirmStop() leaves from there; notifySaved goes out even if the page is
                // already gone.
                if (m_mounted) {
                    m_saving = false;
                    m_phase = MeetingRecordPhase::idle;
                    m_blockingKind = MeetingRecordBlockingKind::handoff;
                    emit changed();
                }
                if (m_deps.notifySaved)
                    m_deps.notifySaved(meetingId.isEmpty() ? std::nullopt : std::optional<QString>(meetingId));
            } else {
                co_await leave({0});
                if (!self)
                    co_return false;
            }
        }
    } else {
        co_await safeStopRecorder();
        if (!self)
            co_return false;
        co_await m_deps.ws->disconnect();
        if (!self)
            co_return false;
    }

    // A later stop may have put its own waiter here, which must not be removed.
    if (m_stopAckSerial == ackSerial)
        m_stopAck.reset();
    if (acknowledged) {
        if (m_mounted && m_blockingKind == MeetingRecordBlockingKind::finalizing) {
            m_saving = false;
            emit changed();
        }
        // During hand-over the choice is kept, because confirmStop() still reads it when leaving.
        if (m_blockingKind != MeetingRecordBlockingKind::handoff)
            m_pendingNeedSave.reset();
        m_saving = false;
        co_return true;
    }
    // Never left saving: the close veto clears whatever failed.
    m_saving = false;
    if (!m_mounted)
        co_return false;
    m_blockingKind.reset();
    m_phase = MeetingRecordPhase::idle;
    emit changed();
    if (promptOnFailure)
        co_return co_await promptStopFailureAndRetry(leaveOnSuccess, needSave);
    m_pendingNeedSave.reset();
    co_return false;
}

// A retry calls finalizeStop() with prompting on, which comes back here if it fails again, so the
// two alternate until the stop succeeds or the user gives up.
QCoro::Task<bool> MeetingRecordSession::promptStopFailureAndRetry(bool leaveOnSuccess, int needSave)
{
    QPointer<MeetingRecordSession> self(this);
    m_stopFailedPromptOpen = true;
    const bool retry = co_await m_deps.prompts->stopFailed();
    if (!self)
        co_return false;
    m_stopFailedPromptOpen = false;
    if (!m_mounted)
        co_return false;
    if (retry) {
        m_finalizeRetryPending = true;
        co_return co_await finalizeStop(needSave, leaveOnSuccess, true);
    }
    m_pendingNeedSave.reset();
    // Set before leaving, so a stop or limit dialog further up the call chain knows the page was
    // left and does not leave it again.
    m_surfaceLeftByFailurePrompt = true;
    co_await leave({needSave});
    co_return false;
}

void MeetingRecordSession::onDuration(qint64 elapsedMs)
{
    if (!m_mounted)
        return;
    // Only the time text shows it: the page is not rebuilt every second for it.
    const bool moved = m_elapsedMs != elapsedMs;
    m_elapsedMs = elapsedMs;
    if (moved)
        emit elapsedChanged();
    // The limit is acted on once, since the flag set here blocks the next ticks. While a save or a
    // dialog is open nothing happens, and a later tick in the recording phase catches up.
    if (m_phase == MeetingRecordPhase::recording && !m_maxDurationReached && m_elapsedMs >= maxSessionDurationMs
        && !m_saving && !m_stopDialogOpen && !m_maxDurationDialogOpen) {
        m_maxDurationReached = true;
        qInfo().noquote() << QStringLiteral("[MEETING] max recording duration reached elapsedMs=%1 limitMs=%2")
                                 .arg(m_elapsedMs)
                                 .arg(maxSessionDurationMs);
        (void)handleMaxDurationReached();
    }
}

QCoro::Task<> MeetingRecordSession::handleMaxDurationReached()
{
    // The tick, a resume and a stop request can each lead here, so a dialog that is already open
    // turns the later calls away.
    if (m_maxDurationDialogOpen || !m_mounted)
        co_return;
    QPointer<MeetingRecordSession> self(this);
    m_maxDurationDialogOpen = true;
    // The ordinary stop flag is raised too: it holds back confirmStop(), scheduled recovery and
    // disruption handling while this dialog is up.
    m_stopDialogOpen = true;
    co_await pauseRecording();
    if (!self)
        co_return;
    MeetingRecordPrompts::DiscardAction discard = [this, self]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        co_return co_await finalizeStop(0, false);
    };
    QCoro::Task<MeetingRecordStopChoice> dialog = m_deps.prompts->maxDurationReached(discard);
    const MeetingRecordStopChoice choice = co_await std::move(dialog);
    if (!self)
        co_return;
    m_maxDurationDialogOpen = false;
    m_stopDialogOpen = false;
    emit changed();
    if (!m_mounted || std::exchange(m_surfaceLeftByFailurePrompt, false))
        co_return;
    // Any other choice leaves the recording paused. m_maxDurationReached stays set, so the next
    // resume or stop request opens this dialog again.
    if (choice == MeetingRecordStopChoice::discard)
        co_await leave({0});
    else if (choice == MeetingRecordStopChoice::endAndTranscribe)
        (void)co_await finalizeStop(1);
}

} // namespace vexo
