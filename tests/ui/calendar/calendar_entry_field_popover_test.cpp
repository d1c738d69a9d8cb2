/*
 * Checks the calendar entry popovers two ways: position and time-range rules are called directly
 * with tables of cases, while the cards themselves are opened in a real window and driven by mouse
 * and keyboard. In the window tests a popover call gives back a coroutine, and keepResult stores
 * its outcome in a shared slot that the test watches. Widgets are looked up by object name among
 * the visible ones, clicked, and read back through their texts. The test then confirms or
 * dismisses the popover and waits for the slot to fill before reading it. The slot has two layers
 * of optional, so a popover still open can be told from one closed without a choice.
 */
#include "widgets/calendar/calendar_entry_field_popover.h"

#include "widgets/calendar/calendar_composer_popovers.h"
#include "widgets/calendar/calendar_period_picker_card.h"
#include "widgets/calendar/calendar_widget_support.h"

#include "i18n/app_localization_delegate.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "tests/support/gateway_fixture.h"
#include "utils/format_calendar_localized.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/window_texts.h"

#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vexo;

namespace {

// Runs until the popover closes, then writes its outcome. The outer optional stays empty while the
// popover is open; afterwards it holds the popover's own optional, which is empty on dismissal.
// The task and the shared pointer are taken by value so that both live in the coroutine's frame:
// the callers drop the returned task at once, and the slot must stay valid however late the write
// comes.
template <typename T>
QCoro::Task<void> keepResult(QCoro::Task<std::optional<T>> task, std::shared_ptr<std::optional<std::optional<T>>> out)
{
    *out = co_await task;
}

// Local time in March 2026, so inMarch(5, 10, 30) is 5 March at 10:30 and inMarch(5, 0) is that
// day's midnight.
QDateTime inMarch(int day, int hour, int minute = 0) { return QDateTime(QDate(2026, 3, day), QTime(hour, minute)); }

// A themed zh_CN window with one field to open a popover against.
class CalendarEntryFieldPopoverTest : public ::testing::Test
{
protected:
    // The messages are loaded first because the text scope is built from them, and both scopes are
    // in place before a popover is opened, since its widgets take their words and theme from this
    // window.
    void SetUp() override
    {
        AppLocalizationDelegate().load(messages, InterfaceLocale::fromSubtags(QStringLiteral("zh"), QStringLiteral("CN")));
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        new WindowTextsScope(window.get(), messages); // owned by window
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        // The field spans x 40 to 340 and y 60 to 104. The card position expected below and the
        // clicks beside a card at (850, 650) depend on these numbers and on the 900 by 700 window.
        field = new QWidget(window.get());
        field->setGeometry(40, 60, 300, 44);
        window->show();
    }

    // Gives the first descendant of that type and name which is not hidden relative to the window,
    // else null. A null result therefore covers both a widget that does not exist and one that is
    // there but hidden, and the negative checks below accept either.
    template <typename T = QWidget>
    T *find(const QString &name)
    {
        for (T *candidate : window->findChildren<T *>(name))
            if (candidate->isVisibleTo(window.get()))
                return candidate;
        return nullptr;
    }
    // Clicks the centre of a visible widget, then lets pending events run so that the next lookup
    // sees the new state. The ASSERT leaves this helper alone: when the name is not found, the
    // failure is recorded and the calling test goes on with its next line.
    void click(const QString &name)
    {
        QWidget *target = find(name);
        ASSERT_TRUE(target) << name.toStdString();
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        QCoreApplication::processEvents();
    }
    // The marker for a text that is not found differs from an empty string, so a failed comparison
    // tells a label that is gone from one that is blank.
    QString shown(const QString &name)
    {
        auto *text = find<VexoText>(name);
        return text ? text->text() : QStringLiteral("<none>");
    }
    // Also false when the button cannot be found, so a check for a disabled button says nothing
    // about its presence; the click that follows such a check does.
    bool doneEnabled(const QString &name)
    {
        auto *done = find<VexoButton>(name);
        return done && !done->isDisabled();
    }

    // Declared before the window so that it is destroyed after it: the scopes living in the window
    // were built from these messages.
    MessageFacility messages;
    std::unique_ptr<QWidget> window;
    // Owned by the window. Replacing the window deletes this widget too, so the pointer must be
    // set again at the same time.
    QWidget *field = nullptr;
};

} // namespace

