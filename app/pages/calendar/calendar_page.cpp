/*
 * Keeps one calendar screen consistent while user input, cached agenda states and server pushes
 * all change it. Input handlers write the view, the selected date and the selected schedule, then
 * call refresh(), which hands that state to the widgets, and load(), which asks the agenda state
 * of the matching query. Answers land in applySnapshot(), either from the watched state's signal
 * or at the end of a load. A handler that changes the selected schedule must also get
 * rebuildInspector() called, because refresh() only shows, hides and places the inspector's
 * containers. Coroutines keep a QPointer to the page and test it after a wait before they touch
 * members again.
 */
#include "pages/calendar/calendar_page.h"

#include "pages/calendar/calendar_entry_page.h"
#include "pages/calendar/calendar_settings_dialog.h"
#include "widgets/desktop_url_launcher.h"

#include "common/next_signal.h"
#include "providers/calendar_providers.h"
#include "providers/provider_container.h"
#include "providers/shell_providers.h"
#include "services/calendar/calendar_agenda_notifier.h"
#include "services/calendar/calendar_sync_notifier.h"
#include "theme/vexo_theme_scope.h"
#include "utils/display_format.h"
#include "utils/format_calendar_localized.h"
#include "utils/format_calendar_schedule_detail_time.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_tap_barrier.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_daily_agenda.h"
#include "widgets/calendar/calendar_detail_frame.h"
#include "widgets/calendar/calendar_month_view.h"
#include "widgets/calendar/calendar_overview_toolbar.h"
#include "widgets/calendar/calendar_period_picker_card.h"
#include "widgets/calendar/calendar_schedule_detail_header.h"
#include "widgets/calendar/calendar_timeline_scroll_view.h"
#include "widgets/calendar/calendar_week_strip.h"
#include "widgets/calendar/calendar_widget_support.h"
#include "widgets/calendar/calendar_year_view.h"
#include "widgets/calendar/multi_day_calendar.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>


#include <algorithm>

namespace vexo {

namespace {

// The drawer's open width in pixels, and the base from which placeOverlays() derives the floating
// card's width.
constexpr int kCalendarInspectorWidth = 296;

// First day of the month the date falls in, in local time. With the day fixed at 1, a change of
// year or month cannot hit a missing date: 29 February 2024 becomes 1 February 2024, and 1
// February exists in 2025 too.
QDate pageMonthOf(const QDateTime &date)
{
    const QDate day = date.toLocalTime().date();
    return QDate(day.year(), day.month(), 1);
}

QDateTime pageStartOfDay(const QDate &day) { return QDateTime(day, QTime(0, 0)); }

// A column that paints its own background and an optional start border.
class CalendarPanel : public QWidget
{
public:
    enum class Fill { canvas, surface };

