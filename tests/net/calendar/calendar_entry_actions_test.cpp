/*
 * Tests cover what surrounds saving a calendar entry: which changes are passed on to the device
 * calendar, how server events are converted for it, and which error text is shown. A recording
 * bridge takes the place of the device calendar, so a test can count the calls and inspect their
 * arguments. Where no bridge is passed, the default one syncs nothing and each event counts as
 * failed. Creating, updating, loading and deleting schedules run against the gateway through the
 * fixture's service.
 */
#include "services/calendar/calendar_entry_actions.h"
#include "tests/net/calendar/calendar_test_support.h"

#include "generated/l10n.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"

#include <QJsonArray>

using namespace vexo;
using vexo::test::localAt;
using vexo::test::wireSchedule;

namespace {

// Records what reaches the device calendar; answers as a calendar that took every event.
class RecordingCalendarBridge : public DesktopSystemCalendarBridge
{
public:
    QCoro::Task<std::optional<QString>> createOrUpdateEvent(QVariantMap arguments) override
    {
        written.append(arguments);
        co_return QStringLiteral("device-event");
    }
    QCoro::Task<bool> deleteEvent(QString calendarId, QString eventId) override
    {
        deleted.append(calendarId + QLatin1Char('/') + eventId);
        co_return true;
    }
    // Each call adds one element to one of these two lists, so their sizes add up to the number of
    // calls.
    QList<QVariantMap> written;
    QStringList deleted;
};

using CalendarEntryActionsTest = vexo::test::CalendarFixture;

// An update as the server sends it: a list of calendars, each with its events nested below. The
// times are text without a zone and are read as local time, which the conversion test relies on.
const QJsonArray kUpdated{QJsonObject{
    {"calendarInfo", QJsonObject{{"calendarId", "cal-1"}}},
    {"scheduleList", QJsonArray{QJsonObject{{"localSystemId", "e1"},
                                            {"basicInfo", QJsonObject{{"title", "Review"}}},
                                            {"scheduleInfo", QJsonObject{{"startTime", "2026-03-05 10:00:00"},
                                                                         {"endTime", "2026-03-05 11:00:00"}}}}}}}};
// Deletions are flat, with one object per event and the calendar id next to the event id instead
// of inside calendarInfo.
const QJsonArray kDeleted{QJsonObject{{"calendarId", "cal-1"}, {"localSystemId", "e1"}}};

} // namespace

TEST_F(CalendarEntryActionsTest, OnlyChangesBeyondOneOccurrenceOfASyncedScheduleReachTheDeviceCalendar)
{
    // Scope 1 means one occurrence, 2 this and later ones, and 3 the whole schedule. Scope 1 holds
    // a change back only when the schedule repeats: deleting a one-off with scope 1 is still
    // handed over, because that occurrence is all there is.
    const struct
    {
        const char *name;
        bool repeats, synced, update;
        int scope;
        bool handedOver;
    } cases[] = {
        {"one-off synced, updated as a whole", false, true, true, 3, true},
        {"update of one occurrence", true, true, true, 1, false},
        {"repeating, delete this occurrence", true, true, false, 1, false},
        {"repeating, delete this and later", true, true, false, 2, true},
        {"one-off, delete", false, true, false, 1, true},
        {"not synced", false, false, true, 3, false},
    };
    for (const auto &c : cases) {
        // A new bridge for each case, so that calls from earlier cases are not counted again.
        RecordingCalendarBridge bridge;
        CalendarEntryActions actions(service, bridge);
        const bool synced =
            run(actions.syncSystemCalendarAfterMutation(c.repeats, c.synced, c.update, c.update ? kUpdated : kDeleted, c.scope));
        EXPECT_EQ(synced, c.handedOver) << c.name;
        // Both payloads hold a single event, so a change that is handed over makes exactly one
        // call, either a write or a deletion.
        EXPECT_EQ(bridge.written.size() + bridge.deleted.size(), c.handedOver ? 1 : 0) << c.name;
    }
}

TEST_F(CalendarEntryActionsTest, OnThisComputerNothingIsSyncedAndTheCountsSaySo)
{
    SystemCalendarOperateService system;
    const QJsonArray twoInOne{QJsonObject{{"calendarInfo", QJsonObject{{"calendarId", "cal-1"}}},
                                          {"scheduleList", QJsonArray{QJsonObject{}, QJsonObject{}}}}};
    const SystemCalendarOperateResult updated = run(system.operate(twoInOne, true));
    EXPECT_FALSE(updated.ok);
    // The counts come from the events and not from the calendars: one calendar with two events
    // gives two failures.
    EXPECT_EQ(updated.message, QStringLiteral("更新成功 0 个，更新失败 2 个"));
    EXPECT_EQ(updated.failureCount, 2);
    // A single object is accepted in place of a list and counts as one event.
    const SystemCalendarOperateResult deleted = run(system.operate(kDeleted.first(), false));
    EXPECT_EQ(deleted.message, QStringLiteral("删除成功 0 个，删除失败 1 个"));
    // A null value is neither a list nor an object, so the answer is a fixed message without
    // counts.
    EXPECT_EQ(run(system.operate(QJsonValue(), true)).message, QStringLiteral("event data is invalid"));
    // Without a calendar id every event of the entry fails, or the entry once when it has none.
    const QJsonArray noCalendar{QJsonObject{{"scheduleList", QJsonArray{QJsonObject{}, QJsonObject{}, QJsonObject{}}}},
                                QJsonObject{}, 7};
    // Three events in the first entry, one failure for the empty object and one for the number 7,
    // which is no object at all: 3 + 1 + 1 = 5.
    EXPECT_EQ(run(system.operate(noCalendar, true)).failureCount, 5);
    CalendarEntryActions actions(service);
    // One-off, synced and updated as a whole, so this change does qualify; the false comes from
    // the device side alone.
    EXPECT_FALSE(run(actions.syncSystemCalendarAfterMutation(false, true, true, kUpdated, 3)));
}