// The anchor's box in the overlay's coordinates through nested parents; the middle of the
// overlay when there is no box to open against.
TEST(CalendarEntryPopoverPosition, TheAnchorsBoxElseTheMiddleOfTheOverlay)
{
    QWidget overlay;
    overlay.resize(1000, 700);
    auto *panel = new QWidget(&overlay);
    panel->setGeometry(300, 200, 500, 400);
    auto *row = new QWidget(panel);
    // The offsets of both parents add up: x is 300 + 20 = 320 and y is 200 + 350 = 550, while the
    // row's own size is kept.
    row->setGeometry(20, 350, 400, 44);
    auto *hidden = new QWidget(panel);
    hidden->setGeometry(10, 10, 50, 20);
    // Hidden explicitly, so showing the overlay later does not show this child along with it.
    hidden->hide();
    auto *empty = new QWidget(panel);
    empty->setGeometry(10, 10, 0, 0);
    // A top-level widget of its own, not a descendant of the overlay, so it has no position in the
    // overlay's coordinates.
    QWidget elsewhere;
    elsewhere.resize(50, 50);
    overlay.show();
    // A 200 by 160 box centred in 1000 by 700: (1000 - 200) / 2 = 400 and (700 - 160) / 2 = 270.
    const QRect middle(400, 270, 200, 160);
    struct Case
    {
        const char *name;
        const QWidget *anchor;
        QRect box;
    };
    const Case cases[] = {
        {"nested row", row, QRect(320, 550, 400, 44)},
        {"no anchor", nullptr, middle},
        {"hidden anchor", hidden, middle},
        {"anchor without a size", empty, middle},
        {"anchor in another window", &elsewhere, middle},
    };
    for (const Case &c : cases)
        EXPECT_EQ(calendarEntryPopoverPosition(&overlay, c.anchor), c.box) << c.name;
    // The middle has to be worked out at each call: in 640 by 480 the same box moves to (640 -
    // 200) / 2 = 220 and (480 - 160) / 2 = 160.
    overlay.resize(640, 480);
    EXPECT_EQ(calendarEntryPopoverPosition(&overlay, nullptr), QRect(220, 160, 200, 160)) << "follows the overlay's size";
}

