#include "i18n/app_localization_delegate.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "mock/manual_clock.h"
#include "pages/calendar/calendar_entry_page.h"
#include "pages/calendar/calendar_page.h"
#include "providers/app_providers.h"
#include "providers/calendar_providers.h"
#include "providers/provider_container.h"
#include "providers/shell_providers.h"
#include "services/calendar/calendar_agenda_notifier.h"
#include "services/calendar/calendar_sync_notifier.h"
#include "services/calendar/calendar_sync_repository.h"
#include "services/push/silent_push_bus.h"
#include "services/push/silent_push_channel.h"
#include "services/push/silent_push_router.h"
#include "tests/net/network/http_test_support.h"
#include "tests/support/private_app_data_folder.h"
#include "tools/gateway/account_state.h"
#include "utils/format_calendar_schedule_detail_time.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_detail_frame.h"
#include "widgets/calendar/calendar_month_view.h"
#include "widgets/calendar/calendar_overview_toolbar.h"
#include "widgets/calendar/calendar_period_picker_card.h"
#include "widgets/calendar/calendar_timeline_block.h"
#include "widgets/calendar/calendar_timeline_scroll_view.h"
#include "widgets/calendar/calendar_week_strip.h"
#include "widgets/calendar/calendar_widget_support.h"
#include "widgets/calendar/calendar_year_view.h"
#include "widgets/calendar/multi_day_calendar.h"
#include "widgets/calendar/multi_day_grid.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <memory>

using namespace vexo;

