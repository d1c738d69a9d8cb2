/*
 * Checks the full entry form, mostly by round trip: a draft is loaded with initialize, changed
 * through fields or methods, and read back with draft. Fields the user did not change must return
 * as they came, including data keys, types, rules and reminders the form has no control for. The
 * rest covers what moves the times, what blocks a save, the life of an upload, and the labels,
 * meeting picker and type facts that go with the form. Where a time is built without a zone it is
 * local, and one test sets the process zone to pin that.
 */
#include "generated/l10n.h"
#include "models/calendar_entry_form.h"
#include "utils/calendar_entry_option_label.h"

#include <QCborArray>

#include <ctime>

#include <gtest/gtest.h>

#include <functional>

using namespace vexo;

namespace {

// The month is fixed to March 2026, so a test names only the day and time; dates in other months
// are written out.
QDateTime at(int d, int h, int min) { return QDateTime(QDate(2026, 3, d), QTime(h, min)); }

// Builds type data from plain pairs. A repeated key would keep its last value, since insert
// replaces.
QCborMap map(std::initializer_list<std::pair<const char *, QCborValue>> entries)
{
    QCborMap result;
    for (const auto &[key, value] : entries)
        result.insert(QString::fromLatin1(key), value);
    return result;
}

// A schedule with a value in every field the form carries, of the given type and data.
CalendarEntryDraft fullDraft(qint64 type, const QString &icon, const QCborMap &data)
{
    // The values are chosen to be unlike defaults: 45 minutes long, coordinates set, one
    // attachment with a thumbnail and one without. A field the form forgets to carry therefore
    // shows up in the comparison. Tests that need an empty or default value overwrite it
    // afterwards.
    CalendarEntryDraft draft;
    draft.title = "Trip";
    draft.startTime = at(5, 9, 0);
    draft.endTime = at(5, 9, 45);
    draft.type = type;
    draft.icon = icon;
    draft.isDaily = false;
    draft.isRepeat = true;
    draft.repeatTime = {"1"};
    draft.repeatUnit = "M";
    draft.isRemind = true;
    draft.remindTime = 15;
    draft.remindUnit = "MM";
    draft.isCreateAiSuggestion = true;
    draft.participant = "Ana, Bo";
    draft.locationInfo = CalendarLocationInfo{"Room 4", "Main St 1", 10.5, 59.9};
    draft.remark = "Bring slides";
    draft.attachments = {CalendarDraftAttachment{"a.pdf", 2048, "application/pdf", "oss://a", "oss://a-thumb"},
                         CalendarDraftAttachment{"b.png", 12, "image/png", "oss://b", ""}};
    draft.data = data;
    return draft;
}

// Compares field by field with EXPECT, so one run reports every field that differs, along with the
// case's label. A field added to the draft needs its own line here, or its loss goes unnoticed.
void expectSameDraft(const CalendarEntryDraft &got, const CalendarEntryDraft &want, const std::string &label)
{
    EXPECT_EQ(got.title, want.title) << label;
    EXPECT_EQ(got.startTime, want.startTime) << label;
    EXPECT_EQ(got.endTime, want.endTime) << label;
    EXPECT_EQ(got.type, want.type) << label;
    EXPECT_EQ(got.icon, want.icon) << label;
    EXPECT_EQ(got.isDaily, want.isDaily) << label;
    EXPECT_EQ(got.isRepeat, want.isRepeat) << label;
    EXPECT_EQ(got.repeatTime, want.repeatTime) << label;
    EXPECT_EQ(got.repeatUnit, want.repeatUnit) << label;
    EXPECT_EQ(got.isRemind, want.isRemind) << label;
    EXPECT_EQ(got.remindTime, want.remindTime) << label;
    EXPECT_EQ(got.remindUnit, want.remindUnit) << label;
    EXPECT_EQ(got.isCreateAiSuggestion, want.isCreateAiSuggestion) << label;
    EXPECT_EQ(got.participant, want.participant) << label;
    EXPECT_EQ(got.remark, want.remark) << label;
    EXPECT_EQ(got.locationInfo.name, want.locationInfo.name) << label;
    EXPECT_EQ(got.locationInfo.location, want.locationInfo.location) << label;
    EXPECT_EQ(got.locationInfo.longitude, want.locationInfo.longitude) << label;
    EXPECT_EQ(got.locationInfo.latitude, want.locationInfo.latitude) << label;
    EXPECT_EQ(got.attachments, want.attachments) << label;
    EXPECT_EQ(got.data, want.data) << label << " data " << QCborValue(got.data).toDiagnosticNotation().toStdString();
}

// Loads a draft the way an edit does, and is the start of nearly every test below.
CalendarEntryForm formOf(const CalendarEntryDraft &draft)
{
    CalendarEntryForm form;
    form.initialize(draft);
    return form;
}

} // namespace

