#pragma once

#include "services/media/audio_task.h"
#include "services/meeting/meeting_recording_entry_checks.h"
#include "services/meeting/meeting_ws_client.h"
#include "services/recording/low_volume_audio_monitor.h"
#include "services/recording/meeting_record_gap_keeper.h"
#include "services/recording/meeting_record_phase.h"
#include "services/recording/meeting_speaker_rename_manager.h"
#include "services/recording/meeting_transcript_rows_feed.h"
#include "services/recording/meeting_transcript_timeline_store.h"
#include "services/recording/meeting_translation_tab_filter.h"
#include "services/recording/meeting_translation_tab_rows_feed.h"
#include "services/recording/meeting_ui_refresh_coalescer.h"
#include "utils/voiceprint_levels.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class Clock;
class ClockTimer;
class MeetingRecordCapture;
class MeetingRecordPrompts;
class OfflineAudioBackfillStore;

struct MeetingRecordSessionDeps
{
    Clock *clock = nullptr;
    MeetingWsClient *ws = nullptr;
    MeetingRecordCapture *capture = nullptr;
    OfflineAudioBackfillStore *store = nullptr;
    MeetingRecordPrompts *prompts = nullptr;
    // Session, points, microphone and disk, in that order.
    std::function<QCoro::Task<MeetingEntryCheckResult>()> entryChecks;
    // The server's host answers within 3 s.
    std::function<QCoro::Task<bool>()> networkUsable;
    // Uploads the meeting's stored gaps and the held audio the disk refused, in timeline order;
    // false when they stay for a later retry (which takes the held audio again).
    std::function<QCoro::Task<bool>(QString meetingId, OfflineAudioHeldAudio held)> flushMeeting;
    // The same flush on the retry schedule, for when it cannot run now (no network).
    std::function<void(QString meetingId, OfflineAudioHeldAudio held)> flushMeetingLater;
    // Ends the window through its exit coordinator.
    std::function<QCoro::Task<>(MeetingRecordLeave)> leave;
    // "meeting_saved" to the main window.
    std::function<void(std::optional<QString> meetingId)> notifySaved;
    // The stronger second attempt when the checks found no signed-in user: reloads what the main
    // window stored meanwhile. True when a user was restored.
    std::function<QCoro::Task<bool>()> recoverSession;
    // The window has no session: the main window is told to sign in again.
    std::function<void()> sessionLost;
    // Free bytes of the drive that holds the support folder, none when unknown. With it the session
    // probes the disk at once and every 20 s while it lives.
    std::function<QCoro::Task<std::optional<qint64>>()> freeDiskBytes;
    // The meeting's candidate speakers and the rename texts, for naming speakers while recording.
    std::function<QCoro::Task<MeetingSpeakerListResult>(QString meetingId)> fetchCandidateSpeakers;
    std::function<MeetingSpeakerRenameStrings()> speakerRenameStrings;
    // The system default input's id, read as the capture starts (none: "-" in the log).
    std::function<QCoro::Task<std::optional<QString>>()> defaultInputId;
    // The transcript's "network lost" (restored false) and "network restored" notices for a time.
    std::function<TranscriptFooterNotice(bool restored, qint64 atMs)> recoveryNotice;
    // The transcript's "service restored" notice, shown for a while when live text returns.
    std::function<TranscriptFooterNotice()> serviceRestoredNotice;
};

// One live meeting of the record window, without its widgets: the phase and its transitions,
// the entry gate and the start (meeting stream and capture together), pause, resume, stop and
// save, the realtime events and the recovery from disruptions.
//
// No captured frame is lost: each is offered to the meeting stream at its own position on the
// audio timeline (frames counted since the start x 320 ms), and what the stream does not take
// goes to the gap keeper on disk, whatever the disruption flags say. The flags only drive the
// banners and the recovery. Event-loop thread only.
class MeetingRecordSession : public QObject, public MeetingWsListener
{
    Q_OBJECT

public:
    static constexpr qint64 sessionReadyTimeoutMs = 10'000;
    static constexpr qint64 stopAckTimeoutMs = 8'000;
    static constexpr qint64 recorderStopTimeoutMs = 2'000;
    static constexpr qint64 maxSessionDurationMs = 21'600'000;
    static constexpr qint64 diskProbeIntervalMs = 20'000;
    static constexpr qint64 inputDetectGraceMs = 4'000;
    static constexpr qint64 markAckTimeoutMs = 5'000;
    static constexpr qint64 markMinIntervalMs = 1'000;
    static constexpr qint64 transientFooterMs = 6'000;
    // While the live stream is down the session tries again by itself, first after 2 s, then twice
    // as long each time up to 30 s.
    static constexpr qint64 recoveryRetryFirstMs = 2'000;
    static constexpr qint64 recoveryRetryMaxMs = 30'000;