// Under the anchor 6 px down, above it when it would pass the bottom, always 8 px inside.
TEST(CalendarEntryCardPosition, BelowTheAnchorElseAboveAndHeldInsideTheWindow)
{
    const QSize window(1000, 700);
    struct Case
    {
        const char *name;
        QRect anchor;
        QSize card;
        QPoint at;
    };
    // Below means the anchor's top plus its height plus 6, so 100 + 40 + 6 = 146. On the right the
    // card is pulled back to 1000 - 8 - 320 = 672. Its bottom may reach 700 - 8 = 692: from 346 a
    // height of 346 just fits and 347 does not. Above means the anchor's top minus 6 minus the
    // card's height, 600 - 6 - 300 = 294, and a result under 8, such as 300 - 6 - 347 = -53, is
    // raised to 8.
    const Case cases[] = {
        {"below, left edges lined up", QRect(100, 100, 300, 40), QSize(280, 300), QPoint(100, 146)},
        {"near the right edge", QRect(900, 100, 80, 40), QSize(320, 300), QPoint(672, 146)},
        {"near the left edge", QRect(2, 100, 80, 40), QSize(280, 300), QPoint(8, 146)},
        {"bottom exactly 8 px inside stays below", QRect(100, 300, 80, 40), QSize(280, 346), QPoint(100, 346)},
        {"one pixel more goes above", QRect(100, 300, 80, 40), QSize(280, 347), QPoint(100, 8)},
        {"near the bottom: above", QRect(100, 600, 80, 40), QSize(280, 300), QPoint(100, 294)},
        {"fits neither: held at the top", QRect(100, 200, 80, 40), QSize(280, 690), QPoint(100, 8)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(calendarEntryCardPosition(c.anchor, c.card, window), c.at) << c.name;
}

// A new start pushes an end that is no longer after it; a new end moves nothing.
TEST(CalendarEntryTimeChoice, ANewStartPushesAnEndNoLongerAfterIt)
{
    struct Case
    {
        const char *name;
        CalendarEntryTimeChoice range;
        bool start;
        QDateTime value;
        CalendarEntryTimeChoice after;
    };
    // A start equal to the end counts as past it, because a range needs a length: with 11:00 on
    // 11:00 the end becomes 12:00. A start of 10:30 still lies before 11:00 and leaves the end
    // alone. For an all-day range the push goes to the last minute of the new start day, not one
    // hour on. The last case stores an end before its start as given, which is what lets the card
    // show an error and keep the user's pick.
    const Case cases[] = {
        {"start past the end: one hour on", {inMarch(5, 10), inMarch(5, 11), false}, true, inMarch(5, 12), {inMarch(5, 12), inMarch(5, 13), false}},
        {"start still before the end", {inMarch(5, 10), inMarch(5, 11), false}, true, inMarch(5, 10, 30), {inMarch(5, 10, 30), inMarch(5, 11), false}},
        {"start on the end is no range", {inMarch(5, 10), inMarch(5, 11), false}, true, inMarch(5, 11), {inMarch(5, 11), inMarch(5, 12), false}},
        {"all day past the end day: 23:59 of it", {inMarch(5, 0), inMarch(5, 23, 59), true}, true, inMarch(8, 0),
         {inMarch(8, 0), inMarch(8, 23, 59), true}},
        {"end before the start moves nothing else", {inMarch(5, 10), inMarch(5, 11), false}, false, inMarch(5, 9),
         {inMarch(5, 10), inMarch(5, 9), false}},
    };
    for (const Case &c : cases) {
        // The apply calls change the range in place, so each case works on a copy and its table
        // entry stays as written.
        CalendarEntryTimeChoice range = c.range;
        if (c.start)
            range.applyStart(c.value);
        else
            range.applyEnd(c.value);
        EXPECT_EQ(range, c.after) << c.name;
    }
    // A range whose end equals its start is not valid, the same strict order that makes applyStart
    // push the end.
    EXPECT_FALSE((CalendarEntryTimeChoice{inMarch(5, 10), inMarch(5, 10), false}.isValid())) << "equal instants";
}

// The time card moves the start through the half-hour picker and pushes the end; an end before
// the start shows the error in the card and turns Done off until the range is whole again.
TEST_F(CalendarEntryFieldPopoverTest, TheTimeCardRefusesAnEndBeforeTheStart)
{
    auto result = std::make_shared<std::optional<std::optional<CalendarEntryTimeChoice>>>();
    keepResult(showCalendarEntryTimePopover(field, inMarch(5, 10), inMarch(5, 11), false, QDate(2026, 3, 5), 1), result);
    ASSERT_TRUE(find("calendar-entry-time-popover"));
    // The card is reached through one of its rows, because the widget named after the popover is
    // the larger surface around it that also takes the clicks beside the card.
    QWidget *card = find("calendar-entry-start-date-option")->parentWidget();
    EXPECT_EQ(card->width(), 280);
    // The field's top of 60, its height of 44 and the gap of 6 give 110.
    EXPECT_EQ(card->pos(), QPoint(40, 110)) << "6 px under the field, its left edge";
    EXPECT_EQ(shown("calendar-entry-start-time-option-value"), "10:00");
    EXPECT_FALSE(find("calendar-entry-time-popover-error"));
    EXPECT_TRUE(doneEnabled("calendar-entry-time-confirm"));

    // Opens the list of half hours, whose entries are named by hour and minute without a colon.
    // Noon lies past the old end of 11:00, so the end must move to one hour after the new start.
    click("calendar-entry-start-time-option");
    click("calendar-entry-time-picker-1200");
    EXPECT_EQ(shown("calendar-entry-start-time-option-value"), "12:00");
    EXPECT_EQ(shown("calendar-entry-end-time-option-value"), "13:00") << "the end follows a start past it";

    // An end of 11:30 against a start of 12:00 breaks the range through the end, the side that
    // pushes nothing, so the error has to appear.
    click("calendar-entry-end-time-option");
    click("calendar-entry-time-picker-1130");
    EXPECT_EQ(shown("calendar-entry-start-time-option-value"), "12:00") << "the start does not move";
    EXPECT_TRUE(find("calendar-entry-time-popover-error"));
    EXPECT_FALSE(doneEnabled("calendar-entry-time-confirm"));
    // The click goes to a button that is off. The slot is checked directly afterwards, without
    // waiting, since nothing is expected to arrive.
    click("calendar-entry-time-confirm");
    EXPECT_FALSE(result->has_value()) << "Done is off";

    // With 14:30 the range runs forward again, so the error must go and Done must work without the
    // card being opened anew.
    click("calendar-entry-end-time-option");
    click("calendar-entry-time-picker-1430");
    EXPECT_FALSE(find("calendar-entry-time-popover-error"));
    click("calendar-entry-time-confirm");
    // The coroutine may resume only once events run, so the slot is waited for. These are ASSERTs
    // because the next line reads through both optionals.
    ASSERT_TRUE(test::waitUntil([&] { return result->has_value(); }, 2000));
    ASSERT_TRUE(result->value().has_value());
    EXPECT_EQ(*result->value(), (CalendarEntryTimeChoice{inMarch(5, 12), inMarch(5, 14, 30), false}));
}

// An all-day card shows only its dates; a start day past the end day moves the end to 23:59 of
// it, and a click beside the card gives nothing back.
TEST_F(CalendarEntryFieldPopoverTest, AnAllDayCardHasOnlyDatesAndAClickBesideItGivesNothing)
{
    auto result = std::make_shared<std::optional<std::optional<CalendarEntryTimeChoice>>>();
    keepResult(showCalendarEntryTimePopover(field, inMarch(5, 0), inMarch(5, 23, 59), true, QDate(2026, 3, 5), 1), result);
    EXPECT_TRUE(find("calendar-entry-start-date-option"));
    EXPECT_FALSE(find("calendar-entry-start-time-option"));
    EXPECT_FALSE(find("calendar-entry-end-time-option"));
    // The start moves from the 5th to the 9th while the end day is still the 5th, so the end has
    // to follow.
    click("calendar-entry-start-date-option");
    click("calendar-entry-date-picker-2026-03-09");
    ASSERT_TRUE(find("calendar-entry-time-popover")) << "the card stays open after a pick";
    // The two labels are compared with each other rather than with a fixed text, which keeps the
    // check free of the language's date format.
    const QString endDay = shown("calendar-entry-end-date-option-value");
    EXPECT_EQ(endDay, shown("calendar-entry-start-date-option-value"));
    // The point lies on the popover's surface but right of and below the card, which starts at
    // (40, 110) and is 280 wide.
    QTest::mouseClick(find("calendar-entry-time-popover"), Qt::LeftButton, {}, QPoint(850, 650));
    ASSERT_TRUE(test::waitUntil([&] { return result->has_value(); }, 2000));
    // The outer optional is filled and the inner one empty: the popover has ended, and without a
    // choice.
    EXPECT_FALSE(result->value().has_value()) << "dismissed";
}

// An all-day range names its last day whether its end is 23:59 of it or the midnight after it;
// moving that day keeps the end's form, so an untouched end goes back as it came.
TEST(CalendarEntryTimeChoice, AnAllDayEndNamesItsLastDayAndKeepsItsForm)
{
    // Takes the month as well, unlike inMarch, because some ranges here cross a month's end.
    const auto at = [](int month, int day, int hour = 0, int minute = 0) {
        return QDateTime(QDate(2026, month, day), QTime(hour, minute));
    };
    struct Case
    {
        const char *name;
        CalendarEntryTimeChoice range;
        QDate lastDay;
        QDate moveTo;
        QDateTime movedEnd;
    };
    // With a midnight end the last day is the day before it: 19 December 00:00 names the 18th, and
    // moving to the 19th gives 20 December 00:00. With 23:59 the end's own date is the last day.
    // The same holds across months: 2 February 00:00 names 1 February, and moving to 31 January
    // gives 1 February 00:00. An end equal to its start names that day, not the one before, and
    // moves on in the midnight form.
    const Case cases[] = {
        {"one day, next midnight", {at(12, 18), at(12, 19), true}, QDate(2026, 12, 18), QDate(2026, 12, 19), at(12, 20)},
        {"one day, 23:59", {at(12, 18), at(12, 18, 23, 59), true}, QDate(2026, 12, 18), QDate(2026, 12, 19),
         at(12, 19, 23, 59)},
        {"three days, next midnight", {at(12, 18), at(12, 21), true}, QDate(2026, 12, 20), QDate(2026, 12, 22),
         at(12, 23)},
        {"three days, 23:59", {at(12, 18), at(12, 20, 23, 59), true}, QDate(2026, 12, 20), QDate(2026, 12, 22),
         at(12, 22, 23, 59)},
        {"across a month end, next midnight", {at(1, 30), at(2, 2), true}, QDate(2026, 2, 1), QDate(2026, 1, 31),
         at(2, 1)},
        {"across a month end, 23:59", {at(1, 31), at(2, 1, 23, 59), true}, QDate(2026, 2, 1), QDate(2026, 3, 1),
         at(3, 1, 23, 59)},
        {"an end on its start is that day", {at(12, 18), at(12, 18), true}, QDate(2026, 12, 18), QDate(2026, 12, 19),
         at(12, 20)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.range.lastDay(), c.lastDay) << c.name;
        CalendarEntryTimeChoice moved = c.range;
        // Setting the day it already has must change nothing at all. The case whose end equals its
        // start shows why: working the end out afresh from 18 December would give the 19th at
        // 00:00 and so alter a stored value.
        moved.applyLastDay(c.lastDay);
        EXPECT_EQ(moved, c.range) << c.name << ": the same day leaves the end as it was";
        moved.applyLastDay(c.moveTo);
        EXPECT_EQ(moved.end, c.movedEnd) << c.name;
        // Reading the day back must give what was set, whichever form the end has.
        EXPECT_EQ(moved.lastDay(), c.moveTo) << c.name;
    }
}

// A trip from Friday to Sunday stored with Monday's midnight as its end shows Sunday as its end
// day, comes back unchanged from Done, and a picked end day keeps the midnight form.
TEST_F(CalendarEntryFieldPopoverTest, AnAllDayCardShowsTheLastDayAndGivesTheStoredEndBack)
{
    const QDateTime friday(QDate(2026, 12, 18), QTime(0, 0));
    const QDateTime monday(QDate(2026, 12, 21), QTime(0, 0));
    const CalendarTextContext context = calendarTextContext(field);
    // Builds the expected label with the same formatter and context the widgets' window provides,
    // so the test depends on the day and not on the wording.
    const auto label = [&](int day) { return formatCalendarMonthDayLabel(context, QDateTime(QDate(2026, 12, day), QTime(0, 0))); };

    auto kept = std::make_shared<std::optional<std::optional<CalendarEntryTimeChoice>>>();
    keepResult(showCalendarEntryTimePopover(field, friday, monday, true, QDate(2026, 12, 19), 1), kept);
    // The stored end is 21 December 00:00, so the card must show the 20th.
    EXPECT_EQ(shown("calendar-entry-end-date-option-value"), label(20));
    click("calendar-entry-time-confirm");
    ASSERT_TRUE(test::waitUntil([&] { return kept->has_value(); }, 2000));
    ASSERT_TRUE(kept->value().has_value());
    EXPECT_EQ(*kept->value(), (CalendarEntryTimeChoice{friday, monday, true})) << "no day lost or added";

    // A second card is opened on the same stored range, with a slot of its own, after the first
    // one has closed.
    auto moved = std::make_shared<std::optional<std::optional<CalendarEntryTimeChoice>>>();
    keepResult(showCalendarEntryTimePopover(field, friday, monday, true, QDate(2026, 12, 19), 1), moved);
    click("calendar-entry-end-date-option");
    ASSERT_TRUE(find("calendar-entry-date-picker-2026-12-20")) << "the picker opens on the last day's month";
    // The picked 22nd is the last day included, so the end handed back is the midnight after it,
    // 23 December 00:00.
    click("calendar-entry-date-picker-2026-12-22");
    EXPECT_EQ(shown("calendar-entry-end-date-option-value"), label(22));
    click("calendar-entry-time-confirm");
    ASSERT_TRUE(test::waitUntil([&] { return moved->has_value(); }, 2000));
    ASSERT_TRUE(moved->value().has_value());
    EXPECT_EQ(moved->value()->end, QDateTime(QDate(2026, 12, 23), QTime(0, 0)));
}

// Four of six recent places are offered; a picked one fills both fields and gives its
// coordinates, which typing afterwards keeps.
TEST_F(CalendarEntryFieldPopoverTest, TheLocationCardOffersFourRecentPlacesAndKeepsTheirCoordinates)
{
    // Place i has longitude 100 + i and latitude 30 + i, so the coordinates in the result tell
    // which place was picked.
    QList<CalendarLocationInfo> recent;
    for (int i = 0; i < 6; ++i)
        recent.append({QStringLiteral("Room %1").arg(i), QStringLiteral("Street %1").arg(i), 100.0 + i, 30.0 + i});
    // Two spaces rather than an empty name: a name of nothing but blanks must also give way to the
    // address.
    recent[1].name = QStringLiteral("  ");
    auto result = std::make_shared<std::optional<std::optional<CalendarLocationInfo>>>();
    keepResult(showCalendarEntryLocationPopover(field, {QStringLiteral("Old"), QStringLiteral("Here"), 1, 2}, recent),
               result);
    EXPECT_TRUE(find("calendar-entry-location-recent-3"));
    EXPECT_FALSE(find("calendar-entry-location-recent-4")) << "only the first four";
    EXPECT_EQ(find("calendar-entry-location-recent-1")->accessibleName(), "Street 1") << "a blank name shows the address";
    EXPECT_EQ(find<VexoTextField>("calendar-entry-location-name")->text(), "Old");

    click("calendar-entry-location-recent-2");
    EXPECT_EQ(find<VexoTextField>("calendar-entry-location-name")->text(), "Room 2");
    EXPECT_EQ(find<VexoTextField>("calendar-entry-location-address")->text(), "Street 2");
    // Keys are sent to the line edit inside the text field, the widget that takes the typing.
    auto *name = find<VexoTextField>("calendar-entry-location-name")->findChild<QLineEdit *>();
    ASSERT_TRUE(name);
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral(" B"));
    click("calendar-entry-location-confirm");
    ASSERT_TRUE(test::waitUntil([&] { return result->has_value(); }, 2000));
    ASSERT_TRUE(result->value().has_value());
    // The name carries the typed addition, while 102 and 32 are still those of place 2 and not the
    // 1 and 2 the card was opened with.
    EXPECT_EQ(*result->value(), (CalendarLocationInfo{QStringLiteral("Room 2 B"), QStringLiteral("Street 2"), 102, 32}));
}

// No recent places: no header; emptied fields come back empty with the coordinates kept.
TEST_F(CalendarEntryFieldPopoverTest, EmptiedLocationFieldsComeBackEmpty)
{
    auto result = std::make_shared<std::optional<std::optional<CalendarLocationInfo>>>();
    keepResult(showCalendarEntryLocationPopover(field, {QStringLiteral("Old"), QStringLiteral("Here"), 1, 2}, {}), result);
    // The header's words come from the loaded messages, and the loop goes through the window's
    // texts whether visible or not, so a header that is merely hidden would fail as well.
    const S s = S::of(messages);
    for (VexoText *text : window->findChildren<VexoText *>())
        EXPECT_NE(text->text(), s.calendarRecent()) << "no recent header without recent places";
    find<VexoTextField>("calendar-entry-location-name")->setText(QString());
    find<VexoTextField>("calendar-entry-location-address")->setText(QString());
    click("calendar-entry-location-confirm");
    ASSERT_TRUE(test::waitUntil([&] { return result->has_value(); }, 2000));
    ASSERT_TRUE(result->value().has_value());
    // The place counts as empty although its coordinates are still 1 and 2, so emptiness goes by
    // the texts and not by the position.
    EXPECT_TRUE(result->value()->isEmpty());
    EXPECT_EQ(result->value()->longitude, 1);
    EXPECT_EQ(result->value()->latitude, 2);
}

// The option rows are named by their identifier and close with their value.
TEST_F(CalendarEntryFieldPopoverTest, OptionRowsAreNamedByTheirIdentifier)
{
    auto result = std::make_shared<std::optional<std::optional<QVariant>>>();
    keepResult(showCalendarEntryOptionPopover(field, QStringLiteral("calendar-entry-repeat"),
                                              {{QStringLiteral("none"), QStringLiteral("No"), 0},
                                               {QStringLiteral("daily"), QStringLiteral("Daily"), 1}},
                                              QVariant(0), QStringLiteral("Repeat")),
               result);
    // A row's name is the popover's key, a hyphen and the option's identifier; the visible label
    // plays no part in it.
    EXPECT_TRUE(find("calendar-entry-repeat-none"));
    click("calendar-entry-repeat-daily");
    ASSERT_TRUE(test::waitUntil([&] { return result->has_value(); }, 2000));
    ASSERT_TRUE(result->value().has_value());
    EXPECT_EQ(result->value()->toInt(), 1);
}

// The date popover's period button swaps the days for the year's months: the year arrows keep the
// month, a chosen month comes back as days of it, and the month arrows work in both modes.
TEST_F(CalendarEntryFieldPopoverTest, TheDatePopoversPeriodButtonPicksAMonthOfAnotherYear)
{
    auto result = std::make_shared<std::optional<std::optional<QDate>>>();
    keepResult(showComposerDatePopover(field, QDate(2025, 12, 10), QStringLiteral("m03-create-date-picker"),
                                       QDate(2025, 12, 10), 1),
               result);
    const QString key = QStringLiteral("m03-create-date-picker");
    // Reads the label afresh at each call, since the arrows and the month buttons change it.
    const auto periodText = [&] { return shown(key + QStringLiteral("-period-label")); };
    EXPECT_EQ(periodText(), QStringLiteral("2025年12月"));
    ASSERT_TRUE(find(key + QStringLiteral("-days")));
    EXPECT_FALSE(find(key + QStringLiteral("-months")));
    EXPECT_EQ(find(key + QStringLiteral("-period"))->accessibleName(), periodText());
    EXPECT_FALSE(find(key + QStringLiteral("-period"))->property("selected").toBool());

    click(key + QStringLiteral("-period"));
    EXPECT_TRUE(find(key + QStringLiteral("-months")));
    EXPECT_FALSE(find(key + QStringLiteral("-days"))) << "the weekdays, grid, line and Today leave";
    EXPECT_FALSE(find(key + QStringLiteral("-today")));
    EXPECT_TRUE(find(key + QStringLiteral("-period"))->property("selected").toBool());
    // This pointer is used again after the year and month arrows, so those have to update the card
    // in place instead of building a new one.
    auto *card = find<CalendarPeriodPickerCard>(QStringLiteral("calendar-period-picker"));
    ASSERT_TRUE(card);
    EXPECT_EQ(std::pair(card->year(), card->month()), std::pair(2025, 12));
    // The panel is two parents above the period card. Its height changes when the months replace
    // the days, which is why its place is checked again against the 8 px margin.
    QWidget *panel = card->parentWidget()->parentWidget();
    EXPECT_GE(panel->geometry().top(), 8);
    EXPECT_LE(panel->geometry().bottom(), window->height() - 8) << "placed again at its new height";

    click(QStringLiteral("calendar-period-next-year"));
    EXPECT_EQ(std::pair(card->year(), card->month()), std::pair(2026, 12)) << "next year keeps December";
    EXPECT_EQ(periodText(), QStringLiteral("2026年12月"));
    // One month on from December 2026 is January 2027, so the year has to turn along with the
    // month.
    click(key + QStringLiteral("-next"));
    EXPECT_EQ(std::pair(card->year(), card->month()), std::pair(2027, 1)) << "the month arrows work here too";
    // The year goes from January 2027 to January 2026, then the third month is chosen, which
    // leaves March 2026.
    click(QStringLiteral("calendar-period-previous-year"));
    click(QStringLiteral("calendar-period-month-3"));
    EXPECT_TRUE(find(key + QStringLiteral("-days"))) << "a chosen month goes back to its days";
    EXPECT_FALSE(find(key + QStringLiteral("-months")));
    EXPECT_EQ(periodText(), QStringLiteral("2026年3月"));
    EXPECT_FALSE(result->has_value()) << "nothing leaves before a day is chosen";

    // From March 2026 three steps back pass February and January and end in December 2025.
    click(key + QStringLiteral("-previous"));
    click(key + QStringLiteral("-previous"));
    click(key + QStringLiteral("-previous"));
    EXPECT_EQ(periodText(), QStringLiteral("2025年12月")) << "January goes back to December of the year before";
    click(key + QStringLiteral("-2025-12-24"));
    ASSERT_TRUE(test::waitUntil([&] { return result->has_value(); }, 2000));
    // The inner optional is compared with the date itself; an empty one is unequal to it, so a
    // dismissal would fail here too.
    EXPECT_EQ(result->value(), QDate(2025, 12, 24));
}

// A day, a half hour, Today and the period button are drawn at 0.72 while held, and whole again
// when let go.
TEST_F(CalendarEntryFieldPopoverTest, PopoverButtonsDimWhileHeld)
{
    // A button without an opacity effect counts as fully drawn, so the effect may be removed or
    // set back to 1 on release.
    const auto held = [](QWidget *button) {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(button->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    };
    const auto check = [&](const QString &name) {
        QWidget *button = find(name);
        ASSERT_TRUE(button) << name.toStdString();
        QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
        EXPECT_NEAR(held(button), 0.72, 1e-6) << name.toStdString();
        // The release lies outside the button, so it does not count as a click. That keeps the
        // popover open for the next button to be checked.
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-5, -5));
        EXPECT_DOUBLE_EQ(held(button), 1.0) << name.toStdString();
    };
    auto date = std::make_shared<std::optional<std::optional<QDate>>>();
    keepResult(showComposerDatePopover(field, QDate(2026, 3, 10), QStringLiteral("d"), QDate(2026, 3, 10), 1), date);
    check(QStringLiteral("d-2026-03-12"));
    check(QStringLiteral("d-today"));
    check(QStringLiteral("d-period"));
    EXPECT_FALSE(date->has_value()) << "a release beside the button chooses nothing";
    // The date popover is dismissed and has ended before the time popover opens in the same
    // window.
    QTest::mouseClick(find("d"), Qt::LeftButton, {}, QPoint(850, 650));
    ASSERT_TRUE(test::waitUntil([&] { return date->has_value(); }, 2000));

    auto time = std::make_shared<std::optional<std::optional<QTime>>>();
    keepResult(showComposerTimePopover(field, QTime(9, 0), QStringLiteral("t")), time);
    check(QStringLiteral("t-0900"));
}