namespace {

// Local time; with the hour left out it is midnight, the form in which the page's selected date is
// compared throughout.
QDateTime pageAt(int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

// ASSERT_TRUE returns from this helper alone. A null widget fails the test without being clicked,
// but the calling test goes on with its next statement.
void pageClick(QWidget *widget)
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// A schedule as the stand-in's schedule service holds it (times in epoch milliseconds).
QJsonObject wireSchedule(const QString &id, const QDateTime &start, const QDateTime &end, bool allDay = false)
{
    // Rule id and title are derived from the id: "a" gives "rule-a" and "Event a", and the tests
    // read the title back. A double holds epoch milliseconds exactly. An all-day entry ends at the
    // midnight after its last day, so 5 March to 6 March covers the 5th.
    return {{"scheduleId", id},
            {"scheduleRuleId", QStringLiteral("rule-") + id},
            {"title", QStringLiteral("Event ") + id},
            {"type", 1},
            {"startTime", double(start.toMSecsSinceEpoch())},
            {"endTime", double(end.toMSecsSinceEpoch())},
            {"status", 0},
            {"isDaily", allDay}};
}

// The calendar page of user 10001 against the stand-in gateway, in a themed window, its clock
// fixed on Thursday 5 March 2026 pageAt 10:30, with no agenda copies on disk from an earlier case.
class CalendarPageTest : public vexo::test::HttpManagerFixture
{
protected:
    // The base fixture goes first because the gateway and the HTTP client used below come from it.
    // The token is issued before the header cache is refreshed, and the service override is in
    // place before a page can ask for the service. Emptying the schedules last gives each case a
    // server without any.
    void SetUp() override
    {
        HttpManagerFixture::SetUp();
        ASSERT_TRUE(dataFolder.isValid());
        userId = QStringLiteral("10001");
        userToken = gateway().areaState<gateway::AccountState>().issueToken(userId, 5);
        http().refreshHeaderCache();
        providers.read(authStateProvider)->setState({AuthStatus::signedIn, userId, std::nullopt});
        // The session is a callback that reads the fixture's members at the time of the call, so a
        // request uses the user and token as they are then. It captures this, so the service must
        // not be called once the fixture is gone.
        service = std::make_shared<CalendarService>(http(), [this]() -> std::optional<UserSession> {
            UserSession session;
            session.userId = userId;
            session.userToken = userToken;
            return session;
        });
        providers.overrideWith(calendarServiceProvider, service);
        setSchedules({});
    }
    // The page leaves first, while the providers and the HTTP client it works with still exist.
    // The push channel was built on http(), so it goes before the base fixture's own teardown.
    void TearDown() override
    {
        window.reset();
        pushChannel.reset();
        HttpManagerFixture::TearDown();
    }

    void control(const QString &name, const QJsonObject &body)
    {
        // A client of its own keeps this call apart from the app's http(). Its path is none of
        // those counted with requestsTo, so preparing data never looks like a request by the page.
        // A failure is recorded but does not stop the test.
        HttpManager client([this] { return config(); }, {});
        const HttpResult result = run(client.post(QStringLiteral("/__control/calendar/") + name, {.data = QJsonValue(body)}));
        EXPECT_TRUE(result.ok());
    }
    // The list replaces what the server held: a test deletes a schedule by sending the list
    // without it and adds one by sending the whole list again. The page is not told; it learns of
    // the change from its next load or from a push.
    void setSchedules(const QJsonArray &schedules)
    {
        control(QStringLiteral("schedules"), {{"userId", userId}, {"schedules", schedules}});
    }
    // The stored preference and the user's change agree, so the holder's own first load cannot
    // bring back another value.
    void setFirstDayOfWeek(int value)
    {
        // 0 stands for Sunday and 1 for Monday.
        control(QStringLiteral("preference"), {{"userId", userId}, {"firstDayOfWeek", value}});
        // waitFor keeps the event loop running until the change is done, so the page made
        // afterwards starts with this weekday.
        QCoro::waitFor(providers.read(calendarDisplayPreferencesProvider)->setFirstDayOfWeek(value));
    }

    // A second call destroys the window and page of the first, so pointers into them are no longer
    // valid. The providers are not reset: an agenda they hold carries over to the new page. On
    // return the page is shown and pending events have run, but its own load may still be under
    // way; loadNow() is there to finish one.
    CalendarPage *makePage(int firstDayOfWeek = 1, const char *language = "en", const char *country = "US",
                           VexoBrightness brightness = VexoBrightness::light)
    {
        setFirstDayOfWeek(firstDayOfWeek);
        // Reloads the shared texts in place, before the page builds its first labels from them.
        AppLocalizationDelegate().load(messages,
                                       InterfaceLocale::fromSubtags(QString::fromLatin1(language), QString::fromLatin1(country)));
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        // Texts and theme hang on the window before the page is built, because widgets look both
        // up through their window.
        new WindowTextsScope(window.get(), messages); // owned by window
        new VexoThemeScope(window.get(), VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
        if (QString::fromLatin1(language) == QLatin1String("ar"))
            window->setLayoutDirection(Qt::RightToLeft);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        CalendarPage::Options options;
        // The page asks for the time through this callback, so a test can move clock while the
        // page is open and the next question gets the new value.
        options.now = [this] { return clock; };
        page = new CalendarPage(providers, std::move(options), window.get());
        layout->addWidget(page);
        window->show();
        QCoreApplication::processEvents();
        return page;
    }
    // Runs the page's own load to its end.
    void loadNow(bool forceNetwork = false) { QCoro::waitFor(page->load(forceNetwork)); }
    // The week of 9 March (Monday first, loaded), whose Monday begins with the end of a night
    // shift that started on the Sunday before; one schedule in each of the two weeks besides.
    void showTheWeekAfterANightShift()
    {
        // The night shift runs from Sunday 8 March 22:00 to Monday 02:00 and so belongs to both
        // weeks. The week of 2 March holds "before" and "night", the week of 9 March "night" and
        // "after"; which of the two others is present tells which week was loaded.
        setSchedules({wireSchedule(QStringLiteral("night"), pageAt(2026, 3, 8, 22), pageAt(2026, 3, 9, 2)),
                      wireSchedule(QStringLiteral("before"), pageAt(2026, 3, 4, 10), pageAt(2026, 3, 4, 11)),
                      wireSchedule(QStringLiteral("after"), pageAt(2026, 3, 10, 10), pageAt(2026, 3, 10, 11))});
        makePage();
        page->changeView(CalendarRangeView::week);
        // From Thursday 5 March this lands on 12 March, within the week of 9 to 15 March. The load
        // that follows is for that week.
        page->shiftWeek(1);
        loadNow();
    }
    // The shell's push road as the running app has it: the stand-in's event stream, the bus and the
    // router, with the calendar as the shown module.
    bool listenForPushes()
    {
        // The receiving end is built before the sending end: the router is attached to the bus
        // before the channel starts, so no event from the stream can pass unrouted. The result is
        // false if the stream does not open in time, and callers assert on it.
        providers.read(shellNavIdProvider)->setState(QStringLiteral("calendar"));
        SilentPushBus &bus = *providers.read(silentPushBusProvider);
        pushDispatcher = std::make_unique<SilentPushDispatcher>(bus);
        router = std::make_unique<SilentPushRouter>(providers, SilentPushConsumers{});
        router->attach(bus);
        pushChannel = std::make_unique<SilentPushChannel>(http(), *pushDispatcher, pushClock);
        pushChannel->start();
        return test::waitUntil([this] { return pushChannel->isConnected(); });
    }
    // One push from the server to the user; true once the shell has routed it.
    bool pushFromServer(QJsonObject event)
    {
        // The bus sequence is noted before the post, so the wait at the end recognises this push
        // by the step to before + 1. True means routed, not reloaded: a test that expects a load
        // still has to wait for its outcome.
        const SilentPushBus &bus = *providers.read(silentPushBusProvider);
        const quint64 before = bus.sequence();
        // Numbered ids ("push-1", "push-2") make each push a new message, even when its content
        // equals the one before.
        event.insert(QStringLiteral("messageId"), QStringLiteral("push-%1").arg(++pushesSent));
        HttpManager client([this] { return config(); }, {});
        // The event travels as a JSON string inside the body, not as a nested object.
        const QString data = QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
        const HttpResult result = run(client.post(QStringLiteral("/__control/push"),
                                                  {.data = QJsonValue(QJsonObject{{"userId", userId}, {"data", data}})}));
        return result.ok() && test::waitUntil([&] { return bus.sequence() == before + 1; });
    }
    bool pushFocus(const char *action, const QJsonObject &params)
    {
        return pushFromServer({{"kind", "focus"}, {"action", action}, {"params", params}});
    }
    // All-day entries come first, then the timed ones, each in the agenda's order. The list is
    // empty both for an empty day and while there is no agenda at all, so a test that must tell
    // these apart checks agenda() as well.
    [[nodiscard]] QStringList agendaIds() const
    {
        QStringList ids;
        if (page->agenda()) {
            for (const CalendarSchedule &s : page->agenda()->dailyScheduleList + page->agenda()->scheduleList)
                ids.append(s.scheduleId);
        }
        return ids;
    }
    // Schedule calls the page made since the request log was last cleared.
    [[nodiscard]] qsizetype scheduleRequests()
    {
        // Counts the day and the detail calls. Week calls go to another path and are not included,
        // so zero here means "nothing asked" just for a page in the day view.
        return gateway().requestsTo(CalendarService::kDailyPath + userId).size()
            + gateway().requestsTo(CalendarService::kDetailPath + userId).size();
    }
    // Gives the first match or nullptr. The match may be hidden, or an old copy still waiting for
    // deletion, so tests that care about what is seen check visibility themselves.
    template <typename T = QWidget> T *find(const QString &key) const { return window->findChild<T *>(key); }
    QString periodTitle() const { return page->toolbar()->titleLabel()->text(); }

    // First, so that it goes last: the holders below read and write their disk copies in it.
    vexo::test::PrivateAppDataFolder dataFolder;
    // 10:30 falls inside the 10 to 11 schedule that several tests call "running", after those that
    // end at 10 and before those in the afternoon.
    QDateTime clock = pageAt(2026, 3, 5, 10, 30);
    ProviderContainer providers;
    std::shared_ptr<CalendarService> service;
    // Declared before window and so destroyed after it: the texts outlive the widgets that show
    // them.
    MessageFacility messages;
    std::unique_ptr<QWidget> window;
    // Owned by window. After window.reset() it points at nothing valid until makePage() sets it
    // again.
    CalendarPage *page = nullptr;
    ManualClock pushClock;
    // Members go in reverse order, so the channel, which was given the dispatcher, can never
    // outlive it.
    std::unique_ptr<SilentPushDispatcher> pushDispatcher;
    std::unique_ptr<SilentPushRouter> router;
    std::unique_ptr<SilentPushChannel> pushChannel;
    int pushesSent = 0;
};

TEST_F(CalendarPageTest, StartsOnTodayInTheDayViewWithTheDrawerOpen)
{
    makePage();
    EXPECT_EQ(page->view(), CalendarRangeView::day);
    // The selection is midnight of the clock's day; the 10:30 is dropped, so dates compare equal
    // whatever the hour.
    EXPECT_EQ(page->selectedDate(), pageAt(2026, 3, 5));
    EXPECT_EQ(page->displayedMonth(), QDate(2026, 3, 1));
    EXPECT_TRUE(page->drawerOpen());
    EXPECT_FALSE(page->pickerOpen());
    EXPECT_EQ(periodTitle(), QStringLiteral("March 2026"));
    EXPECT_TRUE(page->weekStrip()->isVisible());
    EXPECT_TRUE(find(QStringLiteral("calendar-inspector-shell")));
    // No schedule is selected, and the open drawer shows the empty state rather than nothing.
    EXPECT_TRUE(find(QStringLiteral("calendar-inspector-empty")));
    EXPECT_TRUE(find(QStringLiteral("calendar-create")));
    EXPECT_TRUE(find(QStringLiteral("calendar-settings")));
}

TEST_F(CalendarPageTest, ViewSwitchingShowsEachViewAndItsStrip)
{
    makePage();
    // The day view comes last although the page starts in it: the strip and the drawer have to
    // come back after views that hide them. The year view's title is the bare year.
    const struct
    {
        CalendarRangeView view;
        bool strip;
        bool drawer;
        QString title;
    } cases[] = {
        {CalendarRangeView::week, true, false, QStringLiteral("March 2026")},
        {CalendarRangeView::month, false, false, QStringLiteral("March 2026")},
        {CalendarRangeView::year, false, false, QStringLiteral("2026")},
        {CalendarRangeView::day, true, true, QStringLiteral("March 2026")},
    };
    for (const auto &c : cases) {
        // The enum value serves as the index of the segment, so the switcher's order and the
        // enum's order have to agree.
        pageClick(page->toolbar()->viewSwitcher()->segments().at(int(c.view)));
        EXPECT_EQ(page->view(), c.view);
        EXPECT_EQ(page->weekStrip()->isVisible(), c.strip) << int(c.view);
        EXPECT_EQ(page->drawerOpen(), c.drawer) << int(c.view);
        EXPECT_EQ(periodTitle(), c.title) << int(c.view);
    }
    pageClick(page->toolbar()->viewSwitcher()->segments().at(int(CalendarRangeView::month)));
    EXPECT_TRUE(page->monthView()->isVisible());
    EXPECT_FALSE(page->yearView()->isVisible());
}

TEST_F(CalendarPageTest, WeekArrowsMoveBySevenDaysAndTodayComesBack)
{
    makePage();
    pageClick(find(QStringLiteral("calendar-week-next")));
    // One week on from 5 March is the 12th. Four weeks back from there is 28 days, the whole
    // length of February 2026, which gives 12 February and takes the month and the title along
    // over the month's border.
    EXPECT_EQ(page->selectedDate(), pageAt(2026, 3, 12));
    pageClick(find(QStringLiteral("calendar-week-previous")));
    pageClick(find(QStringLiteral("calendar-week-previous")));
    pageClick(find(QStringLiteral("calendar-week-previous")));
    pageClick(find(QStringLiteral("calendar-week-previous")));
    EXPECT_EQ(page->selectedDate(), pageAt(2026, 2, 12));
    EXPECT_EQ(page->displayedMonth(), QDate(2026, 2, 1));
    EXPECT_EQ(periodTitle(), QStringLiteral("February 2026"));
    pageClick(find(QStringLiteral("calendar-today")));
    EXPECT_EQ(page->selectedDate(), pageAt(2026, 3, 5));
    EXPECT_EQ(periodTitle(), QStringLiteral("March 2026"));
}

// Over the week grid each weekday stands on its own column, at any width and in either
// direction, and the arrows keep to the label column; the day view keeps its days between them.
TEST_F(CalendarPageTest, TheWeekStripsDaysStandOverTheGridsColumns)
{
    setSchedules({});
    makePage();
    page->changeView(CalendarRangeView::week);
    loadNow();
    WeekStrip *strip = page->weekStrip();
    MultiDayGrid *grid = window->findChild<MultiDayCalendar *>()->grid();
    // The strip and the grid are separate widgets with their own origins, so positions are brought
    // into window coordinates before they are compared. toPoint() rounds to whole pixels, which is
    // why the checks below allow a difference of one.
    const auto centreX = [&](const QWidget *widget, const QRectF &box) {
        return widget->mapTo(window.get(), box.center().toPoint()).x();
    };
    const auto windowRect = [&](const QWidget *widget) {
        return QRect(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
    };
    const struct
    {
        const char *name;
        int width;
        Qt::LayoutDirection direction;
    } cases[] = {
        {"wide", 1280, Qt::LeftToRight},
        {"narrow", 900, Qt::LeftToRight},
        {"right to left", 1280, Qt::RightToLeft},
        {"right to left, narrow", 960, Qt::RightToLeft},
    };
    for (const auto &c : cases) {
        // Direction and size change first, then the event loop runs so that the layouts settle;
        // geometry read before that would be the previous case's.
        window->setLayoutDirection(c.direction);
        window->resize(c.width, 800);
        QCoreApplication::processEvents();
        ASSERT_EQ(strip->cells().size(), 7) << c.name;
        const MultiDayGridGeometry &columns = grid->columns();
        for (int i = 0; i < 7; ++i) {
            // The column's rectangle goes through calendarMirroredRect, so that from right to left
            // day 0 is looked for at the right-hand end, where its cell in the strip stands too.
            const QRectF column = calendarMirroredRect(grid, QRectF(columns.columnStart(i), 0, columns.columnWidth, 1));
            EXPECT_NEAR(centreX(strip->cells()[i], strip->cells()[i]->rect()), centreX(grid, column), 1)
                << c.name << " day " << i;
            EXPECT_NEAR(strip->cells()[i]->width(), columns.columnWidth, 1) << c.name << " day " << i;
        }
        const QRect firstColumn = calendarMirroredRect(grid, QRectF(columns.columnStart(0), 0, columns.columnWidth, 1))
                                      .toRect()
                                      .translated(grid->mapTo(window.get(), QPoint(0, 0)));
        for (const char *key : {"calendar-week-previous", "calendar-week-next"}) {
            const QRect arrow = windowRect(find(QString::fromLatin1(key)));
            EXPECT_TRUE(windowRect(strip).contains(arrow)) << c.name << " " << key;
            // The label column lies before the first day: to its left in one direction, to its
            // right in the other. The arrows must clear that day's column on the matching side.
            if (c.direction == Qt::LeftToRight)
                EXPECT_LT(arrow.right(), firstColumn.left()) << c.name << " " << key;
            else
                EXPECT_GT(arrow.left(), firstColumn.right()) << c.name << " " << key;
        }
        const QRect previous = windowRect(find(QStringLiteral("calendar-week-previous")));
        const QRect next = windowRect(find(QStringLiteral("calendar-week-next")));
        EXPECT_FALSE(previous.intersects(next)) << c.name;
        // Compares two truth values: "previous" stands left of "next" exactly when the layout runs
        // left to right, and right of it otherwise.
        EXPECT_EQ(previous.left() < next.left(), c.direction == Qt::LeftToRight) << c.name;
    }

    // The last case left the window mirrored. The checks below take "previous" to be on the left,
    // so the direction is put back first.
    window->setLayoutDirection(Qt::LeftToRight);
    page->changeView(CalendarRangeView::day);
    loadNow();
    QCoreApplication::processEvents();
    const QRect previous = windowRect(find(QStringLiteral("calendar-week-previous")));
    const QRect next = windowRect(find(QStringLiteral("calendar-week-next")));
    EXPECT_LT(previous.right(), windowRect(strip->cells().first()).left());
    EXPECT_GT(next.left(), windowRect(strip->cells().last()).right());
    EXPECT_NEAR(strip->cells().first()->width(), strip->cells().last()->width(), 1);
}

TEST_F(CalendarPageTest, WeekStripSelectionFollowsTheTappedDay)
{
    makePage(0); // Sunday first
    // With Sunday first the week of 5 March is 1 to 7 March; with Monday first it would begin on
    // the 2nd. Saturday the 7th is the last cell, the one farthest from the week's start.
    ASSERT_EQ(page->weekStrip()->days().first(), pageAt(2026, 3, 1));
    pageClick(find(QStringLiteral("calendar-week-day-2026-03-07")));
    EXPECT_EQ(page->selectedDate(), pageAt(2026, 3, 7));
    // Saturday's week still starts on the Sunday before.
    EXPECT_EQ(page->weekStrip()->days().first(), pageAt(2026, 3, 1));
}

TEST_F(CalendarPageTest, DayChangesInsideTheShownPeriodStartNoLoad)
{
    makePage();
    pageClick(page->toolbar()->viewSwitcher()->segments().at(int(CalendarRangeView::week)));
    // The generation rises as a load starts, so it tells at once, without waiting for the server,
    // whether a click began one. The 6th lies in the shown week and leaves it alone; the next-week
    // arrow adds exactly one.
    const quint64 afterSwitch = page->loadGeneration();
    pageClick(find(QStringLiteral("calendar-week-day-2026-03-06")));
    EXPECT_EQ(page->loadGeneration(), afterSwitch);
    pageClick(find(QStringLiteral("calendar-week-next")));
    EXPECT_EQ(page->loadGeneration(), afterSwitch + 1);

    pageClick(page->toolbar()->viewSwitcher()->segments().at(int(CalendarRangeView::month)));
    const quint64 inMonth = page->loadGeneration();
    pageClick(find(QStringLiteral("calendar-month-day-2026-03-20")));
    EXPECT_EQ(page->selectedDate(), pageAt(2026, 3, 20));
    EXPECT_EQ(page->loadGeneration(), inMonth);
    // 2 April has a cell in the grid for March but belongs to another month, so choosing it moves
    // the period and starts one load, while the view stays on the month.
    pageClick(find(QStringLiteral("calendar-month-day-2026-04-02")));
    EXPECT_EQ(page->selectedDate(), pageAt(2026, 4, 2));
    EXPECT_EQ(page->loadGeneration(), inMonth + 1);
    EXPECT_EQ(page->view(), CalendarRangeView::month);
}

TEST_F(CalendarPageTest, PickerOpensUnderTheTitleAndChoosesAMonthKeepingTheDayWherePossible)
{
    makePage();
    // The 31st is a day that February lacks. Choosing month 2 gives 28 February 2026, the last day
    // there is, and does not run over into March.
    page->chooseDate(pageAt(2026, 3, 31));
    pageClick(find(QStringLiteral("calendar-period-picker-anchor")));
    ASSERT_TRUE(page->pickerOpen());
    EXPECT_TRUE(page->pickerCard()->isVisible());
    EXPECT_TRUE(find(QStringLiteral("calendar-picker-barrier"))->isVisible());
    EXPECT_TRUE(find(QStringLiteral("calendar-date-picker-arrow-up")));
    QWidget *title = find(QStringLiteral("calendar-period-picker-anchor"));
    // The card's x counts from the pane stack, the title's from its own parent, so the title's
    // corner is mapped into the stack first.
    EXPECT_EQ(page->pickerCard()->x(), title->mapTo(find(QStringLiteral("calendar-pane-stack")), QPoint()).x());
    EXPECT_GT(page->pickerCard()->y(), title->y() + title->height() - 1);

    // The year arrows only move the picker in the day view.
    pageClick(find(QStringLiteral("calendar-period-next-year")));
    EXPECT_EQ(page->pickerCard()->year(), 2027);
    EXPECT_EQ(page->selectedDate(), pageAt(2026, 3, 31));
    EXPECT_TRUE(page->pickerOpen());
    // Takes the picker from 2027 back to 2026, which is why the month chosen next lies in 2026.
    pageClick(find(QStringLiteral("calendar-period-previous-year")));
    pageClick(find(QStringLiteral("calendar-period-month-2")));
    EXPECT_EQ(page->selectedDate(), pageAt(2026, 2, 28));
    EXPECT_FALSE(page->pickerOpen());
    EXPECT_FALSE(page->pickerCard()->isVisible());
}

TEST_F(CalendarPageTest, BarrierTapClosesThePicker)
{
    makePage();
    page->togglePicker();
    ASSERT_TRUE(page->pickerOpen());
    QWidget *barrier = find(QStringLiteral("calendar-picker-barrier"));
    // Five pixels in from the far corner, away from the card, which hangs under the title and
    // would otherwise be the thing clicked.
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(barrier->width() - 5, barrier->height() - 5));
    EXPECT_FALSE(page->pickerOpen());
    EXPECT_FALSE(barrier->isVisible());
}

TEST_F(CalendarPageTest, YearViewArrowsMoveTheSelectedDateAndAMonthOpensTheMonthView)
{
    makePage();
    // 29 February exists in 2024 but not in 2025, so one year on becomes the 28th. The day lost
    // there does not come back: choosing November afterwards gives the 28th, not the 29th.
    page->chooseDate(pageAt(2024, 2, 29));
    page->changeView(CalendarRangeView::year);
    page->togglePicker();
    pageClick(find(QStringLiteral("calendar-period-next-year")));
    EXPECT_EQ(page->selectedDate(), pageAt(2025, 2, 28));
    EXPECT_EQ(page->displayedMonth(), QDate(2025, 2, 1));
    EXPECT_EQ(periodTitle(), QStringLiteral("2025"));
    page->closePicker();
    pageClick(find(QStringLiteral("calendar-year-month-11")));
    EXPECT_EQ(page->view(), CalendarRangeView::month);
    EXPECT_EQ(page->selectedDate(), pageAt(2025, 11, 28));
    // 1 November 2025 is a Saturday, so a grid that begins on Monday starts on 27 October.
    EXPECT_EQ(page->monthView()->days().first(), QDate(2025, 10, 27));
}

TEST_F(CalendarPageTest, MonthGridAndQueryFollowTheFirstWeekday)
{
    makePage(0);
    page->changeView(CalendarRangeView::month);
    // 1 March 2026 is a Sunday, so the grid needs no days of February. The query numbers the
    // weekdays from Monday 1 to Sunday 7, so the preference 0 appears there as 7.
    EXPECT_EQ(page->monthView()->days().first(), QDate(2026, 3, 1));
    EXPECT_EQ(page->currentQuery().firstWeekday, 7);
    // A changed preference rebuilds the grid and the query pageAt once.
    setFirstDayOfWeek(1);
    // With Monday first the row that holds 1 March begins on 23 February.
    EXPECT_EQ(page->monthView()->days().first(), QDate(2026, 2, 23));
    EXPECT_EQ(page->currentQuery().firstWeekday, 1);
}

TEST_F(CalendarPageTest, MonthOverflowOpensThatDayInTheDayView)
{
    makePage();
    page->changeView(CalendarRangeView::month);
    // The hour given here must not survive: the selected date below is midnight of the 20th.
    page->openMonthDay(pageAt(2026, 3, 20, 15));
    EXPECT_EQ(page->view(), CalendarRangeView::day);
    EXPECT_EQ(page->selectedDate(), pageAt(2026, 3, 20));
    EXPECT_TRUE(page->drawerOpen());
    EXPECT_FALSE(page->selectedSchedule().has_value());
}

TEST_F(CalendarPageTest, ClosingTheDrawerInTheDayViewKeepsItClosed)
{
    makePage();
    pageClick(find(QStringLiteral("calendar-entry-close")));
    EXPECT_FALSE(page->drawerOpen());
    // A closed drawer stays closed from one day to the next, but not across a change of view:
    // coming back to the day view opens it again.
    page->chooseDate(pageAt(2026, 3, 6));
    EXPECT_FALSE(page->drawerOpen());
    page->changeView(CalendarRangeView::week);
    page->changeView(CalendarRangeView::day);
    EXPECT_TRUE(page->drawerOpen());
}

TEST_F(CalendarPageTest, FollowsALiveLanguageSwitch)
{
    makePage();
    EXPECT_EQ(periodTitle(), QStringLiteral("March 2026"));
    // The texts are replaced inside the same MessageFacility, which leaves labels already shown as
    // they are; notifyChanged() is what makes the window's widgets say them again. The title is
    // read straight afterwards, so it has to change within that call.
    AppLocalizationDelegate().load(messages, InterfaceLocale::fromSubtags(QStringLiteral("ja"), QStringLiteral("JP")));
    WindowTextsScope::of(window.get())->notifyChanged();
    EXPECT_EQ(periodTitle(), QStringLiteral("2026年3月"));
}

// The inspector open on a schedule while the language changes: its title and the schedule's time
// are said again in the new language.
TEST_F(CalendarPageTest, TheOpenInspectorFollowsALiveLanguageSwitch)
{
    // 10:30 lies within this schedule, so the load selects it and the inspector opens without a
    // click.
    setSchedules({wireSchedule(QStringLiteral("running"), pageAt(2026, 3, 5, 10), pageAt(2026, 3, 5, 11))});
    makePage();
    loadNow();
    const auto shownTexts = [&] {
        QStringList texts;
        // The name is built from the schedule's id and the page's detail revision, which is 0
        // until a push makes the page read the open schedule again.
        QWidget *inspector = find(QStringLiteral("schedule-running-0"));
        if (inspector)
            for (const VexoText *text : inspector->findChildren<VexoText *>())
                texts << text->text();
        return texts;
    };
    // The expected time comes from the formatter itself, given the texts and the language tag.
    // What is checked is the language in use, not how the formatter writes a time.
    const auto timeIn = [&](const S &s, const QString &tag) {
        return formatCalendarScheduleDetailTime(s, pageAt(2026, 3, 5, 10), pageAt(2026, 3, 5, 11), false, tag);
    };
    // Kept as a string now, because messages is reloaded in place below and would then give the
    // Chinese title.
    const QString englishTitle = S::of(messages).calendarEventDetail();
    // The entry page shows the time once the schedule's detail is in.
    test::waitUntil([&] { return shownTexts().contains(timeIn(S::of(messages), QStringLiteral("en-US"))); }, 5000);
    // The wait's result is not looked at: if it ran out, the assertions below fail and print the
    // texts that were shown, which says more than a timeout.
    QStringList texts = shownTexts();
    ASSERT_TRUE(texts.contains(englishTitle)) << texts.join('|').toStdString();
    ASSERT_TRUE(texts.contains(timeIn(S::of(messages), QStringLiteral("en-US")))) << texts.join('|').toStdString();

    AppLocalizationDelegate().load(messages, InterfaceLocale::fromSubtags(QStringLiteral("zh"), QStringLiteral("CN")));
    WindowTextsScope::of(window.get())->notifyChanged();
    // The old inspector may bear the same object name, so while it still exists find() could
    // return it with its English texts. A plain processEvents() does not promise to carry out
    // deferred deletions; this call does them now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the replaced inspector goes
    const S zh = S::of(messages);
    texts = shownTexts();
    EXPECT_TRUE(texts.contains(zh.calendarEventDetail())) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(timeIn(zh, QStringLiteral("zh-CN")))) << texts.join('|').toStdString();
    EXPECT_FALSE(texts.contains(englishTitle));
}

} // namespace

TEST_F(CalendarPageTest, DayViewLoadsTheDayAndSelectsTheScheduleRunningNow)
{
    setSchedules({wireSchedule(QStringLiteral("early"), pageAt(2026, 3, 5, 8), pageAt(2026, 3, 5, 9)),
                  wireSchedule(QStringLiteral("running"), pageAt(2026, 3, 5, 10), pageAt(2026, 3, 5, 11)),
                  wireSchedule(QStringLiteral("later"), pageAt(2026, 3, 5, 15), pageAt(2026, 3, 5, 16)),
                  wireSchedule(QStringLiteral("all-day"), pageAt(2026, 3, 5), pageAt(2026, 3, 6), true),
                  wireSchedule(QStringLiteral("tomorrow"), pageAt(2026, 3, 6, 10), pageAt(2026, 3, 6, 11))});
    makePage();
    loadNow();
    ASSERT_TRUE(page->agenda().has_value());
    // "early", "running" and "later". The all-day entry is held in a list of its own, and
    // "tomorrow" lies outside the day.
    EXPECT_EQ(page->agenda()->scheduleList.size(), 3);
    ASSERT_TRUE(page->selectedSchedule().has_value());
    EXPECT_EQ(page->selectedSchedule()->scheduleId, QStringLiteral("running"));
    EXPECT_TRUE(find(QStringLiteral("schedule-running-0")));
    EXPECT_FALSE(page->warningShown());
}

TEST_F(CalendarPageTest, AutoSelectTakesTheNextScheduleThenTheFirstOfTheDay)
{
    setSchedules({wireSchedule(QStringLiteral("early"), pageAt(2026, 3, 6, 8), pageAt(2026, 3, 6, 9)),
                  wireSchedule(QStringLiteral("all-day"), pageAt(2026, 3, 6), pageAt(2026, 3, 7), true),
                  wireSchedule(QStringLiteral("evening"), pageAt(2026, 3, 6, 19), pageAt(2026, 3, 6, 20))});
    // Set before the page is made, so the page starts on 6 March. At noon "early" is over and
    // "evening" is the next to come; the all-day entry is passed over although it covers noon.
    clock = pageAt(2026, 3, 6, 12);
    makePage();
    loadNow();
    ASSERT_TRUE(page->selectedSchedule().has_value());
    EXPECT_EQ(page->selectedSchedule()->scheduleId, QStringLiteral("evening"));

    // Closing drops the selection and shuts the drawer. The way through the week view opens the
    // drawer again, and the load then chooses afresh at 21:00, after "evening" has ended.
    page->closeInspector();
    clock = pageAt(2026, 3, 6, 21);
    page->changeView(CalendarRangeView::week);
    page->changeView(CalendarRangeView::day);
    loadNow();
    ASSERT_TRUE(page->selectedSchedule().has_value());
    // Nothing left today: the first of the day, all-day entries included.
    EXPECT_EQ(page->selectedSchedule()->scheduleId, QStringLiteral("all-day"));
}

TEST_F(CalendarPageTest, AScheduleItsSavedCopyPickedGivesWayToTheFreshAgendaWithoutIt)
{
    // Each case on a day of its own, so no case starts from another's copy on disk.
    const struct
    {
        const char *name;
        int day;
        bool laterKept;
    } cases[] = {
        {"another schedule left", 5, true},
        {"nothing left that day", 6, false},
    };
    for (const auto &c : cases) {
        clock = pageAt(2026, 3, c.day, 10, 30);
        const QString running = QStringLiteral("running-%1").arg(c.day);
        const QString later = QStringLiteral("later-%1").arg(c.day);
        setSchedules({wireSchedule(running, pageAt(2026, 3, c.day, 10), pageAt(2026, 3, c.day, 11)),
                      wireSchedule(later, pageAt(2026, 3, c.day, 15), pageAt(2026, 3, c.day, 16))});
        makePage();
        loadNow();
        ASSERT_TRUE(page->selectedSchedule().has_value()) << c.name;
        ASSERT_EQ(page->selectedSchedule()->scheduleId, running) << c.name;
        // The app starts again: its agenda state begins with the copy on disk.
        window.reset();
        // Drops the agenda held in memory, so the page made below can start only from what was
        // written to disk.
        providers.invalidate(calendarAgendaProvider);
        // Meanwhile the running schedule was deleted elsewhere; the server answers a little late.
        setSchedules(c.laterKept ? QJsonArray{wireSchedule(later, pageAt(2026, 3, c.day, 15), pageAt(2026, 3, c.day, 16))}
                                 : QJsonArray{});
        // The delay leaves time to see the copy on disk by itself. Without it the server's answer
        // could replace "running" before the page was seen to pick it.
        gateway::GatewayFault slow;
        slow.path = CalendarService::kDailyPath + userId;
        slow.delayMs = 600;
        gateway().addFault(slow);
        makePage();
        ASSERT_TRUE(test::waitUntil([this, &running] {
            return page->selectedSchedule() && page->selectedSchedule()->scheduleId == running;
        }))
            << c.name << ": the copy on disk picks the schedule running now";
        ASSERT_TRUE(test::waitUntil([this, &running] { return !agendaIds().contains(running); }, 5000)) << c.name;
        QCoreApplication::processEvents();
        EXPECT_FALSE(find(QStringLiteral("schedule-%1-0").arg(running))) << c.name;
        if (c.laterKept) {
            // The page had picked "running" by itself, so it may choose again from the fresh
            // agenda, and at 10:30 that is the schedule at 15:00. With nothing left it falls back
            // to the empty state.
            ASSERT_TRUE(page->selectedSchedule().has_value()) << c.name;
            EXPECT_EQ(page->selectedSchedule()->scheduleId, later) << c.name;
            EXPECT_TRUE(find(QStringLiteral("schedule-%1-0").arg(later))) << c.name;
        } else {
            EXPECT_FALSE(page->selectedSchedule().has_value()) << c.name;
            EXPECT_TRUE(find(QStringLiteral("calendar-inspector-shell"))) << c.name;
        }
        // The drawer stays open in both cases because the lost schedule was the page's own pick,
        // not one that the user had opened.
        EXPECT_TRUE(page->drawerOpen()) << c.name;
    }
}

TEST_F(CalendarPageTest, AnOpenedScheduleTheFreshAgendaLacksStaysOnlyWhileTheServerHasIt)
{
    const struct
    {
        const char *name;
        QJsonArray after;
        bool stays;
    } cases[] = {
        {"moved to another day", {wireSchedule(QStringLiteral("a"), pageAt(2026, 3, 9, 9), pageAt(2026, 3, 9, 10)),
                                  wireSchedule(QStringLiteral("b"), pageAt(2026, 3, 5, 15), pageAt(2026, 3, 5, 16))},
         true},
        {"deleted", {wireSchedule(QStringLiteral("b"), pageAt(2026, 3, 5, 15), pageAt(2026, 3, 5, 16))}, false},
    };
    for (const auto &c : cases) {
        setSchedules({wireSchedule(QStringLiteral("a"), pageAt(2026, 3, 5, 9), pageAt(2026, 3, 5, 10)),
                      wireSchedule(QStringLiteral("b"), pageAt(2026, 3, 5, 15), pageAt(2026, 3, 5, 16))});
        makePage();
        // In the second case the providers still hold the first case's last agenda, with "b"
        // alone. The load is forced for that reason, and both ids are awaited before anything is
        // opened.
        loadNow(true);
        ASSERT_TRUE(test::waitUntil([this] { return agendaIds().size() == 2; }));
        // The user opens the morning one (the page itself had picked the next to come).
        page->openSchedule(page->agenda()->scheduleList.first());
        ASSERT_EQ(page->selectedSchedule()->scheduleId, QStringLiteral("a")) << c.name;
        // The entry page finishes reading its schedule before the server's data changes; otherwise
        // that first read could already meet the changed list and blur what the forced load does.
        ASSERT_TRUE(test::waitUntil([this] {
            // A null name matches any object name, so the type alone decides what is found.
            const auto *entry = find<CalendarEntryPage>(QString());
            return entry && !entry->isLoading();
        }));
        setSchedules(c.after);
        loadNow(true);
        // The agenda of 5 March lacks "a" in both cases. It cannot tell a moved schedule from a
        // deleted one; the server has to be asked about the schedule itself.
        ASSERT_FALSE(agendaIds().contains(QStringLiteral("a"))) << c.name;
        if (c.stays) {
            // A condition that is never true makes this a plain wait of 300 ms with events
            // running.
            test::waitUntil([] { return false; }, 300); // the server is asked; nothing changes
            ASSERT_TRUE(page->selectedSchedule().has_value()) << c.name;
            EXPECT_EQ(page->selectedSchedule()->scheduleId, QStringLiteral("a")) << c.name;
            EXPECT_TRUE(find(QStringLiteral("schedule-a-0"))) << c.name;
            EXPECT_TRUE(page->drawerOpen()) << c.name;
        } else {
            EXPECT_TRUE(test::waitUntil([this] { return !page->selectedSchedule().has_value(); })) << c.name;
            EXPECT_FALSE(page->drawerOpen()) << c.name;
        }
        window.reset();
    }
}

TEST_F(CalendarPageTest, EmptyDayShowsTheEmptyInspectorAndNoWarning)
{
    makePage();
    loadNow();
    ASSERT_TRUE(page->agenda().has_value());
    // A day that loaded empty is an agenda with an empty list, not a missing agenda.
    EXPECT_TRUE(page->agenda()->scheduleList.isEmpty());
    EXPECT_FALSE(page->selectedSchedule().has_value());
    EXPECT_TRUE(find(QStringLiteral("calendar-inspector-empty")));
    EXPECT_FALSE(page->warningShown());
}

TEST_F(CalendarPageTest, FailedLoadKeepsAnEmptyPeriodAndWarnsOnceUntilAGoodLoad)
{
    // The fault applies to three day calls; clearFaults() further down removes what may be left of
    // it, so the last load meets a working server.
    gateway::GatewayFault fault;
    fault.path = CalendarService::kDailyPath + userId;
    fault.status = 500;
    fault.count = 3;
    gateway().addFault(fault);
    makePage();
    loadNow();
    // Even a failed load leaves an agenda behind, an empty one, so the views have a period to
    // draw.
    ASSERT_TRUE(page->agenda().has_value());
    EXPECT_TRUE(page->agenda()->scheduleList.isEmpty());
    EXPECT_TRUE(page->warningShown());
    // The number covers all widgets in the window, so a second toast would raise it.
    // warningShown() alone could not tell, since it stays true after the second failure either
    // way.
    const int toasts = window->findChildren<QWidget *>(QString(), Qt::FindChildrenRecursively).size();
    loadNow(true);
    EXPECT_TRUE(page->warningShown());
    EXPECT_EQ(window->findChildren<QWidget *>(QString(), Qt::FindChildrenRecursively).size(), toasts);

    gateway().clearFaults();
    setSchedules({wireSchedule(QStringLiteral("back"), pageAt(2026, 3, 5, 9), pageAt(2026, 3, 5, 10))});
    loadNow(true);
    EXPECT_FALSE(page->warningShown());
    ASSERT_TRUE(page->agenda().has_value());
    EXPECT_EQ(page->agenda()->scheduleList.size(), 1);
}

TEST_F(CalendarPageTest, OnlyTheNewestOfTwoQuickDateChangesApplies)
{
    setSchedules({wireSchedule(QStringLiteral("sixth"), pageAt(2026, 3, 6, 9), pageAt(2026, 3, 6, 10)),
                  wireSchedule(QStringLiteral("seventh"), pageAt(2026, 3, 7, 9), pageAt(2026, 3, 7, 10))});
    makePage();
    loadNow();
    // Nothing waits between the two choices, so the 6th cannot have been answered when the 7th is
    // chosen. Its answer may still arrive later, which is what the passes of the event loop at the
    // end give it the chance to do.
    page->chooseDate(pageAt(2026, 3, 6));
    page->chooseDate(pageAt(2026, 3, 7));
    QCoro::waitFor(page->load());
    ASSERT_TRUE(page->agenda().has_value());
    ASSERT_EQ(page->agenda()->scheduleList.size(), 1);
    EXPECT_EQ(page->agenda()->scheduleList.first().scheduleId, QStringLiteral("seventh"));
    // The first day's answer, arriving late, does not overwrite the second.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(page->agenda()->scheduleList.first().scheduleId, QStringLiteral("seventh"));
}

TEST_F(CalendarPageTest, MonthViewShowsTheServersDaySummaries)
{
    QJsonArray schedules;
    // Four schedules of one hour from 9:00 to 13:00 on the same day: the cell lists m0 and m1 and
    // counts m2 and m3.
    for (int i = 0; i < 4; ++i)
        schedules.append(wireSchedule(QStringLiteral("m%1").arg(i), pageAt(2026, 3, 12, 9 + i), pageAt(2026, 3, 12, 10 + i)));
    setSchedules(schedules);
    makePage();
    page->changeView(CalendarRangeView::month);
    loadNow();
    EXPECT_TRUE(page->monthView()->isVisible());
    EXPECT_TRUE(find(QStringLiteral("calendar-month-event-m0")));
    EXPECT_TRUE(find(QStringLiteral("calendar-month-event-m1")));
    EXPECT_FALSE(find(QStringLiteral("calendar-month-event-m2")));
    // The day's other two schedules are counted, not dropped.
    EXPECT_TRUE(find(QStringLiteral("calendar-month-overflow-2026-03-12")));
    // An item opens its day in the day view with that schedule selected.
    QCoro::waitFor(page->openMonthSummaryItem(pageAt(2026, 3, 12), {QStringLiteral("m1"), QStringLiteral("Event m1")}));
    // The call is awaited, so the day's load has ended by now. Left to itself the page would pick
    // m0, both the first of that day and the next to come, so finding m1 below shows that the
    // opened item wins.
    EXPECT_EQ(page->view(), CalendarRangeView::day);
    EXPECT_EQ(page->selectedDate(), pageAt(2026, 3, 12));
    ASSERT_TRUE(page->selectedSchedule().has_value());
    EXPECT_EQ(page->selectedSchedule()->scheduleId, QStringLiteral("m1"));
}

TEST_F(CalendarPageTest, OpeningAScheduleThatStartedLastWeekShowsThatWeeksSchedules)
{
    showTheWeekAfterANightShift();
    ASSERT_TRUE(page->agenda().has_value());
    // "night" and "after"; the week of 9 March does not hold "before".
    ASSERT_EQ(page->agenda()->scheduleList.size(), 2);
    // Its Monday morning part, in the week of 9 March.
    pageClick(find(QStringLiteral("calendar-multiday-entry-night-2026-03-09")));
    // Opening a schedule moves the selection to the day it starts on, not the day of the part that
    // was clicked. 8 March is the Sunday that ends the week of 2 March, so the shown week changes
    // with it.
    EXPECT_EQ(page->selectedDate(), pageAt(2026, 3, 8));
    EXPECT_EQ(page->currentQuery().anchorDay(), QDate(2026, 3, 8));
    // The grid now shows the week of 2 March, so its schedules are what it must hold.
    const auto holds = [this](const QString &id) {
        // Without an agenda the answer is no, so the wait below carries on while the new week is
        // still loading.
        if (!page->agenda())
            return false;
        for (const CalendarSchedule &s : page->agenda()->scheduleList) {
            if (s.scheduleId == id)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return holds(QStringLiteral("before")); }, 5000));
    EXPECT_FALSE(holds(QStringLiteral("after")));
    ASSERT_TRUE(page->selectedSchedule().has_value());
    EXPECT_EQ(page->selectedSchedule()->scheduleId, QStringLiteral("night"));
}