TEST(CalendarEntryForm, EveryFieldOfEveryTypeSurvivesAFormUnchanged)
{
    const QCborArray meetings{map({{"meetingId", "m1"}, {"meetingTitle", "Kickoff"}}),
                              map({{"meetingId", "m2"}, {"meetingTitle", "Review"}})};
    struct Case
    {
        const char *label;
        qint64 type;
        const char *icon;
        QCborMap data;
    };
    // Each case has the keys of its own type, with codes already in capitals and without outer
    // spaces, because the form trims and upper-cases numbers and would otherwise change them.
    const Case cases[] = {
        {"regular", -1, "![icon](General)", {}},
        {"meeting", 1, "![icon](Meeting)", map({{"meetingList", meetings}, {"meetingUrl", "https://meet/x"}})},
        {"exercise", 2, "![icon](Sport)", map({{"duration", 45}, {"heartRate", "120-140"}})},
        {"movie", 3, "![icon](Movie)", map({{"cinemaInfo", "Odeon 3"}, {"seatNo", "F12"}})},
        {"flight", 4, "![icon](Flight)", map({{"flightNo", "SK123"}, {"seatNo", "14A"}, {"boardingGate", "B7"}})},
        {"train", 5, "![icon](Train)",
         map({{"trainNo", "G101"}, {"depStan", "Beijing"}, {"arrStan", "Shanghai"}, {"seatNo", "05F"}, {"ticketGate", "A3"}})},
        // A type this build does not know keeps its code, icon and data.
        {"unknown type", 9, "![icon](Boat)", map({{"pier", "7"}})},
        // Keys the form does not write go back as they came.
        {"flight with a legacy gate", 4, "![icon](Flight)",
         map({{"flightNo", "SK123"}, {"seatNo", "14A"}, {"boardingGate", "B7"}, {"flightGate", "B7"}, {"extra", 1}})},
    };
    for (const Case &c : cases) {
        const CalendarEntryDraft original = fullDraft(c.type, QString::fromLatin1(c.icon), c.data);
        expectSameDraft(formOf(original).draft(), original, c.label);
    }
}

TEST(CalendarEntryForm, TheFormShowsEachTypesDataInItsOwnFields)
{
    // Loading only trims, so the field shows sk123; the capitals are applied when the draft is
    // made. Type 4 also decides that seatNo belongs to the flight seat, which leaves the movie and
    // train seats empty although they use the same key.
    CalendarEntryForm flight = formOf(fullDraft(4, "![icon](Flight)", map({{"flightNo", " sk123 "}, {"seatNo", "14A"}, {"flightGate", "B7"}})));
    EXPECT_EQ(flight.scheduleType(), 4);
    EXPECT_EQ(flight.flightNo, "sk123");
    EXPECT_EQ(flight.flightSeat, "14A");
    EXPECT_EQ(flight.boardingGate, "B7") << "the legacy gate key is read when the new one is absent";
    EXPECT_TRUE(flight.movieSeat.isEmpty());
    EXPECT_TRUE(flight.trainSeat.isEmpty());
    // A gate read from the older key is written under the new one as well, so the sent data holds
    // both.
    const QCborMap sent = flight.draft().data;
    EXPECT_EQ(sent.value(QStringLiteral("flightNo")).toString(), "SK123") << "trimmed and upper-cased";
    EXPECT_EQ(sent.value(QStringLiteral("boardingGate")).toString(), "B7");
    EXPECT_EQ(sent.value(QStringLiteral("flightGate")).toString(), "B7") << "the legacy key is left as it was";

    // The train's gate follows the same pattern: trainGate is read because ticketGate is absent.
    CalendarEntryForm train = formOf(fullDraft(5, "![icon](Train)", map({{"trainNo", "g1"}, {"seatNo", "3"}, {"trainGate", "9"}})));
    EXPECT_EQ(train.trainSeat, "3");
    EXPECT_EQ(train.ticketGate, "9");
    EXPECT_TRUE(train.flightSeat.isEmpty());
    // Fields are set directly with stray spaces, as typed; cleaning happens in draft, not on
    // assignment.
    train.trainNo = "  g101 ";
    train.departureStation = " Beijing ";
    EXPECT_EQ(train.draft().data.value(QStringLiteral("trainNo")).toString(), "G101");
    EXPECT_EQ(train.draft().data.value(QStringLiteral("depStan")).toString(), "Beijing") << "trimmed, case kept";

    CalendarEntryForm movie = formOf(fullDraft(3, "![icon](Movie)", map({{"cinemaInfo", "Odeon"}, {"seatNo", "F1"}})));
    EXPECT_EQ(movie.scheduleType(), 3);
    EXPECT_EQ(movie.movieSeat, "F1");
    EXPECT_EQ(movie.cinemaInfo, "Odeon");
    EXPECT_EQ(movie.draft().type, 3);
    EXPECT_EQ(movie.draft().icon, "![icon](Movie)");
}