    explicit MeetingRecordSession(MeetingRecordSessionDeps deps, QObject *parent = nullptr);
    ~MeetingRecordSession() override;

    [[nodiscard]] MeetingRecordPhase phase() const { return m_phase; }
    [[nodiscard]] std::optional<MeetingRecordBlockingKind> blockingKind() const { return m_blockingKind; }
    [[nodiscard]] const MeetingRecordMessage &blockingMessage() const { return m_blockingMessage; }
    [[nodiscard]] MeetingRecordText statusText() const { return m_statusText; }
    [[nodiscard]] const std::optional<QString> &meetingId() const { return m_meetingId; }
    [[nodiscard]] bool saving() const { return m_saving; }
    [[nodiscard]] bool gateRunning() const { return m_gateRunning; }
    [[nodiscard]] bool stopDialogOpen() const { return m_stopDialogOpen; }
    [[nodiscard]] bool networkOffline() const { return m_networkOffline; }
    [[nodiscard]] bool serviceUnavailable() const { return m_serviceUnavailable; }
    [[nodiscard]] bool reconnectFailed() const { return m_reconnectFailed; }
    [[nodiscard]] bool asrDegraded() const { return m_asrDegraded; }
    [[nodiscard]] bool interpretDegraded() const { return m_interpretDegraded; }
    [[nodiscard]] bool sessionTerminated() const { return m_sessionTerminated; }
    [[nodiscard]] bool maxDurationReached() const { return m_maxDurationReached; }
    [[nodiscard]] std::optional<int> pendingNeedSave() const { return m_pendingNeedSave; }
    [[nodiscard]] MeetingLocalStorageAlert storageAlert() const { return m_storageAlert; }
    [[nodiscard]] qint64 elapsedMs() const { return m_elapsedMs; }
    // When this recording first recorded (ms since the epoch); none before and after an abort.
    [[nodiscard]] std::optional<qint64> recordingStartedAtMs() const { return m_recordingStartedAtMs; }
    // "HH:mm:ss" of the elapsed recording time; hours are not capped.
    [[nodiscard]] QString durationText() const;
    // Input too quiet to transcribe: the low-volume banner shows while set and the microphone is
    // not reported unavailable.
    [[nodiscard]] bool lowInputVolume() const { return m_lowInputVolume; }
    [[nodiscard]] bool micUnavailable() const { return m_micUnavailable; }
    [[nodiscard]] int sentFrameCount() const { return m_sentFrameCount; }
    // The audio timeline position: every frame captured since the start, sent or kept.
    [[nodiscard]] qint64 audioPositionMs() const { return m_capturedFrames * kMeetingFrameMs; }
    [[nodiscard]] const MeetingRecordGapKeeper &gaps() const { return m_gaps; }
    // One level per captured frame, newest scrolling in from the right; back at the floor when
    // capture stops.
    [[nodiscard]] VoiceprintLevels &waveLevels() const { return *m_waveLevels; }
    // A mark request awaits its acknowledgement.
    [[nodiscard]] bool markInFlight() const { return m_markInFlight; }
    // The notice under the transcript for a few seconds, none otherwise.
    [[nodiscard]] const std::optional<TranscriptFooterNotice> &transientFooter() const { return m_transientFooter; }
    // Files again what the disk refused; returns how much is still waiting.
    int retryKeptAudio() { return m_gaps.retry(); }
    [[nodiscard]] const MeetingLiveTranscript &transcript() const { return m_transcript; }
    [[nodiscard]] const MeetingTranscriptTimelineStore &timeline() const { return m_timeline; }
    // The transcript column's rows that changed since it last took them (with this footer);
    // none when none did.
    [[nodiscard]] std::optional<TranscriptRowsTail> takeTranscriptRows(const std::optional<TranscriptFooterNotice> &footer,
                                                                       bool anchorFooterAtDrop)
    {
        return m_transcriptRows.take(m_timeline, footer, anchorFooterAtDrop, m_transcript);
    }
    [[nodiscard]] const MeetingUiRefreshCoalescer &refresh() const { return m_refresh; }
    // Naming the speaker of the last segment; the confirmation bar offers its candidates.
    [[nodiscard]] MeetingSpeakerRenameManager &speakerRename() { return m_speakerRename; }
    [[nodiscard]] bool translationTabShown() const { return m_translationTabShown; }
    // The translation tab's rows that changed since its column last took them; none when none did.
    [[nodiscard]] std::optional<TranslationTabRowsTail> takeTranslationTabRows()
    {
        return m_translationRows.take(m_translationFilter, m_transcript);
    }
    // The translation tab's column lost its rows: the next take hands all of them.
    void resetTranslationTabRows() { m_translationRows.reset(); }
    // The artifact tabs: the translation tab was opened, or left for the transcript tab; leaving
    // drops the sentences the live translation holds nothing for.
    void enterTranslationTab();
    void leaveTranslationTab(const MeetingTranslationTabFilter::HasTranslation &hasTranslation,
                             const MeetingTranslationTabFilter::RemoveTranslation &removeTranslation);
    // The window's close is held back meanwhile. While the failed stop's question shows, a close
    // would leave as a discard and skip the check of the audio held only in memory: that question's
    // own answers end the window.
    [[nodiscard]] bool closeVetoed() const
    {
        return m_saving || m_stopDialogOpen || m_gateRunning || m_leaveCheckRunning || m_stopFailedPromptOpen;
    }

