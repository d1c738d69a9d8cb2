#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace vexo {

// One microphone: the capture endpoint id and the name shown to the user. Same device = same id.
struct AudioInputDevice
{
    QString id;
    QString label;

    // A blank label shows the id.
    [[nodiscard]] QString displayLabel() const { return label.trimmed().isEmpty() ? id : label; }
    friend bool operator==(const AudioInputDevice &a, const AudioInputDevice &b)
    {
        return a.id == b.id && a.label == b.label;
    }
};

using AudioInputDeviceList = QList<AudioInputDevice>;

// The list without the operating system's internal aggregate device.
[[nodiscard]] AudioInputDeviceList filterUserSelectableInputDevices(const AudioInputDeviceList &devices);
// The first device whose id equals the trimmed preferred id; none for an empty list or blank id.
[[nodiscard]] std::optional<AudioInputDevice> pickInputDevice(const AudioInputDeviceList &devices,
                                                              const std::optional<QString> &preferredId);
// The microphone to show as selected: the active one when listed, else the preferred one, else the first.
[[nodiscard]] std::optional<AudioInputDevice> resolveDisplayInputDevice(const AudioInputDeviceList &devices,
                                                                        const std::optional<AudioInputDevice> &active,
                                                                        const std::optional<QString> &preferredId);

} // namespace vexo