// Each weekday of the date popover stands whole over its own column of days in every language,
// Arabic's long names giving way to their narrow forms; the period card inside the popover draws
// no frame of its own, the popover's panel being its frame.
TEST_F(CalendarEntryFieldPopoverTest, TheDatePopoversWeekdaysFitTheirColumnsAndItsPeriodCardHasNoFrame)
{
    const struct
    {
        const char *language;
        const char *country;
        VexoBrightness brightness;
    } languages[] = {{"zh", "CN", VexoBrightness::light}, {"en", "US", VexoBrightness::light}, {"ar", "AE", VexoBrightness::dark}};
    for (const auto &l : languages) {
        SCOPED_TRACE(l.language);
        // The old window goes before the messages are loaded again, so no widget of the previous
        // language is alive while they change. The window, its scopes and the field are then
        // rebuilt as in SetUp.
        window.reset();
        AppLocalizationDelegate().load(messages, InterfaceLocale::fromSubtags(QString::fromLatin1(l.language),
                                                                              QString::fromLatin1(l.country)));
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        new WindowTextsScope(window.get(), messages); // owned by window
        new VexoThemeScope(window.get(), VexoTheme::build(l.brightness, VexoThemeStyle::classic, nullptr));
        // Set before the popover opens, so that its columns are laid out from the right.
        if (QLatin1String(l.language) == QLatin1String("ar"))
            window->setLayoutDirection(Qt::RightToLeft);
        field = new QWidget(window.get());
        field->setGeometry(40, 60, 300, 44);
        window->show();
        auto result = std::make_shared<std::optional<std::optional<QDate>>>();
        keepResult(showComposerDatePopover(field, QDate(2026, 3, 10), QStringLiteral("d"), QDate(2026, 3, 10), 1),
                   result);
        QWidget *days = find(QStringLiteral("d-days"));
        ASSERT_TRUE(days);
        QList<VexoText *> weekdays;
        for (VexoText *text : days->findChildren<VexoText *>())
            if (text->isVisibleTo(window.get()))
                weekdays.append(text);
        // Seven visible texts means one name for each column, so index i can be paired with a day
        // below.
        ASSERT_EQ(weekdays.size(), 7);
        // 2 March 2026 is the Monday the grid starts with.
        for (int i = 0; i < 7; ++i) {
            VexoText *text = weekdays.at(i);
            // The width of the text as drawn must not exceed its widget, otherwise the name would
            // be cut.
            EXPECT_LE(text->fontMetrics().horizontalAdvance(text->text()), text->width()) << text->text().toStdString();
            // Index i belongs to 2 March + i, so the names are matched with the cells of 2 to 8
            // March. Both centres are taken in window coordinates, which works in either
            // direction, and 1 px is left for rounding.
            QWidget *cell = find(QStringLiteral("d-") + QDate(2026, 3, 2 + i).toString(QStringLiteral("yyyy-MM-dd")));
            ASSERT_TRUE(cell);
            EXPECT_NEAR(text->mapTo(window.get(), text->rect().center()).x(), cell->mapTo(window.get(), cell->rect().center()).x(), 1)
                << text->text().toStdString();
            // A name of a single character must carry an accessible name; a longer one passes
            // without it.
            EXPECT_FALSE(text->accessibleName().isEmpty() && text->text().size() < 2) << "a narrow name keeps its full one";
        }

        click(QStringLiteral("d-period"));
        auto *card = find<CalendarPeriodPickerCard>(QStringLiteral("calendar-period-picker"));
        ASSERT_TRUE(card);
        EXPECT_FALSE(card->graphicsEffect()) << "no shadow of its own";
        QWidget *panel = card->parentWidget()->parentWidget();
        // The picture is in device pixels while the widget positions are in logical ones, so each
        // point is multiplied by the picture's ratio before its colour is read.
        const QImage drawn = panel->grab().toImage();
        const qreal scale = drawn.devicePixelRatio();
        const QPoint top = card->mapTo(panel, QPoint(card->width() / 2, 0));
        const QPoint side = card->mapTo(panel, QPoint(0, card->height() / 2));
        // The colour 3 px outside the card is compared with the colour on its edge, at the middle
        // of the top and of the left side. A border or a differing fill would make the two
        // unequal.
        const QColor background = drawn.pixelColor((top - QPoint(0, 3)) * scale);
        EXPECT_EQ(drawn.pixelColor(top * scale), background) << "no border along its top";
        EXPECT_EQ(drawn.pixelColor(side * scale), drawn.pixelColor((side - QPoint(3, 0)) * scale)) << "nor at its side";
        // The popover is closed and its coroutine has ended before the next round destroys the
        // window.
        QTest::mouseClick(find("d"), Qt::LeftButton, {}, QPoint(850, 650));
        ASSERT_TRUE(test::waitUntil([&] { return result->has_value(); }, 2000));
    }
}