// The device calendar gets each event as its own argument map; an event without its times never
// reaches it and counts as failed.
TEST_F(CalendarEntryActionsTest, EventsReachTheDeviceCalendarConvertedAndUnusableOnesFail)
{
    RecordingCalendarBridge bridge;
    SystemCalendarOperateService system(bridge);
    // Works on a copy, because kUpdated is shared by the tests. The second event has a title but
    // no scheduleInfo, so it has no times.
    QJsonArray events = kUpdated.first().toObject().value(QStringLiteral("scheduleList")).toArray();
    events.append(QJsonObject{{"localSystemId", "e2"}, {"basicInfo", QJsonObject{{"title", "No times"}}}});
    QJsonObject calendar = kUpdated.first().toObject();
    // insert() replaces the list already stored under this key, so the calendar now has two
    // events.
    calendar.insert(QStringLiteral("scheduleList"), events);
    const SystemCalendarOperateResult result = run(system.operate(QJsonArray{calendar}, true));
    // One event out of two is enough for ok; the failed one shows only in the counts.
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, QStringLiteral("更新成功 1 个，更新失败 1 个"));
    ASSERT_EQ(bridge.written.size(), 1);
    const QVariantMap &written = bridge.written.first();
    EXPECT_EQ(written.value(QStringLiteral("calendarId")).toString(), QStringLiteral("cal-1"));
    EXPECT_EQ(written.value(QStringLiteral("eventId")).toString(), QStringLiteral("e1"));
    EXPECT_EQ(written.value(QStringLiteral("eventTitle")).toString(), QStringLiteral("Review"));
    // The text "2026-03-05 10:00:00" becomes milliseconds since the epoch, taken as 10:00 local
    // time.
    EXPECT_EQ(written.value(QStringLiteral("eventStartDate")).toLongLong(),
              QDateTime(QDate(2026, 3, 5), QTime(10, 0)).toMSecsSinceEpoch());
    EXPECT_FALSE(written.contains(QStringLiteral("basicInfo"))) << "not the server's own shape";
}

TEST_F(CalendarEntryActionsTest, AFailedSaveShowsTheValidationTextElseTheServiceText)
{
    MessageFacility facility;
    // A fixed locale makes the validation text independent of the language of the machine running
    // the test.
    const S texts = S::load(facility, InterfaceLocale::fromSubtags(QStringLiteral("en"), QStringLiteral("US")));
    CalendarEntryActions actions(service);
    CalendarEntryDraft::Required required;
    // Two spaces, not an empty string: a title made only of blanks counts as missing too.
    required.title = QStringLiteral("  ");
    required.startTime = localAt(2024, 3, 6, 9);
    required.endTime = localAt(2024, 3, 6, 10);
    const CalendarActionResult blank = run(actions.createSchedule(CalendarEntryDraft::schedule(required)));
    EXPECT_EQ(calendarActionLocalizedErrorMessage(blank, texts), texts.calendarTitleRequired());

    required.title = QStringLiteral("会");
    // The draft is now valid, so it passes the title check. The gateway knows no schedule with
    // this id, and its own text is shown unchanged.
    const CalendarActionResult missing =
        run(actions.updateSchedule(CalendarEntryDraft::schedule(required), 3, QStringLiteral("nope"), QStringLiteral("r")));
    EXPECT_EQ(calendarActionLocalizedErrorMessage(missing, texts), QStringLiteral("日程不存在"));

    setSchedules({wireSchedule("a", "站会", localAt(2024, 3, 6, 9), localAt(2024, 3, 6, 9, 30))});
    const CalendarEntryDetailResult detail = run(actions.loadScheduleDetail(QStringLiteral("a")));
    ASSERT_TRUE(detail.schedule);
    EXPECT_EQ(detail.schedule->title, QStringLiteral("站会"));
    const CalendarActionResult removed = run(actions.deleteSchedule(3, QStringLiteral("a"), QStringLiteral("rule-a")));
    EXPECT_TRUE(removed.ok);
    // A successful result yields no text at all, so a caller can use the optional itself to decide
    // whether to show an error.
    EXPECT_FALSE(calendarActionLocalizedErrorMessage(removed, texts));
}
