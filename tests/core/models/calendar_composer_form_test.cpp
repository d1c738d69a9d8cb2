/*
 * Checks the composer's form from both of its entry points: forNew, which proposes times from the
 * clock, and forEdit, which loads a schedule. Either form is then changed through its setters and
 * picks and read back with toDraft, the value that gets saved. The main concern is loss: a rule,
 * reminder or end time that the composer cannot show must come out of toDraft as it went in, until
 * the user picks something else.
 */
#include "models/calendar_composer_form.h"

#include <QCborArray>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// Without a zone argument QDateTime takes local time, so the expected values and the form's agree
// on any machine.
QDateTime formAt(int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

// A flight every year, 45 minutes, a 10-minute reminder, a place with coordinates, an attachment.
CalendarSchedule richSchedule()
{
    CalendarSchedule schedule;
    schedule.scheduleId = "s1";
    schedule.scheduleRuleId = "r1";
    schedule.title = "Flight to Oslo";
    schedule.type = 4;
    schedule.icon = "![icon](Flight)";
    schedule.startTime = formAt(2026, 3, 5, 9, 0);
    schedule.endTime = formAt(2026, 3, 5, 9, 45);
    // Every year, and 10 minutes before, are choices this composer has no entry for, so both load
    // as kept. Tests that need untouched values to survive rely on this.
    schedule.isRepeat = true;
    schedule.repeatTime = {"1"};
    schedule.repeatUnit = "Y";
    schedule.isRemind = true;
    schedule.remindTime = 10;
    schedule.remindUnit = "MM";
    schedule.participant = "Ana";
    schedule.remark = "Window seat";
    schedule.locationInfo = CalendarLocationInfo{.name = "Gate 12", .location = "Airport", .longitude = 10.5, .latitude = 59.9};
    schedule.fileList = {CalendarAttachment{.uid = "f", .name = "ticket.pdf", .size = 2048, .type = "application/pdf", .url = "https://x/t.pdf"}};
    schedule.data = QCborMap{{QStringLiteral("flightNo"), QStringLiteral("SK 123")}};
    return schedule;
}

} // namespace

TEST(CalendarComposerForm, ANewScheduleStartsOnTheNextHalfHourForAnHour)
{
    struct Case
    {
        QDateTime now;
        QDate day;
        QDateTime start;
    };
    // The start is strictly after now: 10:29 gives 10:30, but 10:30 gives 11:00. The time comes
    // from the clock and the day from the argument, so at 23:45 the next half hour is 00:00 of the
    // following day. An invalid day falls back to the day of now.
    const Case cases[] = {
        {formAt(2026, 3, 5, 14, 10), QDate(2026, 3, 8), formAt(2026, 3, 8, 14, 30)},
        {formAt(2026, 3, 5, 10, 0), QDate(2026, 3, 5), formAt(2026, 3, 5, 10, 30)},
        {formAt(2026, 3, 5, 10, 29), QDate(2026, 3, 5), formAt(2026, 3, 5, 10, 30)},
        {formAt(2026, 3, 5, 10, 30), QDate(2026, 3, 5), formAt(2026, 3, 5, 11, 0)},
        {formAt(2026, 3, 5, 23, 45), QDate(2026, 3, 5), formAt(2026, 3, 6, 0, 0)},
        {formAt(2026, 3, 5, 9, 5), QDate(), formAt(2026, 3, 5, 9, 30)},
    };
    for (const Case &c : cases) {
        const CalendarComposerForm form = CalendarComposerForm::forNew(c.day, c.now);
        EXPECT_EQ(form.start(), c.start) << c.now.toString().toStdString();
        EXPECT_EQ(form.end(), c.start.addSecs(3600)) << c.now.toString().toStdString();
        EXPECT_FALSE(form.isEditing());
    }
}

TEST(CalendarComposerForm, ANewScheduleSendsWhatWasChosen)
{
    // At exactly 8:00 the form starts at 8:30; the times do not matter here, only the choices made
    // below.
    CalendarComposerForm form = CalendarComposerForm::forNew(QDate(2026, 3, 5), formAt(2026, 3, 5, 8, 0));
    form.setTitle(" Review ");
    form.setLocation("  Room 4 ");
    form.setRepeat(CalendarComposerRepeat::monthlyWeekday);
    form.setReminder(CalendarComposerReminder::h2);
    const CalendarEntryDraft draft = form.toDraft();
    // The title leaves the form with its spaces, while the location is trimmed.
    EXPECT_EQ(draft.title, " Review ");
    EXPECT_EQ(draft.type, -1);
    EXPECT_TRUE(draft.isRepeat);
    // A monthly weekday rule is sent with unit M. The reminder splits into an amount and a unit,
    // so h2 becomes 2 and H, not 120 minutes.
    EXPECT_EQ(draft.repeatTime, QStringList{"1"});
    EXPECT_EQ(draft.repeatUnit, "M");
    EXPECT_TRUE(draft.isRemind);
    EXPECT_EQ(draft.remindTime, 2);
    EXPECT_EQ(draft.remindUnit, "H");
    // The one location field fills both the name and the address of a new schedule.
    EXPECT_EQ(draft.locationInfo.name, "Room 4");
    EXPECT_EQ(draft.locationInfo.location, "Room 4");
}