    CalendarPanel(Fill fill, bool startBorder, QWidget *parent) : QWidget(parent), m_fill(fill), m_border(startBorder)
    {
        // Colours are looked up while painting and not stored, so a theme change needs a repaint
        // and nothing else.
        VexoThemeScope::follow(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const VexoColors &colors = vexo(this);
        painter.fillRect(rect(), (m_fill == Fill::surface ? colors.backgroundSurface : vexoScaffoldCanvasColor(this)).toQColor());
        if (m_border) {
            painter.setPen(colors.borderDefault.toQColor());
            // The start edge is the right one in a right-to-left layout. Pixel columns run from 0
            // to width() - 1, hence the subtraction.
            const int x = isRightToLeft() ? width() - 1 : 0;
            painter.drawLine(x, 0, x, height());
        }
    }

private:
    Fill m_fill;
    bool m_border;
};

// The floating inspector's raised card.
class CalendarFloatingCard : public QWidget
{
public:
    // The widget is larger than the card it shows: a ring of 6 pixels around the card holds the
    // shadow. The layout margins in buildPane() and the geometry in placeOverlays() both count on
    // that ring.
    explicit CalendarFloatingCard(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("calendar-floating-inspector"));
        VexoThemeScope::follow(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VexoColors &colors = vexo(this);
        const double radius = vexoShape(this).containerCard();
        QColor shade = colors.textPrimary.toQColor();
        // The shadow is six faint layers on top of each other. The outermost (i = 6) starts at the
        // widget's edge, the innermost (i = 1) is inset by 5 pixels; each adds an alpha of 0.015,
        // so the shade grows towards the card to nearly 0.09. The top edge sits 2 pixels lower
        // than the other insets, which makes the shadow heavier below.
        for (int i = 6; i >= 1; --i) {
            shade.setAlphaF(0.18 / 12.0);
            painter.setPen(Qt::NoPen);
            painter.setBrush(shade);
            painter.drawRoundedRect(QRectF(rect()).adjusted(6 - i, 6 - i + 2, i - 6, i - 6), radius + i, radius + i);
        }
        painter.setPen(colors.borderDefault.toQColor());
        painter.setBrush(colors.backgroundSurface.toQColor());
        // Inset by the 6 pixel shadow ring plus half a pixel, so that the one pixel border runs
        // through pixel centres and stays sharp.
        painter.drawRoundedRect(QRectF(rect()).adjusted(6.5, 6.5, -6.5, -6.5), radius, radius);
    }
};

} // namespace

// Builds all widgets first and wires signals afterwards, because refresh() uses the toolbar,
// bodies, picker and drawer without null checks. The first load is queued and not run here, so the
// constructor returns without waiting for data.
CalendarPage::CalendarPage(ProviderContainer &providers, Options options, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_options(std::move(options))
{
    setObjectName(QStringLiteral("calendar-page"));
    m_selectedDate = pageStartOfDay(now().toLocalTime().date());
    m_displayedMonth = pageMonthOf(m_selectedDate);

    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader(column);

    auto *row = new QHBoxLayout(); // owned by column
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_pane = new CalendarPanel(CalendarPanel::Fill::canvas, false, this);
    m_pane->setObjectName(QStringLiteral("calendar-pane-stack"));
    // The pane changes width without the page being resized, for example while the drawer slides,
    // so the overlays follow the pane's own events through eventFilter().
    m_pane->installEventFilter(this);
    buildPane(m_pane);
    row->addWidget(m_pane, 1);
    m_drawer = new CalendarPanel(CalendarPanel::Fill::surface, true, this);
    m_drawer->setObjectName(QStringLiteral("calendar-entry-drawer"));
    auto *drawerColumn = new QVBoxLayout(m_drawer); // owned by the drawer
    // Leaves one pixel for the border the panel paints. The inspector inside is given a width one
    // pixel smaller than the drawer's to match.
    drawerColumn->setContentsMargins(1, 0, 0, 0);
    row->addWidget(m_drawer);
    column->addLayout(row, 1);

    m_drawerAnimation = new QVariantAnimation(this);
    m_drawerAnimation->setDuration(220);
    m_drawerAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // m_drawerWidth holds the width of the current frame, not the target, so that an animation
    // stopped midway can be turned round from where it stands. At width 0 the drawer is hidden
    // altogether.
    connect(m_drawerAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_drawerWidth = value.toInt();
        m_drawer->setFixedWidth(m_drawerWidth);
        m_drawer->setVisible(m_drawerWidth > 0);
        // The new width resizes the drawer at once; the row follows now too, so no frame shows the
        // drawer narrowed in its old place with a strip of nothing beside it.
        layout()->activate();
    });
    // Starts at full width, so a first refresh() that wants the drawer open finds the target
    // reached and nothing slides in.
    m_drawerWidth = kCalendarInspectorWidth;
    m_drawer->setFixedWidth(m_drawerWidth);

    followCalendarLook(this, [this] { refresh(); });
    // A new first weekday or lunar switch is a new query and new labels.
    if (const auto preferences = m_providers.read(calendarDisplayPreferencesProvider)) {
        // The watch moves first: the first weekday is part of the query, so the page has to follow
        // the new query's state before it redraws.
        connect(preferences.get(), &StateHolderBase::changed, this, [this] {
            watchCurrentQuery();
            refresh();
        });
    }
    if (const auto lunar = m_providers.read(calendarEffectiveShowLunarProvider))
        connect(lunar.get(), &StateHolderBase::changed, this, [this] { refresh(); });
    // Other modules and calendar sync pushes ask for the period on screen again.
    connect(m_providers.read(calendarModuleRefreshSignalProvider).get(), &StateHolderBase::changed, this,
            [this] { load(); });
    // Pushes that came before the page are not replayed; each later one is followed once.
    CalendarFocusSilentPushSignalNotifier *focusPushes = m_providers.read(calendarFocusSilentPushSignalProvider).get();
    // If the holder already carries sequence 4 here, 4 counts as seen; a later change that still
    // shows 4 is ignored and 5 is followed.
    if (focusPushes->state())
        m_focusPushSeen = focusPushes->state()->sequence;
    // The raw pointer may be captured, since it is the sender itself and exists whenever its
    // signal runs.
    connect(focusPushes, &StateHolderBase::changed, this, [this, focusPushes] {
        const std::optional<CalendarFocusSilentPushSignal> &signal = focusPushes->state();
        if (!signal || signal->sequence == m_focusPushSeen)
            return;
        m_focusPushSeen = signal->sequence;
        followFocusSilentPush(signal->event);
    });
    // Gives both containers their content before the first refresh() can show them.
    rebuildInspector();
    // The empty inspector is worded when it is built; an open schedule's page follows by itself.
    followWindowTexts(this, [this] {
        if (!m_selectedSchedule)
            rebuildInspector();
    });
    refresh();
    // After the first frame: the held copy of today at once, then a soft load.
    QMetaObject::invokeMethod(this, [this] {
        // The queued call is bound to this page, so Qt drops it if the page is deleted before the
        // event loop gets there.
        watchCurrentQuery();
        enterSoftly();
    }, Qt::QueuedConnection);
    // Works only while the focus is in the page or one of its children, so the same key stays free
    // for other parts of the window.
    auto *refreshKey = new QShortcut(QKeySequence::Refresh, this);
    refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshKey, &QShortcut::activated, this, [this] {
        // Only these two views have a scroll view with a pull to refresh, and the key does the
        // same as the pull.
        if (m_view == CalendarRangeView::day || m_view == CalendarRangeView::week)
            pullToRefresh();
    });
}

// The period is loaded before sync is reconciled, so the user sees the agenda without waiting for
// the sync holder. The page may be deleted during the load, in which case nothing is reconciled.
QCoro::Task<void> CalendarPage::enterSoftly()
{
    QPointer<CalendarPage> self(this);
    co_await load();
    if (!self)
        co_return;
    if (const std::shared_ptr<CalendarSyncNotifier> sync = m_providers.read(calendarSyncProvider))
        co_await sync->reconcile(false);
}

// Syncs, then loads from the network. The last load runs whatever the sync answered: a failed sync
// only adds a warning. The callback lets the sync holder reload the page during its own work as
// well.
QCoro::Task<void> CalendarPage::pullToRefresh()
{
    QPointer<CalendarPage> self(this);
    const std::shared_ptr<CalendarSyncNotifier> sync = m_providers.read(calendarSyncProvider);
    // Starts as true, so that without a sync holder there is no warning and the pull is a plain
    // reload.
    bool synced = true;
    if (sync) {
        // Named first: g++ 12 can destroy a temporary of a co_await expression twice.
        std::function<QCoro::Task<void>()> reload = [self]() -> QCoro::Task<void> {
            if (self)
                co_await self->load(true);
        };
        QCoro::Task<bool> syncing = sync->syncForPullRefresh(std::move(reload));
        synced = co_await std::move(syncing);
    }
    if (!self)
        co_return;
    if (!synced)
        showSyncPendingFailed(false);
    co_await load(true);
}

// Marks both scroll views and not just the one that was pulled, because the user can switch
// between day and week during the wait. Both are cleared at the end, whichever is on screen then.
QCoro::Task<void> CalendarPage::refreshFromPull()
{
    QPointer<CalendarPage> self(this);
    m_dayBody->scrollView()->setRefreshing(true);
    m_weekBody->scrollView()->setRefreshing(true);
    QCoro::Task<void> refreshing = pullToRefresh();
    co_await std::move(refreshing);
    if (!self)
        co_return;
    m_dayBody->scrollView()->setRefreshing(false);
    m_weekBody->scrollView()->setRefreshing(false);
}

// Called for the time after a save: sync first, then a soft load, so that the load can pick up
// what the sync changed.
QCoro::Task<void> CalendarPage::syncAfterSave()
{
    QPointer<CalendarPage> self(this);
    const std::shared_ptr<CalendarSyncNotifier> sync = m_providers.read(calendarSyncProvider);
    // Three outcomes: true, false, and none when there is no sync holder or it gave no verdict.
    std::optional<bool> synced;
    if (sync) {
        QCoro::Task<std::optional<bool>> syncing = sync->syncConnectedCalendarsAfterSave();
        synced = co_await std::move(syncing);
    }
    if (!self)
        co_return;
    // An empty optional does not equal false, so only a real failure warns. Testing with !synced
    // would also warn when there was no verdict.
    if (synced == false)
        showSyncPendingFailed(true);
    co_await load();
}

// The returned dismisser is not kept, so this toast is independent of m_dismissWarning: a good
// agenda answer does not close it, and it does not hold back the load warning.
void CalendarPage::showSyncPendingFailed(bool withDone)
{
    VexoToastOptions options;
    options.tone = VexoTone::warning;
    options.duration = std::chrono::milliseconds(2000);
    if (withDone) {
        options.actionLabel = windowTexts(this).commonDone();
        // The button has no work of its own, hence the empty handler.
        options.onAction = [] {};
    }
    showVexoToast(this, windowTexts(this).calendarSyncPendingFailed(), std::move(options));
}

// The agenda state belongs to the provider container and can outlive the page. Its signal is cut
// here because ~QObject would cut it only after the page's members are destroyed. A load warning
// still on screen goes with the page.
CalendarPage::~CalendarPage()
{
    QObject::disconnect(m_watch);
    dismissWarning();
}

void CalendarPage::buildHeader(QVBoxLayout *column)
{
    const auto space = vexoSpace(parentWidget() ? parentWidget() : this);
    auto *header = new QWidget(this);
    header->setFixedHeight(56);
    auto *row = new QHBoxLayout(header); // owned by the header
    const int gutter = rounded(space.pageGutter());
    row->setContentsMargins(gutter, 0, gutter, 0);
    row->setSpacing(0);
    auto *title = new VexoText(QString(), {.variant = VexoTextVariant::title, .weight = VexoTextWeight::semibold,
                                           .maxLines = 1, .ellipsis = true},
                               header);
    // The title's text width no longer counts in the layout, so a long translation is shortened
    // with an ellipsis and does not push the buttons out.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title, 1);
    // The picker closes first, or it and its barrier would still be open behind the composer.
    auto *create = new VexoButton(QString(), [this] {
        closePicker();
        openComposer();
    },
                                  {.variant = VexoButtonVariant::primary, .size = VexoControlSize::xs}, header);
    create->setObjectName(QStringLiteral("calendar-create"));
    create->setLeading(new VexoIcon(QStringLiteral("assets/icons/vexo/plus.svg")));
    row->addWidget(create);
    row->addSpacing(rounded(space.stackRelated()));
    auto *settings = new VexoIconButton(QStringLiteral("assets/icons/vexo/sliders.svg"), QString(),
                                        [this] { openSettings(); }, {.size = VexoControlSize::sm}, header);
    settings->setObjectName(QStringLiteral("calendar-settings"));
    row->addWidget(settings);
    // The widgets are made with empty texts and get their words here. The binding hangs on the
    // header, which owns the three captured widgets. The settings button shows only an icon, so
    // its title goes into both the tooltip and the semantic label.
    bindWindowTexts(header, [title, create, settings](const S &s) {
        title->setText(s.navCalendar());
        create->setLabel(s.calendarNewEvent());
        settings->setToolTip(s.calendarSettingsTitle());
        settings->setSemanticLabel(s.calendarSettingsTitle());
    });
    column->addWidget(header);
}

// Toolbar, week strip and the stack of four bodies share the pane's column layout. The floating
// card, barrier and picker are children of the pane outside that layout, so they need
// placeOverlays() to get a position.
void CalendarPage::buildPane(QWidget *pane)
{
    auto *column = new QVBoxLayout(pane); // owned by the pane
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_toolbar = new CalendarOverviewToolbar(QStringLiteral("calendar-period-picker-anchor"),
                                            {.onTitleTapped = [this] { togglePicker(); },
                                             .onViewChosen = [this](CalendarRangeView view) { changeView(view); },
                                             .onTodayTapped = [this] { chooseDate(now()); }},
                                            pane);
    column->addWidget(m_toolbar);
    m_weekStrip = new WeekStrip({.onDayTapped = [this](const QDateTime &day) { chooseDate(day); },
                                 .onPreviousWeek = [this] { shiftWeek(-1); },
                                 .onNextWeek = [this] { shiftWeek(1); }},
                                pane);
    column->addWidget(m_weekStrip);
    m_body = new QStackedWidget(pane);
    m_dayBody = new CalendarDailyAgenda(m_body);
    m_dayBody->setOnOpenSchedule([this](const CalendarSchedule &schedule) { openSchedule(schedule); });
    m_dayBody->setOnCreateAt([this](const QDateTime &start) { openComposer(start); });
    m_weekBody = new MultiDayCalendar(m_body);
    m_weekBody->setOnOpenSchedule([this](const CalendarSchedule &schedule) { openSchedule(schedule); });
    m_weekBody->setOnCreateAt([this](const QDateTime &start) { openComposer(start); });
    // A QCoro task starts at once and runs on after the returned task is dropped, so the handlers
    // here call coroutines like plain functions.
    m_dayBody->scrollView()->setOnPullRefresh([this] { refreshFromPull(); });
    m_weekBody->scrollView()->setOnPullRefresh([this] { refreshFromPull(); });
    m_monthView = new MonthCalendarView({.onChooseDate = [this](const QDateTime &day) { chooseDate(day); },
                                         .onOpenEvent = [this](const CalendarSchedule &s) { openMonthEvent(s); },
                                         .onOpenSummaryItem =
                                             [this](const QDateTime &day, const CalendarMonthDayItem &item) {
                                                 openMonthSummaryItem(day, item);
                                             },
                                         .onOpenDay = [this](const QDateTime &day) { openMonthDay(day); }},
                                        m_body);
    m_yearView = new YearCalendarView([this](int month) { openMonthFromYear(month); }, m_body);
    for (QWidget *body : std::initializer_list<QWidget *>{m_dayBody, m_weekBody, m_monthView, m_yearView})
        m_body->addWidget(body);
    column->addWidget(m_body, 1);

    m_floatingInspector = new CalendarFloatingCard(pane);
    auto *floatingColumn = new QVBoxLayout(m_floatingInspector); // owned by the card
    // Six pixels for the shadow ring and one for the card's border, so the content covers neither.
    floatingColumn->setContentsMargins(7, 7, 7, 7);
    m_floatingInspector->hide();

    // Lies over the whole pane while the picker is open, so a tap beside the picker closes it and
    // does not reach the calendar below.
    m_barrier = new VexoTapBarrier([this] { closePicker(); }, QString(), pane);
    m_barrier->setObjectName(QStringLiteral("calendar-picker-barrier"));
    m_barrier->hide();
    // The year arrows move only the displayed month, except in the year view, where
    // changeDisplayedYear() moves the selected date as well.
    m_picker = new CalendarPeriodPickerCard({.onPreviousYear = [this] { changeDisplayedYear(m_displayedMonth.year() - 1); },
                                             .onNextYear = [this] { changeDisplayedYear(m_displayedMonth.year() + 1); },
                                             .onMonthChosen = [this](int month) { selectPeriodMonth(month); }},
                                            pane);
    m_picker->hide();
}

void CalendarPage::openSettings()
{
    closePicker();
    // The Outlook sign-in opens the desktop's browser; set before the sync holder is first read.
    if (!m_providers.exists(calendarSyncLauncherProvider))
        m_providers.overrideWith(calendarSyncLauncherProvider, std::make_shared<ExternalUrlLauncher>(desktopUrlLauncher()));
    // Both reload the period on screen; the held copy answers first, as after any change.
    const auto reload = [page = QPointer<CalendarPage>(this)](bool forceNetwork) {
        // The dialog gets copies of this callback, so it checks that the page still exists before
        // it loads.
        if (page)
            page->load(forceNetwork);
    };
    showCalendarSettingsDialog(this, m_providers, {.onCalendarsChanged = reload, .onPreferencesChanged = reload});
}

// Read from the holder on each call, so a changed preference takes effect with the next
// currentQuery(). Without a holder the answer is 7.
int CalendarPage::firstWeekday() const
{
    const auto preferences = m_providers.read(calendarDisplayPreferencesProvider);
    return preferences ? preferences->state().firstWeekday() : 7;
}

bool CalendarPage::showLunar() const
{
    const auto lunar = m_providers.read(calendarEffectiveShowLunarProvider);
    return lunar && lunar->state();
}

// These three values pick the agenda state. After one of them changes, watchCurrentQuery() has to
// run before the matching state's signals reach the page; load() does this itself.
CalendarAgendaQuery CalendarPage::currentQuery() const { return {m_view, m_selectedDate, firstWeekday()}; }

// Null when there is no agenda family. The returned state is owned by the family, so callers must
// not hold the bare pointer across a co_await; load() wraps it in a QPointer for that reason.
CalendarAgendaNotifier *CalendarPage::currentAgendaState()
{
    // Read from the container each time: a calendar sync push or a new session replaces the family,
    // and the old entries must neither be kept alive nor answer.
    const std::shared_ptr<CalendarAgendaFamily> family = m_providers.read(calendarAgendaProvider);
    return family ? &family->read(currentQuery()) : nullptr;
}

// Follows one state at a time. Calling it again for the same state does nothing, so load() and the
// handlers can call it freely.
void CalendarPage::watchCurrentQuery()
{
    CalendarAgendaNotifier *state = currentAgendaState();
    if (!state || state == m_watched)
        return;
    QObject::disconnect(m_watch);
    m_watched = state;
    m_watch = connect(state, &CachedStateHolder::changed, this, [this, state] {
        // A state that is no longer followed is ignored, and a change without a value leaves the
        // screen as it is.
        if (state == m_watched && state->state().value)
            applySnapshot(state->state().value);
    });
    // The signal reports only later changes, so a value the state already holds has to be applied
    // here.
    if (state->state().value)
        applySnapshot(state->state().value);
}

// Takes over the parts a snapshot carries and leaves the others alone: one with only month days
// keeps the current agenda. No snapshot at all means no change.
void CalendarPage::applySnapshot(const std::optional<CalendarAgendaSnapshot> &snapshot)
{
    if (!snapshot)
        return;
    // A snapshot also counts as failed when it has no message but carries none of the three parts.
    // One of them is enough for success, so a month answer without an agenda passes.
    const bool failed = snapshot->errorMessage.has_value()
        || (!snapshot->agenda && !snapshot->monthDays && !snapshot->yearBusy);
    if (failed) {
        // A failure keeps the data on screen. The empty agenda only fills the gap left by
        // dropAgenda(), so that later steps have one to work on.
        if (!m_agenda)
            m_agenda = CalendarAgenda{};
        autoSelect();
        refresh();
        showWarning();
        return;
    }
    if (snapshot->agenda)
        m_agenda = *snapshot->agenda;
    if (snapshot->monthDays)
        m_monthDays = *snapshot->monthDays;
    if (snapshot->yearBusy)
        m_yearBusy = *snapshot->yearBusy;
    // Runs after the new agenda is stored, since it looks the selection up there. A cleared
    // automatic selection leaves room for autoSelect() to pick a new one.
    const bool dropped = snapshot->agenda && followSelectionToAgenda();
    autoSelect();
    // autoSelect() rebuilds the inspector when it picks something. Only when the old selection
    // went and no new one came is it left for this line to remove the old content.
    if (dropped && !m_selectedSchedule)
        rebuildInspector();
    refresh();
    dismissWarning();
}

// Returns true only when it cleared the selection, and the caller then has to bring the inspector
// up to date. It stays out of the way while a push is being handled, because the push's own code
// decides about the open schedule.
bool CalendarPage::followSelectionToAgenda()
{
    if (!m_selectedSchedule || !m_agenda || m_pushesHoldingSelection > 0 ||
        (m_view != CalendarRangeView::day && m_view != CalendarRangeView::week))
        return false;
    const QString id = m_selectedSchedule->scheduleId;
    if (std::ranges::any_of(combinedSchedules(), [&id](const CalendarSchedule &s) { return s.scheduleId == id; }))
        return false;
    if (m_selectionAutomatic) {
        // Picked from an older copy of the period (the one on disk at start): pick again.
        m_selectedSchedule.reset();
        m_selectionAutomatic = false;
        return true;
    }
    // Opened by the user, it may have moved out of the period (still there) or be gone.
    const QString asked = QStringLiteral("%1/%2").arg(id).arg(m_detailRevision);
    // Asks once for each pair of id and revision, such as "abc/2". Without this, each further
    // snapshot lacking the schedule would send the same question again; a newer revision may ask
    // anew.
    if (m_selectionAskedFor != asked) {
        m_selectionAskedFor = asked;
        confirmOpenSchedule(id, m_detailRevision);
    }
    return false;
}

// Takes the id by value because the coroutine outlives the caller's string.
QCoro::Task<void> CalendarPage::confirmOpenSchedule(QString scheduleId, int revision)
{
    const auto service = m_providers.read(calendarServiceProvider);
    if (!service)
        co_return;
    QPointer<CalendarPage> self(this);
    const CalendarScheduleResult result = co_await service->fetchScheduleDetail(scheduleId);
    // If the detail was reloaded during the wait, the revision differs and this answer is about an
    // older copy, so it is dropped.
    if (!self || result.schedule || revision != m_detailRevision)
        co_return;
    // Gone on the server: the inspector must not go on showing it as if it were there.
    closeInspectorFor(scheduleId);
}

// One warning at a time: m_dismissWarning is set while the toast is up, so repeated failures do
// not stack. onDismissed clears it, and the next failure can warn again.
void CalendarPage::showWarning()
{
    if (m_dismissWarning)
        return;
    QPointer<CalendarPage> self(this);
    VexoToastOptions options;
    options.tone = VexoTone::warning;
    options.duration = std::chrono::milliseconds(2000);
    options.actionLabel = windowTexts(this).calendarRetry();
    options.onAction = [self] {
        if (self)
            self->load();
    };
    options.onDismissed = [self] {
        if (self)
            self->m_dismissWarning = nullptr;
    };
    m_dismissWarning = showVexoToast(this, windowTexts(this).calendarOverviewSyncFailed(), std::move(options));
}

void CalendarPage::dismissWarning()
{
    if (!m_dismissWarning)
        return;
    // Moved out and cleared before the call, because onDismissed writes to m_dismissWarning;
    // called in place, the function could be destroyed while it runs.
    const auto dismiss = std::move(m_dismissWarning);
    m_dismissWarning = nullptr;
    dismiss();
}

QDateTime CalendarPage::now() const { return m_options.now ? m_options.now() : QDateTime::currentDateTime(); }

// Returns a new list, so callers can loop over it while m_agenda changes. The entries of
// dailyScheduleList come first, which decides ties in autoSelect()'s stable sort. Empty when no
// agenda is held.
QList<CalendarSchedule> CalendarPage::combinedSchedules() const
{
    if (!m_agenda)
        return {};
    return m_agenda->dailyScheduleList + m_agenda->scheduleList;
}

// Brings all widgets in line with the page's state and may be called at any time. It neither loads
// data nor rebuilds the inspector.
void CalendarPage::refresh()
{
    const CalendarTextContext context = calendarTextContext(this);
    const bool lunar = showLunar();
    // Read once, so that the strip and the body agree on the current time even if midnight passes
    // during the call.
    const QDateTime current = now();
    m_toolbar->setState(m_view, formatCalendarPeriodLabel(context, m_selectedDate, m_view == CalendarRangeView::year),
                        m_pickerOpen);
    const bool strip = m_view == CalendarRangeView::day || m_view == CalendarRangeView::week;
    m_weekStrip->setVisible(strip);
    if (strip) {
        m_weekStrip->setFollowsWeekGrid(m_view == CalendarRangeView::week);
        m_weekStrip->setState(m_selectedDate, current, lunar, firstWeekday());
    }
    // A missing agenda is drawn as an empty one, so after dropAgenda() the old period's entries
    // leave the screen at once.
    const CalendarAgenda agenda = m_agenda.value_or(CalendarAgenda{});
    switch (m_view) {
    case CalendarRangeView::day:
        m_body->setCurrentWidget(m_dayBody);
        m_dayBody->setAgenda(agenda, m_selectedDate, current);
        break;
    case CalendarRangeView::week:
        m_body->setCurrentWidget(m_weekBody);
        m_weekBody->setWeek(calendarWeekDays(m_selectedDate, firstWeekday()), agenda, current);
        break;
    case CalendarRangeView::month:
        m_body->setCurrentWidget(m_monthView);
        m_monthView->setState(m_selectedDate, agenda, m_monthDays, current, lunar, firstWeekday());
        break;
    case CalendarRangeView::year:
        m_body->setCurrentWidget(m_yearView);
        // The year comes from the displayed month, which changeDisplayedYear() keeps in step with
        // the selected date in this view.
        m_yearView->setState(m_displayedMonth.year(), current, m_selectedDate, firstWeekday(), m_yearBusy);
        break;
    }
    m_picker->setState(m_displayedMonth.year(), m_displayedMonth.month());
    m_picker->setVisible(m_pickerOpen);
    m_barrier->setVisible(m_pickerOpen);
    // The drawer belongs to the day view and the floating card to the week view, so at most one of
    // them is wanted at a time; month and year show neither.
    setDrawerShown(m_view == CalendarRangeView::day && m_drawerOpen);
    m_floatingInspector->setVisible(m_view == CalendarRangeView::week && m_selectedSchedule.has_value());
    // Comes last, because the picker is placed under the toolbar's title, which setState() above
    // may have changed.
    placeOverlays();
}

void CalendarPage::setDrawerShown(bool shown)
{
    const int target = shown ? kCalendarInspectorWidth : 0;
    // refresh() calls this each time. A slide already heading for the same target must go on
    // undisturbed, or each refresh would start its 220 milliseconds over.
    if (m_drawerAnimation->state() == QAbstractAnimation::Running && m_drawerAnimation->endValue().toInt() == target)
        return;
    if (m_drawerWidth == target)
        return;
    m_drawerAnimation->stop();
    // A closed drawer is hidden, so it has to be visible again before it can grow.
    m_drawer->setVisible(true);
    // Starts from the current width: reopened while closing at 120 pixels, the drawer runs from
    // 120 to 296 without a jump.
    m_drawerAnimation->setStartValue(m_drawerWidth);
    m_drawerAnimation->setEndValue(target);
    m_drawerAnimation->start();
}

// Replaces the content of both containers, whichever is on screen. The old widgets are deleted
// later and not at once, because the call can come from a button inside them, such as the close
// button that leads to closeInspector().
void CalendarPage::rebuildInspector()
{
    // The old inspector leaves its column at once: a deferred delete alone would leave it drawn
    // beside its successor until the event loop comes round.
    for (QPointer<QWidget> *old : {&m_drawerInspector, &m_floatingContent}) {
        // Nothing to remove on the first run, or when the widget is already gone.
        if (!*old)
            continue;
        (*old)->hide();
        (*old)->parentWidget()->layout()->removeWidget(*old);
        (*old)->deleteLater();
    }
    m_drawerInspector = buildInspector(m_drawer);
    m_drawer->layout()->addWidget(m_drawerInspector);
    m_floatingContent = buildInspector(m_floatingInspector);
    m_floatingInspector->layout()->addWidget(m_floatingContent);
}

// Builds one of three things: the empty state without a selection, a bare placeholder for the
// container the view does not use, or the entry page.
QWidget *CalendarPage::buildInspector(QWidget *parent)
{
    auto *inspector = new QWidget(parent);
    // The drawer's inspector keeps its width while the drawer slides; the floating card's fills the card.
    if (parent == m_drawer)
        inspector->setFixedWidth(kCalendarInspectorWidth - 1);
    auto *column = new QVBoxLayout(inspector); // owned by the inspector
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!m_selectedSchedule) {
        const S s = windowTexts(this);
        column->addWidget(new CalendarInspectorChrome(
            {.title = s.calendarEventDetail(), .onClose = [this] { closeInspector(); }}, inspector));
        inspector->setObjectName(QStringLiteral("calendar-inspector-shell"));
        column->addWidget(new CalendarInspectorEmptyState(inspector), 1);
        return inspector;
    }
    const CalendarSchedule &schedule = *m_selectedSchedule;
    // Only the container of the current view holds the entry page, so the detail loads once.
    if ((parent == m_drawer) != (m_view == CalendarRangeView::day)) {
        // In the day view the floating card gets this placeholder, in the week view the drawer
        // does. A widget is still needed, since rebuildInspector() adds one to each column.
        inspector->setObjectName(QStringLiteral("calendar-inspector-idle"));
        return inspector;
    }
    // The revision is part of the name, as in schedule-abc-2, so a reloaded copy of the same
    // schedule is told apart from the one before.
    inspector->setObjectName(QStringLiteral("schedule-%1-%2").arg(schedule.scheduleId).arg(m_detailRevision));
    // The callbacks go into the entry page's inputs and test this pointer, so one that fires after
    // the page is gone does nothing.
    const QPointer<CalendarPage> page(this);
    CalendarEntryPage::Inputs inputs{
        .schedule = schedule,
        .service = m_providers.read(calendarServiceProvider),
        .onChanged =
            [page] {
                if (page)
                    page->load();
            },
        .onClose =
            [page] {
                if (page)
                    page->closeInspector();
            },
        .onEditInComposer =
            [page] {
                if (page)
                    page->editSelectedInComposer();
            },
        .onOpenRelatedMeeting = m_options.onOpenRelatedMeeting,
        .onStartRecording = m_options.onStartRecording,
        .uploads = m_options.uploads,
        .pickFiles = m_options.pickFiles};
    column->addWidget(new CalendarEntryPage(std::move(inputs), inspector), 1);
    return inspector;
}

