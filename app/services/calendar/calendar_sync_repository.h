#pragma once

#include "models/calendar_sync_models.h"
#include "network/http_manager.h"
#include "services/calendar/calendar_service.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vexo {

class PreferenceStore;

// An authorisation start: the result, and the start itself on success.
struct CalendarOAuthStartResult
{
    CalendarSyncActionResult result;
    std::optional<CalendarOAuthStart> start;
};

// A saved calendar selection: the result, and the list the server answered with, when it sent one.
struct CalendarSelectionSaveResult
{
    CalendarSyncActionResult result;
    std::optional<QList<ExternalCalendarInfo>> calendars;
};

// The external-calendar calls under "/quarnasst-focus/api/v2/schedule": connections, browser
// authorisations, calendar lists and selections, syncs and unbinding. Every call asks for the
// environment's region, answers a result and never throws; the user is read from the session at
// each call. Failures carry a message code ("__network_error_retry__") or the server's own text,
// which the sync messages turn into the window's words. Holds no state. UI thread.
class CalendarSyncRepository
{
public:
    static inline const QString kBasePath = QStringLiteral("/quarnasst-focus/api/v2/schedule");

    static inline const QString kSessionExpired = QStringLiteral("__session_expired__");
    static inline const QString kNetworkError = QStringLiteral("__network_error_retry__");
    static inline const QString kAuthUrlFailed = QStringLiteral("__auth_url_failed__");
    static inline const QString kSaveSyncScopeFailed = QStringLiteral("__save_sync_scope_failed__");
    static inline const QString kCalendarSyncFailed = QStringLiteral("__calendar_sync_failed__");
    static inline const QString kAccountManageFailed = QStringLiteral("__account_manage_failed__");
    static inline const QString kGoogleManageFailed = QStringLiteral("__google_manage_failed__");
    static inline const QString kGoogleSyncFailed = QStringLiteral("__google_sync_failed__");
    static inline const QString kSystemSyncSetupFailed = QStringLiteral("__system_sync_setup_failed__");

    // Manage types: 1 asks whether the account is connected, 2 unbinds it.
    static constexpr int kManageStatus = 1;
    static constexpr int kManageUnbind = 2;

    CalendarSyncRepository(HttpManager &http, CalendarService::SessionSource session,
                           std::shared_ptr<const PreferenceStore> prefs = nullptr);

    // None on any failure.
    QCoro::Task<std::optional<CalendarConnectionsSnapshot>> fetchCalendarConnections();
    // The stored device id; else "desktop-" and the user id, or "desktop-unknown" without a user.
    [[nodiscard]] QString resolveDeviceId() const;
    // provider is trimmed and lower-cased; an empty scheme template sends an empty object.
    QCoro::Task<CalendarOAuthStartResult> createExternalCalendarAuthUrl(QString provider, QString schemeTemplate);
    // None on any failure; asks without looking at the session first.
    QCoro::Task<std::optional<CalendarOAuthResult>> fetchExternalCalendarOAuthResult(QString provider,
                                                                                      QString requestId);
    QCoro::Task<std::optional<QList<ExternalCalendarInfo>>> listExternalCalendars(QString provider);
    QCoro::Task<CalendarSelectionSaveResult> saveExternalCalendarSelection(QStringList calendarIds, QString provider);
    // Outlook; the content is the number of synced rules.
    QCoro::Task<CalendarSyncActionResult> syncExternalCalendar();
    // Outlook; the content is the answer's truth.
    QCoro::Task<CalendarSyncActionResult> manageExternalCalendar(int type);
    QCoro::Task<CalendarSyncActionResult> manageGoogleCalendar(int type);
    QCoro::Task<CalendarSyncActionResult> syncGoogleCalendar();
    QCoro::Task<CalendarSyncActionResult> selectSyncSystemCalendar();

    // The Outlook manage content's truth: true, a number other than 0, or "true", "1", "yes".
    [[nodiscard]] static bool manageTruth(const QCborValue &content);

private:
    [[nodiscard]] std::optional<UserSession> currentSession() const;
    QCoro::Task<CalendarSyncActionResult> postAction(QString path, std::optional<QJsonValue> body, QString failure);

    HttpManager &m_http;
    CalendarService::SessionSource m_session;
    std::shared_ptr<const PreferenceStore> m_prefs;
};

} // namespace vexo