// An edit changes only what the user touched; everything the composer cannot show survives.
TEST(CalendarComposerForm, AnEditKeepsEveryUntouchedFieldOfTheSchedule)
{
    const CalendarSchedule schedule = richSchedule();
    // The schedule converted directly, without the form, is the baseline that the form's own draft
    // must match apart from the title.
    const CalendarEntryDraft original = toDraft(schedule);
    CalendarComposerForm form = CalendarComposerForm::forEdit(schedule);
    EXPECT_EQ(form.repeat(), CalendarComposerRepeat::kept);
    EXPECT_EQ(form.reminder(), CalendarComposerReminder::kept);
    form.setTitle("Flight to Bergen");
    const CalendarEntryDraft draft = form.toDraft();
    EXPECT_EQ(draft.title, "Flight to Bergen");
    EXPECT_EQ(draft.startTime, original.startTime);
    // The 45 minutes must not be stretched to the hour that a new schedule gets.
    EXPECT_EQ(draft.endTime, original.endTime); // 45 minutes
    EXPECT_EQ(draft.type, 4);
    EXPECT_EQ(draft.icon, original.icon);
    EXPECT_EQ(draft.repeatUnit, "Y");
    EXPECT_TRUE(draft.isRepeat);
    EXPECT_EQ(draft.remindTime, 10);
    EXPECT_EQ(draft.remindUnit, "MM");
    // The composer edits a place as plain text, so the coordinates survive only because the
    // location was not touched.
    EXPECT_EQ(draft.locationInfo.longitude, 10.5);
    EXPECT_EQ(draft.locationInfo.name, "Gate 12");
    EXPECT_EQ(draft.attachments.size(), 1);
    EXPECT_EQ(draft.data, original.data);
    EXPECT_EQ(draft.participant, "Ana");
    EXPECT_EQ(draft.remark, "Window seat");
}

TEST(CalendarComposerForm, RulesAndRemindersTheListsCannotShowAreKept)
{
    struct Case
    {
        const char *name;
        bool isRepeat;
        QStringList repeatTime;
        QString repeatUnit;
        bool isRemind;
        qint64 remindTime;
        QString remindUnit;
        CalendarComposerRepeat repeat;
        CalendarComposerReminder reminder;
    };
    // A repeat is recognised by count and unit together: {"1"} with W is weekly, {"2"} with W is
    // kept. Reminders work alike: 1 H has an entry, 3 H has none. The second case has no reminder
    // at all and still loads as kept.
    const Case cases[] = {
        {"yearly, 10 min", true, {"1"}, "Y", true, 10, "MM", CalendarComposerRepeat::kept, CalendarComposerReminder::kept},
        {"every two weeks, none", true, {"2"}, "W", false, 0, "", CalendarComposerRepeat::kept, CalendarComposerReminder::kept},
        {"weekly, 15 min", true, {"1"}, "W", true, 15, "MM", CalendarComposerRepeat::weekly, CalendarComposerReminder::m15},
        {"monthly, 1 h", true, {"1"}, "M", true, 1, "H", CalendarComposerRepeat::monthlyDay, CalendarComposerReminder::h1},
        {"daily, 3 h", true, {"1"}, "D", true, 3, "H", CalendarComposerRepeat::daily, CalendarComposerReminder::kept},
        {"once, 5 min", false, {}, "", true, 5, "MM", CalendarComposerRepeat::none, CalendarComposerReminder::m5},
    };
    for (const Case &c : cases) {
        CalendarSchedule schedule = richSchedule();
        schedule.isRepeat = c.isRepeat;
        schedule.repeatTime = c.repeatTime;
        schedule.repeatUnit = c.repeatUnit;
        schedule.isRemind = c.isRemind;
        schedule.remindTime = c.remindTime;
        schedule.remindUnit = c.remindUnit;
        CalendarComposerForm form = CalendarComposerForm::forEdit(schedule);
        EXPECT_EQ(form.repeat(), c.repeat) << c.name;
        EXPECT_EQ(form.reminder(), c.reminder) << c.name;
        // Picking the choice shown already changes nothing on the wire.
        form.setRepeat(c.repeat);
        // For a kept value this sets kept again, which must leave the loaded amount and unit alone
        // instead of clearing them.
        form.setReminder(c.reminder);
        const CalendarEntryDraft draft = form.toDraft();
        EXPECT_EQ(draft.isRepeat, c.isRepeat) << c.name;
        EXPECT_EQ(draft.repeatTime, c.repeatTime) << c.name;
        EXPECT_EQ(draft.repeatUnit, c.repeatUnit) << c.name;
        EXPECT_EQ(draft.isRemind, c.isRemind) << c.name;
        EXPECT_EQ(draft.remindTime, c.remindTime) << c.name;
        EXPECT_EQ(draft.remindUnit, c.remindUnit) << c.name;
    }
    // A new choice replaces the kept one.
    CalendarComposerForm form = CalendarComposerForm::forEdit(richSchedule());
    // Both start as kept here, so this shows that a real choice overrides the loaded values;
    // choosing none also empties the repeat count.
    form.setReminder(CalendarComposerReminder::m30);
    form.setRepeat(CalendarComposerRepeat::none);
    const CalendarEntryDraft draft = form.toDraft();
    EXPECT_EQ(draft.remindTime, 30);
    EXPECT_FALSE(draft.isRepeat);
    EXPECT_TRUE(draft.repeatTime.isEmpty());
}

