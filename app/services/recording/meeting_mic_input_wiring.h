#pragma once

#include "services/recording/meeting_mic_input_follower.h"

#include <memory>

class QObject;

namespace vexo {

class AudioInputDeviceMonitor;
class AudioRecorderService;
class DesktopAudioInputBridge;
class MeetingRecordSession;

// What the follower reaches of a recording window: the window's device monitor and default-input
// bridge, the recorder's switch and current input, and the session's phase and microphone hooks.
// The picker and the banner texts are the window's own to add. Everything handed in must outlive
// the follower.
[[nodiscard]] MeetingMicInputFollowerDeps meetingMicInputFollowerDeps(Clock &clock, AudioInputDeviceMonitor &devices,
                                                                      DesktopAudioInputBridge &bridge,
                                                                      std::weak_ptr<AudioRecorderService> recorder,
                                                                      MeetingRecordSession &session);

// The system default input's id as the bridge reads it; none without a bridge, or when the system
// has no default or cannot tell.
[[nodiscard]] QCoro::Task<std::optional<QString>> readMeetingDefaultInputId(DesktopAudioInputBridge *bridge);

// Feeds the follower each list the monitor publishes, hands its unavailable banner to the session
// (whose first audible frame clears it), and starts each new recording on the system default with
// no pin. The connections end with `context`.
void connectMeetingMicInputFollower(MeetingMicInputFollower &follower, AudioInputDeviceMonitor &devices,
                                    MeetingRecordSession &session, QObject *context);

} // namespace vexo
