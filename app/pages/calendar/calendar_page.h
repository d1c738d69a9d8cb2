#pragma once

#include "models/calendar_event_state.h"
#include "models/calendar_models.h"
#include "models/calendar_range_view.h"
#include "services/calendar/calendar_agenda_loader.h"
#include "services/calendar/calendar_agenda_snapshot.h"
#include "widgets/desktop_file_picker.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QStackedWidget;
class QVBoxLayout;
class QVariantAnimation;

namespace vexo {

class CalendarDailyAgenda;
class CalendarAgendaNotifier;
class CalendarOverviewToolbar;
class CalendarPeriodPickerCard;
class MonthCalendarView;
class MultiDayCalendar;
class ProviderContainer;
class UploadService;
struct SilentPushEvent;
class VexoTapBarrier;
class WeekStrip;
class YearCalendarView;

// The calendar module of the main window: header, overview toolbar, week strip (day and week
// views), the view of the current kind, the entry drawer (day view) and the floating inspector
// (week view), and the period picker over the pane. It owns every navigation decision; the views
// only show what it hands them and report taps back.
class CalendarPage : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        // The current time; the system clock unless a test fixes it.
        std::function<QDateTime()> now;
        // The open schedule's recording action; none: the action shows disabled.
        std::function<void(const CalendarSchedule &schedule)> onStartRecording;
        // A meeting record the open schedule links to.
        std::function<void(const QString &meetingId, const QString &title)> onOpenRelatedMeeting;
        // The entry form's attachments: the window's uploads and its file dialog.
        UploadService *uploads = nullptr;
        std::function<void(QWidget *parent, std::function<void(std::optional<QList<DesktopPickedFile>>)> done)>
            pickFiles;
    };

    CalendarPage(ProviderContainer &providers, Options options, QWidget *parent = nullptr);
    ~CalendarPage() override;

    [[nodiscard]] CalendarRangeView view() const { return m_view; }
    [[nodiscard]] QDateTime selectedDate() const { return m_selectedDate; }
    [[nodiscard]] QDate displayedMonth() const { return m_displayedMonth; }
    [[nodiscard]] bool pickerOpen() const { return m_pickerOpen; }
    [[nodiscard]] bool drawerOpen() const { return m_drawerOpen; }
    [[nodiscard]] const std::optional<CalendarSchedule> &selectedSchedule() const { return m_selectedSchedule; }
    [[nodiscard]] int detailRevision() const { return m_detailRevision; }
    [[nodiscard]] const std::optional<CalendarAgenda> &agenda() const { return m_agenda; }
    [[nodiscard]] quint64 loadGeneration() const { return m_loadGeneration; }
    // 7 when the week starts on Sunday, else 1.
    [[nodiscard]] int firstWeekday() const;
    [[nodiscard]] CalendarAgendaQuery currentQuery() const;
    // The single warning of failed updates is on screen.
    [[nodiscard]] bool warningShown() const { return bool(m_dismissWarning); }

    // The page's operations, as its parts call them.
    void chooseDate(const QDateTime &date);
    void shiftWeek(int weeks);
    void changeView(CalendarRangeView view);
    void togglePicker();
    void closePicker();
    void changeDisplayedYear(int year);
    void selectPeriodMonth(int month);
    void openMonthFromYear(int month);
    void openSchedule(const CalendarSchedule &schedule);
    void openMonthDay(const QDateTime &day);
    QCoro::Task<void> openMonthEvent(CalendarSchedule schedule);
    QCoro::Task<void> openMonthSummaryItem(QDateTime day, CalendarMonthDayItem item);
    void closeInspector();
    // The calendar settings dialog over the window.
    void openSettings();
    // Loads the visible period: the agenda state's copy at once, then its refresh; a load that
    // another one superseded applies nothing.
    QCoro::Task<void> load(bool forceNetwork = false);
    // Day and week: the connected calendars sync around a forced reload (F5 or Ctrl+R).
    QCoro::Task<void> pullToRefresh();
    // A pull on the day or week timeline: the refresh, with the timelines' spinners meanwhile.
    QCoro::Task<void> refreshFromPull();
    // After a schedule was saved here: the connected calendars sync, a failure is told.
    QCoro::Task<void> syncAfterSave();
    // The composer for a new schedule on the selected day (or at start); after a save the period
    // reloads, the new schedule is selected and the calendars sync.
    QCoro::Task<void> openComposer(std::optional<QDateTime> start = std::nullopt);
    // The entry page's edit action: the selected schedule, read again, in the composer; after a
    // save the period reloads and the entry page restarts on the saved schedule. A second edit
    // while one is under way is ignored.
    QCoro::Task<void> editSelectedInComposer();

    [[nodiscard]] CalendarOverviewToolbar *toolbar() const { return m_toolbar; }
    [[nodiscard]] WeekStrip *weekStrip() const { return m_weekStrip; }
    [[nodiscard]] MonthCalendarView *monthView() const { return m_monthView; }
    [[nodiscard]] YearCalendarView *yearView() const { return m_yearView; }
    [[nodiscard]] CalendarPeriodPickerCard *pickerCard() const { return m_picker; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildHeader(QVBoxLayout *column);
    void buildPane(QWidget *pane);
    // Hands the current state to every part.
    void refresh();
    void placeOverlays();
    void setDrawerShown(bool shown);
    void rebuildInspector();
    QWidget *buildInspector(QWidget *parent);
    void dropAgenda();
    void autoSelect();
    // A fresh agenda without the selected schedule: one the page picked itself gives way to a
    // pick from the fresh agenda; one the user opened is asked for once and closed when the
    // server no longer has it. True when the selection was dropped here.
    bool followSelectionToAgenda();
    QCoro::Task<void> confirmOpenSchedule(QString scheduleId, int revision);
    [[nodiscard]] QList<CalendarSchedule> combinedSchedules() const;
    [[nodiscard]] QDateTime now() const;
    [[nodiscard]] bool showLunar() const;
    // The agenda state of the current query in the family the container holds now.
    [[nodiscard]] CalendarAgendaNotifier *currentAgendaState();
    // Follows the agenda state of the current query: whatever it publishes is applied.
    void watchCurrentQuery();
    void applySnapshot(const std::optional<CalendarAgendaSnapshot> &snapshot);
    // A schedule changed or deleted elsewhere: reload when it touches the period on screen,
    // refresh or close the open one, drop a deleted one without asking the server.
    QCoro::Task<void> followFocusSilentPush(SilentPushEvent event);
    // The first load, then the external calendars' connection state without a sync.
    QCoro::Task<void> enterSoftly();
    void showSyncPendingFailed(bool withDone);
    QCoro::Task<void> refreshOpenSchedule(QString scheduleId);
    void dropSilently(const QString &scheduleId);
    [[nodiscard]] bool visibleInCurrentView(const QString &scheduleId) const;
    // Closes the inspector when it shows that schedule.
    void closeInspectorFor(const QString &scheduleId);
    void showWarning();
    void dismissWarning();

    ProviderContainer &m_providers;
    Options m_options;
    CalendarRangeView m_view = CalendarRangeView::day;
    QDateTime m_selectedDate;
    QDate m_displayedMonth;
    bool m_pickerOpen = false;
    bool m_drawerOpen = true;
    std::optional<CalendarSchedule> m_selectedSchedule;
    // The selection is the page's own pick (auto-select), not one the user or a push made.
    bool m_selectionAutomatic = false;
    // An edit through the composer is under way (its read, the composer or its reload).
    bool m_editingInComposer = false;
    // The opened schedule missing from the agenda that was already asked for: "id/revision".
    QString m_selectionAskedFor;
    // Pushes being followed: each decides the open schedule's fate itself, the fresh agenda does not.
    int m_pushesHoldingSelection = 0;
    int m_detailRevision = 0;
    std::optional<CalendarAgenda> m_agenda;
    QList<CalendarMonthDaySummary> m_monthDays;
    CalendarYearBusyMap m_yearBusy;
    quint64 m_loadGeneration = 0;
    quint64 m_focusPushSeen = 0; // sequence number of the last focus push followed; 0 before any
    QPointer<CalendarAgendaNotifier> m_watched;
    QMetaObject::Connection m_watch;
    std::function<void()> m_dismissWarning;

    QWidget *m_pane = nullptr;
    CalendarOverviewToolbar *m_toolbar = nullptr;
    WeekStrip *m_weekStrip = nullptr;
    QStackedWidget *m_body = nullptr;
    CalendarDailyAgenda *m_dayBody = nullptr;
    MultiDayCalendar *m_weekBody = nullptr;
    MonthCalendarView *m_monthView = nullptr;
    YearCalendarView *m_yearView = nullptr;
    QWidget *m_drawer = nullptr;
    QPointer<QWidget> m_drawerInspector;
    QWidget *m_floatingInspector = nullptr;
    QPointer<QWidget> m_floatingContent;
    VexoTapBarrier *m_barrier = nullptr;
    CalendarPeriodPickerCard *m_picker = nullptr;
    QVariantAnimation *m_drawerAnimation = nullptr;
    int m_drawerWidth = 0;
};

} // namespace vexo
