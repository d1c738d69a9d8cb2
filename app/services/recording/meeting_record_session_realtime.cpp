// Server events, connection errors and the recovery of a disrupted live stream.

#include "services/recording/meeting_record_session.h"

#include "common/clock.h"
#include "services/meeting/meeting_log_text.h"
#include "services/meeting/offline_audio_backfill_store.h"
#include "services/recording/meeting_record_capture.h"
#include "services/recording/meeting_record_prompts.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>

namespace vexo {

void MeetingRecordSession::onMeetingId(const BackMeetingIdData &data)
{
    // An empty optional means the session is ready without an error. It is delivered before the
    // mounted test, so a coroutine waiting for the id is released even when the page is gone.
    if (m_sessionReady && !m_sessionReady->isDone())
        m_sessionReady->resolve(std::optional<MeetingRecordMessage>());
    if (!m_mounted)
        return;
    qInfo().noquote().nospace() << "[MEETING] meetingId=" << data.meetingId;
    // A meeting that is new to this window cannot have audio stored yet: what the store holds
    // under its id came from an earlier meeting the server gave the same id.
    if (m_meetingId != data.meetingId && m_deps.store)
        m_deps.store->setAsideStale(data.meetingId);
    m_meetingId = data.meetingId;
    m_gaps.setMeetingId(data.meetingId);
    if (m_phase != MeetingRecordPhase::connecting)
        m_statusText = MeetingRecordText::none;
    emit changed();
    (void)m_speakerRename.refreshCandidates();
}

// Recognised text does two jobs here: it is merged into the transcript, and its arrival proves
// that recognition works, which ends an earlier ASR degradation.
void MeetingRecordSession::onAsrText(const BackMeetingAsrTextData &data)
{
    if (!m_mounted || !data.segmentId || data.segmentId->isEmpty())
        return;
    // The server hears speech: whatever the level meter says, the input is good enough.
    m_lowVolume.reset();
    // Both old flag values are kept aside, so one changed() further down covers the volume warning
    // and the degradation together.
    const bool wasLow = std::exchange(m_lowInputVolume, false);
    // The recognised text goes in with the last arg() call, both halves at once, so a "%1" inside
    // it is not taken for a placeholder.
    qInfo().noquote() << QStringLiteral("[MEETING] ASR seg=%1 time=%2 end=%3 mark=%4 text=\"%5%6\"")
                             .arg(*data.segmentId, data.segmentStartTime)
                             .arg(data.isEnd ? "true" : "false", data.isMark ? "true" : "false")
                             .arg(data.fixedText, data.tmpText);
    const bool merged = MeetingTranscriptWsUpdate::applyAsr(data, translationExclusion(), m_transcript);
    if (merged)
        m_timeline.onPreOfflineSegmentContinued(*data.segmentId, m_transcript);
    const bool wasDegraded = std::exchange(m_asrDegraded, false);
    if (wasDegraded || wasLow)
        emit changed();
    // A merge marks the content as changed; a mere end of a warning still asks for a refresh, but
    // with the first argument false.
    if (merged || wasDegraded || wasLow)
        m_refresh.markDirty(merged, false);
    if (wasDegraded && m_deps.serviceRestoredNotice)
        showTransientFooter(m_deps.serviceRestoredNotice());
}

void MeetingRecordSession::onSegmentComplete(const BackMeetingSegmentCompleteData &data)
{
    if (!m_mounted || !data.segmentId || data.segmentId->isEmpty())
        return;
    // A repeated completion stops here, before the timeline, the refresh and the list of rename
    // candidates hear of it.
    if (!MeetingTranscriptWsUpdate::applySegmentComplete(data, translationExclusion(), m_transcript)) {
        qInfo().noquote().nospace() << "[MEETING] SEGMENT_COMPLETE skipped duplicate seg=" << *data.segmentId;
        return;
    }
    qInfo().noquote() << QStringLiteral("[MEETING] SEGMENT_COMPLETE seg=%1 time=%2 speaker=%3 avatar=%4 initial=%5 mark=%6 text=\"%7\"")
                             .arg(*data.segmentId, data.segmentStartTime,
                                  data.speakerName.value_or(QStringLiteral("?")),
                                  data.speakerAvatar && !data.speakerAvatar->isEmpty() ? QStringLiteral("✓") : QStringLiteral("✗"),
                                  meetingLogOrDash(data.speakerAvatarInitial), data.isMark ? "true" : "false", data.text);
    m_timeline.onPreOfflineSegmentContinued(*data.segmentId, m_transcript);
    m_refresh.markDirty(true, false);
    // A candidate needs both an id and a name after trimming; a speaker known by only one of them
    // is not offered for renaming.
    const QString speakerId = data.speakerId.value_or(QString()).trimmed();
    const QString speakerName = data.speakerName.value_or(QString()).trimmed();
    if (!speakerId.isEmpty() && !speakerName.isEmpty())
        m_speakerRename.upsertCandidate({speakerId, speakerName, data.speakerAvatar.value_or(QString()), QString()});
}

void MeetingRecordSession::onSpeakerRenameAck(const BackMeetingSpeakerRenameAckData &ack)
{
    m_speakerRename.completeAck(ack);
}

// The returned callback reads m_translationTabShown when it runs, not when it is made. It holds a
// bare this, so it must not be kept beyond the session's life; the callers here use it within one
// merge.
MeetingTranscriptWsUpdate::ExcludeNew MeetingRecordSession::translationExclusion()
{
    return [this](const QString &segmentId) { m_translationFilter.markExcludedIfNeeded(m_translationTabShown, segmentId); };
}

// Segments present on entry are handed to the filter here; later arrivals reach it through
// translationExclusion(), which depends on the flag set first. The cached rows are dropped because
// the set of shown segments may differ.
void MeetingRecordSession::enterTranslationTab()
{
    m_translationTabShown = true;
    m_translationFilter.onEnterTab(m_transcript.segments);
    m_translationRows.reset();
    m_refresh.markDirty(false, false);
}

void MeetingRecordSession::leaveTranslationTab(const MeetingTranslationTabFilter::HasTranslation &hasTranslation,
                                               const MeetingTranslationTabFilter::RemoveTranslation &removeTranslation)
{
    m_translationTabShown = false;
    m_translationFilter.onLeaveTab(hasTranslation, removeTranslation, m_transcript.segments);
    m_translationRows.reset();
    m_refresh.markDirty(false, false);
}

void MeetingRecordSession::onStopAck(const BackMeetingStopAckData &ack)
{
    // The ack may already have been answered by onBackError(), and a completion is resolved once
    // only; an ack nobody waits for is ignored.
    if (m_stopAck && !m_stopAck->isDone())
        m_stopAck->resolve(ack);
}

// The content does not matter here: any packet shows that interpretation is running again and ends
// the degradation set by onBackError().
void MeetingRecordSession::onInterpretPacket(const BackMeetingRealtimeInterpretData &)
{
    if (std::exchange(m_interpretDegraded, false))
        emit changed();
}

void MeetingRecordSession::showInterpretAckError(const BackMeetingRealtimeInterpretAckData &ack)
{
    if (!m_mounted)
        return;
    const QString message = ack.message.value_or(QString());
    // An exhausted quota wins over the server's own text, and that text wins over the general
    // failure message.
    const MeetingRecordMessage shown = ack.isQuotaExhausted() ? MeetingRecordMessage{MeetingRecordText::interpretQuotaExhausted, {}}
                                       : message.isEmpty()    ? MeetingRecordMessage{MeetingRecordText::interpretToggleFailed, {}}
                                                              : MeetingRecordMessage{MeetingRecordText::none, message};
    m_deps.prompts->toast(shown, true);
}

// The order of the tests decides the outcome. Missing points and a refused resume come first
// because they end the session whatever else is going on; then a pending session start takes the
// error as its answer; only a live stream gets as far as the ASR and interpretation flags.
void MeetingRecordSession::onBackError(const BackMeetingErrorData &error)
{
    // The error names no request, so an open mark is given up whatever the error is about.
    if (m_markInFlight)
        finishMarkRequest(false);
    const MeetingRecordMessage text = error.message.isEmpty() ? MeetingRecordMessage{MeetingRecordText::serviceError, {}}
                                                              : MeetingRecordMessage{MeetingRecordText::none, error.message};
    if (error.isPointsNotEnough()) {
        completeSessionReady({});
        // A gate that is already running deals with the points itself; a second check beside it
        // would bring up a second dialog.
        if (m_gateRunning || !m_mounted)
            return;
        // The pointer is handed over as a parameter and not captured: parameters are copied into
        // the coroutine frame, while the temporary lambda and its captures are gone after the
        // first suspension.
        QPointer<MeetingRecordSession> self(this);
        // The recording ends at once; the dialog follows from a fresh pre-check.
        [](QPointer<MeetingRecordSession> page) -> QCoro::Task<> {
            // While this is set, further points errors return early, and canHandleDisruption()
            // keeps a dropping connection from starting a recovery behind the dialog.
            page->m_gateRunning = true;
            co_await page->handlePointsNotEnough();
            if (page) {
                page->m_gateRunning = false;
                emit page->changed();
            }
        }(self);
        return;
    }
    if (error.isResumeClientBehindServer()) {
        // Set before the waiter is released, so a recoverRealtime() that wakes up with a failed
        // reconnect sees it and does not declare the service unavailable or plan another try.
        m_sessionTerminated = true;
        m_deps.ws->cancelAutoReconnect();
        completeSessionReady(text);
        (void)handleResumeRefused(error.message);
        return;
    }
    if (m_sessionReady && !m_sessionReady->isDone()) {
        qInfo().noquote().nospace() << "[MEETING] session ready failed BACK_ERROR code=" << error.code << " message=" << error.message;
        completeSessionReady(text);
    } else if (!isLive()) {
        if (!m_mounted)
            return;
        // A stop waiting for its ack takes the error as the answer, so finalizeStop() does not sit
        // out the whole timeout.
        if (m_stopAck && !m_stopAck->isDone())
            m_stopAck->resolve(BackMeetingStopAckData{QString(), error.message});
        m_deps.prompts->toast(text, true);
        return;
    } else if (error.isAsrError()) {
        // Recognition trouble is shown as a lasting state and not as a toast. Only the first error
        // of a run announces it; onAsrText() ends it.
        if (!std::exchange(m_asrDegraded, true)) {
            emit changed();
            emit noticeShown();
        }
        return;
    } else if (error.isInterpretError()) {
        if (!std::exchange(m_interpretDegraded, true))
            emit changed();
        return;
    }
    // Two cases get this far: a session start that has just failed, and a live error that concerns
    // neither recognition nor interpretation.
    if (m_mounted)
        m_deps.prompts->toast(text, true);
}

QCoro::Task<> MeetingRecordSession::handlePointsNotEnough()
{
    QPointer<MeetingRecordSession> self(this);
    // The account is asked again instead of trusting the error alone, as the check may find a
    // missing session or fail outright, which calls for a different dialog.
    const MeetingEntryCheckResult checks = co_await m_deps.entryChecks();
    if (!self || !m_mounted)
        co_return;
    if (checks.outcome == MeetingEntryCheckOutcome::sessionMissing
        || checks.outcome == MeetingEntryCheckOutcome::precheckFailed) {
        // A recovered user starts a new gate from idle, never over the running capture.
        co_await abortStart({});
        if (self)
            co_await showPrecheckFailedBlocking(checks);
        co_return;
    }
    co_await showPointsInsufficient(checks.precheck.isFreeAccount() ? MeetingPointsInsufficientVariant::subscriptionRequired
                                                                    : MeetingPointsInsufficientVariant::creditsInsufficient);
}

void MeetingRecordSession::onError(const MeetingWsError &error)
{
    if (!m_mounted)
        return;
    // The last failure is kept because the state change carries no reason. It is used to tell
    // network trouble from service trouble, and is cleared once a connection succeeds.
    m_lastWsFailure = error.connectError ? describeWebSocketConnectFailure(*error.connectError)
                                         : describeWebSocketConnectFailure(error.message);
    qInfo().noquote() << "[MEETING] WS error " << m_lastWsFailure->toLogLine() << ": " << error.message;
}

void MeetingRecordSession::onConnectionStateChanged(MeetingWsConnectionState state)
{
    if (state != MeetingWsConnectionState::error)
        return;
    // Whoever waits for the session gets the failure and decides what follows. Starting
    // handleWsDisruption() as well would handle one broken connection twice.
    if (m_sessionReady && !m_sessionReady->isDone()) {
        const QString kind = m_lastWsFailure ? m_lastWsFailure->kind : QString();
        const bool serviceSide = kind == QLatin1String("service") || kind == QLatin1String("handshake")
                                 || kind == QLatin1String("auth");
        qInfo().noquote().nospace() << "[MEETING] ws connection error during session ready active=" << isLive() << " "
                          << (m_lastWsFailure ? m_lastWsFailure->toLogLine() : QString());
        // The kind counts only for a live recording. While live, "auth" gives serviceError and
        // "network" gives connectFailed; before that, both give connectFailed.
        completeSessionReady({isLive() && serviceSide ? MeetingRecordText::serviceError : MeetingRecordText::connectFailed, {}});
        return;
    }
    if (m_mounted)
        (void)handleWsDisruption();
}

void MeetingRecordSession::onAudioReturned(const MeetingReturnedAudio &run)
{
    m_gaps.returned(run);
}

void MeetingRecordSession::onAudioAtRisk(const MeetingReturnedAudio &run)
{
    m_gaps.atRisk(run);
}

void MeetingRecordSession::onAudioHeldByServer(const MeetingAudioSpan &span)
{
    m_gaps.heldByServer(span);
}

// False while something else owns the stream: a save, an open stop dialog, a gate or a session
// still being set up. Those paths close or reopen the socket themselves, and a recovery beside
// them would interfere.
bool MeetingRecordSession::canHandleDisruption() const
{
    return m_mounted && !m_sessionTerminated && !m_handlingDisruption && !m_saving && !m_stopDialogOpen
           && !m_gateRunning && !(m_sessionReady && !m_sessionReady->isDone());
}

QCoro::Task<> MeetingRecordSession::handleWsDisruption()
{
    if (!canHandleDisruption() || !isLive())
        co_return;
    QPointer<MeetingRecordSession> self(this);
    // The conditions may change while the probe runs, which is why enterOffline() and
    // enterServiceUnavailable() each test canHandleDisruption() again.
    const bool networkSide = co_await isNetworkSideDisruption();
    if (!self || !m_mounted)
        co_return;
    if (networkSide)
        enterOffline();
    else
        enterServiceUnavailable();
}

// True means the network is to blame. An unusable network decides it alone; on a usable one the
// last failure must be of kind "network". So a usable network with kind "service", or with no
// recorded failure, counts as service trouble.
QCoro::Task<bool> MeetingRecordSession::isNetworkSideDisruption()
{
    // The probe takes up to seconds; the window may close meanwhile.
    QPointer<MeetingRecordSession> self(this);
    const bool usable = m_deps.networkUsable ? co_await m_deps.networkUsable() : true;
    // The session may be gone here, so the result is returned without reading a member; the
    // callers test their own guard before using it.
    if (!usable || !self)
        co_return true;
    co_return m_lastWsFailure && m_lastWsFailure->kind == QLatin1String("network");
}

// Automatic reconnects are switched off because the session's own recovery timer takes over. The
// audio position is noted for the resume, and text still in progress is settled, as the broken
// stream will not finish it.
void MeetingRecordSession::prepareDegradation()
{
    m_deps.ws->cancelAutoReconnect();
    m_deps.ws->setResumeContext(m_meetingId, audioPositionMs());
    m_transcript.noteChanged(mergeStreamingTailIntoFixed(m_transcript.segments));
    m_transcript.noteChanged(markRecognizingSpeakersUnresolved(m_transcript.segments));
}

void MeetingRecordSession::enterOffline()
{
    if (!canHandleDisruption() || !isLive() || m_networkOffline)
        return;
    m_networkRecoveryPending = true;
    // The streaming tail must be settled before the timeline records which segments existed when
    // the connection was lost.
    prepareDegradation();
    m_timeline.markSegmentsAtOfflineStart(m_transcript.segments);
    m_gaps.ensureGapAt(audioPositionMs());
    m_timeline.beginOfflineCycle(m_deps.clock->nowMs(), m_transcript.segments);
    // The state is set before scheduleRecoveryRetry(), which plans nothing unless
    // realtimeDisrupted() holds.
    m_networkOffline = true;
    m_reconnectFailed = false;
    scheduleRecoveryRetry();
    emit changed();
    emit noticeShown();
}

void MeetingRecordSession::enterServiceUnavailable()
{
    // Moving over from offline is allowed, a repeat of the same state is not. An offline cycle
    // already open in the timeline is not closed here; completeRecovery() writes its notices.
    if (!canHandleDisruption() || !isLive() || (m_serviceUnavailable && !m_networkOffline))
        return;
    prepareDegradation();
    m_gaps.ensureGapAt(audioPositionMs());
    m_serviceUnavailable = true;
    m_networkOffline = false;
    m_reconnectFailed = false;
    m_networkRecoveryPending = false;
    qInfo().noquote() << "[MEETING] realtime service unavailable "
                      << (m_lastWsFailure ? m_lastWsFailure->toLogLine() : QStringLiteral("kind=unknown"));
    scheduleRecoveryRetry();
    emit changed();
    emit noticeShown();
}

// A returning network triggers a try at once instead of waiting for the timer; a lost one is taken
// as offline without a probe.
void MeetingRecordSession::onConnectivityChanged(bool online)
{
    if (!m_mounted)
        return;
    if (online) {
        (void)recoverRealtime();
    } else if (isLive()) {
        enterOffline();
    }
}

QCoro::Task<> MeetingRecordSession::recoverRealtime()
{
    if (!m_mounted || m_sessionTerminated || !realtimeDisrupted())
        co_return;
    QPointer<MeetingRecordSession> self(this);
    const bool usable = m_deps.networkUsable ? co_await m_deps.networkUsable() : true;
    // Without a usable network nothing is tried and the shown state stays as it is;
    // runScheduledRecovery() plans the next turn.
    if (!self || !usable || !m_mounted)
        co_return;
    const bool reconnected = co_await reconnectWithMeetingContext();
    // The server may refuse the resume during the reconnect. handleResumeRefused() then owns the
    // ending, so no failure state is applied here.
    if (!self || !m_mounted || m_sessionTerminated)
        co_return;
    if (!reconnected) {
        m_gaps.ensureGapAt(audioPositionMs());
        co_await applyReconnectFailureState();
    }
}

// Waits double up to a cap. If the first were 1000 ms and the cap 5000 ms, they would run 1000,
// 2000, 4000, 5000 and then stay at 5000.
void MeetingRecordSession::scheduleRecoveryRetry()
{
    if (!m_mounted || m_sessionTerminated || !realtimeDisrupted())
        return;
    if (!m_recoveryTimer)
        m_recoveryTimer = m_deps.clock->createTimer();
    // A wait under way is left alone. Several paths call this for the same outage, and each would
    // otherwise push the next try further off and double the delay again.
    if (m_recoveryTimer->isActive())
        return;
    m_recoveryDelayMs = m_recoveryDelayMs <= 0 ? recoveryRetryFirstMs : std::min(m_recoveryDelayMs * 2, recoveryRetryMaxMs);
    qInfo().noquote() << "[MEETING] realtime recovery retry in" << m_recoveryDelayMs << "ms";
    m_recoveryTimer->start(m_recoveryDelayMs, false, [this] { (void)runScheduledRecovery(); });
}

std::optional<qint64> MeetingRecordSession::nextRecoveryRetryMs() const
{
    if (!m_recoveryTimer || !m_recoveryTimer->isActive())
        return std::nullopt;
    // This is the full length of the current wait, not the time left of it.
    return m_recoveryDelayMs;
}

QCoro::Task<> MeetingRecordSession::runScheduledRecovery()
{
    QPointer<MeetingRecordSession> self(this);
    // A stop or save under way owns the stream; the attempt waits for the next turn.
    if (!m_saving && !m_stopDialogOpen && !m_gateRunning) {
        co_await recoverRealtime();
        if (!self)
            co_return;
    }
    // Called after success as well: completeRecovery() has then ended the disruption, and the call
    // does nothing.
    scheduleRecoveryRetry();
}

void MeetingRecordSession::completeRecovery()
{
    // Read first, since the lines below clear the very flags that describe the disruption.
    const bool wasDisrupted = realtimeDisrupted();
    if (m_recoveryTimer)
        m_recoveryTimer->stop();
    // Zero makes the next outage start again from recoveryRetryFirstMs.
    m_recoveryDelayMs = 0;
    m_networkOffline = false;
    m_reconnectFailed = false;
    m_serviceUnavailable = false;
    m_networkRecoveryPending = false;
    m_lastWsFailure.reset();
    // An open cycle gets two notices, one stamped with the start of the outage and one with the
    // present time. An outage that never went through enterOffline() opens no cycle here and gets
    // neither.
    if (m_timeline.hasOpenCycle() && m_deps.recoveryNotice) {
        m_timeline.commitRecoveryNotices(m_deps.recoveryNotice(false, m_timeline.offlineStartedAt().value_or(0)),
                                         m_deps.recoveryNotice(true, m_deps.clock->nowMs()), m_transcript);
        m_refresh.markDirty(true, false);
        emit noticeShown();
    }
    if (wasDisrupted) {
        m_statusText = MeetingRecordText::none;
        emit changed();
    }
}

// A failed reconnect has three outcomes: service trouble switches to that state, network trouble
// while already offline is flagged as a failed try, and network trouble seen for the first time
// enters offline.
QCoro::Task<> MeetingRecordSession::applyReconnectFailureState()
{
    if (!m_mounted)
        co_return;
    QPointer<MeetingRecordSession> self(this);
    const bool networkSide = co_await isNetworkSideDisruption();
    if (!self || !m_mounted)
        co_return;
    if (!networkSide) {
        enterServiceUnavailable();
    } else if (m_networkOffline) {
        m_reconnectFailed = true;
        emit changed();
        emit noticeShown();
    } else {
        enterOffline();
    }
}

QCoro::Task<bool> MeetingRecordSession::reconnectWithMeetingContext()
{
    // Recovery, resume and stop can all want the connection at the same moment. Later callers wait
    // for the running attempt and share its result, so two attempts never fight over one socket.
    // No member is read after the wait, so no guard is needed.
    if (m_reconnectInFlight) {
        const Result<bool> shared = co_await *m_reconnectInFlight;
        co_return shared.ok() && shared.value();
    }
    QPointer<MeetingRecordSession> self(this);
    Completion<bool> mine;
    m_reconnectInFlight = mine;
    const bool ok = co_await reconnectOnce();
    // Resolved before the guard is tested: those sharing the attempt must be released even if the
    // session has been destroyed meanwhile.
    mine.resolve(ok);
    if (!self)
        co_return false;
    m_reconnectInFlight.reset();
    // Whoever asked for it, a live socket ends the disruption: the stream takes frames again.
    if (ok)
        completeRecovery();
    co_return ok;
}

QCoro::Task<bool> MeetingRecordSession::reconnectOnce()
{
    QPointer<MeetingRecordSession> self(this);
    m_deps.ws->setResumeContext(m_meetingId, audioPositionMs());
    m_deps.ws->cancelAutoReconnect();
    // A socket that is connected but does not take audio cannot carry the recording on, so it is
    // closed before a new one is opened.
    if (m_deps.ws->state() == MeetingWsConnectionState::connected && !m_deps.ws->canSendAudio()) {
        co_await m_deps.ws->disconnect();
        if (!self)
            co_return false;
    }
    // Another path may have restored the stream already. A new session is then not needed, and
    // only the automatic reconnect is turned back on.
    if (m_deps.ws->canSendAudio()) {
        m_deps.ws->enableAutoReconnect();
        co_return true;
    }
    Completion<std::optional<MeetingRecordMessage>> ready;
    m_sessionReady = ready;
    // The serial tells this attempt's completion from a later one, so the clean-up below never
    // removes a waiter that belongs to somebody else.
    const quint64 serial = ++m_sessionReadySerial;
    const bool connected = co_await m_deps.ws->connect(false);
    if (!self)
        co_return false;
    // If the completion already has an answer, the failed connect is not the last word: the code
    // goes on and reads the reason from the answer.
    if (!connected && !ready.isDone()) {
        if (m_sessionReadySerial == serial)
            m_sessionReady.reset();
        co_return false;
    }
    const AudioError timedOut = AudioError::timeout({});
    // An open socket alone is not enough, as the server must also send the meeting id. The timeout
    // bounds the wait for a server that stays silent.
    AudioTask<std::optional<MeetingRecordMessage>> waiting =
        withTimeout(*m_deps.clock, ready.task(), sessionReadyTimeoutMs, timedOut);
    const Result<std::optional<MeetingRecordMessage>> answer = co_await std::move(waiting);
    if (!self)
        co_return false;
    if (m_sessionReadySerial == serial)
        m_sessionReady.reset();
    // A value inside the optional is an error message; only an empty optional means ready.
    if (!answer.ok() || answer.value())
        co_return false;
    m_deps.ws->enableAutoReconnect();
    // The stream can be lost again between the server's answer and this point, so it is checked
    // once more before success is reported.
    if (!m_deps.ws->canSendAudio())
        co_return false;
    m_lastWsFailure.reset();
    co_return true;
}

QCoro::Task<> MeetingRecordSession::handleResumeRefused(QString message)
{
    if (!m_mounted)
        co_return;
    QPointer<MeetingRecordSession> self(this);
    // The server will not continue this meeting, so both the gaps in memory and the audio stored
    // under its id are dropped, before the user is told.
    m_gaps.discard();
    const QString meetingId = m_meetingId.value_or(QString()).trimmed();
    if (!meetingId.isEmpty())
        m_deps.store->deleteMeeting(meetingId);
    co_await m_deps.prompts->resumeRefused(message);
    if (!self || !m_mounted)
        co_return;
    // A recording that never went live has nothing to stop on the server; the start is undone and
    // the page left with needSave 0.
    if (!isLive()) {
        co_await abortStart({});
        if (self)
            co_await leave({0});
        co_return;
    }
    const bool usable = m_deps.networkUsable ? co_await m_deps.networkUsable() : true;
    if (!self)
        co_return;
    // Stops without saving, leaves on success and asks for no retry on failure, because the steps
    // below close everything locally instead.
    if (usable && co_await finalizeStop(0, true, false))
        co_return;
    if (!self || !m_mounted)
        co_return;
    co_await safeStopRecorder();
    if (!self)
        co_return;
    co_await m_deps.ws->disconnect();
    if (!self)
        co_return;
    // Reached when the server could not confirm the stop. The phase and flags are reset by hand,
    // so leaving does not meet a recording that looks live or a save that looks unfinished.
    m_phase = MeetingRecordPhase::idle;
    m_saving = false;
    m_blockingKind.reset();
    emit changed();
    co_await leave({0});
}

} // namespace vexo
