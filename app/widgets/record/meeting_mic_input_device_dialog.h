#pragma once

#include "services/media/audio_input_device.h"

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace vexo {

// The microphone picker of the recording window: one row per microphone, the shown one selected
// (else the system default's, else the first). A choice closes it with that device, also the
// selected one; a click outside, Escape and the close icon close it with none.
class MeetingMicInputDeviceDialog
{
public:
    static QCoro::Task<std::optional<AudioInputDevice>> show(QWidget *context, AudioInputDeviceList devices,
                                                             std::optional<AudioInputDevice> current,
                                                             std::optional<QString> defaultId);
};

} // namespace vexo