TEST(CalendarEntryForm, ExerciseDurationReadsFromItsDataElseFromTheTimes)
{
    struct Case
    {
        QCborValue duration;
        QTime start;
        QTime end;
        int minutes;
    };
    // A duration worked out from the times is held between 5 and 720 minutes: 3 minutes becomes 5,
    // and 8:00 to 22:00, which is 840, becomes 720. A stored one may be a number or numeric text,
    // and 45.9 loses its fraction. Text that is no number counts as missing, so 9:00 to 9:30 gives
    // 30.
    const Case cases[] = {
        {QCborValue(), QTime(9, 0), QTime(9, 3), 5},      {QCborValue(), QTime(8, 0), QTime(22, 0), 720},
        {QCborValue(), QTime(10, 0), QTime(11, 30), 90},  {QCborValue("45"), QTime(9, 0), QTime(10, 0), 45},
        {QCborValue(45.9), QTime(9, 0), QTime(10, 0), 45}, {QCborValue("abc"), QTime(9, 0), QTime(9, 30), 30},
    };
    for (const Case &c : cases) {
        CalendarEntryDraft draft = fullDraft(2, "![icon](Sport)", {});
        // An undefined value stands for a schedule without the key, so nothing is inserted.
        if (!c.duration.isUndefined())
            draft.data.insert(QStringLiteral("duration"), c.duration);
        draft.startTime = QDateTime(QDate(2026, 3, 5), c.start);
        draft.endTime = QDateTime(QDate(2026, 3, 5), c.end);
        EXPECT_EQ(formOf(draft).sportDurationMinutes(), c.minutes) << c.duration.toDiagnosticNotation().toStdString();
    }
}

TEST(CalendarEntryForm, MeetingReferencesTakeOnlyMapsWithAnId)
{
    struct Case
    {
        const char *label;
        QCborValue list;
        QStringList ids;
    };
    // Anything that is not a list gives no references, and within a list the entries without an id
    // are skipped, not reported. The keys id and title are accepted beside meetingId and
    // meetingTitle.
    const Case cases[] = {
        {"text", QCborValue("m1"), {}},
        {"maps without an id", QCborArray{map({{"meetingTitle", "x"}}), 5}, {}},
        {"id and title keys", QCborArray{map({{"id", "m7"}, {"title", "Old"}}), map({{"meetingId", "m8"}})}, {"m7", "m8"}},
    };
    for (const Case &c : cases) {
        QStringList ids;
        for (const CalendarMeetingReference &reference : calendarEntryMeetingReferencesFromData(c.list))
            ids << reference.meetingId;
        EXPECT_EQ(ids, c.ids) << c.label;
    }
}