// Places the three widgets that have no layout. The order of the raise() calls sets the stacking
// from bottom to top: barrier, picker, floating card.
void CalendarPage::placeOverlays()
{
    const QRect pane = m_pane->rect();
    m_barrier->setGeometry(pane);
    m_barrier->raise();
    const auto space = vexoSpace(this);
    m_picker->adjustSize();
    // A fallback position for the time when the title is not visible or has no width yet; the else
    // branch mirrors it for right-to-left.
    QPoint origin(rounded(space.sectionSpacious()), 56);
    if (QWidget *title = m_toolbar->periodTitle(); title && title->isVisible() && title->width() > 0) {
        const QRect titleRect(title->mapTo(m_pane, QPoint(0, 0)), title->size());
        // QRect::right() is the last pixel inside, so 1 is added to get the edge: a title at 500
        // with width 100 has right() 599 and its edge at 600. The picker's right edge is then
        // aligned with it.
        const int left = isRightToLeft() ? titleRect.right() + 1 - CalendarPeriodPickerCard::kWidth : titleRect.left();
        // Keeps the picker inside the pane. The inner max() matters when the pane is narrower than
        // the picker: std::clamp is undefined if the upper bound lies below the lower one.
        origin = QPoint(std::clamp(left, 0, std::max(0, pane.width() - CalendarPeriodPickerCard::kWidth)),
                        titleRect.bottom() + 1 + rounded(space.stackRelated()));
    } else if (isRightToLeft()) {
        origin.setX(pane.width() - origin.x() - CalendarPeriodPickerCard::kWidth);
    }
    m_picker->move(origin);
    m_picker->raise();
    const int inset = rounded(space.insetControl());
    // The extra 12 pixels are the shadow ring on both sides, and the shifts by 6 put the visible
    // card, not the widget, at the inset. With a pane of 1000, an inset of 8 and a region of 16,
    // the width is 324 and x is 674; the widget ends at 998 and the card at 992, which is 8 from
    // the edge.
    const int width = kCalendarInspectorWidth + rounded(space.regionDefault()) + 12;
    const int x = isRightToLeft() ? inset - 6 : pane.width() - inset - width + 6;
    m_floatingInspector->setGeometry(x, inset - 6, width, std::max(0, pane.height() - 2 * inset + 12));
    m_floatingInspector->raise();
}

void CalendarPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

// Only looks on: the base class's answer is returned, so the pane still handles its own events.
// LayoutRequest is included because a child's changed size hint can move the title without a
// resize.
bool CalendarPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pane && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        placeOverlays();
    return QWidget::eventFilter(watched, event);
}

// Until the next snapshot arrives, autoSelect() and followSelectionToAgenda() then do nothing.
// Month days and year data are kept; changeView() clears those itself.
void CalendarPage::dropAgenda() { m_agenda.reset(); }

// Fills an open but empty day drawer. At 10:15 with entries 9 to 10, 10 to 11 and 11 to 12 it
// picks the running one, 10 to 11; with none running, the next to start; at 12:30 the first of the
// day. A present selection stays, and a drawer the user closed is left closed.
void CalendarPage::autoSelect()
{
    if (m_view != CalendarRangeView::day || !m_drawerOpen || m_selectedSchedule || !m_agenda)
        return;
    QList<CalendarSchedule> candidates;
    // Overlap counts and not the start day, so an entry that began yesterday and runs into this
    // day is a candidate.
    for (const CalendarSchedule &schedule : combinedSchedules()) {
        if (scheduleOverlapsDay(schedule, m_selectedDate))
            candidates.append(schedule);
    }
    if (candidates.isEmpty())
        return;
    // Stable, so that entries with the same start keep the order of combinedSchedules() and the
    // choice does not vary between refreshes.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const CalendarSchedule &a, const CalendarSchedule &b) { return a.startTime < b.startTime; });
    const QDateTime current = now();
    const CalendarSchedule *chosen = nullptr;
    for (const CalendarSchedule &schedule : candidates) {
        const auto segment = scheduleDaySegment(schedule, m_selectedDate);
        // The start is included and the end is not: at exactly 10:00 an entry from 9 to 10 is over
        // and one from 10 to 11 is running. All-day entries are passed over here and in the next
        // loop, and are chosen only as the first candidate.
        if (!schedule.isDaily && segment && segment->start <= current && current < segment->end) {
            chosen = &schedule;
            break;
        }
    }
    if (!chosen) {
        for (const CalendarSchedule &schedule : candidates) {
            const auto segment = scheduleDaySegment(schedule, m_selectedDate);
            if (!schedule.isDaily && segment && segment->start > current) {
                chosen = &schedule;
                break;
            }
        }
    }
    // Copied, because chosen points into the local list.
    m_selectedSchedule = chosen ? *chosen : candidates.first();
    // Marks the choice as replaceable: followSelectionToAgenda() may drop it without asking the
    // server, unlike one the user opened.
    m_selectionAutomatic = true;
    rebuildInspector();
}

