/*
 * Drives the calendar widgets with fixed dates and checks what they lay out, report and paint,
 * together with the plain functions that work out their content. Widget tests build on a fixture
 * holding a text catalogue and a window: a view is made inside a fresh window, given its data
 * through setState, added to the layout and shown, then clicked or measured by looking up children
 * by object name. Callbacks append to lists or counters that the test compares afterwards. Month
 * view tests share a second fixture that adds recording callbacks. The text direction tests need
 * no window: they draw strings into images and compare the pixels.
 */
#include "i18n/app_localization_delegate.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_month_view.h"
#include "widgets/calendar/calendar_overview_toolbar.h"
#include "widgets/calendar/calendar_period_picker_card.h"
#include "widgets/calendar/calendar_schedule_detail_header.h"
#include "widgets/calendar/calendar_timeline_event_card_content.h"
#include "widgets/calendar/calendar_week_strip.h"
#include "widgets/calendar/calendar_widget_support.h"
#include "widgets/calendar/calendar_year_view.h"

#include "tests/support/painted_frames.h"
#include "tests/ui/calendar/calendar_view_fixture.h"

#include <QCborMap>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace vexo;

namespace {

// Builds a local date and time; without hour and minute it is midnight, the form in which the
// views under test report a whole day.
QDateTime widgetsAt(int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

// A null widget records a fatal failure and returns from this helper, but the calling test runs
// on, so a lookup that finds nothing shows up as a failed click and not as a crash.
void widgetsClick(QWidget *widget)
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Derives the other texts from the id, so a test can tell schedules apart by it alone: "two-day"
// gives the rule id "rule-two-day" and the title "Event two-day".
CalendarSchedule widgetsSchedule(const QString &id, const QDateTime &start, const QDateTime &end, bool allDay = false)
{
    CalendarSchedule s;
    s.scheduleId = id;
    s.scheduleRuleId = QStringLiteral("rule-") + id;
    s.title = QStringLiteral("Event ") + id;
    s.startTime = start;
    s.endTime = end;
    s.isDaily = allDay;
    return s;
}

// A themed window reading one interface locale's catalogue, as the app's windows do.
class CalendarWidgetsTest : public ::testing::Test
{
protected:
    // Each call replaces the window and so deletes the previous one with its children; widget
    // pointers kept from an earlier call dangle afterwards. The view under test is made with the
    // returned window as parent, so the window owns it.
    QWidget *makeWindow(const char *language = "en", const char *country = "US", QSize size = QSize(1200, 800))
    {
        // The catalogue is loaded before the text scope is made, so widgets built in this window
        // find their texts from the start.
        AppLocalizationDelegate().load(messages,
                                       InterfaceLocale::fromSubtags(QString::fromLatin1(language), QString::fromLatin1(country)));
        window = std::make_unique<QWidget>();
        window->resize(size);
        new WindowTextsScope(window.get(), messages); // owned by window
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        return window.get();
    }
    // Runs the event loop once after showing, so pending layout and show events are handled before
    // a test reads sizes or positions.
    void show()
    {
        window->show();
        QCoreApplication::processEvents();
    }
    // Searches the whole tree under the window by object name and type. It gives null when there
    // is no match, which tests use to assert that something is not shown.
    template <typename T = QWidget> T *find(const QString &key) const { return window->findChild<T *>(key); }

    // Declared before the window so that it is destroyed after it: the window's text scope is
    // built on this object, and the language switch test reloads it in place.
    MessageFacility messages;
    std::unique_ptr<QWidget> window;
};

TEST_F(CalendarWidgetsTest, ToolbarReportsViewTodayAndTitleTaps)
{
    QList<CalendarRangeView> chosen;
    int today = 0;
    int titles = 0;
    // The first argument becomes the object name of the tappable period title, which is how the
    // click further down finds it.
    auto *toolbar = new CalendarOverviewToolbar(
        QStringLiteral("calendar-period-picker-anchor"),
        {.onTitleTapped = [&] { ++titles; },
         .onViewChosen = [&](CalendarRangeView view) { chosen.append(view); },
         .onTodayTapped = [&] { ++today; }},
        makeWindow());
    window->layout()->addWidget(toolbar);
    toolbar->setState(CalendarRangeView::day, QStringLiteral("March 2026"), false);
    show();

    EXPECT_EQ(toolbar->height(), 56);
    EXPECT_EQ(toolbar->titleLabel()->text(), QStringLiteral("March 2026"));
    EXPECT_TRUE(find(QStringLiteral("calendar-date-picker-arrow-right")));
    // Segments stand in the order day, week, month, year. The clicks go to indexes 2, 3 and 1, so
    // the expected list is month, year, week; a switcher that mixed up its order would fail here.
    const QList<VexoPressable *> segments = toolbar->viewSwitcher()->segments();
    ASSERT_EQ(segments.size(), 4);
    widgetsClick(segments.at(2));
    widgetsClick(segments.at(3));
    widgetsClick(segments.at(1));
    EXPECT_EQ(chosen, QList<CalendarRangeView>({CalendarRangeView::month, CalendarRangeView::year, CalendarRangeView::week}));
    widgetsClick(find(QStringLiteral("calendar-today")));
    EXPECT_EQ(today, 1);
    widgetsClick(find(QStringLiteral("calendar-period-picker-anchor")));
    EXPECT_EQ(titles, 1);

    // The last argument tells whether the picker is open: true turns the arrow up, false points it
    // right. The lookups follow without an event loop turn, so an old arrow left waiting for
    // deferred deletion under its old name would still be found and fail the test.
    toolbar->setState(CalendarRangeView::month, QStringLiteral("April 2026"), true);
    EXPECT_EQ(toolbar->viewSwitcher()->selectedIndex(), 2);
    EXPECT_TRUE(find(QStringLiteral("calendar-date-picker-arrow-up")));
    EXPECT_FALSE(find(QStringLiteral("calendar-date-picker-arrow-right")));
}

TEST_F(CalendarWidgetsTest, ToolbarTitleNeverTakesMoreThanFortyFivePercentOfTheWindow)
{
    // The callbacks are left empty because nothing is tapped. The 200 wide letters ask for far
    // more room than the limit leaves: in a window 600 wide the title may take 270 px, plus one
    // for rounding.
    auto *toolbar = new CalendarOverviewToolbar(QStringLiteral("anchor"), {}, makeWindow("en", "US", QSize(600, 400)));
    window->layout()->addWidget(toolbar);
    toolbar->setState(CalendarRangeView::day, QString(200, QLatin1Char('W')), false);
    show();
    // The window may grow past 600 to the toolbar's least width; the rule is on its real width.
    EXPECT_LE(toolbar->periodTitle()->width(), int(window->width() * 0.45) + 1) << window->width();
    EXPECT_LE(window->width(), 640);
    // Proves that the limit was really at work: the label wants more width than it got.
    EXPECT_GT(toolbar->titleLabel()->sizeHint().width(), toolbar->titleLabel()->width());
}

// At the narrowest window with the inspector open the English toolbar has less room than it
// asks for: the period title gives way with its ellipsis, the view switcher keeps whole labels.
TEST_F(CalendarWidgetsTest, ANarrowToolbarShortensTheTitleNotTheViewSwitcher)
{
    auto *toolbar = new CalendarOverviewToolbar(QStringLiteral("anchor"), {}, makeWindow("en", "US", QSize(468, 400)));
    window->setFixedWidth(468); // the pane beside the sidebar and the inspector, at the window's least width
    window->layout()->addWidget(toolbar);
    toolbar->setState(CalendarRangeView::day, QStringLiteral("September 2026"), false);
    show();
    // The toolbar must fill the fixed width exactly, or the comparisons below would not be about a
    // cramped toolbar.
    ASSERT_EQ(toolbar->width(), 468);
    // A segment narrower than its size hint would cut its label, so each must have at least that
    // width; the Today button is held to the same rule below.
    for (VexoPressable *segment : toolbar->viewSwitcher()->segments())
        EXPECT_GE(segment->width(), segment->sizeHint().width()) << segment->accessibleName().toStdString();
    auto *today = find<VexoButton>(QStringLiteral("calendar-today"));
    ASSERT_TRUE(today);
    EXPECT_GE(today->width(), today->sizeHint().width());
    VexoText *label = toolbar->titleLabel();
    // The missing room has to come out of the title, yet the title must not vanish altogether,
    // hence both bounds.
    EXPECT_LT(label->width(), label->sizeHint().width()) << "the title is cut with its ellipsis";
    EXPECT_GT(label->width(), 0);
    EXPECT_LE(toolbar->periodTitle()->geometry().right(), today->geometry().left());
    EXPECT_LE(toolbar->viewSwitcher()->geometry().right(), toolbar->width());
}

// The chevron follows the period label at the row's gap as soon as the label changes, in either
// direction and in both writing directions: no frame shows it where a longer label ended.
TEST_F(CalendarWidgetsTest, ToolbarChevronStaysBesideTheLabelWhenTheLabelChanges)
{
    // The cases cover a label that shrinks, one that grows, and one that shrinks in a
    // right-to-left window.
    const struct
    {
        const char *language;
        const char *country;
        QString before;
        QString after;
    } cases[] = {
        {"en", "US", QStringLiteral("September 2026"), QStringLiteral("2026")},
        {"en", "US", QStringLiteral("2026"), QStringLiteral("September 2026")},
        {"ar", "AE", QStringLiteral("سبتمبر 2026"), QStringLiteral("2026")},
    };
    for (const auto &c : cases) {
        auto *toolbar = new CalendarOverviewToolbar(QStringLiteral("anchor"), {}, makeWindow(c.language, c.country));
        // makeWindow loads the language but leaves the layout direction alone, so the test mirrors
        // the window itself, before the toolbar joins the layout.
        if (QString::fromLatin1(c.language) == QLatin1String("ar"))
            window->setLayoutDirection(Qt::RightToLeft);
        window->layout()->addWidget(toolbar);
        toolbar->setState(CalendarRangeView::month, c.before, false);
        show();
        // This second state arrives when the toolbar is already laid out for the first label; it
        // is the change whose result is measured.
        toolbar->setState(CalendarRangeView::year, c.after, false);
        // No event loop turn in between: what the next frame paints.
        VexoText *label = toolbar->titleLabel();
        QWidget *chevron = find(QStringLiteral("calendar-date-picker-arrow-right"));
        ASSERT_TRUE(chevron);
        EXPECT_EQ(label->width(), label->sizeHint().width()) << c.after.toStdString();
        // QRect::right() is the last pixel inside the rectangle, so the free pixels between two
        // neighbours are left minus right minus one: a label ending at 59 and a chevron starting
        // at 64 leave 4. Right to left, the chevron stands on the label's other side, so the two
        // swap roles.
        const int gap = window->layoutDirection() == Qt::RightToLeft ? label->geometry().left() - chevron->geometry().right() - 1
                                                                     : chevron->geometry().left() - label->geometry().right() - 1;
        // The theme's spacing is a real number while widget positions are whole pixels, hence the
        // rounding.
        EXPECT_EQ(gap, qRound(vexoSpace(window.get()).stackRelated())) << c.after.toStdString();
        EXPECT_EQ(toolbar->periodTitle()->width(), toolbar->periodTitle()->sizeHint().width()) << c.after.toStdString();
    }
}

TEST_F(CalendarWidgetsTest, ToolbarFollowsALiveLanguageSwitch)
{
    auto *toolbar = new CalendarOverviewToolbar(QStringLiteral("anchor"), {}, makeWindow());
    window->layout()->addWidget(toolbar);
    toolbar->setState(CalendarRangeView::week, QStringLiteral("x"), false);
    show();
    auto *today = find<VexoButton>(QStringLiteral("calendar-today"));
    ASSERT_TRUE(today);
    EXPECT_EQ(today->label(), QStringLiteral("Today"));
    // Reloads the same catalogue object the window's scope was built on; loading alone is not the
    // signal, notifyChanged tells the widgets. The label is read right after it, so the update
    // must happen inside that call and not in a later event.
    AppLocalizationDelegate().load(messages, InterfaceLocale::fromSubtags(QStringLiteral("zh"), QStringLiteral("CN")));
    WindowTextsScope::of(window.get())->notifyChanged();
    EXPECT_EQ(today->label(), QStringLiteral("今天"));
    // The rebuilt switcher keeps the current view.
    EXPECT_EQ(toolbar->viewSwitcher()->selectedIndex(), 1);
}

TEST_F(CalendarWidgetsTest, WeekStripShowsTheSelectedWeekFromTheFirstWeekday)
{
    QList<QDateTime> tapped;
    int previous = 0;
    int next = 0;
    // The strip only reports taps. It is never expected to move to another week by itself: the
    // days change through setState, and the arrow clicks at the end just raise the counters.
    auto *strip = new WeekStrip({.onDayTapped = [&](const QDateTime &day) { tapped.append(day); },
                                 .onPreviousWeek = [&] { ++previous; },
                                 .onNextWeek = [&] { ++next; }},
                                makeWindow());
    window->layout()->addWidget(strip);
    // Wednesday 4 March 2026.
    strip->setState(widgetsAt(2026, 3, 4, 15), widgetsAt(2026, 3, 4, 9), false, 7);
    show();
    ASSERT_EQ(strip->days().size(), 7);
    // First weekday 7 is Sunday in Qt's numbering, so the week around Wednesday 4 March runs from
    // the 1st to the 7th. The selected time of 15:00 is dropped: days are given at midnight.
    EXPECT_EQ(strip->days().first(), widgetsAt(2026, 3, 1));
    EXPECT_EQ(strip->days().last(), widgetsAt(2026, 3, 7));
    EXPECT_TRUE(find(QStringLiteral("calendar-week-day-2026-03-01")));
    EXPECT_FALSE(find(QStringLiteral("calendar-week-day-2026-03-08")));

    // The same selected day with Monday as first weekday shifts the week by one, to 2 to 8 March.
    // The cell of 1 March must be gone at once, since the lookup runs without an event loop turn.
    strip->setState(widgetsAt(2026, 3, 4, 15), widgetsAt(2026, 3, 4, 9), false, 1);
    EXPECT_EQ(strip->days().first(), widgetsAt(2026, 3, 2));
    EXPECT_EQ(strip->days().last(), widgetsAt(2026, 3, 8));
    EXPECT_FALSE(find(QStringLiteral("calendar-week-day-2026-03-01")));

    widgetsClick(find(QStringLiteral("calendar-week-day-2026-03-06")));
    EXPECT_EQ(tapped, QList<QDateTime>({widgetsAt(2026, 3, 6)}));
    widgetsClick(find(QStringLiteral("calendar-week-previous")));
    widgetsClick(find(QStringLiteral("calendar-week-next")));
    widgetsClick(find(QStringLiteral("calendar-week-next")));
    EXPECT_EQ(previous, 1);
    EXPECT_EQ(next, 2);
}

TEST_F(CalendarWidgetsTest, WeekStripCellsGrowOnlyForTheLunarRow)
{
    // Chinese texts and locale are used because the row under test holds lunar dates.
    auto *strip = new WeekStrip({}, makeWindow("zh", "CN"));
    window->layout()->addWidget(strip);
    strip->setState(widgetsAt(2026, 2, 17), widgetsAt(2026, 2, 17), false, 1);
    show();
    const int plain = strip->cells().first()->height();
    // Only the lunar flag differs between the two states, so any growth comes from that row. The
    // first cell is fetched again, since the strip may have replaced its cells.
    strip->setState(widgetsAt(2026, 2, 17), widgetsAt(2026, 2, 17), true, 1);
    EXPECT_GT(strip->cells().first()->height(), plain);
}

TEST_F(CalendarWidgetsTest, PickerCardReportsYearArrowsAndTheChosenMonth)
{
    int previous = 0;
    int next = 0;
    QList<int> months;
    auto *card = new CalendarPeriodPickerCard({.onPreviousYear = [&] { ++previous; },
                                               .onNextYear = [&] { ++next; },
                                               .onMonthChosen = [&](int month) { months.append(month); }},
                                              makeWindow());
    // State may be given before the card joins the layout and is shown; the month cells and the
    // year label are checked afterwards.
    card->setState(2026, 3);
    window->layout()->addWidget(card);
    show();
    // The window is 1200 wide, so this also shows that the layout does not stretch the card.
    EXPECT_EQ(card->width(), CalendarPeriodPickerCard::kWidth);
    EXPECT_EQ(card->yearLabel()->text(), QStringLiteral("2026"));
    for (int month = 1; month <= 12; ++month)
        EXPECT_TRUE(find(QStringLiteral("calendar-period-month-%1").arg(month))) << month;
    // Three months to a row, four rows.
    EXPECT_EQ(find(QStringLiteral("calendar-period-month-1"))->y(), find(QStringLiteral("calendar-period-month-3"))->y());
    EXPECT_LT(find(QStringLiteral("calendar-period-month-3"))->y(), find(QStringLiteral("calendar-period-month-4"))->y());
    widgetsClick(find(QStringLiteral("calendar-period-month-11")));
    widgetsClick(find(QStringLiteral("calendar-period-previous-year")));
    widgetsClick(find(QStringLiteral("calendar-period-next-year")));
    EXPECT_EQ(months, QList<int>({11}));
    EXPECT_EQ(previous, 1);
    EXPECT_EQ(next, 1);
    // The year on the card follows the state it is handed; the arrows above merely report a tap to
    // their callbacks.
    card->setState(2027, 3);
    EXPECT_EQ(card->yearLabel()->text(), QStringLiteral("2027"));
}

TEST(CalendarMonthGridDays, SixWeeksFromTheWeekStartOfTheFirst)
{
    // March 2026 starts on a Sunday.
    const QList<QDate> sunday = calendarMonthGridDays(QDate(2026, 3, 20), 7);
    // Six rows of seven days, whatever the month's length, so the grid keeps its height from month
    // to month.
    ASSERT_EQ(sunday.size(), 42);
    EXPECT_EQ(sunday.first(), QDate(2026, 3, 1));
    const QList<QDate> monday = calendarMonthGridDays(QDate(2026, 3, 20), 1);
    // With weeks from Monday, Sunday 1 March closes its week, so the grid starts six days earlier,
    // on 23 February; 41 days after that is 5 April.
    EXPECT_EQ(monday.first(), QDate(2026, 2, 23));
    EXPECT_EQ(monday.last(), QDate(2026, 4, 5));
    // February 2026 starts on a Sunday and fills four rows; the last two rows are March.
    const QList<QDate> february = calendarMonthGridDays(QDate(2026, 2, 10), 7);
    EXPECT_EQ(february.first(), QDate(2026, 2, 1));
    // February 2026 has 28 days at indexes 0 to 27, so index 28 is 1 March and index 41 is 14
    // March.
    EXPECT_EQ(february.at(28), QDate(2026, 3, 1));
    EXPECT_EQ(february.last(), QDate(2026, 3, 14));
}

TEST(CalendarMonthCellContentTest, AgendaAndSummaryModes)
{
    // 5 March gets four timed schedules and one all-day schedule. The all-day one ends at midnight
    // on the 6th and "two-day" runs until 02:00 on the 7th; both show how an end on a later day is
    // treated.
    CalendarAgenda agenda;
    for (int i = 0; i < 4; ++i)
        agenda.scheduleList.append(widgetsSchedule(QString::number(i), widgetsAt(2026, 3, 5, 9 + i), widgetsAt(2026, 3, 5, 10 + i)));
    agenda.dailyScheduleList.append(widgetsSchedule(QStringLiteral("all"), widgetsAt(2026, 3, 5), widgetsAt(2026, 3, 6), true));
    agenda.scheduleList.append(widgetsSchedule(QStringLiteral("two-day"), widgetsAt(2026, 3, 6, 22), widgetsAt(2026, 3, 7, 2)));

    // Without day summaries the content comes from the agenda: five schedules, of which two are
    // shown and 5 - 2 = 3 are counted as hidden.
    const CalendarMonthCellContent five = calendarMonthCellContent(QDate(2026, 3, 5), agenda, {});
    ASSERT_EQ(five.schedules.size(), 5);
    EXPECT_EQ(five.schedules.first().scheduleId, QStringLiteral("all")); // all-day first
    EXPECT_EQ(five.shownCount(), 2);
    EXPECT_EQ(five.overflowCount(), 3);
    // A schedule belongs to the day it starts on: the 6th holds just "two-day", not the all-day
    // schedule ending there at midnight, and the 7th stays empty although "two-day" runs into it.
    EXPECT_EQ(calendarMonthCellContent(QDate(2026, 3, 6), agenda, {}).schedules.size(), 1);
    EXPECT_TRUE(calendarMonthCellContent(QDate(2026, 3, 7), agenda, {}).schedules.isEmpty());

    CalendarMonthDaySummary busy;
    busy.date = widgetsAt(2026, 3, 5);
    busy.totalCount = 7;
    busy.items = {{QStringLiteral("a"), QStringLiteral("A")}, {QStringLiteral("b"), QStringLiteral("B")}};
    CalendarMonthDaySummary bare;
    bare.date = widgetsAt(2026, 3, 6);
    bare.totalCount = 4;
    const QList<CalendarMonthDaySummary> days = {busy, bare};
    // Once summaries are given they replace the agenda, even though it still holds five schedules
    // for this day. The hidden count comes from the summary's total: 7 minus 2 items is 5.
    const CalendarMonthCellContent summary = calendarMonthCellContent(QDate(2026, 3, 5), agenda, days);
    EXPECT_TRUE(summary.summaryMode);
    EXPECT_TRUE(summary.schedules.isEmpty());
    EXPECT_EQ(summary.shownCount(), 2);
    EXPECT_EQ(summary.overflowCount(), 5);
    const CalendarMonthCellContent noItems = calendarMonthCellContent(QDate(2026, 3, 6), agenda, days);
    EXPECT_EQ(noItems.shownCount(), 0);
    EXPECT_EQ(noItems.overflowCount(), 4); // the cell draws no +N without items
    // A day missing from the summaries gets no summary of its own, also when other days have one.
    EXPECT_FALSE(calendarMonthCellContent(QDate(2026, 3, 7), agenda, days).summary.has_value());
}

// Adds callbacks that record each kind of tap in its own list, so a test can show both that the
// right one fired and that the others stayed silent.
class MonthViewTest : public CalendarWidgetsTest
{
protected:
    // Goes through makeWindow, so a second call deletes the view returned by the first. The
    // current time is fixed at noon on 5 March 2026 and lunar dates are off; a test that needs
    // something else calls setState again.
    MonthCalendarView *makeMonth(const CalendarAgenda &agenda, const QList<CalendarMonthDaySummary> &days,
                                 int firstWeekday, const QDateTime &selected = widgetsAt(2026, 3, 5))
    {
        auto *view = new MonthCalendarView(
            {.onChooseDate = [this](const QDateTime &d) { chosen.append(d); },
             .onOpenEvent = [this](const CalendarSchedule &s) { events.append(s.scheduleId); },
             .onOpenSummaryItem = [this](const QDateTime &d, const CalendarMonthDayItem &item) {
                 // Joins day and item id into one string, such as "2026-03-05/b", so one
                 // comparison checks both.
                 summaryItems.append(pickerDateKey(d) + QLatin1Char('/') + item.scheduleId);
             },
             .onOpenDay = [this](const QDateTime &d) { openedDays.append(d); }},
            makeWindow());
        view->setState(selected, agenda, days, widgetsAt(2026, 3, 5, 12), false, firstWeekday);
        window->layout()->addWidget(view);
        show();
        return view;
    }

    // These lists live in the fixture and not in the window, so they keep growing over several
    // makeMonth calls until a test clears them.
    QList<QDateTime> chosen;
    QStringList events;
    QStringList summaryItems;
    QList<QDateTime> openedDays;
};

TEST_F(MonthViewTest, GridStartsOnTheFirstWeekdayAndDimsOtherMonths)
{
    MonthCalendarView *sunday = makeMonth({}, {}, 7);
    ASSERT_EQ(sunday->cells().size(), 42);
    EXPECT_EQ(sunday->cells().first()->objectName(), QStringLiteral("calendar-month-day-2026-03-01"));
    // The first view is deleted by this call, so `sunday` must not be used from here on.
    MonthCalendarView *monday = makeMonth({}, {}, 1);
    EXPECT_EQ(monday->cells().first()->objectName(), QStringLiteral("calendar-month-day-2026-02-23"));
    // In the grid from Monday the first cell is 23 February and the last is 5 April, both outside
    // March, so both are drawn at 0.4 while 1 March has full opacity.
    EXPECT_DOUBLE_EQ(monday->cells().first()->drawOpacity(), 0.4);
    EXPECT_DOUBLE_EQ(find<CalendarTapArea>(QStringLiteral("calendar-month-day-2026-03-01"))->drawOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(monday->cells().last()->drawOpacity(), 0.4);
    // The cells of a row sit side by side from the start edge.
    EXPECT_LT(monday->cells().at(0)->x(), monday->cells().at(1)->x());
    EXPECT_EQ(monday->cells().at(0)->y(), monday->cells().at(6)->y());
    EXPECT_LT(monday->cells().at(6)->y(), monday->cells().at(7)->y());
}

TEST_F(MonthViewTest, TapsOnACellItsEventsAndItsOverflow)
{
    // 5 March gets more schedules than a cell shows and 9 March exactly as many, which puts the
    // "+N" on either side of its limit.
    CalendarAgenda agenda;
    for (int i = 0; i < 5; ++i)
        agenda.scheduleList.append(widgetsSchedule(QString::number(i), widgetsAt(2026, 3, 5, 9 + i), widgetsAt(2026, 3, 5, 10 + i)));
    agenda.scheduleList.append(widgetsSchedule(QStringLiteral("x"), widgetsAt(2026, 3, 9, 9), widgetsAt(2026, 3, 9, 10)));
    agenda.scheduleList.append(widgetsSchedule(QStringLiteral("y"), widgetsAt(2026, 3, 9, 11), widgetsAt(2026, 3, 9, 12)));
    makeMonth(agenda, {}, 1);
    // Two of the five schedules get a label; the third and later ones have no widget at all and
    // are covered by the "+N".
    EXPECT_TRUE(find(QStringLiteral("calendar-month-event-0")));
    EXPECT_TRUE(find(QStringLiteral("calendar-month-event-1")));
    EXPECT_FALSE(find(QStringLiteral("calendar-month-event-2")));
    EXPECT_TRUE(find(QStringLiteral("calendar-month-overflow-2026-03-05")));
    EXPECT_FALSE(find(QStringLiteral("calendar-month-overflow-2026-03-09"))); // two schedules: no +N

    widgetsClick(find(QStringLiteral("calendar-month-overflow-2026-03-05")));
    EXPECT_EQ(openedDays, QList<QDateTime>({widgetsAt(2026, 3, 5)}));
    // The tap on the "+N" must stop there: if it also reached the cell beneath, the day would be
    // chosen as well as opened. The event label is held to the same rule below.
    EXPECT_TRUE(chosen.isEmpty());
    widgetsClick(find(QStringLiteral("calendar-month-event-1")));
    EXPECT_EQ(events, QStringList({QStringLiteral("1")}));
    EXPECT_TRUE(chosen.isEmpty());
    CalendarTapArea *cell = find<CalendarTapArea>(QStringLiteral("calendar-month-day-2026-03-05"));
    ASSERT_TRUE(cell);
    // Aims 4 px below the cell's top edge instead of at its centre, to tap the cell itself and not
    // the labels it holds.
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, 4));
    EXPECT_EQ(chosen, QList<QDateTime>({widgetsAt(2026, 3, 5)}));
    EXPECT_EQ(openedDays.size(), 1);
}

TEST_F(MonthViewTest, SummaryModeListsTheServersItems)
{
    CalendarAgenda agenda;
    agenda.scheduleList.append(widgetsSchedule(QStringLiteral("agenda"), widgetsAt(2026, 3, 5, 9), widgetsAt(2026, 3, 5, 10)));
    CalendarMonthDaySummary busy;
    busy.date = widgetsAt(2026, 3, 5);
    busy.totalCount = 7;
    busy.items = {{QStringLiteral("a"), QStringLiteral("A")}, {QStringLiteral("b"), QStringLiteral("B")}};
    CalendarMonthDaySummary bare;
    bare.date = widgetsAt(2026, 3, 6);
    bare.totalCount = 3;
    makeMonth(agenda, {busy, bare}, 1);
    // The agenda has a schedule for this very day, but with summaries given its label must not
    // appear.
    EXPECT_FALSE(find(QStringLiteral("calendar-month-event-agenda")));
    EXPECT_TRUE(find(QStringLiteral("calendar-month-overflow-2026-03-05")));
    // The 6th counts three schedules but lists no items, so its cell draws no "+N" although the
    // hidden count is 3.
    EXPECT_FALSE(find(QStringLiteral("calendar-month-overflow-2026-03-06")));
    widgetsClick(find(QStringLiteral("calendar-month-event-b")));
    EXPECT_EQ(summaryItems, QStringList({QStringLiteral("2026-03-05/b")}));
}

// With lunar dates on, a day's first schedule starts below the lunar line as drawn: nothing of the
// lunar text lies under the schedule's label.
TEST_F(MonthViewTest, TheLunarLineStandsClearOfTheDaysFirstSchedule)
{
    CalendarAgenda agenda;
    agenda.scheduleList.append(widgetsSchedule(QStringLiteral("b"), widgetsAt(2026, 3, 9, 14), widgetsAt(2026, 3, 9, 15)));
    MonthCalendarView *month = makeMonth(agenda, {}, 1);
    // makeMonth always starts with lunar dates off, so they are switched on by a second state,
    // followed by an event loop turn to settle the layout.
    month->setState(widgetsAt(2026, 3, 5), agenda, {}, widgetsAt(2026, 3, 5, 12), true, 1);
    QCoreApplication::processEvents();
    QWidget *label = find(QStringLiteral("calendar-month-event-b"));
    ASSERT_TRUE(label);
    // The label's box is translated into the month view's coordinates, because the image taken
    // below is of the whole view.
    const QRect box(label->mapTo(month, QPoint(0, 0)), label->size());
    // With the label hidden, whatever is still inked inside its box was drawn by something else,
    // here the lunar text.
    label->hide();
    const QImage image = month->grab().toImage();
    // Takes the background colour from a point 8 px below the label's box in the same column, to
    // compare the pixels of the box against.
    const QColor canvas = image.pixelColor(box.left() + 1, box.bottom() + 8);
    int inked = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Adds up the differences of the three colour channels and ignores small ones: on a
            // white canvas a grey of 240 differs by 45 and passes, while a grey of 225 differs by
            // 90 and counts as ink.
            if (std::abs(c.red() - canvas.red()) + std::abs(c.green() - canvas.green()) + std::abs(c.blue() - canvas.blue()) > 60)
                ++inked;
        }
    }
    EXPECT_EQ(inked, 0) << "the lunar text reaches into the schedule's label at " << box.top();
}