    QCoro::Task<> runEntryGateAndStart();
    void rerunEntryGateFromHost();
    QCoro::Task<> pauseRecording();
    QCoro::Task<> resumeRecording();
    QCoro::Task<> confirmStop();
    QCoro::Task<bool> finalizeStop(int needSave, bool leaveOnSuccess = true, bool promptOnFailure = true);
    QCoro::Task<> handleBack();
    QCoro::Task<> blockingPrimary();
    QCoro::Task<> blockingSecondary();
    // The recorder's elapsed time, once a second; enforces the 6 h limit.
    void onDuration(qint64 elapsedMs);
    // Probes the free disk space now and then every 20 s; the exit teardown stops it.
    void startDiskSpaceMonitor();
    QCoro::Task<> refreshDiskSpaceAlert();
    // The microphone handling reports a microphone without signal; the first audible frame clears it.
    void setMicUnavailable(bool unavailable);
    // After a microphone switch: no low-volume flag can rise for 4 s.
    void beginInputDetectGrace();
    // A microphone switch succeeded: the input alerts clear and the 4 s grace begins.
    void onMicrophoneSwitched();
    // The last microphone went away: a live recording pauses behind the failed-start panel.
    QCoro::Task<> onMicrophoneLost();
    // Marks the current moment: at most one request at a time and one a second, each waiting 5 s
    // for its acknowledgement.
    void markMoment();
    // Shows the notice under the transcript for 6 s; a newer one replaces it and restarts the time.
    void showTransientFooter(TranscriptFooterNotice notice);
    // The window's connectivity monitor.
    void onConnectivityChanged(bool online);
    // The server refused to switch the live analysis: the user is told why.
    void showInterpretAckError(const BackMeetingRealtimeInterpretAckData &ack);
    // Connectivity back, the banner's retry, or the session's own retry while the stream is down.
    QCoro::Task<> recoverRealtime();
    // The delay before the session's next own recovery attempt; none while none is planned.
    [[nodiscard]] std::optional<qint64> nextRecoveryRetryMs() const;
    // Runs once: ends pending waits, stops feeding frames, closes the stream.
    QCoro::Task<> prepareWindowExitTeardown();
    // After that teardown, for a window that must end: see settleHeldAudioBeforeLeaving.
    QCoro::Task<bool> settleHeldAudioBeforeWindowEnds() { return settleHeldAudioBeforeLeaving(true); }