TEST(CalendarEntryForm, ChangingTheTypeKeepsTheLoadedDataOnlyForTheLoadedType)
{
    // The owner and room keys have no field in the form, so they show whether the loaded data was
    // really used as the base.
    const QCborMap meetingData = map({{"meetingList", QCborArray{map({{"meetingId", "m1"}, {"meetingTitle", "K"}, {"owner", "x"}})}},
                                      {"meetingUrl", "https://m"},
                                      {"room", "4"}});
    // The changes run on one form on purpose: meeting, exercise, meeting, regular, meeting. Each
    // step would expose keys left over from the type before.
    CalendarEntryForm form = formOf(fullDraft(1, "![icon](Meeting)", meetingData));
    form.changeScheduleType(2);
    // The 45 is not from the meeting's data; it is the length from 9:00 to 9:45.
    EXPECT_EQ(form.draft().data, map({{"duration", 45}, {"heartRate", ""}})) << "only the new type's keys";
    EXPECT_EQ(form.draft().icon, "![icon](Sport)");
    form.changeScheduleType(1);
    EXPECT_EQ(form.draft().data, meetingData) << "back on the loaded type, the loaded data is the base again";
    form.changeScheduleType(-1);
    EXPECT_TRUE(form.draft().data.isEmpty());
    EXPECT_EQ(form.draft().type, -1);
    EXPECT_EQ(form.draft().icon, "![icon](General)");

    form.changeScheduleType(1);
    // A newly chosen meeting is written with its id and title alone. The owner key belonged to m1
    // and must not pass to m9.
    form.meetingReferences = {CalendarMeetingReference{"m9", "New"}};
    const QCborArray sent = form.draft().data.value(QStringLiteral("meetingList")).toArray();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).toMap(), map({{"meetingId", "m9"}, {"meetingTitle", "New"}}));
}

TEST(CalendarEntryForm, RulesAndRemindersNoOptionShowsAreKeptUntilAnotherIsPicked)
{
    struct Case
    {
        const char *label;
        bool isRepeat;
        QStringList repeatTime;
        QString repeatUnit;
        bool isRemind;
        qint64 remindTime;
        QString remindUnit;
        CalendarEntryRepeat repeat;
        CalendarEntryReminder reminder;
    };
    // The first option of each pair is decided by count and unit, so a weekly unit with count 2 is
    // kept. Amount and unit count together too: 2 H has an option, 3 H has none. In the daily case
    // isRemind is false, and the stored 30 minutes must not make it look like a reminder.
    const Case cases[] = {
        {"every two weeks, 45 min", true, {"2"}, "W", true, 45, "MM", CalendarEntryRepeat::kept, CalendarEntryReminder::kept},
        {"yearly, 3 h", true, {"1"}, "Y", true, 3, "H", CalendarEntryRepeat::yearly, CalendarEntryReminder::kept},
        {"weekday rule, 10 min", true, {"1"}, "MW", true, 10, "MM", CalendarEntryRepeat::kept, CalendarEntryReminder::tenMinutes},
        {"daily, none", true, {"1"}, "D", false, 30, "MM", CalendarEntryRepeat::daily, CalendarEntryReminder::none},
        {"no repeat, at start", false, {}, "", true, 0, "MM", CalendarEntryRepeat::none, CalendarEntryReminder::atStart},
        {"two hours", false, {}, "", true, 2, "H", CalendarEntryRepeat::none, CalendarEntryReminder::twoHours},
    };
    for (const Case &c : cases) {
        CalendarEntryDraft original = fullDraft(-1, "![icon](General)", {});
        original.isRepeat = c.isRepeat;
        original.repeatTime = c.repeatTime;
        original.repeatUnit = c.repeatUnit;
        original.isRemind = c.isRemind;
        original.remindTime = c.remindTime;
        original.remindUnit = c.remindUnit;
        CalendarEntryForm form = formOf(original);
        EXPECT_EQ(form.repeatOption(), c.repeat) << c.label;
        EXPECT_EQ(form.reminderOption(), c.reminder) << c.label;
        // Even for recognised options the draft must equal the original, so the unused 30 MM of
        // the daily case goes back too.
        expectSameDraft(form.draft(), original, c.label);

        // Picks go from kept or recognised to a real option and then to none; after the last, the
        // repeat count must be empty and not still hold the 1 of the weekly rule.
        form.setRepeatOption(CalendarEntryRepeat::weekly);
        form.setReminderOption(CalendarEntryReminder::oneHour);
        const CalendarEntryDraft changed = form.draft();
        EXPECT_TRUE(changed.isRepeat) << c.label;
        EXPECT_EQ(changed.repeatTime, QStringList{"1"}) << c.label;
        EXPECT_EQ(changed.repeatUnit, "W") << c.label;
        EXPECT_EQ(changed.remindTime, 1) << c.label;
        EXPECT_EQ(changed.remindUnit, "H") << c.label;
        form.setRepeatOption(CalendarEntryRepeat::none);
        form.setReminderOption(CalendarEntryReminder::none);
        EXPECT_FALSE(form.draft().isRepeat) << c.label;
        EXPECT_TRUE(form.draft().repeatTime.isEmpty()) << c.label;
        EXPECT_FALSE(form.draft().isRemind) << c.label;
    }
    // A kept repeat gets a general label, since no option describes it, while a kept reminder can
    // still be put in words from its amount.
    const S s;
    CalendarEntryDraft twoWeeks = fullDraft(-1, "", {});
    twoWeeks.repeatTime = {"2"};
    twoWeeks.repeatUnit = "W";
    twoWeeks.remindTime = 45;
    EXPECT_EQ(calendarEntryRepeatLabel(s, formOf(twoWeeks)), s.calendarRepeatGeneric());
    EXPECT_EQ(calendarEntryReminderLabel(s, formOf(twoWeeks)), s.calendarRemindMinutesBefore(45));
}

