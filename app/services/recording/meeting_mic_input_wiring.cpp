/*
 * Fills the follower's dependency struct with small adapters over the window's services, then
 * joins follower, monitor and session by signals. Requests go out through the lambdas; news comes
 * in through the connections: a new device list, a change in the follower, a session turning live.
 * The recorder is held weakly and looked up at each call, while the monitor, bridge and session
 * are held by reference.
 */
#include "services/recording/meeting_mic_input_wiring.h"

#include "services/media/audio_input_device_monitor.h"
#include "services/media/audio_recorder_service.h"
#include "services/media/desktop_audio_input_bridge.h"
#include "services/recording/meeting_record_session.h"

namespace vexo {

namespace {

bool micWiringSessionLive(const MeetingRecordSession &session)
{
    return session.phase() == MeetingRecordPhase::recording || session.phase() == MeetingRecordPhase::paused;
}

} // namespace

QCoro::Task<std::optional<QString>> readMeetingDefaultInputId(DesktopAudioInputBridge *bridge)
{
    if (!bridge)
        co_return std::nullopt;
    auto reading = bridge->getDefaultInputDeviceId();
    const Result<std::optional<QString>> id = co_await std::move(reading);
    // A failed read and a system without a default both come out as none, so callers cannot tell
    // them apart.
    co_return id.ok() ? id.value() : std::nullopt;
}

MeetingMicInputFollowerDeps meetingMicInputFollowerDeps(Clock &clock, AudioInputDeviceMonitor &devices,
                                                        DesktopAudioInputBridge &bridge,
                                                        std::weak_ptr<AudioRecorderService> recorder,
                                                        MeetingRecordSession &session)
{
    MeetingMicInputFollowerDeps deps;
    deps.clock = &clock;
    deps.devices = [&devices] { return devices.devices(); };
    deps.refreshDevices = [&devices]() -> QCoro::Task<> {
        devices.refresh();
        co_return;
    };
    deps.defaultInputId = [&bridge] { return readMeetingDefaultInputId(&bridge); };
    // The captured recorder lives in the closure, not in the coroutine's frame, so it is read only
    // before the await. The local shared pointer then keeps the service alive until the switch has
    // ended.
    deps.setPreferredInput = [recorder](AudioInputDevice device, bool strict) -> QCoro::Task<bool> {
        const std::shared_ptr<AudioRecorderService> service = recorder.lock();
        if (!service)
            co_return false;
        auto switching = service->setPreferredInputDevice(std::move(device), strict);
        const Result<bool> switched = co_await std::move(switching);
        co_return switched.ok() && switched.value();
    };
    deps.recorderInput = [recorder]() -> std::optional<AudioInputDevice> {
        const std::shared_ptr<AudioRecorderService> service = recorder.lock();
        return service ? service->currentInputDevice() : std::nullopt;
    };
    deps.isLive = [&session] { return micWiringSessionLive(session); };
    deps.noDeviceLeft = [&session] { (void)session.onMicrophoneLost(); };
    deps.beginInputDetectGrace = [&session] { session.onMicrophoneSwitched(); };
    return deps;
}

void connectMeetingMicInputFollower(MeetingMicInputFollower &follower, AudioInputDeviceMonitor &devices,
                                    MeetingRecordSession &session, QObject *context)
{
    // Captured as plain pointers, so follower and session must stay alive as long as a connection
    // can still fire.
    MeetingMicInputFollower *followed = &follower;
    MeetingRecordSession *recording = &session;
    QObject::connect(&devices, &AudioInputDeviceMonitor::devicesChanged, context,
                     [followed](const AudioInputDeviceList &list) { (void)followed->handleMicDevicesChanged(list); });
    QObject::connect(followed, &MeetingMicInputFollower::changed, context, [followed, recording] {
        if (followed->micUnavailable()) {
            recording->setMicUnavailable(true);
            followed->clearMicUnavailable();
        }
    });
    // Seeded with the present phase, so a session that is already live when connected does not
    // count as a new recording.
    auto wasLive = std::make_shared<bool>(micWiringSessionLive(session));
    QObject::connect(recording, &MeetingRecordSession::changed, context, [followed, recording, wasLive] {
        const bool live = micWiringSessionLive(*recording);
        // Only the step from not live to live starts the follower afresh. Recording to paused and
        // back does not, since both phases count as live.
        if (live && !*wasLive)
            (void)followed->beginRecording();
        *wasLive = live;
    });
}

} // namespace vexo