// Moves the selected date in any view, and loads only when the new date leaves the period on
// screen.
void CalendarPage::chooseDate(const QDateTime &date)
{
    const QDateTime day = calendarDayStart(date);
    const bool dayChanged = day.date() != m_selectedDate.date();
    // The day view loads for each new day. The month view loads only for another month, so 3 May
    // to 20 May needs nothing and 2 June does; the week view compares the starts of the two weeks.
    bool needsLoad = dayChanged;
    if (dayChanged && m_view == CalendarRangeView::month)
        needsLoad = !(day.date().year() == m_selectedDate.date().year() && day.date().month() == m_selectedDate.date().month());
    if (dayChanged && m_view == CalendarRangeView::week)
        needsLoad = calendarWeekStart(day, firstWeekday()) != calendarWeekStart(m_selectedDate, firstWeekday());
    m_selectedDate = day;
    m_displayedMonth = pageMonthOf(day);
    m_pickerOpen = false;
    // In the day view the open schedule belongs to the day being left. Cleared here, it makes room
    // for autoSelect() once the new day's agenda arrives.
    if (dayChanged && m_view == CalendarRangeView::day && m_selectedSchedule) {
        m_selectedSchedule.reset();
        rebuildInspector();
    }
    // Dropped before refresh(), so the old period's entries are not drawn under the new date.
    if (needsLoad)
        dropAgenda();
    else if (dayChanged)
        autoSelect();
    refresh();
    if (needsLoad)
        load();
}