TEST_F(CalendarPageTest, AWeekRefreshStillRunningWhenTheGridMovesDoesNotLandOnTheNewWeek)
{
    showTheWeekAfterANightShift();
    // The next refresh of the week of 9 March (its two server weeks) answers slowly.
    gateway::GatewayFault slow;
    slow.path = CalendarService::kWeeklyPath + userId;
    slow.delayMs = 400;
    // Both calls of the refresh are slowed and nothing after them, so the calls for the week of 2
    // March come back first and the old week's answer arrives last.
    slow.count = 2;
    gateway().addFault(slow);
    bool refreshed = false;
    // Page and flag are passed as parameters, not captured. The lambda object is gone at the end
    // of this statement while the coroutine is still suspended; its captures would go too, but
    // parameters live on in the coroutine's frame.
    [](CalendarPage *page, bool *done) -> QCoro::Task<void> {
        co_await page->load(true);
        *done = true;
    }(page, &refreshed);
    // Without the pause the click could start the new week's calls in time for them to be the
    // slowed ones.
    QTest::qWait(50); // the slow calls reach the stand-in first
    pageClick(find(QStringLiteral("calendar-multiday-entry-night-2026-03-09")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed; }, 5000));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(page->agenda().has_value());
    QStringList ids;
    for (const CalendarSchedule &s : page->agenda()->scheduleList)
        ids.append(s.scheduleId);
    // Compared as a whole list, so neither a schedule of the old week nor a missing one can slip
    // through: "before" starts on 4 March, "night" on the 8th.
    EXPECT_EQ(ids, QStringList({QStringLiteral("before"), QStringLiteral("night")}));
}

