/*
 * Runs a recording from the entry checks to the end of its window. The gate leads into
 * startRecording, which connects the stream and starts the capture side by side; from then on
 * handleFrame offers captured frames to the stream and passes the outcome to the gap keeper. A
 * start that fails is unwound by abortStart, and an exit that saves first settles audio held only
 * in memory. The session can be destroyed while a coroutine is suspended, so a QPointer is checked
 * before members are used again; m_mounted tells separately whether the page is still there.
 */
#include "services/recording/meeting_record_session.h"

#include "common/async_context.h"
#include "common/clock.h"
#include "services/recording/meeting_record_capture.h"
#include "services/recording/meeting_record_prompts.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QPointer>

namespace vexo {

QString meetingRecordPhaseName(MeetingRecordPhase phase)
{
    switch (phase) {
    case MeetingRecordPhase::idle: return QStringLiteral("idle");
    case MeetingRecordPhase::connecting: return QStringLiteral("connecting");
    case MeetingRecordPhase::recording: return QStringLiteral("recording");
    case MeetingRecordPhase::paused: return QStringLiteral("paused");
    }
    // Reached only for a value that is none of the enumerators.
    return {};
}

// The initialisers after the first read m_deps, because deps has been moved from by then. The
// callbacks given to the helpers capture this and ask m_mounted before they touch the page.
MeetingRecordSession::MeetingRecordSession(MeetingRecordSessionDeps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_gaps(*m_deps.store)
    , m_refresh(*m_deps.clock, [this] { return m_mounted; },
                [this](bool transcript, bool interpret) { emit redraw(transcript, interpret); })
    , m_speakerRename(MeetingSpeakerRenameDeps{
          m_deps.clock, m_deps.ws, m_deps.fetchCandidateSpeakers, [this] { return &m_transcript; },
          [this] { return m_meetingId; }, [this] { return m_mounted; },
          [this] { return m_deps.speakerRenameStrings ? m_deps.speakerRenameStrings() : MeetingSpeakerRenameStrings{}; },
          [this](QString text, bool isError) {
              if (m_mounted)
                  m_deps.prompts->toast({MeetingRecordText::none, std::move(text)}, isError);
          },
          [this](std::function<void()> change) {
              // The change is applied even when the page is gone; only the redraw is left out.
              change();
              if (m_mounted) {
                  emit changed();
                  m_refresh.markDirty(false, false);
              }
          }})
{
    m_deps.ws->setListener(this);
    startDiskSpaceMonitor();
}

MeetingRecordSession::~MeetingRecordSession()
{
    m_mounted = false;
    m_refresh.dispose();
    m_deps.capture->setFrameCallback(nullptr);
    // The listener is cleared only if it is still this session, so one installed by somebody else
    // stays.
    if (m_deps.ws->listener() == this)
        m_deps.ws->setListener(nullptr);
    // A start still waiting for the meeting id is released here. An empty message means it failed
    // with nothing to show, whereas no message at all would mean success.
    if (m_sessionReady)
        m_sessionReady->resolve(std::optional<MeetingRecordMessage>(MeetingRecordMessage{}));
    if (m_stopAck)
        m_stopAck->resolve(AudioError::state(QStringLiteral("page gone")));
    // An open gap stays on disk as a part file; the store recovers it later.
    m_gaps.retry();
}

void MeetingRecordSession::setPhase(MeetingRecordPhase phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit changed();
}

void MeetingRecordSession::showBlocking(MeetingRecordBlockingKind kind, MeetingRecordMessage message)
{
    if (!m_mounted)
        return;
    m_blockingKind = kind;
    m_blockingMessage = std::move(message);
    emit changed();
}

void MeetingRecordSession::clearBlocking()
{
    m_blockingKind.reset();
    m_blockingMessage = {};
    emit changed();
}

// With needSave 0 the window goes without a question. Any other value first settles the audio held
// in memory, and a negative answer keeps the window open by not calling the host at all.
QCoro::Task<> MeetingRecordSession::leave(MeetingRecordLeave how)
{
    if (how.needSave != 0) {
        QPointer<MeetingRecordSession> self(this);
        const bool go = co_await settleHeldAudioBeforeLeaving();
        if (!self || !go)
            co_return;
    }
    if (m_deps.leave)
        co_await m_deps.leave(how);
}

// Gives a flush two callbacks: the first hands out what the disk refused, the second reports how
// the upload went. Between the two the gap keeper files nothing again, so the second has to be
// called even after a failure. Both do nothing harmful once the session is gone, as a flush may
// outlive it.
OfflineAudioHeldAudio MeetingRecordSession::heldAudio()
{
    const QPointer<MeetingRecordSession> self(this);
    return {[self] {
                if (!self)
                    return QList<OfflineAudioHeldSegment>{};
                // What the disk takes by now is stored, and goes up from there.
                self->m_gaps.retry();
                return self->m_gaps.takeHeldForUpload();
            },
            [self](bool sent) {
                if (!self)
                    return;
                if (sent)
                    self->m_gaps.releaseHeld();
                else
                    self->m_gaps.keepHeld();
            }};
}

// Tries the disk first and the network second. True means no audio is left only in memory; part
// files on disk do not count against it.
QCoro::Task<bool> MeetingRecordSession::sendHeldAudioOnce()
{
    QPointer<MeetingRecordSession> self(this);
    m_gaps.retry();
    if (m_gaps.heldInMemoryBytes() == 0)
        co_return true;
    // Without a meeting id or a way to flush there is nowhere to send the audio, so it stays held.
    const QString meetingId = m_meetingId.value_or(QString()).trimmed();
    if (meetingId.isEmpty() || !m_deps.flushMeeting)
        co_return false;
    const bool usable = m_deps.networkUsable ? co_await m_deps.networkUsable() : true;
    if (!self || !usable)
        co_return false;
    auto flushing = m_deps.flushMeeting(meetingId, heldAudio());
    const bool sent = co_await std::move(flushing);
    // A successful upload is not enough by itself: audio of another meeting, for example, was not
    // part of it and still counts as held.
    co_return self && sent && m_gaps.heldInMemoryBytes() == 0;
}

namespace {

// Gives the retry callback a task to return once the session is gone, so that it can stay an
// ordinary function.
QCoro::Task<bool> nothingSent()
{
    co_return false;
}

} // namespace

// Decides whether the window may go, asking the user only after a silent attempt to store or send
// has failed. One check runs at a time. With mustEnd a closed question does not keep the window:
// it leads to another attempt and another question.
QCoro::Task<bool> MeetingRecordSession::settleHeldAudioBeforeLeaving(bool mustEnd)
{
    QPointer<MeetingRecordSession> self(this);
    if (m_leaveCheckRunning) {
        if (!mustEnd || !m_leaveCheckOutcome)
            co_return false; // asked already
        // A close's question is up as the window must end: that question decides, and no longer
        // lets the close be put off.
        m_leaveCheckMustEnd = true;
        // A copy, because the running check resets the member before it resolves the outcome.
        const Completion<bool> outcome = *m_leaveCheckOutcome;
        const Result<bool> decided = co_await outcome;
        co_return self && decided.ok() && decided.value();
    }
    m_leaveCheckRunning = true;
    m_leaveCheckMustEnd = mustEnd;
    // Held locally as well, so that a caller waiting on it gets an answer even if the session is
    // destroyed meanwhile.
    const Completion<bool> outcome;
    m_leaveCheckOutcome = outcome;
    bool go = co_await sendHeldAudioOnce();
    // Not a coroutine itself: the question may go, and this callback with it, while a retry runs.
    const MeetingRecordPrompts::HeldAudioRetry retry = [self] {
        return self ? self->sendHeldAudioOnce() : nothingSent();
    };
    while (self && !go) {
        mustEnd = m_leaveCheckMustEnd;
        const QString meetingId = m_meetingId.value_or(QString()).trimmed();
        qWarning().noquote().nospace() << "[MEETING][BACKFILL] closing with audio the disk refused still in memory bytes="
                                       << m_gaps.heldInMemoryBytes()
                                       << " meetingId=" << (meetingId.isEmpty() ? QStringLiteral("-") : meetingId);
        // With the page gone there is nobody to ask, so an optional close goes ahead.
        if (!m_mounted && !mustEnd) {
            qWarning().noquote().nospace() << "[MEETING][BACKFILL] closed anyway, audio lost bytes="
                                           << m_gaps.heldInMemoryBytes();
            go = true;
            break;
        }
        auto asking = m_deps.prompts->heldAudioUnsent(retry);
        const std::optional<bool> answer = co_await std::move(asking);
        if (!self) {
            outcome.resolve(false);
            co_return false;
        }
        // Read again because it may have changed while the question was up. Say the user closes
        // the window and is asked, then the session is lost: the second call sets the flag, and
        // dismissing the question now repeats it instead of putting the close off.
        mustEnd = m_leaveCheckMustEnd;
        if (answer == true) {
            // The amount is measured again rather than taken from the answer, and the question
            // returns if anything is left.
            go = m_gaps.heldInMemoryBytes() == 0;
            continue;
        }
        if (!answer && mustEnd) {
            // The window cannot stay: try again and ask again.
            go = co_await sendHeldAudioOnce();
            continue;
        }
        if (!answer) {
            qInfo().noquote() << "[MEETING][BACKFILL] close put off, audio kept in memory";
            break;
        }
        qWarning().noquote().nospace() << "[MEETING][BACKFILL] closed anyway, audio lost bytes="
                                       << m_gaps.heldInMemoryBytes();
        go = true;
    }
    // The state is cleared before the outcome is resolved, so a caller that resumes finds no check
    // running.
    if (self) {
        m_leaveCheckRunning = false;
        m_leaveCheckMustEnd = false;
        m_leaveCheckOutcome.reset();
    }
    outcome.resolve(go);
    co_return go;
}

// Entry gate and start.

QCoro::Task<> MeetingRecordSession::runEntryGateAndStart()
{
    // A second start while the gate runs is ignored, which also means that a retry has to wait
    // until the flag is cleared.
    if (m_gateRunning || !m_mounted)
        co_return;
    QPointer<MeetingRecordSession> self(this);
    m_gateRunning = true;
    // The phase is set directly, not through setPhase, so that phase and status text go out in one
    // signal.
    m_phase = MeetingRecordPhase::connecting;
    m_statusText = MeetingRecordText::checkingPoints;
    emit changed();
    co_await runGateBody(true);
    if (self) {
        m_gateRunning = false;
        emit changed();
    }
}

// A request from the host is honoured only in the idle phase with no gate, save or stop dialog in
// progress; otherwise it is logged and dropped.
void MeetingRecordSession::rerunEntryGateFromHost()
{
    if (!m_mounted)
        return;
    if (!m_gateRunning && !m_saving && !m_stopDialogOpen && m_phase == MeetingRecordPhase::idle) {
        qInfo().noquote() << "[MeetingRecordPage] rerun entry gate from host";
        clearBlocking();
        (void)runEntryGateAndStart();
        return;
    }
    qInfo().noquote() << QStringLiteral("[MeetingRecordPage] rerun gate skipped phase=%1 busy=%2 saving=%3")
                             .arg(meetingRecordPhaseName(m_phase))
                             .arg(m_gateRunning ? "true" : "false")
                             .arg(m_saving ? "true" : "false");
}

// Sends each outcome of the entry checks to its own ending. allowRecover is true on the first pass
// and false on the pass after a recovered session, so recovery is tried once and the two methods
// cannot call each other forever.
QCoro::Task<> MeetingRecordSession::runGateBody(bool allowRecover)
{
    QPointer<MeetingRecordSession> self(this);
    const MeetingEntryCheckResult checks = co_await m_deps.entryChecks();
    if (!self || !m_mounted)
        co_return;
    // The free space is probed last: a gate that stopped before it has no figure to show.
    const bool diskProbed = checks.outcome == MeetingEntryCheckOutcome::ready
                            || checks.outcome == MeetingEntryCheckOutcome::storageExhausted;
    if (diskProbed)
        m_storageAlert = checks.storage;
    switch (checks.outcome) {
    case MeetingEntryCheckOutcome::sessionMissing:
        co_await onMissingUserId(allowRecover);
        co_return;
    case MeetingEntryCheckOutcome::precheckFailed:
        co_await showPrecheckFailedBlocking(checks);
        co_return;
    case MeetingEntryCheckOutcome::subscriptionRequired:
        co_await showPointsInsufficient(MeetingPointsInsufficientVariant::subscriptionRequired);
        co_return;
    case MeetingEntryCheckOutcome::creditsInsufficient:
        co_await showPointsInsufficient(MeetingPointsInsufficientVariant::creditsInsufficient);
        co_return;
    case MeetingEntryCheckOutcome::microphoneDenied:
        // Back to idle under the overlay, so a retry or a host rerun can start again.
        m_phase = MeetingRecordPhase::idle;
        m_statusText = MeetingRecordText::none;
        showBlocking(MeetingRecordBlockingKind::permissionDenied);
        co_return;
    case MeetingEntryCheckOutcome::storageExhausted:
        m_phase = MeetingRecordPhase::idle;
        m_statusText = MeetingRecordText::none;
        showBlocking(MeetingRecordBlockingKind::localStartBlocked);
        co_return;
    case MeetingEntryCheckOutcome::ready:
        co_await startRecording();
        co_return;
    }
}

QCoro::Task<> MeetingRecordSession::onMissingUserId(bool allowRecover)
{
    QPointer<MeetingRecordSession> self(this);
    if (allowRecover && m_deps.recoverSession) {
        qInfo().noquote() << "[POINTS] missing_userId → try prefs auto-recover";
        const bool recovered = co_await m_deps.recoverSession();
        if (!self || !m_mounted)
            co_return;
        if (recovered) {
            qInfo().noquote() << "[POINTS] missing_userId recover ok → retry entry gate";
            co_await runGateBody(false);
            co_return;
        }
        qInfo().noquote() << "[POINTS] missing_userId recover failed → force login";
    }
    qInfo().noquote() << "[POINTS] missing_userId → close recording surface + force main login isSubWindow=true";
    // The empty message keeps abortStart from showing a dialog, since the window is about to go.
    co_await abortStart({});
    if (!self)
        co_return;
    // The host is told before the window leaves.
    if (m_deps.sessionLost)
        m_deps.sessionLost();
    co_await leave({});
}

QCoro::Task<> MeetingRecordSession::showPrecheckFailedBlocking(const MeetingEntryCheckResult &checks)
{
    if (checks.outcome == MeetingEntryCheckOutcome::sessionMissing) {
        co_await onMissingUserId(true);
        co_return;
    }
    QPointer<MeetingRecordSession> self(this);
    const MeetingRecordText text =
        checks.precheck.isNetworkFailure() ? MeetingRecordText::networkError : MeetingRecordText::pointsCheckFailed;
    // Aborted without a message, because the failure is shown as an overlay and not as a dialog.
    // The overlay comes after the abort, when the phase is idle again and its retry can start the
    // gate.
    co_await abortStart({});
    if (self)
        showBlocking(MeetingRecordBlockingKind::audioStartFailed, {text, {}});
}

// The start is unwound before the question appears. Whatever the user picks, the window leaves
// with nothing to save: openPlans gives {0, true, false}, a cancel gives {0, false, false}.
QCoro::Task<> MeetingRecordSession::showPointsInsufficient(MeetingPointsInsufficientVariant variant)
{
    QPointer<MeetingRecordSession> self(this);
    co_await abortStart({});
    if (!self || !m_mounted)
        co_return;
    const MeetingPointsInsufficientChoice choice = co_await m_deps.prompts->pointsInsufficient(variant);
    if (!self || !m_mounted)
        co_return;
    co_await leave({0, choice == MeetingPointsInsufficientChoice::openPlans,
                    choice == MeetingPointsInsufficientChoice::openRecordingPack});
}

QCoro::Task<> MeetingRecordSession::startRecording()
{
    QPointer<MeetingRecordSession> self(this);
    m_phase = MeetingRecordPhase::connecting;
    m_statusText = MeetingRecordText::none;
    emit changed();

    // A start over a connection still open from an earlier start gets no new meeting id on it:
    // close it first so the server answers the new connection.
    if (m_deps.ws->state() == MeetingWsConnectionState::connected)
        co_await m_deps.ws->disconnect();
    if (!self)
        co_return;
    m_deps.ws->setResumeContext();
    m_deps.ws->enableAutoReconnect();
    // Made before connecting, so that an answer arriving during the connect is not lost. The
    // member is the end that completeSessionReady resolves, the local copy the end this start
    // waits on.
    Completion<std::optional<MeetingRecordMessage>> ready;
    m_sessionReady = ready;
    // Numbers this start, so that it later clears the member only if no newer start has put its
    // own there.
    const quint64 readySerial = ++m_sessionReadySerial;
    m_sentFrameCount = 0;
    m_capturedFrames = 0;
    resetSilentRecoveryWindow();
    // Frames arrive from the capture's own timers and threads; they are this recording's work.
    m_deps.capture->setFrameCallback([this, recording = AsyncContext::current()](const QString &frame, int volume) {
        recording.run([&] { handleFrame(frame, volume); });
    });

    QElapsedTimer stopwatch;
    stopwatch.start();
    qInfo().noquote() << "[MEETING] start parallel: ws session ∥ audio capture";
    // A QCoro task starts running when it is called, so both are under way before the first is
    // awaited.
    QCoro::Task<std::optional<MeetingRecordMessage>> sessionTask = awaitSessionReady(ready);
    QCoro::Task<bool> captureTask = startLocalCapture();
    const std::optional<MeetingRecordMessage> sessionFailure = co_await std::move(sessionTask);
    // Awaited even when the session has failed, so the capture start has finished before
    // abortStart stops the recorder.
    const bool audioOk = co_await std::move(captureTask);
    if (!self)
        co_return;
    if (m_sessionReadySerial == readySerial)
        m_sessionReady.reset();
    qInfo().noquote() << QStringLiteral("[MEETING] start parallel done ms=%1 sessionFail=%2 audioOk=%3")
                             .arg(stopwatch.elapsed())
                             .arg(sessionFailure ? "true" : "false")
                             .arg(audioOk ? "true" : "false");
    // A session failure goes before an audio failure, so a start that fails on both sides shows
    // one dialog.
    if (sessionFailure) {
        co_await abortStart(*sessionFailure);
        co_return;
    }
    if (!m_mounted) {
        co_await abortStart({});
        co_return;
    }
    if (audioOk) {
        m_phase = MeetingRecordPhase::recording;
        m_statusText = MeetingRecordText::none;
        // A start time that is already set is kept.
        if (!m_recordingStartedAtMs)
            m_recordingStartedAtMs = m_deps.clock->nowMs();
        emit changed();
        qInfo().noquote() << "[MEETING] recording started";
        co_return;
    }
    // Unwound silently first, then the audio failure is shown as the one dialog.
    co_await abortStart({});
    if (self)
        co_await showStartFailed({MeetingRecordText::audioStartFailed, {}});
}

// Answers none when the session is ready, a message with text when it failed, and an empty message
// when it ended with nothing to show, for instance because the page is gone.
QCoro::Task<std::optional<MeetingRecordMessage>> MeetingRecordSession::awaitSessionReady(
    Completion<std::optional<MeetingRecordMessage>> ready)
{
    QPointer<MeetingRecordSession> self(this);
    const bool connected = co_await m_deps.ws->connect();
    if (!self)
        co_return MeetingRecordMessage{};
    // An answer that came in during the connect counts more than the result of the connect itself,
    // and may carry a more exact failure.
    if (ready.isDone()) {
        const Result<std::optional<MeetingRecordMessage>> early = co_await ready;
        co_return early.value();
    }
    if (!connected) {
        qInfo().noquote() << "[MEETING] start aborted: ws connect failed before BACK_MEETING_ID";
        co_return m_mounted ? MeetingRecordMessage{MeetingRecordText::connectFailed, {}} : MeetingRecordMessage{};
    }
    const AudioError timedOut = AudioError::timeout({});
    // The time limit starts after the connect, so a slow connect does not use it up.
    AudioTask<std::optional<MeetingRecordMessage>> waiting =
        withTimeout(*m_deps.clock, ready.task(), sessionReadyTimeoutMs, timedOut);
    const Result<std::optional<MeetingRecordMessage>> answer = co_await std::move(waiting);
    if (!self)
        co_return MeetingRecordMessage{};
    if (answer.ok())
        co_return answer.value();
    qInfo().noquote() << "[MEETING] session ready timeout after 10s (no BACK_MEETING_ID)";
    co_return m_mounted ? MeetingRecordMessage{MeetingRecordText::serviceTimeout, {}} : MeetingRecordMessage{};
}

QCoro::Task<bool> MeetingRecordSession::startLocalCapture()
{
    qInfo().noquote() << "[MEETING] audio start: resolve default input forceMicOnly=false";
    QString defaultInput = QStringLiteral("-");
    // The input id is read only for the log; the capture is started without it.
    if (m_deps.defaultInputId) {
        QPointer<MeetingRecordSession> self(this);
        auto reading = m_deps.defaultInputId();
        const std::optional<QString> id = co_await reading;
        if (!self)
            co_return false;
        if (id && !id->isEmpty())
            defaultInput = *id;
    }
    qInfo().noquote() << "[MEETING] audio start: defaultInput=" + defaultInput + QStringLiteral(" → startStreamRecording");
    const Result<bool> started = co_await m_deps.capture->start();
    // An error and a plain false both count as not started, but only the error has a text to log.
    const bool ok = started.ok() && started.value();
    qInfo().noquote().nospace() << "[MEETING] audio start: startStreamRecording ok=" << ok;
    if (!started.ok())
        qWarning().noquote() << "[MEETING] audio start error: " << started.error().text();
    co_return ok;
}

// The first answer wins. A later one, or one that comes when no start is waiting, is dropped.
void MeetingRecordSession::completeSessionReady(MeetingRecordMessage message)
{
    if (m_sessionReady && !m_sessionReady->isDone())
        m_sessionReady->resolve(std::optional<MeetingRecordMessage>(std::move(message)));
}

// Takes a start apart in a fixed order: frames off, recorder stopped, stream disconnected, then
// the gap closed, so that no frame can reopen a gap after it is closed. An empty message makes it
// silent.
QCoro::Task<> MeetingRecordSession::abortStart(MeetingRecordMessage message)
{
    QPointer<MeetingRecordSession> self(this);
    // From here a late answer from the server finds nothing to resolve.
    m_sessionReady.reset();
    m_deps.capture->setFrameCallback(nullptr);
    co_await safeStopRecorder();
    if (!self)
        co_return;
    co_await m_deps.ws->disconnect();
    if (!self)
        co_return;
    // Whatever capture produced before the abort stays kept for its meeting.
    m_gaps.closeGap();
    // Without a page the resources are released all the same, but the display state stays as it is
    // and no dialog opens.
    if (!m_mounted)
        co_return;
    m_elapsedMs = 0;
    m_recordingStartedAtMs.reset();
    resetVoiceprintLevels(*m_waveLevels);
    m_phase = MeetingRecordPhase::idle;
    m_statusText = MeetingRecordText::none;
    emit changed();
    if (!message.isEmpty()) {
        qInfo().noquote().nospace() << "[MEETING] abortStart uiMessage=" << message.serverText << ' ' << int(message.text);
        co_await showStartFailed(std::move(message));
    }
}

// One dialog at a time: a second failure while it is open is dropped. Declining the retry leaves
// the window with nothing to save.
QCoro::Task<> MeetingRecordSession::showStartFailed(MeetingRecordMessage message)
{
    if (!m_mounted || message.isEmpty() || m_startFailedDialogOpen)
        co_return;
    QPointer<MeetingRecordSession> self(this);
    m_startFailedDialogOpen = true;
    const bool retry = co_await m_deps.prompts->startFailed(std::move(message));
    if (!self)
        co_return;
    m_startFailedDialogOpen = false;
    if (!m_mounted)
        co_return;
    if (retry) {
        // After the running gate has ended and cleared its flag.
        QMetaObject::invokeMethod(this, [this] {
            if (m_mounted)
                (void)runEntryGateAndStart();
        }, Qt::QueuedConnection);
        co_return;
    }
    co_await leave({});
}

void MeetingRecordSession::handleFrame(const QString &base64, int volume)
{
    // The level display is fed before the size check, so it moves even for a frame that is then
    // skipped.
    pushVoiceprintVolumeSample(*m_waveLevels, volume, VexoVoiceprintMotionMode::scrollLeft);
    trackInputVolume(volume);
    const QByteArray pcm = QByteArray::fromBase64(base64.toLatin1());
    // The gap keeper computes times and byte offsets from a fixed frame size, so a frame of
    // another size, including one that decodes to nothing, is not passed on.
    if (pcm.size() != kMeetingFrameBytes)
        return;
    const qint64 positionMs = audioPositionMs();
    ++m_capturedFrames;
    const MeetingAudioOffer offer = m_deps.ws->offerAudioFrame(positionMs, pcm, base64);
    // Called for sent frames as well, because a frame the stream takes is what closes an open gap.
    m_gaps.afterOffer(positionMs, pcm, offer);
    if (offer == MeetingAudioOffer::sent) {
        ++m_sentFrameCount;
        // Logs the 1st, 51st, 101st sent frame and so on.
        if (m_sentFrameCount % 50 == 1)
            qInfo().noquote() << QStringLiteral("[MEETING] audio #%1 vol=%2 len=%3")
                                     .arg(m_sentFrameCount)
                                     .arg(volume)
                                     .arg(base64.size());
    }
}

// Back, close and the overlay.

QCoro::Task<> MeetingRecordSession::handleBack()
{
    if (m_saving || m_stopDialogOpen)
        co_return;
    // Without an overlay, a live recording has to go through the stop question; otherwise the
    // window just leaves.
    if (!m_blockingKind) {
        if (isLive())
            co_await confirmStop();
        else
            co_await leave({});
        co_return;
    }
    switch (*m_blockingKind) {
    case MeetingRecordBlockingKind::finalizing: co_return;
    // If no value is pending, 1 is used, which makes leave settle the held audio first.
    case MeetingRecordBlockingKind::handoff: co_await leave({m_pendingNeedSave.value_or(1)}); co_return;
    // The other overlays treat back like their second button.
    default: co_await blockingSecondary(); co_return;
    }
}

QCoro::Task<> MeetingRecordSession::blockingPrimary()
{
    if (!m_blockingKind)
        co_return;
    QPointer<MeetingRecordSession> self(this);
    switch (*m_blockingKind) {
    case MeetingRecordBlockingKind::finalizing:
    case MeetingRecordBlockingKind::permissionDenied:
        co_return;
    case MeetingRecordBlockingKind::handoff:
        co_await leave({m_pendingNeedSave.value_or(1)});
        co_return;
    case MeetingRecordBlockingKind::audioStartFailed:
    case MeetingRecordBlockingKind::localStartBlocked:
        clearBlocking();
        co_await runEntryGateAndStart();
        co_return;
    case MeetingRecordBlockingKind::localSavePaused:
        clearBlocking();
        // Still exhausted puts the overlay back; only a disk with room again resumes.
        co_await refreshDiskSpaceAlert();
        // Checked again after the wait: the refresh may have put an overlay back, or the phase may
        // no longer be paused.
        if (self && m_mounted && !m_blockingKind && m_phase == MeetingRecordPhase::paused)
            co_await resumeRecording();
        co_return;
    }
}

QCoro::Task<> MeetingRecordSession::blockingSecondary()
{
    if (!m_blockingKind)
        co_return;
    switch (*m_blockingKind) {
    case MeetingRecordBlockingKind::finalizing:
    case MeetingRecordBlockingKind::handoff:
        co_return;
    // The recording made so far is finished and saved, unlike the default case, which leaves with
    // nothing to save.
    case MeetingRecordBlockingKind::localSavePaused:
        (void)co_await finalizeStop(1);
        co_return;
    default:
        co_await leave({});
        co_return;
    }
}

// Runs once. The flag is set before the first wait, so a second call returns at once and does not
// wait for the first to finish.
QCoro::Task<> MeetingRecordSession::prepareWindowExitTeardown()
{
    if (m_exitTeardownDone)
        co_return;
    m_exitTeardownDone = true;
    QPointer<MeetingRecordSession> self(this);
    m_diskTimer.reset();
    m_markAckTimer.reset();
    m_transientFooterTimer.reset();
    m_recoveryTimer.reset();
    // Releases a start that still waits for its meeting id, with nothing to show.
    completeSessionReady({});
    m_deps.capture->setFrameCallback(nullptr);
    // Taken off before the disconnect, so the session gets no stream events from its own teardown.
    if (m_deps.ws->listener() == this)
        m_deps.ws->setListener(nullptr);
    // Cancelled before the disconnect, so that the closed connection is not opened again.
    m_deps.ws->cancelAutoReconnect();
    // Everything the server never confirmed belongs in the gap store.
    for (const MeetingReturnedAudio &run : m_deps.ws->takeUnconfirmedAudio())
        m_gaps.returned(run);
    co_await m_deps.ws->disconnect();
    if (self) {
        // Done after the disconnect and the returned frames, so the last attempt to write covers
        // them all. The page counts as gone only after that.
        m_gaps.closeGap();
        m_gaps.retry();
        m_mounted = false;
    }
}

} // namespace vexo