    // MeetingWsListener
    void onMeetingId(const BackMeetingIdData &data) override;
    void onAsrText(const BackMeetingAsrTextData &data) override;
    void onSegmentComplete(const BackMeetingSegmentCompleteData &data) override;
    void onStopAck(const BackMeetingStopAckData &ack) override;
    void onMarkAck(const BackMeetingMarkAckData &ack) override;
    void onInterpretPacket(const BackMeetingRealtimeInterpretData &data) override;
    void onSpeakerRenameAck(const BackMeetingSpeakerRenameAckData &ack) override;
    void onBackError(const BackMeetingErrorData &error) override;
    void onError(const MeetingWsError &error) override;
    void onConnectionStateChanged(MeetingWsConnectionState state) override;
    void onAudioReturned(const MeetingReturnedAudio &run) override;
    void onAudioAtRisk(const MeetingReturnedAudio &run) override;
    void onAudioHeldByServer(const MeetingAudioSpan &span) override;

signals:
    void changed();
    // The elapsed time moved (once a second while recording); nothing else changed with it.
    void elapsedChanged();
    // At most once per 80 ms for transcript changes, with the scroll requests merged.
    void redraw(bool scrollTranscript, bool scrollInterpret);
    // A notice about the live stream came or changed (a drop, an outage, a failed retry, a recovery,
    // a transient footer): the transcript is brought to its end so that the notice shows, also when
    // the user had scrolled away.
    void noticeShown();

private:
    QCoro::Task<> runGateBody(bool allowRecover);
    // No signed-in user: one recovery from the stored preferences and a new gate, else the exit.
    QCoro::Task<> onMissingUserId(bool allowRecover);
    QCoro::Task<> showPrecheckFailedBlocking(const MeetingEntryCheckResult &checks);
    QCoro::Task<> handlePointsNotEnough();
    QCoro::Task<> startRecording();
    QCoro::Task<std::optional<MeetingRecordMessage>> awaitSessionReady(Completion<std::optional<MeetingRecordMessage>> ready);
    QCoro::Task<bool> startLocalCapture();
    QCoro::Task<> abortStart(MeetingRecordMessage message);
    QCoro::Task<> showStartFailed(MeetingRecordMessage message);
    QCoro::Task<> showPointsInsufficient(MeetingPointsInsufficientVariant variant);
    QCoro::Task<> leave(MeetingRecordLeave how);
    // True when the window may go: nothing of the audio the disk refused lives only in memory any
    // more (stored or sent now), or the user chose to close anyway. A window that must end (its
    // session is gone) asks even after its teardown, and cannot put the close off.
    QCoro::Task<bool> settleHeldAudioBeforeLeaving(bool mustEnd = false);
    // Stores what the disk takes now and sends the rest: true once nothing lives only in memory.
    QCoro::Task<bool> sendHeldAudioOnce();
    // The audio the disk refused, for a flush of this meeting (also a later retry's).
    [[nodiscard]] OfflineAudioHeldAudio heldAudio();
    QCoro::Task<> safeStopRecorder();
    QCoro::Task<bool> promptStopFailureAndRetry(bool leaveOnSuccess, int needSave);
    QCoro::Task<> handleMaxDurationReached();
    void handleFrame(const QString &base64, int volume);
    void finishMarkRequest(bool success, const QString &message = {});
    void trackInputVolume(int volume);
    void resetSilentRecoveryWindow();
    [[nodiscard]] MeetingTranscriptWsUpdate::ExcludeNew translationExclusion();
    void completeSessionReady(MeetingRecordMessage message);
    void setPhase(MeetingRecordPhase phase);
    void showBlocking(MeetingRecordBlockingKind kind, MeetingRecordMessage message = {});
    void clearBlocking();
    [[nodiscard]] bool isLive() const
    {
        return m_phase == MeetingRecordPhase::recording || m_phase == MeetingRecordPhase::paused;
    }