// The selection is cleared here because chooseDate() clears it only in the day view, and the
// floating card would otherwise stay open over another week.
void CalendarPage::shiftWeek(int weeks)
{
    if (m_selectedSchedule) {
        m_selectedSchedule.reset();
        rebuildInspector();
    }
    // Seven calendar days: over a daylight-saving change 7 × 24 hours ends on the day before.
    chooseDate(pageStartOfDay(m_selectedDate.date().addDays(qint64(weeks) * 7)));
}

// Switches the body and forgets the data of the old view, so that nothing stale shows until the
// load answers. The selected date stays, and the displayed month returns to it.
void CalendarPage::changeView(CalendarRangeView view)
{
    if (view == m_view)
        return;
    m_view = view;
    m_pickerOpen = false;
    dropAgenda();
    m_monthDays.clear();
    m_yearBusy = {};
    m_displayedMonth = pageMonthOf(m_selectedDate);
    // Noted before the selection may be cleared, since a cleared one needs a rebuilt inspector
    // just as a kept one does.
    const bool hadSelection = m_selectedSchedule.has_value();
    if (view == CalendarRangeView::day) {
        // Entering the day view opens the drawer even if it was closed there before.
        m_drawerOpen = true;
    } else {
        m_selectedSchedule.reset();
        m_drawerOpen = false;
    }
    // A kept selection moves from the floating card to the drawer.
    if (hadSelection || m_selectedSchedule)
        rebuildInspector();
    refresh();
    load();
}

