#pragma once

#include "providers/provider.h"
#include "services/calendar/calendar_service.h"
#include "services/calendar/calendar_sync_state.h"
#include "services/calendar/desktop_google_calendar_auth_service.h"
#include "services/calendar/desktop_outlook_calendar_oauth_service.h"
#include "utils/external_url.h"

#include <QPointer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class CalendarSyncRepository;
class Clock;
class PreferenceStore;

// The one holder of the user's external calendar connections (made again for every user): which
// providers are connected, their calendars and e-mails, the sync outcome, one pending message and
// one pending recovery offer. Every server call goes through the repository; Outlook sign-in
// through the browser. Google is refused in this build and the system calendar has no bridge on
// this platform. UI thread.
class CalendarSyncNotifier : public StateHolderBase
{
    Q_OBJECT

public:
    static inline const QString kOutlookSelect = QStringLiteral("__outlook_select__");
    static inline const QString kAuthSuccessRefresh = QStringLiteral("__auth_success_refresh__");
    static inline const QString kOutlookNoCalendars = QStringLiteral("__outlook_no_calendars__");
    static inline const QString kGoogleUnsupported = QStringLiteral("__google_unsupported_market__");
    // The device calendar needs the system's permission; nothing on this platform asks for it.
    static inline const QString kCalendarPermission = QStringLiteral("__calendar_permission__");
    static inline const QString kUnbindSuccess = QStringLiteral("__unbind_success__");
    static inline const QString kUnbindFailed = QStringLiteral("__unbind_failed__");
    static inline const QString kSelectAtLeastOne = QStringLiteral("__select_at_least_one__");
    static inline const QString kUnsupportedOperation = QStringLiteral("__unsupported_operation__");

    struct Deps
    {
        std::shared_ptr<CalendarSyncRepository> repository;
        CalendarService::SessionSource session;
        std::shared_ptr<PreferenceStore> prefs; // may be null: nothing is kept
        ExternalUrlLauncher launcher;
        QString schemeTemplate;
        Clock *clock = nullptr; // null: the system clock
    };

    explicit CalendarSyncNotifier(Deps deps, QObject *parent = nullptr);
    ~CalendarSyncNotifier() override;

    [[nodiscard]] const CalendarSyncState &state() const { return m_state; }
    [[nodiscard]] DesktopOutlookCalendarOAuthService *outlookAuthorisation() const { return m_outlookInFlight; }
    // Never starts a sign-in in this build; a Google disconnect and a cancel stop it all the same.
    [[nodiscard]] DesktopGoogleCalendarAuthService *googleAuthService() const { return m_google.get(); }

    // Single flight: a call while a pass runs waits for it (asking it to sync when it has not
    // reached its sync yet).
    QCoro::Task<void> reconcile(bool includeSync = false);
    QCoro::Task<void> connect(CalendarSyncProvider provider);
    QCoro::Task<void> disconnect(CalendarSyncProvider provider);
    QCoro::Task<CalendarSyncActionResult> syncOutlookCalendarNow();
    QCoro::Task<CalendarSyncActionResult> syncGoogleCalendarNow();
    QCoro::Task<CalendarSyncActionResult> completeExternalCalendarSelection(CalendarSyncProvider provider,
                                                                          QStringList calendarIds,
                                                                          QList<ExternalCalendarInfo> offered);
    QCoro::Task<CalendarSyncActionResult> completeOutlookSelection(QStringList calendarIds,
                                                                  QList<ExternalCalendarInfo> offered);
    // An empty choice is saved too; only a non-empty one is synced.
    QCoro::Task<CalendarSyncActionResult> completeGoogleSelection(QStringList calendarIds,
                                                                 QList<ExternalCalendarInfo> offered);
    QCoro::Task<std::optional<QList<ExternalCalendarInfo>>> refreshExternalCalendars(CalendarSyncProvider provider);
    // A push asking for a sync: "outlook" (any case, spaces around) syncs an enabled Outlook.
    QCoro::Task<void> silentResyncFromPush(QString provider);
    // The calendar's pull to refresh: the Outlook connection and calendars afresh, then the
    // page's reload, then a sync. False when any of it failed.
    QCoro::Task<bool> syncForPullRefresh(std::function<QCoro::Task<void>()> reload);
    // After the user saved a schedule: none when no connected calendar needed a sync.
    QCoro::Task<std::optional<bool>> syncConnectedCalendarsAfterSave();
    // No system calendar on this platform: never a result.
    QCoro::Task<std::optional<CalendarSyncActionResult>> pushSystemCalendarIfEnabled();

public slots:
    // Coming back from the browser checks a running sign-in at once.
    void onAppLifecycleChanged(Qt::ApplicationState state);

public:
    // A callback address of the app, as the protocol bridge hands it over.
    void handleCallbackUrl(const QUrl &url);
    void cancelPendingAuthorization();
    void clearMessage();
    void clearRecovery();
    void acknowledgeRecoveryToast();
    void clearOutlookSelectionSyncing();
    void clearGoogleSelectionSyncing();
    void clearStaleSelectionSyncingFlags();

signals:
    // A reconcile pass ended.
    void reconcileEnded();

protected:
    // Publishes a new state to every reader.
    void setState(CalendarSyncState next);

private:
    struct ProviderSyncFields;
    QCoro::Task<CalendarSyncActionResult> syncProviderNow(const ProviderSyncFields &fields, QString word);
    static inline const QString kOutlookWord = QStringLiteral("outlook");
    static inline const QString kGoogleWord = QStringLiteral("google");

    [[nodiscard]] std::optional<QString> userId() const;
    void persist(const CalendarSyncState &state, const std::optional<QString> &systemCalendarsJson = std::nullopt);
    QCoro::Task<void> runReconcilePass();
    QCoro::Task<void> connectOutlook();
    QCoro::Task<void> openOutlookSelectionAfterAuth(std::optional<QString> email);
    QCoro::Task<void> disconnectOutlook();
    QCoro::Task<void> disconnectGoogle();
    QCoro::Task<void> disconnectSystem();
    QCoro::Task<bool> outlookConnectedOnServer();
    // Syncs Outlook and lists its calendars again; false when the sync or a selected calendar failed.
    QCoro::Task<bool> syncOutlookAndRelist();
    static CalendarSyncState applyConnectionItem(CalendarSyncState state, const std::optional<CalendarConnectionItem> &item);

    Deps m_deps;
    CalendarSyncState m_state;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QPointer<DesktopOutlookCalendarOAuthService> m_outlookInFlight;
    std::unique_ptr<DesktopOutlookCalendarOAuthService> m_outlook;
    std::unique_ptr<DesktopGoogleCalendarAuthService> m_google;
    bool m_reconciling = false;
    bool m_includeSync = false;
};

// The first trimmed, non-empty account e-mail of the list; none without one.
[[nodiscard]] std::optional<QString> calendarFirstAccountEmail(const QList<ExternalCalendarInfo> &calendars);
// Some selected calendar of the list reports a sync error.
[[nodiscard]] bool calendarsHaveSyncError(const QList<ExternalCalendarInfo> &calendars);

} // namespace vexo