    // Realtime disruptions and recovery.
    [[nodiscard]] bool canHandleDisruption() const;
    QCoro::Task<> handleWsDisruption();
    QCoro::Task<bool> isNetworkSideDisruption();
    void prepareDegradation();
    void enterOffline();
    void enterServiceUnavailable();
    QCoro::Task<bool> reconnectWithMeetingContext();
    QCoro::Task<bool> reconnectOnce();
    // After a successful reconnect from any path: leave the disrupted state and close the gap.
    void completeRecovery();
    QCoro::Task<> applyReconnectFailureState();
    // Plans the next own recovery attempt while the stream is down; the delay doubles each time.
    void scheduleRecoveryRetry();
    QCoro::Task<> runScheduledRecovery();
    [[nodiscard]] bool realtimeDisrupted() const { return m_networkOffline || m_serviceUnavailable || m_networkRecoveryPending; }
    QCoro::Task<> handleResumeRefused(QString message);

    MeetingRecordSessionDeps m_deps;
    MeetingRecordGapKeeper m_gaps;
    bool m_mounted = true;
    MeetingLiveTranscript m_transcript;
    MeetingTranscriptTimelineStore m_timeline;
    MeetingTranscriptRowsFeed m_transcriptRows;
    MeetingUiRefreshCoalescer m_refresh;
    MeetingSpeakerRenameManager m_speakerRename;
    MeetingTranslationTabFilter m_translationFilter;
    MeetingTranslationTabRowsFeed m_translationRows;
    bool m_translationTabShown = false;
    MeetingRecordPhase m_phase = MeetingRecordPhase::idle;
    std::optional<MeetingRecordBlockingKind> m_blockingKind;
    MeetingRecordMessage m_blockingMessage;
    MeetingRecordText m_statusText = MeetingRecordText::none;
    std::optional<QString> m_meetingId;
    MeetingLocalStorageAlert m_storageAlert = MeetingLocalStorageAlert::none;
    qint64 m_elapsedMs = 0;
    std::optional<qint64> m_recordingStartedAtMs;
    std::unique_ptr<ClockTimer> m_diskTimer;
    std::unique_ptr<VoiceprintLevels> m_waveLevels = createVoiceprintLevelsNotifier();
    bool m_markInFlight = false;
    std::optional<qint64> m_lastMarkAtMs;
    std::unique_ptr<ClockTimer> m_markAckTimer;
    std::optional<TranscriptFooterNotice> m_transientFooter;
    std::unique_ptr<ClockTimer> m_transientFooterTimer;
    LowVolumeAudioMonitor m_lowVolume;
    bool m_lowInputVolume = false;
    bool m_micUnavailable = false;
    std::optional<qint64> m_inputDetectGraceUntil;
    qint64 m_capturedFrames = 0;
    int m_sentFrameCount = 0;
    bool m_gateRunning = false;
    bool m_saving = false;
    bool m_stopDialogOpen = false;
    bool m_maxDurationDialogOpen = false;
    bool m_startFailedDialogOpen = false;
    bool m_maxDurationReached = false;
    std::optional<int> m_pendingNeedSave;
    bool m_finalizeRetryPending = false;
    bool m_surfaceLeftByFailurePrompt = false;
    bool m_networkOffline = false;
    bool m_serviceUnavailable = false;
    bool m_reconnectFailed = false;
    bool m_networkRecoveryPending = false;
    bool m_asrDegraded = false;
    bool m_interpretDegraded = false;
    bool m_handlingDisruption = false;
    bool m_sessionTerminated = false;
    bool m_exitTeardownDone = false;
    bool m_leaveCheckRunning = false;
    // The window must end while a close's check asks (its session went): that check can no longer
    // put the close off, and the window's end waits for its outcome.
    bool m_leaveCheckMustEnd = false;
    std::optional<Completion<bool>> m_leaveCheckOutcome;
    bool m_stopFailedPromptOpen = false;
    std::optional<WebSocketConnectFailureInfo> m_lastWsFailure;
    // Ready: none; a failure: its message, empty for a silent abort.
    std::optional<Completion<std::optional<MeetingRecordMessage>>> m_sessionReady;
    quint64 m_sessionReadySerial = 0;
    std::optional<Completion<BackMeetingStopAckData>> m_stopAck;
    quint64 m_stopAckSerial = 0;
    std::optional<Completion<bool>> m_reconnectInFlight;
    std::unique_ptr<ClockTimer> m_recoveryTimer;
    qint64 m_recoveryDelayMs = 0;
};

} // namespace vexo