// The machine's zone for one test, put back after it.
struct ScopedTimeZone
{
    // The old value is read before it is overwritten, as members are initialised ahead of the
    // constructor's body. tzset makes the C library take up the new zone. The variable belongs to
    // the whole process, so tests running in parallel threads would see it.
    explicit ScopedTimeZone(const char *zone) : before(qgetenv("TZ")), had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        // A variable that was not set must be removed again: writing back the empty array would
        // leave TZ set but empty, which is a different state.
        if (had)
            qputenv("TZ", before);
        else
            qunsetenv("TZ");
        tzset();
    }
    QByteArray before;
    // Needed beside the saved value, because qgetenv returns an empty array both for an unset
    // variable and for an empty one.
    bool had;
};

// A schedule's times are read from the server as instants in UTC; the form shows and edits them
// as the machine's own days and times of day, in any zone.
TEST(CalendarEntryForm, TheFormEditsTheMachinesLocalTimesOfASchedulesInstants)
{
    // Must come before any time is built, since the local times below are read in this zone.
    // Shanghai is eight hours ahead of UTC, so an early morning there falls on the previous day in
    // UTC, and a form that used UTC would show the wrong date.
    const ScopedTimeZone zone("Asia/Shanghai");
    CalendarEntryDraft draft = fullDraft(-1, "", {});
    draft.startTime = at(5, 7, 30).toUTC(); // 23:30 on the 4th in UTC
    draft.endTime = at(5, 8, 15).toUTC();
    CalendarEntryForm form = formOf(draft);
    EXPECT_EQ(form.startTime().time(), QTime(7, 30));
    EXPECT_EQ(form.startTime().date(), QDate(2026, 3, 5));
    // In UTC the start is on the 4th, so cutting the time off there would give the wrong midnight;
    // the day has to be taken after the change to local time.
    form.setAllDay(true);
    EXPECT_EQ(form.startTime(), at(5, 0, 0)) << "the local day's midnight";
    EXPECT_EQ(form.endTime(), at(5, 23, 59));
    form.setAllDay(false);
    EXPECT_EQ(form.startTime(), at(5, 7, 30)) << "the local time of day comes back";
    form.chooseTravelDate(QDate(2026, 3, 9));
    EXPECT_EQ(form.startTime(), at(9, 7, 30));
    // Left alone, the times go back as the same instants.
    const CalendarEntryDraft untouched = formOf(draft).draft();
    // QDateTime compares instants, so this holds whichever zone the returned value is expressed
    // in.
    EXPECT_EQ(untouched.startTime, draft.startTime);
    EXPECT_EQ(untouched.endTime, draft.endTime);
}