void CalendarPage::togglePicker()
{
    m_pickerOpen = !m_pickerOpen;
    // Opening starts from the selected month again, so years browsed earlier without a choice are
    // forgotten.
    if (m_pickerOpen)
        m_displayedMonth = pageMonthOf(m_selectedDate);
    refresh();
}

void CalendarPage::closePicker()
{
    if (!m_pickerOpen)
        return;
    m_pickerOpen = false;
    refresh();
}

// Outside the year view this only turns the picker's page; in the year view the shown year is the
// selection, so the selected date moves along and new data is loaded.
void CalendarPage::changeDisplayedYear(int year)
{
    m_displayedMonth = QDate(year, m_displayedMonth.month(), 1);
    if (m_view == CalendarRangeView::year) {
        const QDate selected = m_selectedDate.date();
        // Keeps the day where the month has it: 29 February 2024 moved to 2025 becomes 28
        // February.
        const int day = std::clamp(selected.day(), 1, m_displayedMonth.daysInMonth());
        m_selectedDate = pageStartOfDay(QDate(year, m_displayedMonth.month(), day));
        m_yearBusy = {};
        refresh();
        load();
        return;
    }
    refresh();
}

// Keeps the selected day or takes the month's last: with 31 March selected, April gives 30 April.
// The year is the one the picker shows, which may differ from the selected date's.
void CalendarPage::selectPeriodMonth(int month)
{
    const int year = m_displayedMonth.year();
    const int day = std::min(m_selectedDate.date().day(), QDate(year, month, 1).daysInMonth());
    chooseDate(pageStartOfDay(QDate(year, month, day)));
}

// Sets date and view together and then refreshes and loads once; going through chooseDate() and
// changeView() would load for the date and again for the view.
void CalendarPage::openMonthFromYear(int month)
{
    const int year = m_displayedMonth.year();
    const int day = std::min(m_selectedDate.date().day(), QDate(year, month, 1).daysInMonth());
    m_selectedDate = pageStartOfDay(QDate(year, month, day));
    m_displayedMonth = QDate(year, month, 1);
    m_view = CalendarRangeView::month;
    dropAgenda();
    refresh();
    load();
}

void CalendarPage::openSchedule(const CalendarSchedule &schedule)
{
    // These views have no inspector of their own, so the schedule opens in the day view.
    if (m_view == CalendarRangeView::month || m_view == CalendarRangeView::year) {
        openMonthEvent(schedule);
        return;
    }
    // Taken before the date moves, so that the check at the end can tell whether another agenda is
    // needed. The day view does not move the date here.
    const CalendarAgendaQuery before = currentQuery();
    if (m_view == CalendarRangeView::week) {
        m_selectedDate = calendarDayStart(schedule.startTime);
        m_displayedMonth = pageMonthOf(m_selectedDate);
    }
    m_selectedSchedule = schedule;
    // Opened by the user, so it is not swapped for another when a later agenda lacks it.
    m_selectionAutomatic = false;
    if (m_view == CalendarRangeView::day)
        m_drawerOpen = true;
    rebuildInspector();
    refresh();
    // A schedule that started in an earlier week moves the grid there: that week's agenda comes
    // from the new query's state, and a load still running for the old one must not land on it.
    if (currentQuery() != before) {
        ++m_loadGeneration;
        watchCurrentQuery();
    }
}

// Opens the day with no selection; autoSelect() picks one when the agenda arrives, because the
// drawer is set open here.
void CalendarPage::openMonthDay(const QDateTime &day)
{
    m_selectedDate = calendarDayStart(day);
    m_displayedMonth = pageMonthOf(m_selectedDate);
    m_view = CalendarRangeView::day;
    m_drawerOpen = true;
    m_selectedSchedule.reset();
    dropAgenda();
    m_pickerOpen = false;
    rebuildInspector();
    refresh();
    load();
}

// Shows the month view's copy at once, then looks for the same id in the loaded day. The schedule
// is taken by value because it is needed after the wait, when the caller's may be gone.
QCoro::Task<void> CalendarPage::openMonthEvent(CalendarSchedule schedule)
{
    m_selectedDate = calendarDayStart(schedule.startTime);
    m_displayedMonth = pageMonthOf(m_selectedDate);
    m_view = CalendarRangeView::day;
    m_drawerOpen = true;
    m_selectedSchedule = schedule;
    m_selectionAutomatic = false;
    dropAgenda();
    m_pickerOpen = false;
    rebuildInspector();
    refresh();
    QPointer<CalendarPage> self(this);
    co_await load();
    // Another action may have dropped the agenda during the wait; the copy already shown then
    // stays.
    if (!self || !m_agenda)
        co_return;
    // The day's fresh copy replaces the month view's.
    for (const CalendarSchedule &fresh : combinedSchedules()) {
        if (fresh.scheduleId == schedule.scheduleId) {
            m_selectedSchedule = fresh;
            m_selectionAutomatic = false;
            rebuildInspector();
            refresh();
            break;
        }
    }
}

