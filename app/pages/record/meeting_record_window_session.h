#pragma once

#include "services/meeting/meeting_ws_listener.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class QWidget;
#include <memory>
#include <optional>

namespace vexo {

class AppContext;
class AudioInputDeviceMonitor;
class AudioRecorderService;
class Clock;
class ConnectivityMonitor;
class DesktopAudioInputBridge;
class MeetingLiveTranslationController;
class MeetingMicInputFollower;
class MeetingRecordCapture;
class MeetingRecordPrompts;
class MeetingRecordSession;
class MeetingRecordSubWindowExitCoordinator;
class MeetingWsClient;
class RealtimeInterpretController;
class WordInterpretController;

// Meeting-stream events the record session leaves to the page's controllers: translation and
// interpretation. Everything is also handed to the session.
class MeetingRecordWsRouter : public MeetingWsListener
{
public:
    MeetingWsListener *session = nullptr;
    std::function<void(const BackMeetingTranslateAckData &)> translateAck;
    std::function<void(const BackMeetingSegmentTranslateData &)> segmentTranslate;
    std::function<void(const BackMeetingRealtimeInterpretAckData &)> interpretAck;
    std::function<void(const BackMeetingRealtimeInterpretData &)> interpretPacket;
    std::function<void()> meetingIdArrived;

    void onMeetingId(const BackMeetingIdData &data) override;
    void onAsrText(const BackMeetingAsrTextData &data) override { session->onAsrText(data); }
    void onSegmentComplete(const BackMeetingSegmentCompleteData &data) override { session->onSegmentComplete(data); }
    void onStopAck(const BackMeetingStopAckData &data) override { session->onStopAck(data); }
    void onPauseAck() override
    {
        qInfo("[MEETING] pause acknowledged by server");
        session->onPauseAck();
    }
    void onResumeAck() override
    {
        qInfo("[MEETING] resume acknowledged by server");
        session->onResumeAck();
    }
    void onMarkAck(const BackMeetingMarkAckData &data) override { session->onMarkAck(data); }
    void onInterpretAck(const BackMeetingRealtimeInterpretAckData &data) override;
    void onInterpretPacket(const BackMeetingRealtimeInterpretData &data) override;
    void onTranslateAck(const BackMeetingTranslateAckData &data) override;
    void onSegmentTranslate(const BackMeetingSegmentTranslateData &data) override;
    void onSpeakerRenameAck(const BackMeetingSpeakerRenameAckData &data) override { session->onSpeakerRenameAck(data); }
    void onBackError(const BackMeetingErrorData &data) override { session->onBackError(data); }
    void onError(const MeetingWsError &error) override { session->onError(error); }
    void onConnectionStateChanged(MeetingWsConnectionState state) override { session->onConnectionStateChanged(state); }
    void onAudioReturned(const MeetingReturnedAudio &run) override { session->onAudioReturned(run); }
    void onAudioAtRisk(const MeetingReturnedAudio &run) override { session->onAudioAtRisk(run); }
    void onAudioHeldByServer(const MeetingAudioSpan &span) override { session->onAudioHeldByServer(span); }
};

// Lets the translation and interpretation controllers speak over the session's meeting stream and
// routes the stream's events to the session and to them: the router becomes the client's listener.
void bindMeetingRecordControllers(MeetingRecordWsRouter &router, MeetingRecordSession &session, MeetingWsClient &ws,
                                  MeetingLiveTranslationController *translation, RealtimeInterpretController *interpret);
// Hands the session the recorder's elapsed time (pauses excluded) once a second while it records or pauses.
void startMeetingRecordDurationTick(QTimer &tick, MeetingRecordSession &session, MeetingRecordCapture &capture);
// Hands the session each change of the window's verdict between online and offline, so a live
// stream lost with the network comes back by itself once the gateway answers again. Ends with the session.
void followMeetingRecordConnectivity(ConnectivityMonitor &monitor, MeetingRecordSession &session);
// The recording window found no signed-in user: the main window is told to sign out and ask for a new sign-in.
void notifyMeetingRecordSessionLost(AppContext &context);

// Everything one recording window's live meeting runs on, built from the window's own context:
// the meeting stream, the recorder, the gap store, the entry checks, the record session itself,
// the translation, interpretation and word-explanation controllers, and the microphone list with
// the follower that keeps the recording on a working microphone. Lives as long as the
// window's body; the exit coordinator is handed the session's close veto and teardown.
class MeetingRecordWindowSession : public QObject
{
    Q_OBJECT

public:
    MeetingRecordWindowSession(AppContext &context, MeetingRecordSubWindowExitCoordinator &exit,
                               std::optional<QString> scheduleId, std::optional<QString> scheduleTitle,
                               std::unique_ptr<MeetingRecordPrompts> prompts, QObject *parent = nullptr);
    ~MeetingRecordWindowSession() override;

    [[nodiscard]] MeetingRecordSession &session() { return *m_session; }
    [[nodiscard]] MeetingWsClient &ws() { return *m_ws; }
    [[nodiscard]] Clock &clock() { return *m_clock; }
    [[nodiscard]] MeetingRecordWsRouter &router() { return m_router; }
    [[nodiscard]] WordInterpretController *wordInterpret() const { return m_word.get(); }
    [[nodiscard]] MeetingLiveTranslationController *liveTranslation() const { return m_translation.get(); }
    [[nodiscard]] RealtimeInterpretController *interpret() const { return m_interpret.get(); }
    [[nodiscard]] MeetingRecordPrompts &prompts() { return *m_prompts; }
    [[nodiscard]] AudioInputDeviceMonitor *inputDevices() const { return m_inputDevices.get(); }
    [[nodiscard]] MeetingMicInputFollower *micFollower() const { return m_follower.get(); }
    [[nodiscard]] bool desktopSystemAudioUnavailable() const;
    // Opens the system's sound settings; the result is not used.
    void openSystemAudioSettings();
    // Opens the system's microphone privacy settings; the result is not used.
    void openMicrophonePrivacySettings();

private:
    void buildMicrophoneFollowing(QWidget *pickerContext);

    AppContext &m_context;
    QPointer<MeetingRecordSubWindowExitCoordinator> m_exit;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<MeetingWsClient> m_ws;
    std::unique_ptr<MeetingRecordCapture> m_capture;
    std::unique_ptr<MeetingRecordPrompts> m_prompts;
    std::unique_ptr<WordInterpretController> m_word;
    std::unique_ptr<MeetingLiveTranslationController> m_translation;
    std::unique_ptr<RealtimeInterpretController> m_interpret;
    std::unique_ptr<MeetingRecordSession> m_session;
    std::shared_ptr<AudioRecorderService> m_recorder;
    std::unique_ptr<AudioInputDeviceMonitor> m_inputDevices;
    std::unique_ptr<DesktopAudioInputBridge> m_inputBridge;
    std::unique_ptr<MeetingMicInputFollower> m_follower;
    MeetingRecordWsRouter m_router;
    QTimer m_durationTick;
};

} // namespace vexo
