#pragma once

#include "models/account_menu_key.h"
#include "providers/app_providers.h"
#include "providers/provider.h"
#include "providers/provider_container.h"
#include "services/push/calendar_focus_silent_push.h"
#include "services/push/silent_push_bus.h"

#include <QString>

#include <optional>

namespace vexo {

// The meeting a push landing asked for; the recordings module takes it as its initial meeting and
// clears it once consumed. Sign-out clears it too.
inline const Provider<StateHolder<std::optional<QString>>> pendingPushMeetingIdProvider{
    QStringLiteral("pendingPushMeetingIdProvider"),
    [](ProviderContainer &) { return std::make_shared<StateHolder<std::optional<QString>>>(std::nullopt); }};

// The deep link into settings: whoever wants the user on a menu entry writes the key; the shell opens
// settings there and resets it to none.
inline const Provider<StateHolder<std::optional<AccountMenuKey>>> pendingSettingsMenuKeyProvider{
    QStringLiteral("pendingSettingsMenuKeyProvider"),
    [](ProviderContainer &) { return std::make_shared<StateHolder<std::optional<AccountMenuKey>>>(std::nullopt); }};

// The last focus push that arrived while the calendar was on screen; the calendar follows each new one.
inline const Provider<CalendarFocusSilentPushSignalNotifier> calendarFocusSilentPushSignalProvider{
    QStringLiteral("calendarFocusSilentPushSignalProvider"),
    [](ProviderContainer &) { return std::make_shared<CalendarFocusSilentPushSignalNotifier>(); }};

// Counts requests to reload the calendar module's visible period (a calendar sync push while it is
// shown); the calendar reloads on every change.
inline const Provider<StateHolder<quint64>> calendarModuleRefreshSignalProvider{
    QStringLiteral("calendarModuleRefreshSignalProvider"),
    [](ProviderContainer &) { return std::make_shared<StateHolder<quint64>>(0); }};

inline void requestCalendarModuleAgendaRefresh(ProviderContainer &providers)
{
    const auto counter = providers.read(calendarModuleRefreshSignalProvider);
    counter->setState(counter->state() + 1);
}

// The window's silent-push bus: the recordings list, the chat page and the shell listen on it.
// Cleared at sign-out.
inline const Provider<SilentPushBus> silentPushBusProvider{
    QStringLiteral("silentPushBusProvider"), [](ProviderContainer &) { return std::make_shared<SilentPushBus>(); }};

} // namespace vexo
