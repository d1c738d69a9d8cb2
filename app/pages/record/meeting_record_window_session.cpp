/*
 * Assembles everything a recording window's live meeting needs and takes it apart again in a fixed
 * order. Events from the meeting stream enter the router, which passes them to the record session
 * first and then to the translation and interpretation callbacks that bindMeetingRecordControllers
 * installs. The constructor fills the session's dependencies with callbacks into window services,
 * and these test weak or guarded pointers where the service may end first. Once the session
 * exists, the microphone following, the duration tick, the connectivity watch and the exit
 * coordinator's hooks are tied to it. The destructor unties hooks and listener before the members
 * go.
 */
#include "pages/record/meeting_record_window_session.h"

#include "app/app_constant.h"
#include "app/app_context.h"
#include "common/clock.h"
#include "generated/l10n.h"
#include "network/network_reachability.h"
#include "providers/app_providers.h"
#include "platform/audio/audio_system.h"
#include "providers/desktop_service_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/auth/auth_session_runtime.h"
#include "services/core/connectivity_monitor.h"
#include "services/core/desktop_permissions.h"
#include "services/core/timezone_service.h"
#include "services/core/window_core_services.h"
#include "services/media/audio_input_device_monitor.h"
#include "services/media/audio_recorder_service.h"
#include "services/media/desktop_audio_input_bridge.h"
#include "services/media/pulse_microphone_recorder.h"
#include "services/meeting/meeting_live_translation_controller.h"
#include "services/meeting/meeting_recording_entry_checks.h"
#include "services/meeting/meeting_service.h"
#include "services/meeting/meeting_window_services.h"
#include "services/meeting/recording_list_time.h"
#include "services/meeting/meeting_ws_client.h"
#include "services/meeting/realtime_interpret_controller.h"
#include "services/meeting/word_interpret_controller.h"
#include "services/recording/meeting_mic_input_follower.h"
#include "services/recording/meeting_mic_input_wiring.h"
#include "services/recording/meeting_record_capture.h"
#include "services/recording/meeting_record_exit_bridge.h"
#include "services/recording/meeting_record_exit_coordinator.h"
#include "services/recording/meeting_record_prompts.h"
#include "services/recording/meeting_record_session.h"
#include "services/meeting/meeting_log_text.h"
#include "services/upload/offline_audio_backfill_service.h"
#include "services/upload/window_upload_services.h"
#include "widgets/record/meeting_mic_input_device_dialog.h"

#include <QDateTime>
#include <QTimeZone>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <utility>

