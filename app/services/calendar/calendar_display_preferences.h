#pragma once

#include "models/calendar_entry_draft.h"
#include "providers/provider.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace vexo {

class CalendarService;

// How the calendar views are drawn: the first day of the week and lunar labels.
struct CalendarDisplayPreferences
{
    qint64 firstDayOfWeek = 0; // 0: weeks begin on Sunday; any other value (1) Monday
    bool showLunarCalendar = false;

    [[nodiscard]] static CalendarDisplayPreferences fromServer(const CalendarSchedulePreference &preference)
    {
        return {preference.firstDayOfWeek, preference.showLunarCalendar};
    }
    // {"firstDayOfWeek", "showLunarCalendar"}
    [[nodiscard]] QCborMap toJson() const;
    [[nodiscard]] CalendarDisplayPreferences copyWith(std::optional<qint64> firstDay, std::optional<bool> lunar) const
    {
        return {firstDay.value_or(firstDayOfWeek), lunar.value_or(showLunarCalendar)};
    }
    // The first weekday of agenda queries: 7 for 0, else 1.
    [[nodiscard]] int firstWeekday() const { return firstDayOfWeek == 0 ? 7 : 1; }

    bool operator==(const CalendarDisplayPreferences &) const = default;
};

// The user's display preferences: the defaults, then the server's values (loaded once right after
// it is made; it is made again for every user), changed at once by the user's edits, which are
// then sent to the server. No path reports an error: a failed load keeps the defaults, a failed
// save the local value. UI thread only.
class CalendarDisplayPreferencesNotifier : public StateHolderBase
{
    Q_OBJECT

public:
    // service may be null (nothing loads or saves then).
    explicit CalendarDisplayPreferencesNotifier(std::shared_ptr<CalendarService> service, QObject *parent = nullptr);

    [[nodiscard]] const CalendarDisplayPreferences &state() const { return m_state; }

    // value 0 (Sunday first) or 1 (Monday first). Both apply at once and answer the service's
    // error text when the server did not save the value (which the next load then brings back),
    // so the caller can say so; none when it was saved.
    QCoro::Task<std::optional<QString>> setFirstDayOfWeek(qint64 value);
    QCoro::Task<std::optional<QString>> setShowLunarCalendar(bool flag);
    // Loads the server's values once; runs by itself right after construction.
    QCoro::Task<void> hydrate();

private:
    void setState(CalendarDisplayPreferences value);

    std::shared_ptr<CalendarService> m_service;
    CalendarDisplayPreferences m_state;
    bool m_hydrated = false;
    quint64 m_edits = 0; // a load that answers after an edit does not undo it
};

} // namespace vexo