// Each reload hands the month its state again: only cells whose day shows something else are
// built again, and a kept cell still opens what it shows now.
TEST_F(MonthViewTest, ANewStateBuildsOnlyTheCellsWhoseDayShowsSomethingElse)
{
    CalendarAgenda agenda;
    agenda.scheduleList.append(widgetsSchedule(QStringLiteral("a"), widgetsAt(2026, 3, 5, 9), widgetsAt(2026, 3, 5, 10)));
    agenda.scheduleList.append(widgetsSchedule(QStringLiteral("b"), widgetsAt(2026, 3, 9, 14), widgetsAt(2026, 3, 9, 15)));
    const QDateTime noon = widgetsAt(2026, 3, 5, 12);
    // The lambda is called on the spot, so this is a changed copy of the agenda and not a
    // function. Index 1 is schedule "b" on 9 March; the original stays as it was for the first
    // state of each case.
    const auto renamed = [&] {
        CalendarAgenda changed = agenda;
        changed.scheduleList[1].title = QStringLiteral("Renamed");
        return changed;
    }();
    const auto moved = [&] {
        CalendarAgenda changed = agenda;
        changed.scheduleList[1].locationText = QStringLiteral("Room 4"); // not drawn, but what a tap opens
        return changed;
    }();
    // The day lists are compared in grid order, so they must be written by ascending date.
    // Choosing another day rebuilds nothing but repaints the two cells that lose and gain the
    // selection. In the last case "b" ends at 15:00 on the 9th, between the two times, while "a"
    // had already ended before the first.
    const struct
    {
        const char *name;
        CalendarAgenda agenda;
        QDateTime selected;
        QDateTime now;
        QStringList rebuiltDays; // yyyy-MM-dd
        QStringList repaintedKeptDays; // of the cells kept, those drawn again
    } cases[] = {
        {"the same state", agenda, widgetsAt(2026, 3, 5), noon, {}, {}},
        {"another day of the month chosen", agenda, widgetsAt(2026, 3, 20), noon, {},
         {QStringLiteral("2026-03-05"), QStringLiteral("2026-03-20")}},
        {"a schedule renamed", renamed, widgetsAt(2026, 3, 5), noon, {QStringLiteral("2026-03-09")}, {}},
        {"a schedule's place changed", moved, widgetsAt(2026, 3, 5), noon, {QStringLiteral("2026-03-09")}, {}},
        {"the time passes a schedule's end", agenda, widgetsAt(2026, 3, 5), widgetsAt(2026, 3, 9, 16),
         {QStringLiteral("2026-03-09")}, {}},
    };
    for (const auto &c : cases) {
        // Each case starts from a new window and view with the unchanged agenda, so no case
        // inherits cells from the one before.
        MonthCalendarView *month = makeMonth(agenda, {}, 1);
        // Lets the first drawing finish before the recorders are attached, so that it is not
        // mistaken for a repaint caused by the new state.
        test::nextDetailFrame();
        // A QPointer turns null when its cell is deleted. A plain pointer could equal a new cell
        // that happens to be allocated at the same address, and a rebuilt cell would pass as kept.
        std::vector<QPointer<CalendarTapArea>> before;
        std::vector<std::unique_ptr<test::PaintedRegions>> painted;
        for (CalendarTapArea *cell : month->cells()) {
            before.emplace_back(cell);
            painted.push_back(std::make_unique<test::PaintedRegions>(cell));
        }
        month->setState(c.selected, c.agenda, {}, c.now, false, 1);
        test::nextDetailFrame();
        // Stops here on a wrong count, because the loop below indexes all 42 places.
        ASSERT_EQ(month->cells().size(), 42) << c.name;
        QStringList rebuilt;
        QStringList repainted;
        for (int i = 0; i < 42; ++i) {
            const QString day = month->days().at(i).toString(Qt::ISODate);
            // A cell counts as rebuilt when the old one is gone or another stands in its place.
            // The repaint check applies only to kept cells, since a new cell has to be painted
            // anyway and its old recorder says nothing about it.
            if (!before[size_t(i)] || before[size_t(i)] != month->cells().at(i))
                rebuilt.append(day);
            else if (!painted[size_t(i)]->painted.isEmpty())
                repainted.append(day);
        }
        EXPECT_EQ(rebuilt, c.rebuiltDays) << c.name;
        EXPECT_EQ(repainted, c.repaintedKeptDays) << c.name;
        // Clears taps left by earlier cases, so the list holds just this case's tap.
        events.clear();
        widgetsClick(find(QStringLiteral("calendar-month-event-b")));
        EXPECT_EQ(events, QStringList({QStringLiteral("b")})) << c.name;
        auto *label = find(QStringLiteral("calendar-month-event-b"));
        ASSERT_TRUE(label) << c.name;
        // The label must carry the title from the new state: "Renamed" in the renaming case,
        // "Event b" in the others.
        EXPECT_EQ(label->accessibleName(), c.agenda.scheduleList[1].title) << c.name;
    }
    // Another month: every day is another one.
    MonthCalendarView *month = makeMonth(agenda, {}, 1);
    const QList<CalendarTapArea *> cells = month->cells();
    std::vector<QPointer<CalendarTapArea>> before(cells.begin(), cells.end());
    // The grid moves from 23 February - 5 April to 30 March - 10 May. The two overlap in 30 March
    // to 5 April, but at different places: 30 March goes from index 35 to index 0. So no index
    // keeps its date, and a cell kept in its place would show the wrong day.
    month->setState(widgetsAt(2026, 4, 5), agenda, {}, noon, false, 1);
    for (int i = 0; i < 42; ++i)
        EXPECT_NE(before[size_t(i)].data(), month->cells().at(i)) << i;
}

