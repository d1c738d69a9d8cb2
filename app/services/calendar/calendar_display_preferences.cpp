/*
 * Holds the display preferences in memory and passes them between the views and the server. Edits
 * change the state first and are sent afterwards, while m_edits lets the single load notice that
 * an edit overtook it.
 */
#include "services/calendar/calendar_display_preferences.h"

#include "services/calendar/calendar_service.h"

#include <QPointer>
#include <QTimer>

namespace vexo {

QCborMap CalendarDisplayPreferences::toJson() const
{
    return QCborMap{{QStringLiteral("firstDayOfWeek"), firstDayOfWeek},
                    {QStringLiteral("showLunarCalendar"), showLunarCalendar}};
}

CalendarDisplayPreferencesNotifier::CalendarDisplayPreferencesNotifier(std::shared_ptr<CalendarService> service,
                                                                       QObject *parent)
    : StateHolderBase(parent)
    , m_service(std::move(service))
{
    // After the constructor returns, so the first reader sees the defaults at once.
    QTimer::singleShot(0, this, [this] { hydrate(); });
}

void CalendarDisplayPreferencesNotifier::setState(CalendarDisplayPreferences value)
{
    // An equal value emits nothing, so listeners do not redraw for it.
    if (value == m_state)
        return;
    m_state = value;
    emit changed();
}

QCoro::Task<void> CalendarDisplayPreferencesNotifier::hydrate()
{
    if (m_hydrated)
        co_return;
    // Set before the first wait, so a second call during the load returns at once; a failed load
    // is not repeated either.
    m_hydrated = true;
    if (!m_service)
        co_return;
    QPointer<CalendarDisplayPreferencesNotifier> alive(this);
    const std::shared_ptr<CalendarService> service = m_service;
    // If m_edits was 0 here and is 1 when the answer arrives, the answer is dropped.
    const quint64 edits = m_edits;
    const CalendarPreferenceResult result = co_await service->fetchSchedulePreference();
    // alive is tested first because the notifier may be gone by now and m_edits with it.
    if (alive && result.preference && edits == m_edits)
        setState(CalendarDisplayPreferences::fromServer(*result.preference));
}

QCoro::Task<std::optional<QString>> CalendarDisplayPreferencesNotifier::setFirstDayOfWeek(qint64 value)
{
    ++m_edits;
    setState(m_state.copyWith(value, std::nullopt));
    if (!m_service)
        co_return std::nullopt;
    // Only this local copy is used from here on, so the wait does not depend on the notifier. The
    // server counts weekdays: 0 is sent as 7, another value as 1.
    const std::shared_ptr<CalendarService> service = m_service;
    // The answer is not applied: the local value stands until the next load.
    const CalendarPreferenceResult result = co_await service->updateSchedulePreference(value == 0 ? 7 : 1, std::nullopt);
    co_return result.errorMessage;
}

QCoro::Task<std::optional<QString>> CalendarDisplayPreferencesNotifier::setShowLunarCalendar(bool flag)
{
    ++m_edits;
    setState(m_state.copyWith(std::nullopt, flag));
    if (!m_service)
        co_return std::nullopt;
    const std::shared_ptr<CalendarService> service = m_service;
    const CalendarPreferenceResult result = co_await service->updateSchedulePreference(std::nullopt, flag);
    co_return result.errorMessage;
}

} // namespace vexo