// In a right-to-left window the month and year arrows are mirrored: the previous one stands at
// the start (right) edge and points there, the next one at the end and points to it.
TEST_F(CalendarEntryFieldPopoverTest, TheDatePopoversArrowsAreMirroredRightToLeft)
{
    // Set on the window before the popover is opened, so that the popover's widgets inherit the
    // direction.
    window->setLayoutDirection(Qt::RightToLeft);
    auto result = std::make_shared<std::optional<std::optional<QDate>>>();
    keepResult(showComposerDatePopover(field, QDate(2026, 3, 10), QStringLiteral("d"), QDate(2026, 3, 10), 1),
               result);
    // Compares the arrows' left edges in window coordinates: in this direction the previous one
    // must have the larger x. The icon inside each arrow is then checked by itself, since moving a
    // button to the other side does not turn its picture.
    const auto check = [&](const QString &previousKey, const QString &nextKey) {
        QWidget *previous = find(previousKey);
        QWidget *next = find(nextKey);
        ASSERT_TRUE(previous && next) << previousKey.toStdString();
        EXPECT_GT(previous->mapTo(window.get(), QPoint(0, 0)).x(), next->mapTo(window.get(), QPoint(0, 0)).x())
            << previousKey.toStdString() << " stands at the start edge";
        for (QWidget *arrow : {previous, next}) {
            auto *icon = arrow->findChild<VexoIcon *>();
            ASSERT_TRUE(icon);
            EXPECT_EQ(icon->layoutDirection(), Qt::RightToLeft) << arrow->objectName().toStdString();
            EXPECT_TRUE(icon->isMirrored()) << arrow->objectName().toStdString() << " points the reading way";
        }
    };
    check(QStringLiteral("d-previous"), QStringLiteral("d-next"));
    // The year arrows are looked for after the period button has swapped the days for the months,
    // the view they belong to.
    click(QStringLiteral("d-period"));
    check(QStringLiteral("calendar-period-previous-year"), QStringLiteral("calendar-period-next-year"));
    QTest::mouseClick(find("d"), Qt::LeftButton, {}, QPoint(850, 650));
    ASSERT_TRUE(test::waitUntil([&] { return result->has_value(); }, 2000));
}