// A kept cell opens the schedule as the last state has it, not as it was when the cell was built.
TEST_F(MonthViewTest, AKeptCellOpensTheScheduleOfTheLastState)
{
    CalendarAgenda agenda;
    agenda.scheduleList.append(widgetsSchedule(QStringLiteral("a"), widgetsAt(2026, 3, 5, 9), widgetsAt(2026, 3, 5, 10)));
    QList<CalendarSchedule> opened;
    // Builds its own view instead of using makeMonth, whose callback keeps just the id; here the
    // whole schedule handed to the callback matters.
    auto *month = new MonthCalendarView({.onOpenEvent = [&](const CalendarSchedule &s) { opened.append(s); }}, makeWindow());
    month->setState(widgetsAt(2026, 3, 5), agenda, {}, widgetsAt(2026, 3, 5, 12), false, 1);
    window->layout()->addWidget(month);
    show();
    // The remark is the sole difference between the two states. If the tap used a copy taken when
    // the cell was built, the opened schedule would come without it.
    agenda.scheduleList[0].remark = QStringLiteral("Bring the draft");
    month->setState(widgetsAt(2026, 3, 5), agenda, {}, widgetsAt(2026, 3, 5, 12), false, 1);
    QCoreApplication::processEvents();
    widgetsClick(find(QStringLiteral("calendar-month-event-a")));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().remark, QStringLiteral("Bring the draft"));
}