// An all-day schedule whose end is the midnight after its last day (20 to 22 March, ending 23
// March 00:00) shows its last day as the end, saves untouched as it came, and a moved start keeps
// the last day instead of adding one.
TEST(CalendarComposerForm, AnAllDayEndAtTheNextMidnightNamesItsLastDay)
{
    CalendarSchedule trip;
    trip.scheduleId = "s2";
    trip.title = "Trip";
    trip.isDaily = true;
    trip.startTime = formAt(2026, 3, 20, 0, 0);
    trip.endTime = formAt(2026, 3, 23, 0, 0);
    // The shown end and the saved end differ on purpose: 22 March on screen, 23 March 00:00 in the
    // draft, as long as no time is touched.
    CalendarComposerForm form = CalendarComposerForm::forEdit(trip);
    EXPECT_EQ(form.end().date(), QDate(2026, 3, 22));
    EXPECT_EQ(form.toDraft().endTime, formAt(2026, 3, 23, 0, 0));

    // Once a time is picked the end is written in the 23:59 form. Had the stored midnight been
    // used as the last day, the trip would now end on the 23rd.
    form.pickStartDate(QDate(2026, 3, 21));
    const CalendarEntryDraft moved = form.toDraft();
    EXPECT_EQ(moved.startTime, formAt(2026, 3, 21, 0, 0));
    EXPECT_EQ(moved.endTime, formAt(2026, 3, 22, 23, 59));

    // One that ends at 23:59 of its last day is taken as it is.
    trip.endTime = formAt(2026, 3, 22, 23, 59);
    EXPECT_EQ(CalendarComposerForm::forEdit(trip).end(), formAt(2026, 3, 22, 23, 59));
}

TEST(CalendarComposerForm, AllDayAndPicksMoveTheEndAsTheRulesSay)
{
    CalendarComposerForm form = CalendarComposerForm::forNew(QDate(2026, 3, 5), formAt(2026, 3, 5, 8, 50));
    // An assertion, because the steps below all count from 9:00 to 10:00; with another start their
    // failures would mean nothing.
    ASSERT_EQ(form.start(), formAt(2026, 3, 5, 9, 0));
    form.setAllDay(true);
    EXPECT_EQ(form.start(), formAt(2026, 3, 5, 0, 0));
    EXPECT_EQ(form.end(), formAt(2026, 3, 5, 23, 59));
    form.setAllDay(false);
    // Turning all-day off brings back the earlier times of day, not the 00:00 and 23:59 it had
    // set.
    EXPECT_EQ(form.start(), formAt(2026, 3, 5, 9, 0));
    EXPECT_EQ(form.end(), formAt(2026, 3, 5, 10, 0));

    // A start of 10:00 meets the old end of 10:00, so the end moves half an hour past it. Picking
    // the 7th then leaves that end two days behind, and it lands one hour after the new start.
    form.pickStartTime(QTime(10, 0));
    EXPECT_EQ(form.end(), formAt(2026, 3, 5, 10, 30));
    form.pickStartDate(QDate(2026, 3, 7));
    EXPECT_EQ(form.start(), formAt(2026, 3, 7, 10, 0));
    EXPECT_EQ(form.end(), formAt(2026, 3, 7, 11, 0));
    // An end may be picked before the start: 9:00 against 10:00 is stored as picked, and check
    // reports the range instead of the form correcting it.
    form.pickEndTime(QTime(9, 0));
    EXPECT_EQ(form.end(), formAt(2026, 3, 7, 9, 0));
    form.setTitle("x");
    EXPECT_TRUE(form.check().rangeInvalid);
    EXPECT_FALSE(form.check().titleMissing);
    form.setTitle("   ");
    EXPECT_TRUE(form.check().titleMissing);
}