// Set VEXO_CALENDAR_SNAPSHOT to a folder to keep renders of every view in every locale and
// brightness for a look.
TEST_F(CalendarPageTest, RendersEveryViewInEveryLocale)
{
    const QByteArray folder = qgetenv("VEXO_CALENDAR_SNAPSHOT");
    // "review" and "design" overlap from 10:30 to 11:30, "offsite" is an all-day entry over 4 and
    // 5 March, and "plan" lies in another week, so the views have overlapping, all-day and distant
    // entries to lay out.
    setSchedules({wireSchedule(QStringLiteral("standup"), pageAt(2026, 3, 5, 9), pageAt(2026, 3, 5, 9, 30)),
                  wireSchedule(QStringLiteral("review"), pageAt(2026, 3, 5, 10), pageAt(2026, 3, 5, 11, 30)),
                  wireSchedule(QStringLiteral("design"), pageAt(2026, 3, 5, 10, 30), pageAt(2026, 3, 5, 12)),
                  wireSchedule(QStringLiteral("offsite"), pageAt(2026, 3, 4), pageAt(2026, 3, 6), true),
                  wireSchedule(QStringLiteral("call"), pageAt(2026, 3, 3, 14), pageAt(2026, 3, 3, 15)),
                  wireSchedule(QStringLiteral("lunch"), pageAt(2026, 3, 5, 12), pageAt(2026, 3, 5, 13)),
                  wireSchedule(QStringLiteral("retro"), pageAt(2026, 3, 5, 16), pageAt(2026, 3, 5, 17)),
                  wireSchedule(QStringLiteral("plan"), pageAt(2026, 3, 18, 9), pageAt(2026, 3, 18, 10))});
    const char *locales[][2] = {{"zh", "CN"}, {"en", "US"}, {"zh", "HK"}, {"ja", "JP"}, {"ko", "KR"}, {"es", "MX"},
                                {"fil", "PH"}, {"id", "ID"}, {"vi", "VN"}, {"th", "TH"}, {"ar", "AE"}};
    // The check on the title runs either way. The dark theme doubles the renders and is added when
    // a folder is there to keep them.
    const QList<VexoBrightness> brightnesses = folder.isEmpty() ? QList<VexoBrightness>{VexoBrightness::light}
                                                                 : QList<VexoBrightness>{VexoBrightness::light, VexoBrightness::dark};
    for (const auto &locale : locales) {
        for (const VexoBrightness brightness : brightnesses) {
            makePage(1, locale[0], locale[1], brightness);
            for (const CalendarRangeView view : {CalendarRangeView::day, CalendarRangeView::week, CalendarRangeView::month,
                                                 CalendarRangeView::year}) {
                page->changeView(view);
                loadNow();
                // The drawer's slide ends before the look is judged.
                const auto *slide = page->findChild<QVariantAnimation *>();
                // Until the slide stops, the drawer and the pane beside it change width from frame
                // to frame.
                ASSERT_TRUE(QTest::qWaitFor([slide] { return slide->state() != QAbstractAnimation::Running; }, 1000));
                QCoreApplication::processEvents();
                // The period title is never cut in these locales pageAt this width.
                VexoText *title = page->toolbar()->titleLabel();
                // A label narrower than its size hint has no room for its whole text.
                EXPECT_GE(title->width(), title->sizeHint().width()) << locale[0] << " " << int(view);
                if (!folder.isEmpty()) {
                    window->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/%1_%2_%3_%4.png")
                                            .arg(QString::fromLatin1(locale[0]), QString::fromLatin1(locale[1]))
                                            .arg(brightness == VexoBrightness::light ? "light" : "dark")
                                            .arg(calendarRangeViewName(view)));
                }
            }
        }
    }
}