namespace vexo {

// The session takes the new id before the callback runs, because that callback asks the session
// which tab is shown and may send requests over the new connection.
void MeetingRecordWsRouter::onMeetingId(const BackMeetingIdData &data)
{
    // There is no null test: session has to be set before the router receives its first event,
    // which bindMeetingRecordControllers ensures by installing the listener last.
    session->onMeetingId(data);
    if (meetingIdArrived)
        meetingIdArrived();
}

void MeetingRecordWsRouter::onInterpretAck(const BackMeetingRealtimeInterpretAckData &data)
{
    // All four values go in with one arg() call, so a marker such as %2 inside the server's
    // message is left as it is and not filled with another value.
    qInfo().noquote() << QStringLiteral("[MEETING] INTERPRET_ACK enabled=%1 status=%2 code=%3 msg=\"%4\"")
                             .arg(data.enabled ? "true" : "false", data.status, meetingLogOrDash(data.code),
                                  data.message.value_or(QString()));
    session->onInterpretAck(data);
    if (interpretAck)
        interpretAck(data);
}

void MeetingRecordWsRouter::onInterpretPacket(const BackMeetingRealtimeInterpretData &data)
{
    // The calls are chained here, and each arg() also replaces markers that earlier values brought
    // in. The free text therefore goes in last, where no later call can alter it.
    qInfo().noquote() << QStringLiteral("[MEETING] INTERPRET block=%1 time=%2 offsetMs=%3 streaming=%4 end=%5 segs=%6 text=\"%7\"")
                             .arg(meetingLogOrDash(data.blockId), meetingLogOrDash(data.segmentStartTime))
                             .arg(data.offsetMs)
                             .arg(data.streaming ? "true" : "false", data.isEnd ? "true" : "false")
                             .arg(data.segmentIds.size())
                             .arg(meetingLogPreview(data.content.value_or(QString())));
    session->onInterpretPacket(data);
    if (interpretPacket)
        interpretPacket(data);
}

void MeetingRecordWsRouter::onTranslateAck(const BackMeetingTranslateAckData &data)
{
    qInfo().noquote() << QStringLiteral("[MEETING] TRANSLATE_ACK enabled=%1 status=%2 code=%3 msg=\"%4\"")
                             .arg(data.enabled ? "true" : "false", data.status, meetingLogOrDash(data.errorCode),
                                  data.message.value_or(QString()));
    session->onTranslateAck(data);
    // An empty std::function throws when called. The callback is unset when the window has no
    // translation controller, so it is tested first.
    if (translateAck)
        translateAck(data);
}

void MeetingRecordWsRouter::onSegmentTranslate(const BackMeetingSegmentTranslateData &data)
{
    qInfo().noquote() << QStringLiteral("[MEETING] SEGMENT_TRANSLATE seg=%1 target=%2 end=%3 error=%4 msg=\"%5\" text=\"%6\"")
                             .arg(meetingLogOrDash(data.segmentId), meetingLogOrDash(data.targetLanguage),
                                  data.isEnd ? "true" : "false", meetingLogOrDash(data.errorCode),
                                  data.errorMessage.value_or(QString()),
                                  meetingLogPreview(data.translatedText.value_or(QString())));
    session->onSegmentTranslate(data);
    if (segmentTranslate)
        segmentTranslate(data);
}

// Either controller may be null; its callbacks then stay empty and the router skips them. The
// lambdas keep raw pointers, so session, client and controllers must stay alive for as long as the
// router is the client's listener.
void bindMeetingRecordControllers(MeetingRecordWsRouter &router, MeetingRecordSession &session, MeetingWsClient &ws,
                                  MeetingLiveTranslationController *translation, RealtimeInterpretController *interpret)
{
    router.session = &session;
    MeetingWsClient *client = &ws;
    MeetingRecordSession *live = &session;
    // A request offered while the stream cannot take it is lost on the way, so only then is it sent.
    auto ready = [client] { return client->canSendAudio(); };
    if (translation) {
        translation->bindWs(ready, [client](bool enabled, const QString &target) { client->sendMeetingTranslate(enabled, target); });
        router.translateAck = [translation](const BackMeetingTranslateAckData &ack) { translation->onTranslateAck(ack); };
        router.segmentTranslate = [translation, live](const BackMeetingSegmentTranslateData &data) {
            // The controller gets a lookup instead of a text, so the source sentence and speaker
            // are read from the transcript as it stands when the lookup is called.
            translation->onSegmentTranslate(data, [live](const QString &id) -> std::optional<MeetingLiveSegmentSource> {
                const auto &t = live->transcript();
                // indexById gives the position in segments. An id the transcript does not know
                // yields -1, and the lookup answers with nothing instead of indexing the list.
                const int index = t.indexById.value(id, -1);
                if (index < 0)
                    return std::nullopt;
                const MeetingSegment &segment = t.segments[index];
                return MeetingLiveSegmentSource{segment.displayText(), segment.speakerName.value_or(QString())};
            });
        };
    }
    if (interpret) {
        // The same readiness test guards both controllers. A failed acknowledgement is shown
        // through the session, and the third callback does nothing here.
        interpret->bindWs(
            ready, [live](const BackMeetingRealtimeInterpretAckData &ack) { live->showInterpretAckError(ack); }, [] {},
            [client](bool enabled) { client->sendRealtimeInterpret(enabled); });
        interpret->init();
        router.interpretAck = [interpret](const BackMeetingRealtimeInterpretAckData &ack) { interpret->onAck(ack); };
        router.interpretPacket = [interpret](const BackMeetingRealtimeInterpretData &packet) { interpret->onPacket(packet); };
    }
    // A new connection takes the choices again with its meeting id, so a request lost while the
    // stream was down is made good; the translation only while its tab is shown.
    router.meetingIdArrived = [interpret, translation, live] {
        if (interpret)
            interpret->syncToServer();
        if (translation && live->translationTabShown())
            translation->enableOnTabEnter();
    };
    // The listener is installed last: an event arriving earlier would find a router without a
    // session or with only some of its callbacks set.
    ws.setListener(&router);
}

// The timer only sets the rhythm. The value is read from the recorder at each tick, so a tick that
// comes 40 ms late shows a slightly later time but adds no drift to the following ones.
void startMeetingRecordDurationTick(QTimer &tick, MeetingRecordSession &session, MeetingRecordCapture &capture)
{
    tick.setInterval(1000);
    MeetingRecordSession *live = &session;
    MeetingRecordCapture *recorder = &capture;
    // The session is the connection's context object, so the connection ends when the session is
    // destroyed and the raw pointer to it is not used afterwards. The capture has to live at least
    // as long as the session.
    QObject::connect(&tick, &QTimer::timeout, &session, [live, recorder] {
        // In the other phases nothing is handed over, so the session keeps the duration it was
        // last given.
        if (live->phase() == MeetingRecordPhase::recording || live->phase() == MeetingRecordPhase::paused)
            live->onDuration(recorder->elapsedMs());
    });
    tick.start();
}

// The last verdict lives in a shared_ptr because a lambda's captures are constant inside its body,
// while this value has to change from one signal to the next.
void followMeetingRecordConnectivity(ConnectivityMonitor &monitor, MeetingRecordSession &session)
{
    QPointer<ConnectivityMonitor> watched(&monitor);
    MeetingRecordSession *live = &session;
    // changed() also reports the banner and probe flags: only a new verdict counts.
    auto last = std::make_shared<NetworkConnectivityStatus>(monitor.status());
    QObject::connect(&monitor, &ConnectivityMonitor::changed, &session, [watched, live, last] {
        if (!watched)
            return;
        const NetworkConnectivityStatus now = watched->status();
        // The new verdict is stored in every case, also when nothing is reported. Online followed
        // by online reports nothing; online, unknown, online reports online a second time, because
        // the value before it was then unknown.
        if (std::exchange(*last, now) == now || now == NetworkConnectivityStatus::unknown)
            return;
        live->onConnectivityChanged(now == NetworkConnectivityStatus::online);
    });
}

// When the context has no auth runtime, nothing is sent and a warning is logged. The caller gets
// no result, so it cannot tell the two outcomes apart.
void notifyMeetingRecordSessionLost(AppContext &context)
{
    if (AuthSessionRuntime *runtime = AuthSessionRuntime::of(context))
        runtime->bridge().notifyMainWindowSessionLost(true);
    else
        qWarning().noquote() << "[MeetingRecordPage] session lost, but the window has no channel to the main window";
}

// The order of the steps matters. Clock, stream client and capture come before the session, which
// is lent raw pointers to them; the session comes before the controller binding, the microphone
// following and the exit hooks, which all point at it. The context is kept by reference and must
// outlive this object.
MeetingRecordWindowSession::MeetingRecordWindowSession(AppContext &context, MeetingRecordSubWindowExitCoordinator &exit,
                                                       std::optional<QString> scheduleId, std::optional<QString> scheduleTitle,
                                                       std::unique_ptr<MeetingRecordPrompts> prompts, QObject *parent)
    : QObject(parent), m_context(context), m_exit(&exit), m_clock(std::make_unique<SystemClock>()), m_prompts(std::move(prompts))
{
    const std::shared_ptr<AuthService> auth = context.providers().read(authServiceProvider);
    AppConstant *constants = &context.constants();
    MeetingWsClientDeps wsDeps;
    wsDeps.connectEnvironment = &context.webSockets();
    wsDeps.clock = m_clock.get();
    // The base address is read from the constants at each call and not copied, so the client works
    // with the value that holds when it asks.
    wsDeps.baseUrl = [constants] { return QUrl(constants->getBaseUrl()); };
    // The signed-in state is read at each call, so a later sign-in or sign-out is seen. Without a
    // service or a session the user counts as signed out and has no id.
    wsDeps.currentUser = [auth] {
        const bool signedIn = auth && auth->session();
        return MeetingWsUser{signedIn, signedIn ? std::optional<QString>(auth->session()->userId) : std::nullopt};
    };
    m_ws = std::make_unique<MeetingWsClient>(std::move(wsDeps), scheduleId, scheduleTitle);

    (void)AudioRecorderService::of(context); // creates the window's recorder when it has none yet
    m_recorder = AudioRecorderService::attach(context, {});
    // The session's capture and the microphone follower built further down both work on this one
    // recorder, so a change of input concerns the recording the session is running.
    m_capture = meetingRecordCaptureOf(m_recorder);

    MeetingWindowServices &services = MeetingWindowServices::ensure(context);
    m_word = services.createWordInterpretController();
    m_translation = services.createLiveTranslationController();
    m_interpret = services.createInterpretController();
    // A controller may be missing. That is why it is tested here, in the binding and again in the
    // destructor.
    if (m_translation)
        m_translation->loadDefaults(context.messages().currentLocaleName());

    WindowUploadServices &uploads = WindowUploadServices::ensure(context);
    // The session gets raw pointers to clock, stream client, capture and prompts. All four members
    // are declared before m_session, so they are destroyed after it; moving a declaration below
    // m_session would break that.
    MeetingRecordSessionDeps deps;
    deps.clock = m_clock.get();
    deps.ws = m_ws.get();
    deps.capture = m_capture.get();
    deps.store = &uploads.backfillStore();
    deps.prompts = m_prompts.get();
    // Shared ownership lets the callback be copied and keeps the checks alive for as long as a
    // copy of it exists.
    auto checks = std::shared_ptr<MeetingRecordingEntryChecks>(services.createEntryChecks());
    deps.entryChecks = [checks]() -> QCoro::Task<MeetingEntryCheckResult> {
        auto running = checks->run();
        co_return co_await running;
    };
    deps.networkUsable = [constants]() -> QCoro::Task<bool> {
        auto probing = NetworkReachability::check(constants->getBaseUrl());
        co_return co_await probing;
    };
    // The callbacks below can be called when the context is already gone. They test this guarded
    // pointer first and then answer false or do nothing.
    const QPointer<AppContext> alive(&context);
    deps.flushMeeting = [alive](QString meetingId, OfflineAudioHeldAudio held) -> QCoro::Task<bool> {
        if (!alive)
            co_return false;
        // The backfill service is made for this one flush. As a local of the coroutine it stays
        // alive across the wait and goes when the flush has ended; false also stands for a service
        // that could not be made.
        const std::unique_ptr<OfflineAudioBackfillService> backfill = WindowUploadServices::ensure(*alive).createBackfillService();
        if (!backfill)
            co_return false;
        auto flushing = backfill->flushMeeting(meetingId, std::move(held));
        co_return co_await flushing;
    };
    // Here the service lives only until retryLater() returns, while flushMeeting keeps its own
    // until the flush has finished.
    deps.flushMeetingLater = [alive](QString meetingId, OfflineAudioHeldAudio held) {
        if (!alive)
            return;
        if (const std::unique_ptr<OfflineAudioBackfillService> backfill = WindowUploadServices::ensure(*alive).createBackfillService())
            backfill->retryLater(meetingId, std::move(held));
    };
    QPointer<MeetingRecordSubWindowExitCoordinator> exitPointer(&exit);
    deps.leave = [exitPointer](MeetingRecordLeave how) -> QCoro::Task<> {
        // With the coordinator gone there is no exit left to complete, so the task simply ends.
        if (!exitPointer)
            co_return;
        auto leaving = exitPointer->completeExit(how.needSave, how.openPaywall, how.openRecordingPack);
        co_await leaving;
    };
    deps.notifySaved = [alive](std::optional<QString> meetingId) {
        if (alive)
            MeetingRecordExitBridge::ensure(*alive).notifyMeetingSaved(meetingId);
    };
    // The main window may have signed in (again) since this window read the stored session.
    const std::weak_ptr<AuthService> weakAuth = auth;
    // The service is held weakly by the callback, which therefore does not prolong its life, and
    // strongly inside the coroutine, so it cannot vanish while the restore is running.
    deps.recoverSession = [alive, weakAuth]() -> QCoro::Task<bool> {
        const std::shared_ptr<AuthService> service = weakAuth.lock();
        if (!alive || !service)
            co_return false;
        auto restoring = service->tryRestoreSession(false, false);
        const bool restored = co_await restoring;
        // The window's context may have ended during the wait, so it is tested a second time
        // before its HTTP client is touched.
        if (!alive)
            co_return false;
        // The header cache is refreshed whether or not the restore succeeded, and before the
        // caller learns the result and can send its next request.
        alive->http().refreshHeaderCache();
        qInfo().noquote().nospace() << "[MeetingRecordPage] session recovery restored=" << (restored && service->session());
        // A restore that reports success still counts as failed when the service holds no session
        // afterwards.
        co_return restored && service->session();
    };
    const std::shared_ptr<MeetingService> meetings = services.meetingService();
    deps.fetchCandidateSpeakers = [meetings](QString meetingId) -> QCoro::Task<MeetingSpeakerListResult> {
        // Without a meeting service the caller still gets an ordinary result, empty and with a
        // reason text, so it needs no separate path for this case.
        if (!meetings)
            co_return MeetingSpeakerListResult{{}, QStringLiteral("no meeting service")};
        auto fetching = meetings->fetchCandidateSpeakers(std::move(meetingId));
        co_return co_await fetching;
    };
    deps.sessionLost = [alive] {
        if (alive)
            notifyMeetingRecordSessionLost(*alive);
    };
    // The bridge is made with the microphone following, after the session; read when the capture starts.
    const QPointer<MeetingRecordWindowSession> owner(this);
    deps.defaultInputId = [owner] { return readMeetingDefaultInputId(owner ? owner->m_inputBridge.get() : nullptr); };
    // The drive of the support folder, where the gaps are kept, is watched while the window lives.
    deps.freeDiskBytes = services.freeDiskBytes();
    MessageFacility *messages = &context.messages();
    WindowCoreServices *core = &WindowCoreServices::ensure(context);
    // The formatter is kept between notices. The outer shared_ptr makes copies of the callback use
    // the same one, and the inner pointer is empty until the first notice.
    auto dates = std::make_shared<std::unique_ptr<RecordingListDateFormatter>>();
    deps.recoveryNotice = [messages, core, dates](bool restored, qint64 atMs) {
        const S s = S::of(*messages);
        // "HH:mm:ss" in the window's language and time zone, as the window reads them now.
        const QTimeZone chosen(core->timezone().current().toUtf8());
        // A zone id that Qt does not know, an empty one included, falls back to the system's time
        // zone.
        const QTimeZone zone = chosen.isValid() ? chosen : QTimeZone::systemTimeZone();
        const QString locale = messages->currentLocaleName();
        // A new formatter is made only for the first notice or after the language or zone has
        // changed.
        if (!*dates || (*dates)->localeName() != locale || (*dates)->zone() != zone)
            *dates = std::make_unique<RecordingListDateFormatter>(locale, zone);
        // atMs is an instant counted from the epoch in UTC; the formatter brings it into the zone.
        // For example, 3600000 is 01:00:00 UTC and reads 09:00:00 in a zone eight hours ahead.
        const QString at = (*dates)->patternDate(QDateTime::fromMSecsSinceEpoch(atMs, QTimeZone::utc()), QStringLiteral("HH:mm:ss"));
        return restored ? TranscriptFooterNotice{s.meetingNetworkRestoredTimeline(at), QStringLiteral("assets/icons/vexo/check.svg"), true}
                        : TranscriptFooterNotice{s.meetingNetworkDisconnectedTimeline(at), QStringLiteral("assets/icons/vexo/wifi-off.svg"),
                                                 false};
    };
    deps.speakerRenameStrings = [messages] { return MeetingSpeakerRenameStrings::of(S::of(*messages)); };
    deps.serviceRestoredNotice = [messages] {
        return TranscriptFooterNotice{S::of(*messages).meetingRealtimeServiceRestored(), QStringLiteral("assets/icons/vexo/check.svg"),
                                      true};
    };
    m_session = std::make_unique<MeetingRecordSession>(std::move(deps));

    bindMeetingRecordControllers(m_router, *m_session, *m_ws, m_translation.get(), m_interpret.get());

    // The cast gives null when the parent is missing or is not a widget. The microphone dialog
    // then has nothing to open on, and a pick ends without a choice.
    buildMicrophoneFollowing(qobject_cast<QWidget *>(parent));

    startMeetingRecordDurationTick(m_durationTick, *m_session, *m_capture);
    followMeetingRecordConnectivity(WindowCoreServices::ensure(context).connectivity(), *m_session);

    // The coordinator's hooks keep this raw pointer, which holds only because the destructor
    // clears them before the session is destroyed.
    MeetingRecordSession *owned = m_session.get();
    exit.closeVeto = [owned] { return owned->closeVetoed(); };
    exit.exitTeardown = [owned]() -> QCoro::Task<> {
        auto teardown = owned->prepareWindowExitTeardown();
        co_await teardown;
    };
    exit.heldAudioCheck = [owned]() -> QCoro::Task<bool> {
        auto settling = owned->settleHeldAudioBeforeWindowEnds();
        co_return co_await std::move(settling);
    };
    exit.rerunEntryGateHandler = [owned] { owned->rerunEntryGateFromHost(); };
    // The results of the stop and close requests are dropped, so the coordinator does not wait for
    // them or learn how they ended.
    exit.stopRequestHandler = [owned] { (void)owned->confirmStop(); };
    exit.closeRequestHandler = [owned] { (void)owned->handleBack(); };
}

// The body runs before any member is destroyed, so the whole graph still exists while it is
// untied. The guarded m_exit covers the case where the coordinator went first.
MeetingRecordWindowSession::~MeetingRecordWindowSession()
{
    if (m_inputDevices)
        m_inputDevices->dispose();
    // The coordinator outlives the body: nothing of it may reach the session from now on.
    if (m_exit) {
        m_exit->closeVeto = nullptr;
        m_exit->exitTeardown = nullptr;
        m_exit->heldAudioCheck = nullptr;
        m_exit->rerunEntryGateHandler = nullptr;
        m_exit->stopRequestHandler = nullptr;
        m_exit->closeRequestHandler = nullptr;
    }
    // Members are destroyed in reverse order of declaration: the router and the session go before
    // the client. With the listener still set, a late event would reach a destroyed router.
    if (m_ws)
        m_ws->setListener(nullptr);
    // The controllers are disposed only after the listener is detached, so no stream event can
    // reach one that is already disposed.
    if (m_word)
        m_word->dispose();
    if (m_translation)
        m_translation->dispose();
    if (m_interpret)
        m_interpret->dispose();
}

// Needs m_session and m_recorder, so it is called after both exist. Device monitor and input
// bridge are built first, since the follower's dependencies refer to them.
void MeetingRecordWindowSession::buildMicrophoneFollowing(QWidget *pickerContext)
{
    // One audio system object serves both the recorder factory and the device change watch; the
    // shared pointer is handed to both.
    std::shared_ptr<audio::AudioSystem> system = audio::createPulseAudioSystem(QStringLiteral("Vexo input devices"));
    m_inputDevices = std::make_unique<AudioInputDeviceMonitor>(pulseMicrophoneRecorderFactory(system), *m_clock,
                                                               pulseInputDeviceChangeWatch(system));
    m_inputBridge = std::make_unique<DesktopAudioInputBridge>(m_context.messenger(), *m_clock);
    MessageFacility *messages = &m_context.messages();
    const QPointer<QWidget> picker(pickerContext);

    MeetingMicInputFollowerDeps deps
        = meetingMicInputFollowerDeps(*m_clock, *m_inputDevices, *m_inputBridge, m_recorder, *m_session);
    deps.pick = [picker](AudioInputDeviceList list, std::optional<AudioInputDevice> current,
                         std::optional<QString> defaultId) -> QCoro::Task<std::optional<AudioInputDevice>> {
        // The window may have closed before the follower asks for a choice. That counts as no
        // device picked.
        if (!picker)
            co_return std::nullopt;
        auto choosing = MeetingMicInputDeviceDialog::show(picker.data(), std::move(list), std::move(current), std::move(defaultId));
        co_return co_await choosing;
    };
    // The banner texts are looked up when the banner is needed, so they follow a change of
    // language.
    deps.switchedText = [messages](const QString &name) { return S::of(*messages).meetingMicSwitchedBanner(name); };
    deps.reappearedText = [messages](const QString &back, const QString &current) {
        return S::of(*messages).meetingMicDeviceReappearedBanner(back, current);
    };
    m_follower = std::make_unique<MeetingMicInputFollower>(std::move(deps));
    connectMeetingMicInputFollower(*m_follower, *m_inputDevices, *m_session, this);
    // The monitor starts last, when the follower is connected, so its first report is not missed.
    m_inputDevices->start();
}

bool MeetingRecordWindowSession::desktopSystemAudioUnavailable() const
{
    return AudioRecorderService::of(m_context).isDesktopSystemAudioUnavailable();
}

void MeetingRecordWindowSession::openMicrophonePrivacySettings()
{
    // Without a permissions service the request is silently ignored.
    if (const std::shared_ptr<DesktopPermissions> permissions = m_context.providers().read(desktopPermissionsProvider))
        (void)permissions->openSystemSettings(DesktopPermissionKind::microphone);
}

void MeetingRecordWindowSession::openSystemAudioSettings()
{
    qInfo().noquote() << "[MeetingRecordPage] open system sound settings";
}

} // namespace vexo