TEST_F(CalendarWidgetsTest, YearViewShowsTwelveMonthsAndMarksTheSelectedAndCurrentMonth)
{
    QList<int> opened;
    auto *year = new YearCalendarView([&](int month) { opened.append(month); }, makeWindow());
    window->layout()->addWidget(year);
    CalendarYearBusyMap busy;
    busy.busyDays = {QStringLiteral("2026-03-05")};
    // Takes the year shown, the selected date, the current date, the first weekday and the busy
    // days. Selected and current date lie in different months, so the two reasons for an accented
    // title can be told apart.
    year->setState(2026, widgetsAt(2026, 3, 5, 9), widgetsAt(2026, 7, 19), 1, busy);
    show();
    ASSERT_EQ(year->months().size(), 12);
    EXPECT_TRUE(find(QStringLiteral("calendar-year-grid")));
    for (YearMiniMonth *month : year->months()) {
        // Months are listed from January, so index plus one is the month number; just March
        // (selected) and July (current) have the accent.
        const int number = year->months().indexOf(month) + 1;
        EXPECT_EQ(month->titleIsAccent(), number == 3 || number == 7) << number;
    }
    // Four months to a row.
    EXPECT_EQ(year->months().at(0)->y(), year->months().at(3)->y());
    EXPECT_LT(year->months().at(3)->y(), year->months().at(4)->y());
    EXPECT_LT(year->months().at(0)->x(), year->months().at(1)->x());
    widgetsClick(find(QStringLiteral("calendar-year-month-7")));
    EXPECT_EQ(opened, QList<int>({7}));
    // Another year: only the selected date's month of that year counts.
    year->setState(2027, widgetsAt(2026, 3, 5, 9), widgetsAt(2026, 7, 19), 1, busy);
    // Both dates lie in 2026, so in 2027 neither March nor July may be accented; comparing month
    // numbers without the year would fail here.
    for (YearMiniMonth *month : year->months())
        EXPECT_FALSE(month->titleIsAccent());
}