// Whichever way a schedule gets selected, the inspector shows its detail and never the empty state
// beside it; closing brings the empty state back alone.
TEST_F(CalendarPageTest, InspectorShowsEitherTheScheduleOrTheEmptyStateNeverBoth)
{
    QJsonObject running = wireSchedule(QStringLiteral("running"), pageAt(2026, 3, 5, 10), pageAt(2026, 3, 5, 11));
    running.insert("participant", "Ana, Bo");
    setSchedules({running});
    // Counts visible widgets instead of asking find() for one, because a hidden copy under the
    // same name may come first and would hide the one that shows.
    const auto visible = [this](const QString &key) {
        int count = 0;
        for (QWidget *w : window->findChildren<QWidget *>(key))
            count += w->isVisible() ? 1 : 0;
        return count;
    };
    const struct
    {
        CalendarRangeView view;
        const char *container;
    } cases[] = {{CalendarRangeView::day, "calendar-entry-drawer"}, {CalendarRangeView::week, "calendar-floating-inspector"}};
    for (const auto &c : cases) {
        makePage();
        page->changeView(c.view);
        loadNow();
        // In the week view the test opens the schedule itself; in the day view the page has
        // already selected it, since 10:30 lies within it.
        if (c.view == CalendarRangeView::week)
            page->openSchedule(page->agenda()->scheduleList.first());
        ASSERT_TRUE(page->selectedSchedule().has_value()) << int(c.view);
        QWidget *container = find(QString::fromLatin1(c.container));
        ASSERT_TRUE(container && container->isVisible()) << c.container;
        // The entry page shows its header once the schedule's detail is in; a replaced copy of
        // its content may still wait for deletion, hidden.
        const auto shownIn = [container](const QString &key) -> QWidget * {
            for (QWidget *w : container->findChildren<QWidget *>(key))
                if (w->isVisible())
                    return w;
            return nullptr;
        };
        test::waitUntil([&] { return shownIn(QStringLiteral("calendar-schedule-title")) != nullptr; }, 5000);
        EXPECT_EQ(visible(QStringLiteral("calendar-inspector-empty")), 0) << c.container;
        EXPECT_EQ(visible(QStringLiteral("calendar-inspector-shell")), 0) << c.container;
        auto *title = qobject_cast<VexoText *>(shownIn(QStringLiteral("calendar-schedule-title")));
        EXPECT_TRUE(title && title->isVisible()) << c.container;
        EXPECT_EQ(title ? title->text() : QString(), QStringLiteral("Event running"));
        // One header only: the inspector frame's, titled as the detail.
        const auto chromes = container->findChildren<CalendarInspectorChrome *>();
        // Headers that exist but are hidden are left out; what matters is that the user sees a
        // single one.
        int shownChromes = 0;
        for (CalendarInspectorChrome *chrome : chromes) {
            if (chrome->isVisible()) {
                ++shownChromes;
                EXPECT_EQ(chrome->titleText()->text(), QStringLiteral("Event details"));
            }
        }
        EXPECT_EQ(shownChromes, 1) << c.container;
        // The floating card's inspector fills the card; the drawer's keeps the drawer's width.
        auto *inspector = container->findChild<QWidget *>(QStringLiteral("schedule-running-0"));
        ASSERT_TRUE(inspector) << c.container;
        const QMargins margins = container->layout()->contentsMargins();
        // 295 is the drawer's full width of 296 less one pixel. In the floating card the inspector
        // takes the card's width less the margins of its layout, whatever that width is.
        EXPECT_EQ(inspector->width(),
                  c.view == CalendarRangeView::week ? container->width() - margins.left() - margins.right() : 295);
        QWidget *header = shownIn(QStringLiteral("calendar-schedule-header"));
        EXPECT_TRUE(header && header->isVisible()) << c.container;

        page->closeInspector();
        EXPECT_FALSE(visible(QStringLiteral("calendar-schedule-header"))) << c.container;
    }
}

// While the entry drawer slides shut or open, it stays against the window's edge and the pane
// fills what it leaves, frame by frame.
TEST_F(CalendarPageTest, EntryDrawerStaysAtTheEdgeWhileItSlides)
{
    makePage();
    auto *animation = page->findChild<QVariantAnimation *>();
    ASSERT_TRUE(animation);
    QWidget *drawer = find(QStringLiteral("calendar-entry-drawer"));
    QWidget *pane = find(QStringLiteral("calendar-pane-stack"));
    const struct
    {
        CalendarRangeView view;
        int atMs;
        int finalWidth;
    } cases[] = {{CalendarRangeView::week, 60, 0}, {CalendarRangeView::day, 110, 296}, {CalendarRangeView::month, 20, 0}};
    // The cases build on one another. The page starts with the drawer open, so the week view shuts
    // it, the day view opens it and the month view shuts it again; each slide begins where the one
    // before ended.
    for (const auto &c : cases) {
        page->changeView(c.view);
        ASSERT_EQ(animation->state(), QAbstractAnimation::Running) << int(c.view);
        // Setting the animation's time puts it on a chosen frame, so the geometry can be read
        // without waiting for real time. The widths strictly between 0 and 296 confirm that the
        // frame lies within the slide.
        animation->setCurrentTime(c.atMs);
        const int width = drawer->width();
        EXPECT_GT(width, 0) << int(c.view);
        EXPECT_LT(width, 296) << int(c.view);
        // QRect::right() is left + width - 1. The drawer therefore ends at page->width() - 1, and
        // the pane's right + 1 is the drawer's left when neither gap nor overlap is between them.
        EXPECT_EQ(drawer->geometry().right(), page->width() - 1) << int(c.view) << " width " << width;
        EXPECT_EQ(pane->geometry().right() + 1, drawer->geometry().left()) << int(c.view) << " width " << width;
        // Jumps to the last frame, so that the next change of view starts from a finished slide.
        animation->setCurrentTime(animation->duration());
        // A shut drawer may be hidden and keep an old width, so a hidden one counts as 0.
        EXPECT_EQ(drawer->isVisible() ? drawer->width() : 0, c.finalWidth) << int(c.view);
        EXPECT_EQ(pane->geometry().right() + 1, page->width() - c.finalWidth) << int(c.view);
    }
}