// The item gives an id to look up, not a full schedule. The day opens first, then the schedule is
// sought in its agenda and, failing that, asked from the service. A blank id opens just the day.
QCoro::Task<void> CalendarPage::openMonthSummaryItem(QDateTime day, CalendarMonthDayItem item)
{
    const QString id = item.scheduleId.trimmed();
    openMonthDay(day);
    QPointer<CalendarPage> self(this);
    // openMonthDay() has started a load of its own that cannot be awaited from here. This one
    // takes over its generation and gives a point to continue from.
    co_await load();
    if (!self)
        co_return;
    std::optional<CalendarSchedule> found;
    if (!id.isEmpty()) {
        for (const CalendarSchedule &schedule : combinedSchedules()) {
            if (schedule.scheduleId == id) {
                found = schedule;
                break;
            }
        }
    }
    if (!found && !id.isEmpty()) {
        if (const auto service = m_providers.read(calendarServiceProvider)) {
            const CalendarScheduleResult result = co_await service->fetchScheduleDetail(id);
            if (!self)
                co_return;
            found = result.schedule;
        }
    }
    // Without a match the day stays open with whatever autoSelect() picked.
    if (!found)
        co_return;
    m_selectedSchedule = found;
    m_selectionAutomatic = false;
    rebuildInspector();
    refresh();
}

// In the day view the drawer is marked closed too; otherwise autoSelect() would fill and reopen it
// with the next snapshot.
void CalendarPage::closeInspector()
{
    m_selectedSchedule.reset();
    if (m_view == CalendarRangeView::day)
        m_drawerOpen = false;
    rebuildInspector();
    refresh();
}

// The id is checked because answers come late: by then the user may have opened another schedule,
// which must stay open.
void CalendarPage::closeInspectorFor(const QString &scheduleId)
{
    if (m_selectedSchedule && m_selectedSchedule->scheduleId == scheduleId)
        closeInspector();
}

// Looks where the view keeps its entries: the agenda for day and week, the day summaries for
// month. Year data is not searched, so the year view answers false.
bool CalendarPage::visibleInCurrentView(const QString &scheduleId) const
{
    const auto hasId = [&scheduleId](const auto &entry) { return entry.scheduleId == scheduleId; };
    switch (m_view) {
    case CalendarRangeView::day:
    case CalendarRangeView::week:
        return std::ranges::any_of(combinedSchedules(), hasId);
    case CalendarRangeView::month:
        return std::ranges::any_of(m_monthDays, [&hasId](const CalendarMonthDaySummary &day) {
            return std::ranges::any_of(day.items, hasId);
        });
    case CalendarRangeView::year:
        break;
    }
    return false;
}

// Handles a deletion from the push alone, without a load. Other actions reload the agenda if the
// period is affected, and then the open schedule if it is the one named.
QCoro::Task<void> CalendarPage::followFocusSilentPush(SilentPushEvent event)
{
    const std::optional<QString> id = focusScheduleIdFromParams(event.params);
    if (event.action == QLatin1String("deleted")) {
        if (!id)
            co_return;
        // The push itself says what becomes of the open schedule.
        ++m_pushesHoldingSelection;
        // A schedule on screen has to leave both the agenda and the inspector; one that is not can
        // only be open in the inspector.
        if (visibleInCurrentView(*id))
            dropSilently(*id);
        else
            closeInspectorFor(*id);
        --m_pushesHoldingSelection;
        co_return;
    }
    QPointer<CalendarPage> self(this);
    // Asked before the load, which may replace the lists it searches.
    const bool visible = id && visibleInCurrentView(*id);
    if (shouldRefreshCalendarAgendaForFocusSilentPush(firstWeekday(), event.params, m_view, visible, m_selectedDate)) {
        // A counter and not a flag, because another push can arrive during the load; the hold then
        // lasts until both are done.
        ++m_pushesHoldingSelection;
        co_await load(true);
        // The counter went with the page, so there is nothing to take back.
        if (!self)
            co_return;
        --m_pushesHoldingSelection;
    }
    // A load replaces the lists but not the inspector's own copy of the schedule, so that one is
    // fetched separately.
    if (id && m_selectedSchedule && m_selectedSchedule->scheduleId == *id)
        co_await refreshOpenSchedule(*id);
}

QCoro::Task<void> CalendarPage::refreshOpenSchedule(QString scheduleId)
{
    const auto service = m_providers.read(calendarServiceProvider);
    if (!service)
        co_return;
    QPointer<CalendarPage> self(this);
    const CalendarScheduleResult result = co_await service->fetchScheduleDetail(scheduleId);
    if (!self)
        co_return;
    if (!result.schedule) {
        // Gone on the server, or not reachable: the inspector must not go on showing the old copy.
        closeInspectorFor(scheduleId);
        co_return;
    }
    m_selectedSchedule = result.schedule;
    // The new revision gives the rebuilt inspector a new name and voids a confirmOpenSchedule()
    // still waiting on the old copy.
    ++m_detailRevision;
    rebuildInspector();
    refresh();
}

// Removes the entry through the agenda state and then shows what that state holds, so page and
// state do not drift apart. The inspector closes last, if it shows this schedule.
void CalendarPage::dropSilently(const QString &scheduleId)
{
    if (CalendarAgendaNotifier *state = currentAgendaState()) {
        state->applySilentScheduleDeleted(scheduleId);
        applySnapshot(state->state().value);
    }
    closeInspectorFor(scheduleId);
}

// With a value at hand, shows it, refreshes quietly and shows the result. Without one, waits for
// the first value, and goes on to the network only if forced. Callers that await it can use the
// agenda afterwards, but must check that there is one.
QCoro::Task<void> CalendarPage::load(bool forceNetwork)
{
    // Each load takes a new number. If load 7 still waits for March when the user moves to April,
    // load 8 starts; 7 then finds that it is not the latest and stops.
    const quint64 generation = ++m_loadGeneration;
    watchCurrentQuery();
    // The container can replace the agenda family during a wait, and the state may be deleted with
    // it.
    QPointer<CalendarAgendaNotifier> state(currentAgendaState());
    if (!state)
        co_return;
    QPointer<CalendarPage> self(this);
    // The page is tested first, since m_loadGeneration belongs to it and must not be read once it
    // is gone.
    const auto current = [&] { return self && state && generation == m_loadGeneration; };
    if (state->state().value) {
        applySnapshot(state->state().value);
        co_await state->refreshSilently(forceNetwork);
        if (current())
            applySnapshot(state->state().value);
        co_return;
    }
    // The state's first value: its disk copy or its first answer.
    while (state && state->state().status == AsyncState<CalendarAgendaSnapshot>::Status::loading && !state->state().value)
        co_await nextSignal(state.data(), &CachedStateHolder::changed);
    if (!current())
        co_return;
    // If loading ended without a value, this changes nothing, as applySnapshot() returns on an
    // empty one.
    applySnapshot(state->state().value);
    // The first value may be the disk copy. That is enough for a soft load, while a forced one
    // still has to ask the network.
    if (!forceNetwork)
        co_return;
    co_await state->refreshSilently(true);
    if (current())
        applySnapshot(state->state().value);
}

} // namespace vexo
