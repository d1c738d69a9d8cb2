#pragma once

#include "services/calendar/calendar_sync_state.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace vexo {

class CalendarAccountRow;
class CalendarSyncNotifier;
class ProviderContainer;
class VexoDesktopDialogPanel;
class VexoDialogRoute;
class VexoSegmentedControl;
class VexoSwitch;

// What the calendar settings tell the calendar page; each is called with forceNetwork false.
struct CalendarSettingsCallbacks
{
    // A connection, disconnection, sync or selection changed what the agenda may hold.
    std::function<void(bool forceNetwork)> onCalendarsChanged;
    // A display preference changed.
    std::function<void(bool forceNetwork)> onPreferencesChanged;
};

// The calendar settings: the external calendar accounts (connect through the browser, choose the
// calendars, sync, disconnect) over the session's sync holder, and the calendar's display
// preferences (first day of the week, lunar dates) over its display-preference holder. The panel
// is built again whenever the accounts, the language or the window's texts change, so it always
// shows the holders' values in the window's language. Outcomes are told as toasts; closing the
// dialog abandons a browser sign-in that still runs.
class CalendarSettingsPage : public QWidget
{
    Q_OBJECT

public:
    CalendarSettingsPage(ProviderContainer &providers, CalendarSettingsCallbacks callbacks,
                         std::function<void()> close, QWidget *parent = nullptr);
    ~CalendarSettingsPage() override;

    [[nodiscard]] VexoDesktopDialogPanel *panel() const { return m_panel; }
    [[nodiscard]] VexoSegmentedControl *weekStartControl() const { return m_weekStart; }
    // None when the language shows no lunar dates.
    [[nodiscard]] VexoSwitch *lunarSwitch() const { return m_lunar; }
    // None without a sync holder (a container without an app context).
    [[nodiscard]] CalendarAccountRow *outlookRow() const { return m_outlookRow; }
    [[nodiscard]] bool loading() const { return m_loading; }

    // What the controls do: apply the value at once, save it, then tell the calendar page.
    QCoro::Task<void> chooseFirstDayOfWeek(qint64 value);
    QCoro::Task<void> chooseShowLunar(bool flag);

    // The dialog closed: a browser sign-in that still runs is abandoned.
    void abandonSignIn();
    QCoro::Task<void> handleConnect(CalendarSyncProvider provider = CalendarSyncProvider::outlook);
    QCoro::Task<void> handleDisconnect(CalendarSyncProvider provider = CalendarSyncProvider::outlook);
    QCoro::Task<void> handleRecover(CalendarSyncProvider provider = CalendarSyncProvider::outlook);
    // Google's two questions before its connect, which this build answers with its refusal.
    void confirmAndConnectGoogle();
    // The system's calendar permission is missing: offers its settings page.
    void promptCalendarAuthorization();
    // The connected Google account: sync now or end the connection.
    QCoro::Task<void> openGoogleConnectedDialog();
    QCoro::Task<void> openSelection(QList<ExternalCalendarInfo> calendars, bool alreadyConnected);

signals:
    // The selection dialog closed; its answer is held by the waiting step.
    void selectionAnswered();

private:
    void rebuild();
    [[nodiscard]] QWidget *buildBody(QWidget *parent);
    [[nodiscard]] QWidget *buildAccountRow(CalendarSyncProvider provider, QWidget *parent);
    void reportSaveFailure(const std::optional<QString> &error);
    QCoro::Task<void> start();
    void followSyncState();
    void toastMessage(const QString &message);
    void maybeShowRecoveryToast();
    void confirmDisconnect(CalendarSyncProvider provider = CalendarSyncProvider::outlook);
    void calendarsChanged();

    ProviderContainer &m_providers;
    CalendarSettingsCallbacks m_callbacks;
    std::function<void()> m_close;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    VexoDesktopDialogPanel *m_panel = nullptr;
    VexoSegmentedControl *m_weekStart = nullptr;
    VexoSwitch *m_lunar = nullptr;
    CalendarAccountRow *m_outlookRow = nullptr;
    std::shared_ptr<CalendarSyncNotifier> m_sync;
    CalendarSyncState m_previous;
    bool m_loading = true;
    bool m_selectionOpen = false;
};

// Opens the calendar settings over the context's window; the barrier closes them. Returns the
// route (owned by the window).
VexoDialogRoute *showCalendarSettingsDialog(QWidget *context, ProviderContainer &providers,
                                            CalendarSettingsCallbacks callbacks);

} // namespace vexo