TEST_F(CalendarPageTest, AnUpsertPushForAShownScheduleReloadsTheDayAndTheOpenSchedule)
{
    setSchedules({wireSchedule(QStringLiteral("a"), pageAt(2026, 3, 5, 9), pageAt(2026, 3, 5, 10))});
    makePage();
    loadNow();
    ASSERT_TRUE(page->selectedSchedule().has_value());
    ASSERT_TRUE(listenForPushes());
    // Renamed on another device.
    QJsonObject renamed = wireSchedule(QStringLiteral("a"), pageAt(2026, 3, 5, 9), pageAt(2026, 3, 5, 10));
    renamed.insert("title", "Renamed");
    setSchedules({renamed});
    // Cleared after the preparations and right before the push, so the count of day calls below
    // belongs to the push alone.
    gateway().clearRequestLog();

    // The id comes with spaces around it and must still be recognised as "a".
    ASSERT_TRUE(pushFocus("upsert", {{"scheduleId", " a "}}));
    ASSERT_TRUE(test::waitUntil([this] { return page->detailRevision() == 1; }));
    EXPECT_EQ(gateway().requestsTo(CalendarService::kDailyPath + userId).size(), 1);
    ASSERT_TRUE(page->agenda().has_value());
    ASSERT_EQ(page->agenda()->scheduleList.size(), 1);
    EXPECT_EQ(page->agenda()->scheduleList.first().title, QStringLiteral("Renamed"));
    ASSERT_TRUE(page->selectedSchedule().has_value());
    EXPECT_EQ(page->selectedSchedule()->title, QStringLiteral("Renamed"));
    // The name ends in the new revision, so an inspector was built for the schedule as read again,
    // in place of schedule-a-0.
    EXPECT_TRUE(find(QStringLiteral("schedule-a-1")));
}

TEST_F(CalendarPageTest, AnUpsertPushForANewScheduleInsideTheDayLoadsIt)
{
    makePage();
    loadNow();
    ASSERT_TRUE(listenForPushes());
    setSchedules({wireSchedule(QStringLiteral("new"), pageAt(2026, 3, 5, 14), pageAt(2026, 3, 5, 15))});
    // The page holds no schedule with this id, so the push carries its times: 14:00 to 15:00 on 5
    // March lies within the shown day, and that makes it worth a load.
    ASSERT_TRUE(pushFocus("upsert", {{"scheduleId", "new"},
                                     {"startTime", double(pageAt(2026, 3, 5, 14).toMSecsSinceEpoch())},
                                     {"endTime", double(pageAt(2026, 3, 5, 15).toMSecsSinceEpoch())}}));
    EXPECT_TRUE(test::waitUntil([this] { return agendaIds() == QStringList{QStringLiteral("new")}; }));
}

TEST_F(CalendarPageTest, PushesAboutAScheduleOutsideTheShownPeriodChangeNothing)
{
    setSchedules({wireSchedule(QStringLiteral("a"), pageAt(2026, 3, 5, 9), pageAt(2026, 3, 5, 10))});
    makePage();
    loadNow();
    ASSERT_TRUE(listenForPushes());
    // The shown schedule's own detail, asked once the day is in: on a loaded machine it can reach the
    // stand-in after the stream opened, and must not count as asked by the pushes.
    ASSERT_TRUE(test::waitUntil([this] { return gateway().requestsTo(CalendarService::kDetailPath + userId).size() == 1; }));
    // Taken once the first load and its detail call are over, so a change afterwards can come only
    // from the pushes.
    const quint64 generation = page->loadGeneration();
    gateway().clearRequestLog();
    // Neither the id nor the time concerns the shown day: the agenda does not hold "far", and 20
    // March is outside it.
    const QJsonObject far{{"scheduleId", "far"},
                          {"startTime", double(pageAt(2026, 3, 20, 9).toMSecsSinceEpoch())},
                          {"endTime", double(pageAt(2026, 3, 20, 10).toMSecsSinceEpoch())}};
    ASSERT_TRUE(pushFocus("upsert", far));
    ASSERT_TRUE(pushFocus("deleted", far));
    test::waitUntil([] { return false; }, 200); // anything started has reached the stand-in
    EXPECT_EQ(page->loadGeneration(), generation);
    EXPECT_EQ(scheduleRequests(), 0);
    EXPECT_EQ(agendaIds(), QStringList{QStringLiteral("a")});
    ASSERT_TRUE(page->selectedSchedule().has_value());
    EXPECT_EQ(page->selectedSchedule()->scheduleId, QStringLiteral("a"));
}

TEST_F(CalendarPageTest, ADeletedPushDropsTheShownScheduleWithoutAskingTheServer)
{
    setSchedules({wireSchedule(QStringLiteral("a"), pageAt(2026, 3, 5, 9), pageAt(2026, 3, 5, 10)),
                  wireSchedule(QStringLiteral("b"), pageAt(2026, 3, 5, 15), pageAt(2026, 3, 5, 16))});
    makePage();
    loadNow();
    ASSERT_TRUE(page->selectedSchedule().has_value());
    // At 10:30 "a" is over, so the page picked "b", the next to come. The push below thus deletes
    // the schedule that is open.
    ASSERT_EQ(page->selectedSchedule()->scheduleId, QStringLiteral("b"));
    ASSERT_TRUE(listenForPushes());
    gateway().clearRequestLog();

    // The stand-in still holds b: only a dropped copy, not a reload, can lose it.
    ASSERT_TRUE(pushFocus("deleted", {{"scheduleId", "b"}}));
    // Read right after the push was routed, without a wait: the schedule is taken out as the push
    // is handled.
    EXPECT_EQ(agendaIds(), QStringList{QStringLiteral("a")});
    EXPECT_FALSE(page->selectedSchedule().has_value());
    EXPECT_FALSE(page->drawerOpen());
    // The agenda state (and so its disk copy) lost it too.
    const auto &held = providers.read(calendarAgendaProvider)->read(page->currentQuery()).state().value;
    // Read through the provider for the page's query, so it is the shared agenda that is checked
    // and not just what the page shows.
    ASSERT_TRUE(held && held->agenda);
    EXPECT_EQ(held->agenda->scheduleList.size(), 1);
    // Leaves time for a request that should not happen; without it a zero count would prove
    // little.
    test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(scheduleRequests(), 0);
}

TEST_F(CalendarPageTest, AnUpsertPushForAnOpenScheduleGoneFromTheServerClosesTheInspector)
{
    setSchedules({wireSchedule(QStringLiteral("a"), pageAt(2026, 3, 5, 9), pageAt(2026, 3, 5, 10))});
    makePage();
    loadNow();
    ASSERT_TRUE(page->selectedSchedule().has_value());
    ASSERT_TRUE(listenForPushes());
    // The push says that "a" changed, but the server no longer has it. The page has to find that
    // out by asking and then treat it as deleted.
    setSchedules({});
    ASSERT_TRUE(pushFocus("upsert", {{"scheduleId", "a"}}));
    ASSERT_TRUE(test::waitUntil([this] { return !page->selectedSchedule().has_value(); }));
    EXPECT_TRUE(agendaIds().isEmpty());
    EXPECT_FALSE(page->drawerOpen());
    // The revision rises when an open schedule is read again. Here there was nothing left to read,
    // so it stays at 0.
    EXPECT_EQ(page->detailRevision(), 0);
}

TEST_F(CalendarPageTest, AFocusPushIsFollowedOnceWhateverTellsThePageAgain)
{
    setSchedules({wireSchedule(QStringLiteral("a"), pageAt(2026, 3, 5, 9), pageAt(2026, 3, 5, 10))});
    makePage();
    loadNow();
    ASSERT_TRUE(listenForPushes());
    ASSERT_TRUE(pushFocus("upsert", {{"scheduleId", "a"}}));
    ASSERT_TRUE(test::waitUntil([this] { return page->detailRevision() == 1; }));
    // The push's own follow-up (the open entry reading its schedule again) settles first.
    test::waitUntil([] { return false; }, 200);
    // Taken after the first push has settled, so its own follow-up calls are not counted against
    // the repeated signal.
    const quint64 generation = page->loadGeneration();
    gateway().clearRequestLog();
    // The same signal announced again is not a new push.
    emit providers.read(calendarFocusSilentPushSignalProvider)->changed();
    // Nothing is expected to happen, so there is no condition to wait for; the fixed time lets a
    // mistaken load reach the request log.
    test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(page->loadGeneration(), generation);
    EXPECT_EQ(page->detailRevision(), 1);
    EXPECT_EQ(scheduleRequests(), 0);
}

TEST_F(CalendarPageTest, ACalendarSyncPushReloadsTheShownPeriod)
{
    makePage();
    loadNow();
    ASSERT_TRUE(listenForPushes());
    setSchedules({wireSchedule(QStringLiteral("synced"), pageAt(2026, 3, 5, 14), pageAt(2026, 3, 5, 15))});
    // A sync is announced here as an action of kind "focus"; the next test sends it as a kind of
    // its own. The refresh signal counts such pushes and must stand at 1 once this one is routed.
    ASSERT_TRUE(pushFromServer({{"kind", "focus"}, {"action", "sync"}, {"params", QJsonObject{{"provider", "outlook"}}}}));
    EXPECT_EQ(providers.read(calendarModuleRefreshSignalProvider)->state(), 1u);
    EXPECT_TRUE(test::waitUntil([this] { return agendaIds() == QStringList{QStringLiteral("synced")}; }));
}

TEST_F(CalendarPageTest, AfterACalendarSyncPushAPeriodHeldOffScreenIsFetchedAgainWhenTheUserGoesToIt)
{
    setSchedules({wireSchedule(QStringLiteral("night"), pageAt(2026, 3, 8, 22), pageAt(2026, 3, 9, 2)),
                  wireSchedule(QStringLiteral("before"), pageAt(2026, 3, 4, 10), pageAt(2026, 3, 4, 11))});
    makePage();
    page->changeView(CalendarRangeView::week);
    // The week of 2 March as the night shift's Sunday anchors it, held; then the week after, shown.
    page->chooseDate(pageAt(2026, 3, 8));
    loadNow();
    // From 8 March this leads to the 15th, the Sunday of the week of 9 March. The week before
    // stays held under its query for the 8th, the same query that the click further down returns
    // to.
    page->shiftWeek(1);
    loadNow();
    ASSERT_TRUE(listenForPushes());
    // The external calendar brought one schedule into each week.
    setSchedules({wireSchedule(QStringLiteral("night"), pageAt(2026, 3, 8, 22), pageAt(2026, 3, 9, 2)),
                  wireSchedule(QStringLiteral("before"), pageAt(2026, 3, 4, 10), pageAt(2026, 3, 4, 11)),
                  wireSchedule(QStringLiteral("syncedEarlier"), pageAt(2026, 3, 3, 14), pageAt(2026, 3, 3, 15)),
                  wireSchedule(QStringLiteral("syncedShown"), pageAt(2026, 3, 11, 14), pageAt(2026, 3, 11, 15))});
    ASSERT_TRUE(pushFromServer({{"kind", "sync"}, {"params", QJsonObject{{"provider", "outlook"}}}}));
    // Once the shown week has its new schedule, its reload is over. The log is cleared after that,
    // so the week calls counted at the end are those for the held week.
    ASSERT_TRUE(test::waitUntil([this] { return agendaIds().contains(QStringLiteral("syncedShown")); }));
    gateway().clearRequestLog();

    // Back to the held week without a load of its own: the grid follows that week's agenda state.
    pageClick(find(QStringLiteral("calendar-multiday-entry-night-2026-03-09")));
    ASSERT_EQ(page->currentQuery().anchorDay(), QDate(2026, 3, 8));
    // Its copy on disk shows at once, the server's answer follows.
    EXPECT_TRUE(agendaIds().contains(QStringLiteral("before")));
    EXPECT_TRUE(test::waitUntil([this] { return agendaIds().contains(QStringLiteral("syncedEarlier")); }, 5000))
        << "the week was answered from what was held before the sync";
    EXPECT_GT(gateway().requestsTo(CalendarService::kWeeklyPath + userId).size(), 0);
    // "syncedShown" is on 11 March, in the week just left. Finding it here would mean that the
    // answer for one week had landed in the other.
    EXPECT_FALSE(agendaIds().contains(QStringLiteral("syncedShown")));
}