TEST_F(CalendarWidgetsTest, MonthAndYearViewsMirrorInArabic)
{
    // The texts are Arabic, but mirroring comes from the layout direction, which is set before the
    // views are built.
    QWidget *root = makeWindow("ar", "AE");
    root->setLayoutDirection(Qt::RightToLeft);
    auto *month = new MonthCalendarView({}, root);
    month->setState(widgetsAt(2026, 3, 5), {}, {}, widgetsAt(2026, 3, 5), false, 7);
    window->layout()->addWidget(month);
    show();
    // The first day of the week sits widgetsAt the right.
    EXPECT_GT(month->cells().at(0)->x(), month->cells().at(1)->x());
    auto *year = new YearCalendarView({}, root);
    window->layout()->addWidget(year);
    year->setState(2026, widgetsAt(2026, 3, 5), widgetsAt(2026, 3, 5), 7, {});
    // A widget added to the layout of a visible window is shown through a queued call, so the
    // event loop has to turn first. The resize then gives the year view a known size to lay out
    // its months in, whatever share the layout gave it.
    QCoreApplication::processEvents();
    year->resize(1200, 400);
    EXPECT_GT(year->months().at(0)->x(), year->months().at(1)->x());
}

} // namespace

TEST(CalendarScheduleDetailHeaderTest, RoomAndAttendeeRowsFollowTheirFallbacks)
{
    // The name is nothing but spaces, so the row falls back to the address, which is trimmed to
    // "12F, Tower A".
    const QJsonObject place{{"name", "  "}, {"location", " 12F, Tower A "}};
    const QJsonArray attendees{QJsonObject{{"name", " Ana "}, {"email", "ana@example.com"}},
                               QJsonObject{{"name", " "}, {"email", " bo@example.com "}},
                               QJsonObject{{"name", ""}, {"email", ""}}};
    const QJsonArray blankAttendees{QJsonObject{{"name", " "}, {"email", ""}}};
    const struct
    {
        const char *name;
        QJsonObject fields;
        QString room;
        // No value means that there is no attendee row, while an empty string means a row without
        // text. The two compare as different, which the blank attendee case relies on.
        std::optional<QString> attendees;
    } cases[] = {
        {"place address when its name is blank", {{"locationInfo", place}, {"participant", "Team"}}, "12F, Tower A", "Team"},
        {"plain location text", {{"location", "Room 5"}, {"auxiliaryInfo", "ignored"}}, "Room 5", std::nullopt},
        {"auxiliary info last", {{"auxiliaryInfo", "  Lobby  "}, {"participant", "   "}}, "Lobby", std::nullopt},
        {"attendees win over the participant text", {{"attendeeList", attendees}, {"participant", "Team"}}, "",
         QStringLiteral("Ana、bo@example.com")},
        {"blank attendees still give the row", {{"attendeeList", blankAttendees}}, "", QString()},
    };
    for (const auto &c : cases) {
        // The cases list just the fields that matter to them; the id is added here for all. The
        // schedule is then parsed from a CBOR map instead of being filled in by hand, so the field
        // names are covered too.
        QJsonObject wire = c.fields;
        wire.insert("scheduleId", "s1");
        const std::optional<CalendarSchedule> schedule = CalendarSchedule::fromJson(QCborMap::fromJsonObject(wire));
        ASSERT_TRUE(schedule) << c.name;
        EXPECT_EQ(calendarScheduleDetailLocationText(*schedule), c.room) << c.name;
        EXPECT_EQ(calendarScheduleDetailAttendeesText(*schedule), c.attendees) << c.name;
    }
}

