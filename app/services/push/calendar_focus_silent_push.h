#pragma once

#include "models/calendar_range_view.h"
#include "providers/provider.h"
#include "services/push/silent_push_event.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace vexo {

// One focus push for the calendar on screen. The number tells pushes apart: two pushes about the
// same schedule carry the same event but never the same number.
struct CalendarFocusSilentPushSignal
{
    quint64 sequence = 0;
    SilentPushEvent event;
};

// The last focus push the shell handed to the calendar, or none before the first. UI thread only.
class CalendarFocusSilentPushSignalNotifier : public StateHolderBase
{
    Q_OBJECT

public:
    using StateHolderBase::StateHolderBase;

    [[nodiscard]] const std::optional<CalendarFocusSilentPushSignal> &state() const { return m_state; }
    // Holds the event under the previous number plus one (1 for the first) and tells the listeners.
    void notifyCalendarFocusSilentPush(SilentPushEvent event);

private:
    std::optional<CalendarFocusSilentPushSignal> m_state;
};

// The pushed "scheduleId" trimmed; none when absent or empty.
[[nodiscard]] std::optional<QString> focusScheduleIdFromParams(const QJsonObject &params);

// Whether a focus push concerns the period on screen: with "startTime" or "endTime" (epoch ms)
// in the params, whether that span meets the view's visible range; else the fallback answer.
[[nodiscard]] bool shouldRefreshCalendarAgendaForFocusSilentPush(int firstWeekday, const QJsonObject &params,
                                                                 CalendarRangeView view, bool fallback,
                                                                 const QDateTime &anchor);

} // namespace vexo