namespace {

// The page with the session's calendar sync holder on the stand-in, its first pass done.
class CalendarPageSyncTest : public CalendarPageTest
{
protected:
    // The base part comes first, as the session below reads its user and token. The override is in
    // place before a page exists. Waiting for ready ends the holder's first pass, so a connection
    // made later by a test is not found by that pass.
    void SetUp() override
    {
        CalendarPageTest::SetUp();
        CalendarSyncNotifier::Deps deps;
        const auto session = [this]() -> std::optional<UserSession> {
            UserSession s;
            s.userId = userId;
            s.userToken = userToken;
            return s;
        };
        deps.repository = std::make_shared<CalendarSyncRepository>(http(), session);
        deps.session = session;
        sync = std::make_shared<CalendarSyncNotifier>(std::move(deps));
        providers.overrideWith(calendarSyncProvider, sync);
        ASSERT_TRUE(test::waitUntil([this] { return sync->state().ready; }));
    }
    // Changes the server alone. The sync holder learns of the connection when a page is opened or
    // when reconcile() is called.
    void connectOutlookOnServer()
    {
        HttpManager client([this] { return config(); }, {});
        const QJsonObject body{{"userId", userId}, {"provider", "outlook"}, {"email", "ada@example.com"}};
        ASSERT_TRUE(run(client.post(QStringLiteral("/__control/calendar-sync/account"), {.data = QJsonValue(body)})).ok());
    }
    void refuseNextSync()
    {
        gateway::GatewayFault fault;
        fault.path = syncPath();
        // The refusal is given as a result code and message; the fault's HTTP status is left
        // untouched, unlike in the failed-load test, which sets 500.
        fault.resCode = QStringLiteral("SYNC_FAILED");
        fault.resMessage = QStringLiteral("同步失败");
        fault.count = 1;
        gateway().addFault(fault);
    }
    [[nodiscard]] QString syncPath() const
    {
        return CalendarSyncRepository::kBasePath + QStringLiteral("/calendar/outlook/sync/") + userId;
    }
    // Waits until a visible toast carries exactly this text and gives nullptr if none appears in
    // time, so callers assert on the result before using it.
    [[nodiscard]] VexoToast *toastWith(const QString &text) const
    {
        VexoToast *found = nullptr;
        test::waitUntil([&] {
            for (VexoToast *toast : window->findChildren<VexoToast *>()) {
                if (toast->isVisibleTo(window.get()) && toast->messageLabel()->text() == text)
                    found = toast;
            }
            return found != nullptr;
        });
        return found;
    }
    // Looks at this moment and does not wait. A test that expects no toast first gives one the
    // time to appear.
    [[nodiscard]] bool toastShown() const
    {
        for (VexoToast *toast : window->findChildren<VexoToast *>()) {
            if (toast->isVisibleTo(window.get()))
                return true;
        }
        return false;
    }

    std::shared_ptr<CalendarSyncNotifier> sync;
};

} // namespace

// Opening the calendar asks the server about the user's external calendars again, without a sync.
TEST_F(CalendarPageSyncTest, OpeningThePageRefreshesTheConnectionsWithoutSyncing)
{
    connectOutlookOnServer(); // after the holder's first pass: only the page can find it
    // Shows that the holder did not know of the connection before the page was made, so the change
    // below is the page's doing.
    ASSERT_FALSE(sync->state().outlookEnabled);
    const qsizetype syncs = gateway().requestsTo(syncPath()).size();
    makePage();
    EXPECT_TRUE(test::waitUntil([this] { return sync->state().outlookEnabled; }));
    EXPECT_EQ(sync->state().outlookEmail, QStringLiteral("ada@example.com"));
    EXPECT_EQ(gateway().requestsTo(syncPath()).size(), syncs);
}

// The refresh key in the day and week views syncs Outlook around a forced reload; a failed sync
// is told and the reload still runs. The month view has no pull to refresh.
TEST_F(CalendarPageSyncTest, TheRefreshKeySyncsAroundAForcedReloadAndTellsAFailure)
{
    connectOutlookOnServer();
    makePage();
    ASSERT_TRUE(test::waitUntil([this] { return sync->state().outlookEnabled; }));
    // Shortcuts and keyboard focus work in the active window, so the window has to be active
    // before the key is sent.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const QString daily = CalendarService::kDailyPath + userId;
    const auto press = [&] { QTest::keyClick(page, Qt::Key_F5); };

    qsizetype syncs = gateway().requestsTo(syncPath()).size();
    qsizetype loads = gateway().requestsTo(daily).size();
    press();
    ASSERT_TRUE(test::waitUntil([&] { return gateway().requestsTo(syncPath()).size() == syncs + 1; }));
    EXPECT_TRUE(test::waitUntil([&] { return gateway().requestsTo(daily).size() >= loads + 2; }))
        << "a forced reload inside the sync and one after it";
    // A toast for this sync, which went well, would have had time to appear by now.
    QTest::qWait(100);
    EXPECT_FALSE(toastShown());

    refuseNextSync();
    // Read again, since the first press has already added to the count.
    syncs = gateway().requestsTo(syncPath()).size();
    press();
    VexoToast *told = toastWith(windowTexts(page).calendarSyncPendingFailed());
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->actionButton(), nullptr) << "pull to refresh offers no action";
    EXPECT_EQ(sync->state().outlookStatus, CalendarProviderAuthStatus::syncFailed);

    // Changed before the count is taken, so the comparison covers the month view's press alone.
    page->changeView(CalendarRangeView::month);
    syncs = gateway().requestsTo(syncPath()).size();
    press();
    QTest::qWait(200);
    EXPECT_EQ(gateway().requestsTo(syncPath()).size(), syncs);
}

// A press dragged down on the day timeline at its top syncs and reloads like the refresh key, a
// spinner standing in the timeline meanwhile; the same drag lower in the hours, or a short one,
// only scrolls.
TEST_F(CalendarPageSyncTest, DraggingTheDayTimelineDownAtItsTopRefreshes)
{
    connectOutlookOnServer();
    makePage();
    ASSERT_TRUE(test::waitUntil([this] { return sync->state().outlookEnabled; }));
    auto *scroll = page->findChild<CalendarTimelineScrollView *>(QStringLiteral("calendar-timeline-scroll"));
    ASSERT_TRUE(scroll);
    QWidget *timeline = scroll->widget();
    ASSERT_TRUE(timeline);
    // Sends the events straight to the timeline, with y counted in the timeline's own coordinates.
    // The moves go in steps of 20, because a pull is followed along its way and a single jump to
    // the end would not look like a drag.
    const auto drag = [&](int from, int to) {
        const auto send = [&](QEvent::Type type, int y, Qt::MouseButtons buttons) {
            const QPointF local(200, y);
            QMouseEvent event(type, local, timeline->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(timeline, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int y = from; y <= to; y += 20)
            send(QEvent::MouseMove, y, Qt::LeftButton);
        // buttons() tells what is still held after the event, so a release of the sole pressed
        // button carries none.
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    };
    QTest::qWait(50);
    const qsizetype syncs = gateway().requestsTo(syncPath()).size();

    // The first drag is long enough, 360 pixels, but starts with the timeline scrolled halfway.
    // The second is at the top but just 60 pixels long. Each lacks one of the two conditions for a
    // refresh.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
    drag(40, 400);
    scroll->verticalScrollBar()->setValue(0);
    drag(40, 100);
    QTest::qWait(200);
    EXPECT_EQ(gateway().requestsTo(syncPath()).size(), syncs) << "not at the top, or too short a pull";
    EXPECT_FALSE(scroll->isRefreshing());

    // At the top and 360 pixels long. The spinner is checked straight after the release, before
    // the server can have answered.
    drag(40, 400);
    EXPECT_TRUE(scroll->isRefreshing());
    EXPECT_TRUE(scroll->findChild<QWidget *>(QStringLiteral("calendar-timeline-refreshing"))->isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return gateway().requestsTo(syncPath()).size() == syncs + 1; }));
    EXPECT_TRUE(test::waitUntil([&] { return !scroll->isRefreshing(); })) << "the spinner goes when the reload ends";
}

// After a save the connected calendars sync; a failure says the schedule stays, with a Done action.
TEST_F(CalendarPageSyncTest, ASyncAfterASaveTellsAFailureAndNothingWithoutAConnection)
{
    makePage();
    const qsizetype before = gateway().requestsTo(syncPath()).size();
    // No calendar is connected yet, so the call must end without a sync and without a toast.
    QCoro::waitFor(page->syncAfterSave());
    EXPECT_EQ(gateway().requestsTo(syncPath()).size(), before);
    QTest::qWait(50);
    EXPECT_FALSE(toastShown());

    connectOutlookOnServer();
    // Makes the holder read the connection from the server now; otherwise the save below would
    // still find nothing connected.
    QCoro::waitFor(sync->reconcile());
    ASSERT_TRUE(sync->state().outlookEnabled);
    refuseNextSync();
    QCoro::waitFor(page->syncAfterSave());
    VexoToast *told = toastWith(windowTexts(page).calendarSyncPendingFailed());
    ASSERT_NE(told, nullptr);
    // Unlike the toast of the refresh key, which has no button, the one after a save offers an
    // action.
    ASSERT_NE(told->actionButton(), nullptr);
}

namespace {

// What of the inspector's visible widgets reaches past its left or right edge, or is laid out wider
// than the scroll area that shows it; the type tabs' own sideways scroller is meant to be wider.
QStringList spillsOf(QWidget *inspector)
{
    // An empty list means that everything fits. The entries are written for the failure message
    // and name the widget, its span and the limit.
    QStringList spills;
    const int width = inspector->width();
    for (QWidget *widget : inspector->findChildren<QWidget *>()) {
        // Hidden widgets keep old geometry and those without width take no room, so neither is
        // measured.
        if (!widget->isVisibleTo(inspector) || widget->width() <= 0)
            continue;
        bool sideways = false;
        // Goes up from the widget's parent, so what lies inside the tabs' scroller is excused but
        // the scroller itself still has to keep to the inspector's edges.
        for (QWidget *up = widget->parentWidget(); up && up != inspector; up = up->parentWidget())
            sideways = sideways || up->objectName() == QLatin1String("calendar-entry-type-tabs-scroller");
        if (sideways)
            continue;
        const QString name = QStringLiteral("%1 (%2)").arg(widget->objectName(), QString::fromLatin1(widget->metaObject()->className()));
        const int left = widget->mapTo(inspector, QPoint(0, 0)).x();
        // With an inspector 295 wide, a widget at 280 that is 20 wide ends at 300 and is listed as
        // "spans 280..300 of 295".
        if (left < 0 || left + widget->width() > width)
            spills << QStringLiteral("%1 spans %2..%3 of %4").arg(name).arg(left).arg(left + widget->width()).arg(width);
        // Content wider than the viewport is cut off or has to be scrolled sideways. It is
        // reported for the scroll area itself, which may well lie within the edges.
        if (auto *scroll = qobject_cast<QScrollArea *>(widget); scroll && scroll->widget() &&
            scroll->objectName() != QLatin1String("calendar-entry-type-tabs-scroller") &&
            scroll->widget()->width() > scroll->viewport()->width())
            spills << QStringLiteral("%1 holds %2 px in %3").arg(name).arg(scroll->widget()->width()).arg(scroll->viewport()->width());
    }
    return spills;
}

} // namespace