TEST(CalendarEntryForm, TypeAllDayDurationAndTravelDateMoveTheTimesAsTheRulesSay)
{
    CalendarEntryForm form = formOf(fullDraft(-1, "", {}));
    form.setAllDay(true);
    EXPECT_EQ(form.startTime(), at(5, 0, 0));
    EXPECT_EQ(form.endTime(), at(5, 23, 59));
    // Changing to a type that cannot be all day clears the flag but does not bring back 9:00 and
    // 9:45; only setAllDay(false) does that, as the next form shows.
    form.changeScheduleType(4);
    EXPECT_FALSE(form.isAllDay()) << "a flight is never all day";
    EXPECT_EQ(form.startTime(), at(5, 0, 0)) << "its times stay";
    EXPECT_EQ(form.endTime(), at(5, 23, 59));

    CalendarEntryForm toggled = formOf(fullDraft(-1, "", {}));
    toggled.setAllDay(true);
    toggled.setAllDay(false);
    EXPECT_EQ(toggled.startTime(), at(5, 9, 0)) << "the earlier times of day come back";
    EXPECT_EQ(toggled.endTime(), at(5, 9, 45));
    // Loaded as all day already, so the form has no earlier times of day to return to and has to
    // work from the loaded ones.
    CalendarEntryDraft late = fullDraft(-1, "", {});
    late.isDaily = true;
    CalendarEntryDraft sameTimes = late;
    sameTimes.startTime = at(5, 10, 0);
    sameTimes.endTime = at(5, 10, 0);
    CalendarEntryForm empty = formOf(sameTimes);
    // Start and end are both 10:00, an empty range, so the end becomes 11:00.
    empty.setAllDay(false);
    EXPECT_EQ(empty.endTime(), at(5, 11, 0)) << "an end not after the start becomes start plus 1 hour";

    CalendarEntryForm exercise = formOf(fullDraft(-1, "", {}));
    exercise.changeScheduleType(2);
    EXPECT_EQ(exercise.sportDurationMinutes(), 45);
    // The chosen length is applied from the start: 9:00 plus 90 minutes ends at 10:30, and the
    // start does not move.
    exercise.chooseSportDuration(90);
    EXPECT_EQ(exercise.endTime(), at(5, 10, 30));

    CalendarEntryForm travel = formOf(fullDraft(4, "", {}));
    // The day changes while the time of day and the 45 minutes stay, also across the end of the
    // month.
    travel.chooseTravelDate(QDate(2026, 4, 1));
    EXPECT_EQ(travel.startTime(), QDateTime(QDate(2026, 4, 1), QTime(9, 0)));
    EXPECT_EQ(travel.endTime(), QDateTime(QDate(2026, 4, 1), QTime(9, 45))) << "the length stays";
    CalendarEntryDraft zero = fullDraft(4, "", {});
    // With no length to keep, the moved schedule gets one hour: 9:00 to 10:00 on the new day.
    zero.endTime = zero.startTime;
    CalendarEntryForm zeroTravel = formOf(zero);
    zeroTravel.chooseTravelDate(QDate(2026, 4, 2));
    EXPECT_EQ(zeroTravel.endTime(), QDateTime(QDate(2026, 4, 2), QTime(10, 0)));
}

TEST(CalendarEntryForm, TheSaveChecksReportTheFirstThatFails)
{
    struct Case
    {
        const char *label;
        int type;
        std::function<void(CalendarEntryForm &)> change;
        // Empty when nothing stands in the way of saving.
        std::optional<CalendarEntrySubmitBlock> block;
    };
    // Several cases break more than one rule, to pin which is reported. The first has neither
    // number nor title and reports the number, and a number of spaces counts as none. For a train
    // both stations are required, and blank text does not count as one.
    const Case cases[] = {
        {"flight without number, no title", 4, [](CalendarEntryForm &f) { f.flightNo = "  "; f.title.clear(); },
         CalendarEntrySubmitBlock::flightNumber},
        {"train without number", 5, [](CalendarEntryForm &f) { f.trainNo.clear(); }, CalendarEntrySubmitBlock::trainNumber},
        {"train with only a departure", 5,
         [](CalendarEntryForm &f) { f.trainNo = "G1"; f.departureStation = "A"; f.arrivalStation = " "; },
         CalendarEntrySubmitBlock::stations},
        {"uploading before failed", -1,
         [](CalendarEntryForm &f) {
             // The failed file is added before the one uploading, yet the upload is reported, so
             // the kind of problem decides and not the place in the list.
             const quint64 failed = f.addPickedAttachment("/tmp/a", "a", 1, "text/plain");
             f.startUpload(failed);
             f.finishUpload(failed, std::nullopt, QStringLiteral("boom"));
             f.startUpload(f.addPickedAttachment("/tmp/b", "b", 1, "text/plain"));
         },
         CalendarEntrySubmitBlock::attachmentUploading},
        {"failed", -1,
         [](CalendarEntryForm &f) {
             const quint64 id = f.addPickedAttachment("/tmp/a", "a", 1, "text/plain");
             f.startUpload(id);
             // Finishing with neither an attachment nor an error text still counts as a failure.
             f.finishUpload(id, std::nullopt, std::nullopt);
         },
         CalendarEntrySubmitBlock::attachmentFailed},
        {"a complete train", 5,
         [](CalendarEntryForm &f) { f.trainNo = "G1"; f.departureStation = "A"; f.arrivalStation = "B"; }, std::nullopt},
    };
    for (const Case &c : cases) {
        // The draft has a title but no type data, so a train or flight starts without its number
        // until the case's change sets it.
        CalendarEntryForm form = formOf(fullDraft(c.type, "", {}));
        c.change(form);
        EXPECT_EQ(form.submitBlock(), c.block) << c.label;
    }
}

