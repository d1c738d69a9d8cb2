/*
 * Decides from two snapshots of the microphone list what a change means for the recording, without
 * keeping any state or switching anything itself. Both functions compare before with after, so
 * they react to the moment of a change and not to a lasting condition.
 */
#include "services/meeting/meeting_mic_device_change.h"

#include <algorithm>

namespace vexo {

namespace {

bool micListHasId(const AudioInputDeviceList &devices, const QString &id)
{
    return std::any_of(devices.begin(), devices.end(), [&](const AudioInputDevice &d) { return d.id == id; });
}

// Makes a missing id and a blank one the same case for the callers.
QString micTrimmedOrEmpty(const std::optional<QString> &text) { return text ? text->trimmed() : QString(); }

} // namespace

const MeetingMicDeviceChangeDecision &MeetingMicDeviceChangeDecision::none()
{
    static const MeetingMicDeviceChangeDecision decision;
    return decision;
}

MeetingMicDeviceChangeDecision decideMeetingMicDeviceChange(const std::optional<QString> &missingId,
                                                           const AudioInputDeviceList &current,
                                                           const AudioInputDeviceList &previous,
                                                           const std::optional<AudioInputDevice> &shown,
                                                           const std::optional<QString> &defaultId)
{
    // With previous {A, B}, current {B} and A shown, A is lost and B takes over. A second call
    // with {B} as both lists no longer matches.
    if (shown && micListHasId(previous, shown->id) && !micListHasId(current, shown->id)) {
        MeetingMicDeviceChangeDecision decision;
        decision.lostDeviceLabel = shown->label;
        if (current.isEmpty()) {
            decision.action = MeetingMicDeviceChangeAction::noDeviceAvailable;
            return decision;
        }
        decision.action = MeetingMicDeviceChangeAction::switchedToFallback;
        // current.first() is evaluated even when a device was picked, so the empty list has to be
        // handled above.
        decision.fallbackDevice = pickInputDevice(current, defaultId).value_or(current.first());
        return decision;
    }
    const QString missing = micTrimmedOrEmpty(missingId);
    // The device must be new in the list: with A missing, previous {B} and current {A, B} report
    // it, while {A, B} twice does not.
    if (missing.isEmpty() || micListHasId(previous, missing) || !micListHasId(current, missing))
        return MeetingMicDeviceChangeDecision::none();
    MeetingMicDeviceChangeDecision decision;
    decision.action = MeetingMicDeviceChangeAction::previousDeviceReappeared;
    decision.reappearedDevice = pickInputDevice(current, missing);
    return decision;
}

// A first known default, from none to A, is not a change, nor is " A " after "A".
bool shouldReassertPinnedInputOnSystemDefaultChange(const std::optional<QString> &newId,
                                                    const std::optional<QString> &previousId)
{
    const QString next = micTrimmedOrEmpty(newId);
    const QString before = micTrimmedOrEmpty(previousId);
    return !next.isEmpty() && !before.isEmpty() && next != before;
}

} // namespace vexo
