#pragma once

#include "models/calendar_sync_models.h"

#include <QList>
#include <QString>

#include <optional>

namespace vexo {

// The recovery the screens offer for recoveryProvider: reconnect after an expired or failed
// authorisation, retry a failed sync.
enum class CalendarSyncRecoveryKind { none, expired, syncFailed, authFailed };

// The user's external calendar connections as the screens show them. A value: every change is
// a new state published by CalendarSyncNotifier.
struct CalendarSyncState
{
    bool ready = false; // the first reconcile has published
    bool systemEnabled = false;
    bool systemPermission = false;
    bool googleEnabled = false;
    bool googlePermission = false;
    bool outlookEnabled = false;
    bool outlookPermission = false;
    CalendarProviderAuthStatus systemStatus = CalendarProviderAuthStatus::idle;
    CalendarProviderAuthStatus googleStatus = CalendarProviderAuthStatus::idle;
    CalendarProviderAuthStatus outlookStatus = CalendarProviderAuthStatus::idle;
    bool systemDisconnecting = false;
    bool googleDisconnecting = false;
    bool outlookDisconnecting = false;
    bool systemSyncingSelection = false;
    bool googleSyncingSelection = false;
    bool outlookSyncingSelection = false;
    QList<ExternalCalendarInfo> outlookCalendars;
    QList<ExternalCalendarInfo> googleCalendars;
    std::optional<QString> googleEmail;
    std::optional<QString> outlookEmail;
    // One pending message for the screen: a message code or a server's text.
    std::optional<QString> lastMessage;
    CalendarSyncRecoveryKind recoveryKind = CalendarSyncRecoveryKind::none;
    std::optional<CalendarSyncProvider> recoveryProvider;
    bool recoveryToastAcknowledged = false;

    [[nodiscard]] bool outlookConnected() const
    {
        return outlookStatus == CalendarProviderAuthStatus::authorized
            || outlookStatus == CalendarProviderAuthStatus::syncFailed || (outlookEnabled && outlookPermission);
    }
    [[nodiscard]] bool googleConnected() const
    {
        return googleStatus == CalendarProviderAuthStatus::authorized
            || googleStatus == CalendarProviderAuthStatus::syncFailed || (googleEnabled && googlePermission);
    }
    [[nodiscard]] bool systemConnected() const
    {
        return systemStatus == CalendarProviderAuthStatus::authorized
            || systemStatus == CalendarProviderAuthStatus::syncFailed;
    }

    // A new recovery offer (another kind or provider) is shown once more.
    [[nodiscard]] CalendarSyncState withRecovery(CalendarSyncRecoveryKind kind, std::optional<CalendarSyncProvider> provider) const
    {
        CalendarSyncState next = *this;
        if (kind != recoveryKind || provider != recoveryProvider)
            next.recoveryToastAcknowledged = false;
        next.recoveryKind = kind;
        next.recoveryProvider = provider;
        return next;
    }
    [[nodiscard]] CalendarSyncState withoutRecovery() const
    {
        CalendarSyncState next = *this;
        next.recoveryKind = CalendarSyncRecoveryKind::none;
        next.recoveryProvider.reset();
        return next;
    }
};

// The providers the screens offer, in display order: Outlook only in this build.
[[nodiscard]] QList<CalendarSyncProvider> supportedCalendarSyncProviders();

} // namespace vexo