TEST(CalendarEntryForm, OnlyUploadedAttachmentsAreSentAndARemovedOneStaysGone)
{
    CalendarEntryForm form = formOf(fullDraft(-1, "", {}));
    // The returned id is the only handle to the file in later calls; start, progress and finish
    // all take it.
    const quint64 uploading = form.addPickedAttachment("/tmp/c.txt", "c.txt", 5, "text/plain");
    ASSERT_TRUE(form.startUpload(uploading));
    EXPECT_TRUE(form.setUploadProgress(uploading, 0.4));
    EXPECT_EQ(form.attachment(uploading)->progress, 0.4);
    // The two from the loaded draft are sent, and the third joins them only after it has finished
    // with a result.
    EXPECT_EQ(form.draft().attachments.size(), 2) << "the one uploading is left out";
    const CalendarDraftAttachment done{"c.txt", 5, "text/plain", "oss://c", ""};
    ASSERT_TRUE(form.finishUpload(uploading, done, std::nullopt));
    // Finishing sets the progress to full, although the last report was 0.4.
    EXPECT_EQ(form.attachment(uploading)->progress, 1);
    ASSERT_EQ(form.draft().attachments.size(), 3);
    EXPECT_EQ(form.draft().attachments.back(), done);

    const quint64 removed = form.addPickedAttachment("/tmp/d.txt", "d.txt", 5, "text/plain");
    form.startUpload(removed);
    // Removed while its upload is still running, so progress and result arrive for an id that is
    // gone. Both calls return false and must not add the file again.
    form.removeAttachment(removed);
    EXPECT_FALSE(form.setUploadProgress(removed, 0.5));
    EXPECT_FALSE(form.finishUpload(removed, done, std::nullopt)) << "a late result finds nothing to change";
    EXPECT_EQ(form.attachments().size(), 3);
}

TEST(CalendarEntryForm, LabelsOfDurationsZonesAndSizes)
{
    const S s;
    // Below an hour the label is in minutes. Whole hours use the hours form, and so does 90, as
    // 1.5; 150 is written as 2 hours 30 minutes, not 2.5.
    EXPECT_EQ(calendarSportDurationLabel(s, 45), s.calendarDurationMinutes(45));
    EXPECT_EQ(calendarSportDurationLabel(s, 60), s.calendarDurationHours(1));
    EXPECT_EQ(calendarSportDurationLabel(s, 90), s.calendarDurationHours(1.5));
    EXPECT_EQ(calendarSportDurationLabel(s, 150), s.calendarDurationHoursMinutes(2, 30));
    EXPECT_EQ(calendarSportDurationLabel(s, 180), s.calendarDurationHours(3));
    // Pins the actual text, as the lines above would also pass if the message itself were wrong.
    EXPECT_EQ(calendarSportDurationLabel(s, 90), "1.5 小时");
    EXPECT_EQ(calendarHeartRateLabel(s, "120-140"), s.calendarHrFatBurn());
    EXPECT_EQ(calendarHeartRateLabel(s, ""), s.calendarHrNone());
    EXPECT_EQ(calendarHeartRateLabel(s, "100-130"), "100-130") << "a stored value off the table shows as stored";
    EXPECT_EQ(localizeEntryOptionLabel(s, "ten-minutes"), s.calendarRemindMinutesBefore(10));
    EXPECT_EQ(localizeEntryOptionLabel(s, "two-hours"), s.calendarRemindHoursBefore(2));
    // The unit is chosen from the byte count before rounding: 1048575 is one byte short of a
    // megabyte, so it stays in KB and rounds to 1024.0. Bytes have no decimals, the larger units
    // have one.
    const std::pair<qint64, const char *> sizes[] = {{0, "0 B"},          {1023, "1023 B"},       {1024, "1.0 KB"},
                                                     {1536, "1.5 KB"},    {1048575, "1024.0 KB"}, {1048576, "1.0 MB"}};
    for (const auto &[bytes, text] : sizes)
        EXPECT_EQ(formatFileSize(bytes), QString::fromLatin1(text)) << bytes;
}

