#pragma once

#include "models/system_calendar_models.h"

#include <QVariantMap>

#include <optional>

namespace vexo {

// Turns one server event into the argument map of the device calendar bridge.
class SystemCalendarEventConverter
{
public:
    // None unless the event has its basic and schedule parts and a start and end that parse.
    [[nodiscard]] static std::optional<QVariantMap> toDeviceEventArgs(const SysScheduleVal &value,
                                                                      const QString &calendarId);
};

} // namespace vexo