// The day view's drawer holds the entry page at its own width: in English and in Arabic nothing of
// a full meeting's detail, nor of its edit form in every type, reaches past the drawer or is laid
// out wider than what shows it.
TEST_F(CalendarPageTest, TheEntryPageFitsTheDrawerInEachLanguage)
{
    // Fills the optional parts of a schedule with long values, so that as many sections of the
    // detail as possible are laid out at once. Addresses and file names without spaces are the
    // hard ones: they have no word gap at which to wrap.
    QJsonObject meeting = wireSchedule(QStringLiteral("full"), pageAt(2026, 3, 5, 9), pageAt(2026, 3, 5, 11));
    meeting.insert("title", QStringLiteral("Quarterly planning review with the regional partners and the design team"));
    meeting.insert("locationInfo", QJsonObject{{"name", "Conference room Aurora, fourth floor"},
                                               {"location", "1 Harbour Boulevard, Central District, Metropolis"}});
    meeting.insert("participant", QStringLiteral("alexandra.montgomery@example.com, bartholomew@example.com"));
    meeting.insert("attendeeList", QJsonArray{QJsonObject{{"name", "Alexandra Montgomery"}, {"email", "alexandra.montgomery@example.com"}}});
    meeting.insert("aiDetail", QJsonObject{{"title", "Prepare the figures"},
                                           {"highLightList", QJsonArray{"1. Confirm the agenda with every regional lead before Thursday",
                                                                        "2. Bring the quarterly figures"}}});
    meeting.insert("meetingBriefData", QJsonObject{{"meetingBriefStatus", 1},
                                                   {"meetingBriefVal", QJsonObject{{"summary", "Agree the plan for the next quarter"}}}});
    meeting.insert("fileList", QJsonArray{QJsonObject{{"uid", "f1"}, {"name", "quarterly-planning-figures-final-revision-2026.pdf"},
                                                      {"size", 123456}, {"type", "application/pdf"}, {"url", "https://x/f.pdf"}}});
    meeting.insert("meetingUrl", QStringLiteral("https://meet.example.com/very-long-meeting-room-identifier-0123456789"));
    meeting.insert("relatedTaskList", QJsonArray{QJsonObject{{"taskId", "t1"}, {"title", "Send the revised budget to finance and legal for sign-off"},
                                                             {"endTime", double(pageAt(2026, 3, 6, 18).toMSecsSinceEpoch())}}});
    meeting.insert("remark", QStringLiteral("Bring printed copies.\nhttps://docs.example.com/a/very/long/path/without/any/spaces/at/all"));
    meeting.insert("isRepeat", true);
    meeting.insert("repeatUnit", QStringLiteral("WW"));
    meeting.insert("pendingSyncStatus", 2);
    // A call with no advice yet: the advice card offers to generate it.
    QJsonObject trip = wireSchedule(QStringLiteral("call"), pageAt(2026, 3, 5, 14), pageAt(2026, 3, 5, 15, 30));
    trip.insert("title", QStringLiteral("客户电话：年度合同"));
    trip.insert("participant", QStringLiteral("张总"));
    trip.insert("remark", QStringLiteral("确认报价"));
    const struct
    {
        const char *language;
        const char *country;
    } languages[] = {{"en", "US"}, {"ar", "AE"}};
    setSchedules({meeting, trip});
    for (const QString &id : {QStringLiteral("full"), QStringLiteral("call")})
    for (const auto &l : languages) {
        SCOPED_TRACE(l.language);
        SCOPED_TRACE(id.toStdString());
        // The old window goes before the new page is made, so nothing found below can belong to
        // the previous language.
        window.reset();
        makePage(1, l.language, l.country);
        loadNow();
        ASSERT_TRUE(page->agenda());
        // At 10:30 the page picks "full", from 9 to 11, by itself, but "call" starts at 14:00 and
        // has to be opened. Opening by id brings both to the same state.
        for (const CalendarSchedule &s : page->agenda()->scheduleList)
            if (s.scheduleId == id)
                page->openSchedule(s);
        ASSERT_TRUE(page->selectedSchedule() && page->selectedSchedule()->scheduleId == id);
        QWidget *drawer = find(QStringLiteral("calendar-entry-drawer"));
        ASSERT_TRUE(drawer);
        // The page now shown (one made before the choice may still be on its way out).
        const auto shownEntry = [&]() -> CalendarEntryPage * {
            for (CalendarEntryPage *candidate : drawer->findChildren<CalendarEntryPage *>())
                if (candidate->isVisibleTo(window.get()) && candidate->schedule().scheduleId == id)
                    return candidate;
            return nullptr;
        };
        // The entry is looked up anew on each try, since the one found first may be replaced while
        // its detail loads.
        ASSERT_TRUE(test::waitUntil([&] {
            CalendarEntryPage *entry = shownEntry();
            return entry && !entry->isLoading() && entry->detailView();
        }, 5000));
        // Measured once the slide is over; before that the drawer is narrower than the page inside
        // it is meant for.
        ASSERT_TRUE(test::waitUntil([&] { return drawer->width() == 296; }, 3000));
        CalendarEntryPage *entry = shownEntry();
        QWidget *inspector = entry->parentWidget();
        QCoreApplication::processEvents();
        EXPECT_EQ(inspector->width(), drawer->width() - 1);
        // Laid out once the new page settled (a layout pass or two after it was made).
        test::waitUntil([&] { return spillsOf(inspector).isEmpty(); }, 1000);
        // The spills are joined into one string, so a failure prints each offending widget and not
        // just their number.
        EXPECT_EQ(spillsOf(inspector).join(QLatin1Char('\n')).toStdString(), "") << "detail";
        entry->startEditing();
        ASSERT_TRUE(test::waitUntil([&] { return entry->isEditing() && entry->findChild<QWidget *>("calendar-entry-form"); }, 3000));
        for (const char *kind : {"meeting", "exercise", "flight", "train", "regular"}) {
            const QString key = QStringLiteral("calendar-entry-kind-") + QLatin1String(kind);
            // Looked up again for each kind, because choosing a kind may rebuild the form. A
            // hidden tab of an older form is passed over.
            QWidget *tab = nullptr;
            for (QWidget *w : entry->findChildren<QWidget *>(key))
                tab = w->isVisibleTo(window.get()) ? w : tab;
            ASSERT_TRUE(tab) << kind;
            // From the tab up: the scrolled content, the viewport, then the scroll area. Another
            // level of nesting would make the cast give null, which the assertion below catches.
            auto *tabs = qobject_cast<QScrollArea *>(tab->parentWidget()->parentWidget()->parentWidget());
            ASSERT_TRUE(tabs);
            // The row of tabs is wider than the drawer, so the tab is scrolled into view before it
            // is clicked.
            tabs->ensureWidgetVisible(tab, 0, 0);
            pageClick(tab);
            test::waitUntil([&] { return spillsOf(inspector).isEmpty(); }, 1000);
            EXPECT_EQ(spillsOf(inspector).join(QLatin1Char('\n')).toStdString(), "") << "form " << kind;
        }
    }
}

// A meeting's detail in the drawer offers to start a recording and, without advice, to generate
// it: each button shows its whole label, in English, Chinese and Arabic, in a small and in a large
// window, and keeps to the drawer.
TEST_F(CalendarPageTest, TheDetailsButtonsShowTheirWholeLabelsInEachLanguageAndSize)
{
    // The schedule has no advice, which is what makes the detail offer the button to generate it.
    QJsonObject call = wireSchedule(QStringLiteral("call"), pageAt(2026, 3, 5, 14), pageAt(2026, 3, 5, 15, 30));
    call.insert("title", QStringLiteral("客户电话：年度合同"));
    setSchedules({call});
    const struct
    {
        const char *language;
        const char *country;
    } languages[] = {{"en", "US"}, {"zh", "CN"}, {"zh", "HK"}, {"ar", "AE"}, {"es", "MX"}, {"fil", "PH"},
                   {"id", "ID"}, {"ja", "JP"}, {"ko", "KR"}, {"th", "TH"}, {"vi", "VN"}};
    const struct
    {
        const char *key;
        // A lambda without captures converts to this plain function pointer. The texts are asked
        // for at the check, so each language gives its own expected label.
        QString (*label)(const S &);
    } buttons[] = {{"calendar-schedule-ai-generate", [](const S &s) { return s.calendarGenerateAiSuggestion(); }},
                   {"calendar-entry-start-recording", [](const S &s) { return s.calendarStartRecordingAutoLink(); }}};
    // Two sizes and eleven languages make 22 pages. The drawer is expected to be 296 wide in both
    // windows, so the larger one gives the labels no more room.
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)})
    for (const auto &l : languages) {
        SCOPED_TRACE(l.language);
        SCOPED_TRACE(size.width());
        window.reset();
        makePage(1, l.language, l.country);
        // makePage() always opens at 1280 by 800, so the size wanted is set afterwards.
        window->resize(size);
        loadNow();
        ASSERT_TRUE(page->agenda());
        for (const CalendarSchedule &s : page->agenda()->scheduleList)
            if (s.scheduleId == QLatin1String("call"))
                page->openSchedule(s);
        QWidget *drawer = find(QStringLiteral("calendar-entry-drawer"));
        ASSERT_TRUE(drawer);
        const auto shownButton = [&](const char *key) -> VexoButton * {
            for (auto *button : drawer->findChildren<VexoButton *>(QLatin1String(key)))
                if (button->isVisibleTo(window.get()))
                    return button;
            return nullptr;
        };
        ASSERT_TRUE(test::waitUntil([&] {
            // Both buttons and the full width are awaited together: a label measured during the
            // slide could be shortened for a width that does not last.
            return shownButton(buttons[0].key) && shownButton(buttons[1].key) && drawer->width() == 296;
        }, 5000));
        QWidget *inspector = nullptr;
        // More than one entry page may exist for a moment, so the right one is found by the button
        // it contains.
        for (CalendarEntryPage *entry : drawer->findChildren<CalendarEntryPage *>())
            if (entry->isAncestorOf(shownButton(buttons[0].key)))
                inspector = entry->parentWidget();
        ASSERT_TRUE(inspector);
        test::waitUntil([&] { return spillsOf(inspector).isEmpty(); }, 1000);
        for (const auto &b : buttons) {
            SCOPED_TRACE(b.key);
            VexoButton *button = shownButton(b.key);
            EXPECT_EQ(button->label(), b.label(windowTexts(page)));
            // label() is the whole text and shownLabel() the text as drawn. They are equal just
            // when nothing was cut, which a comparison with the expected text alone would not
            // show.
            EXPECT_EQ(button->shownLabel(), button->label()) << "the label ends in an ellipsis at " << button->width() << " px";
        }
        EXPECT_EQ(spillsOf(inspector).join(QLatin1Char('\n')).toStdString(), "");
    }
}
