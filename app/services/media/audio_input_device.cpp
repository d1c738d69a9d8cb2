/*
 * Filters a microphone list and chooses an entry by id, returning the listed entry itself so that
 * the label is the list's current one.
 */
#include "services/media/audio_input_device.h"

namespace vexo {

namespace {

const QString kAggregatePrefix = QStringLiteral("CADefaultDeviceAggregate");

} // namespace

AudioInputDeviceList filterUserSelectableInputDevices(const AudioInputDeviceList &devices)
{
    AudioInputDeviceList out;
    for (const AudioInputDevice &device : devices) {
        // Either field is enough to drop the device, so an aggregate with an ordinary label is
        // still caught by its id.
        if (device.label.trimmed().startsWith(kAggregatePrefix) || device.id.trimmed().startsWith(kAggregatePrefix))
            continue;
        out.append(device);
    }
    return out;
}

std::optional<AudioInputDevice> pickInputDevice(const AudioInputDeviceList &devices,
                                                const std::optional<QString> &preferredId)
{
    const QString id = preferredId ? preferredId->trimmed() : QString();
    if (devices.isEmpty() || id.isEmpty())
        return std::nullopt;
    // Only the wanted id was trimmed; listed ids are compared as they stand, case included.
    for (const AudioInputDevice &device : devices)
        if (device.id == id)
            return device;
    return std::nullopt;
}

std::optional<AudioInputDevice> resolveDisplayInputDevice(const AudioInputDeviceList &devices,
                                                          const std::optional<AudioInputDevice> &active,
                                                          const std::optional<QString> &preferredId)
{
    if (devices.isEmpty())
        return std::nullopt;
    // The active device is looked up again by id, so one that has left the list falls through to
    // the preferred one.
    const QString activeId = active ? active->id.trimmed() : QString();
    if (!activeId.isEmpty())
        for (const AudioInputDevice &device : devices)
            if (device.id == activeId)
                return device;
    if (auto picked = pickInputDevice(devices, preferredId))
        return picked;
    // first() needs a list that is not empty, which the test at the top ensures.
    return devices.first();
}

} // namespace vexo