TEST(CalendarEntryForm, TheMeetingNotesPickerHoldsAtMostTenAndAnswersInTheOfferedOrder)
{
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten << QStringLiteral("m%1").arg(i);
    // The toggle changes the list in place, so ten stays as the copy to compare against.
    QStringList selected = ten;
    calendarToggleMeetingReference(selected, "extra");
    EXPECT_EQ(selected, ten) << "an eleventh is refused";
    // Removing works at the limit and frees one place, which the next call fills.
    calendarToggleMeetingReference(selected, "m3");
    calendarToggleMeetingReference(selected, "extra");
    EXPECT_EQ(selected.size(), 10);
    EXPECT_FALSE(selected.contains("m3"));
    EXPECT_TRUE(selected.contains("extra"));
    // Twelve links, as a schedule saved elsewhere may hold. The limit only stops adding: removing
    // one leaves eleven and does not cut the list to ten.
    QStringList many = ten + QStringList{"m10", "m11"};
    calendarToggleMeetingReference(many, "m11");
    EXPECT_EQ(many.size(), 11) << "links above ten stay until cleared";

    const QList<CalendarMeetingReference> offered{{"a", "A"}, {"b", "B"}, {"c", "C"}};
    // Chosen as c, gone, a, but answered as a, c: the offered list is walked and the selection
    // only filters it.
    const QList<CalendarMeetingReference> chosen = calendarChosenMeetingReferences(offered, {"c", "gone", "a"});
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[0].meetingId, "a");
    EXPECT_EQ(chosen[1].meetingId, "c") << "a link not offered is dropped";
}

// The detail lists a schedule's own type data as the form reads it: the older gate keys, the
// seat only under its own type, blank values left out, and nothing for a type without fields.
TEST(CalendarEntryForm, TheDetailListsEachTypesOwnFactsInTheFormsOrder)
{
    using F = CalendarScheduleFact;
    // Hides the helper of the same name above within this test and does the same job.
    const auto map = [](std::initializer_list<std::pair<const char *, QCborValue>> entries) {
        QCborMap data;
        for (const auto &[key, value] : entries)
            data.insert(QString::fromLatin1(key), value);
        return data;
    };
    struct Case
    {
        const char *name;
        qint64 type;
        QCborMap data;
        QList<CalendarScheduleTypeFact> facts;
    };
    // Facts are listed in a fixed order for each type, not in the order of the map's keys, and
    // values are trimmed: " 14A " shows as 14A. Data that does not belong to the type is ignored,
    // so a flight number on a regular schedule gives nothing.
    const Case cases[] = {
        {"flight with the older gate key", 4,
         map({{"flightNo", "CA981"}, {"seatNo", " 14A "}, {"flightGate", "B7"}}),
         {{F::flightNumber, "CA981"}, {F::seat, "14A"}, {F::boardingGate, "B7"}}},
        {"flight: the new gate key wins", 4, map({{"flightNo", "MU5"}, {"boardingGate", "C1"}, {"flightGate", "B7"}}),
         {{F::flightNumber, "MU5"}, {F::boardingGate, "C1"}}},
        {"train", 5,
         map({{"trainNo", "G1"}, {"depStan", "北京南"}, {"arrStan", "上海虹桥"}, {"seatNo", "05F"}, {"trainGate", "A3"}}),
         {{F::trainNumber, "G1"}, {F::departureStation, "北京南"}, {F::arrivalStation, "上海虹桥"}, {F::seat, "05F"},
          {F::ticketGate, "A3"}}},
        {"movie", 3, map({{"cinemaInfo", "IMAX 3"}, {"seatNo", "7-12"}}), {{F::cinema, "IMAX 3"}, {F::seat, "7-12"}}},
        {"exercise", 2, map({{"duration", 45}, {"heartRate", "fatBurn"}}),
         {{F::exerciseDuration, "45"}, {F::heartRateZone, "fatBurn"}}},
        {"blank values are left out", 4, map({{"flightNo", "  "}, {"seatNo", ""}}), {}},
        {"a regular schedule has none", -1, map({{"flightNo", "CA981"}}), {}},
        {"a meeting's link is a resource", 1, map({{"meetingUrl", "https://m.example/1"}}), {}},
        {"an unknown type has none", 9, map({{"seatNo", "1A"}}), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(calendarScheduleTypeFacts(c.type, c.data), c.facts) << c.name;
}