// The shell builds its pages before they join a window: the year view then takes the canvas of
// the window it is shown in, dark or light.
TEST(CalendarYearViewLookTest, PaintsTheCanvasOfTheWindowItJoins)
{
    // Runs with both brightnesses, so a canvas colour settled before the view had a window could
    // not match both unless the two themes shared it.
    for (const VexoBrightness brightness : {VexoBrightness::dark, VexoBrightness::light}) {
        // Built without a parent and given its state before it joins the window, which is the
        // order this test is about.
        auto *year = new YearCalendarView([](int) {});
        year->setState(2026, widgetsAt(2026, 3, 5, 10), widgetsAt(2026, 3, 5), 1, {});
        vexo::test::CalendarViewWindow window(QStringLiteral("en_US"), brightness);
        window.show(year, QSize(1000, 700));
        const QImage image = year->grab().toImage();
        // A point of the bottom margin, below every mini month.
        EXPECT_EQ(image.pixelColor(5, image.height() - 3), window.colors().backgroundCanvas.toQColor())
            << (brightness == VexoBrightness::dark ? "dark" : "light");
    }
}

namespace {

// The text drawn at the right end of a line read in the given direction.
QImage drawnAtTheRight(const QString &text, Qt::LayoutDirection paragraph)
{
    QImage image(240, 30, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Sets the base direction of the line, which decides where digits and punctuation end up among
    // the letters.
    painter.setLayoutDirection(paragraph);
    painter.setPen(Qt::black);
    // Without AlignAbsolute Qt would mirror AlignRight to the left in a right-to-left painter.
    // Holding the text at the right edge for both directions lets two images be compared pixel by
    // pixel.
    painter.drawText(image.rect(), int(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter), text);
    // Finishes painting before the image is returned, while the painter is still in scope.
    painter.end();
    return image;
}

} // namespace

// A Chinese title that starts with a number keeps its number in front in an Arabic window, cut
// or whole; an Arabic title and a bare clock time stay as they are.
TEST(CalendarTextDirection, ATitleReadsInItsOwnDirectionInsideAnArabicLine)
{
    for (const QString &title : {QStringLiteral("1:1 与王敏"), QStringLiteral("1:1 与王…")}) {
        const QImage asWritten = drawnAtTheRight(title, Qt::LeftToRight);
        // Guards the test itself: if the bare title looked the same in both directions, the
        // comparison after it would pass without proving anything.
        ASSERT_NE(drawnAtTheRight(title, Qt::RightToLeft), asWritten) << "the bare title moves its number to the end";
        EXPECT_EQ(drawnAtTheRight(calendarTextInItsOwnDirection(title, Qt::RightToLeft), Qt::RightToLeft), asWritten)
            << title.toStdString();
    }
    // Three texts that must come back unchanged, without added marks: one whose direction already
    // matches the line, an Arabic one that ends in a number, and one of digits and a colon, which
    // has no letters to set a direction.
    EXPECT_EQ(calendarTextInItsOwnDirection(QStringLiteral("周会"), Qt::LeftToRight), QStringLiteral("周会"));
    EXPECT_EQ(calendarTextInItsOwnDirection(QStringLiteral("اجتماع 1"), Qt::RightToLeft), QStringLiteral("اجتماع 1"));
    EXPECT_EQ(calendarTextInItsOwnDirection(QStringLiteral("14:00"), Qt::RightToLeft), QStringLiteral("14:00"));
}

// The "+N" of a full month cell keeps its sign in front in an Arabic window.
TEST(CalendarTextDirection, TheHiddenCountKeepsItsSignInFrontInsideAnArabicLine)
{
    // A plus sign has no strong direction of its own, so in a right-to-left line it lands behind
    // the digit; the picture drawn left to right is the wanted one.
    const QImage asWritten = drawnAtTheRight(QStringLiteral("+3"), Qt::LeftToRight);
    ASSERT_NE(drawnAtTheRight(QStringLiteral("+3"), Qt::RightToLeft), asWritten) << "the bare count moves its sign to the end";
    EXPECT_EQ(drawnAtTheRight(calendarHiddenCountLabel(3), Qt::RightToLeft), asWritten);
    // The same label must also look right in a left-to-right line, since the function is not told
    // the direction.
    EXPECT_EQ(drawnAtTheRight(calendarHiddenCountLabel(3), Qt::LeftToRight), asWritten);
}

// A card's time and place cut to fit in an Arabic window: the time stays at the start and the
// Chinese place ends in its ellipsis at its own end, "总部 1… · 09:30", not "…总部 1 · 09:30".
TEST(CalendarTextDirection, ACutPlaceKeepsItsEllipsisAtItsOwnEnd)
{
    CalendarTimelineEventCardContent card;
    card.timeText = QStringLiteral("09:30");
    card.locationLine = QStringLiteral("总部 12 楼会议室");
    const QFontMetrics metrics{QFont()};
    // The width fits the time and the start of the place, with 4 px to spare, so the cut falls
    // inside the place and not in the time.
    const QString cut = metrics.elidedText(card.metaLine(), Qt::ElideRight,
                                           metrics.horizontalAdvance(QStringLiteral("09:30 · 总部 12")) + 4);
    // U+2026 is the ellipsis. If the line were not cut, the rest of the test would say nothing
    // about where the ellipsis goes.
    ASSERT_TRUE(cut.contains(QChar(0x2026)));
    const qsizetype placeStart = cut.indexOf(u'总');
    // Takes everything from the place's first character to the end, ellipsis included, and drops
    // U+2069, the invisible mark that closes a directional isolate, to leave the bare text a
    // reader sees.
    const QString place = cut.mid(placeStart).remove(QChar(0x2069));
    // Read from the right, the Arabic line has the time first and then the place. From left to
    // right the same picture is the place with its ellipsis, the dot and the time, which is how
    // the expected image is drawn.
    EXPECT_EQ(drawnAtTheRight(cut, Qt::RightToLeft), drawnAtTheRight(place + QStringLiteral(" · 09:30"), Qt::LeftToRight));
}
