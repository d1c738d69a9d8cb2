/*
 * Turns agenda state into a CBOR map and back, compares two such states, and takes one schedule
 * out of a state without a new fetch. toJson builds the map through the helpers in the unnamed
 * namespace, and fromJson hands the nested maps to the readers of the model types. Equality is
 * decided on the toJson output, so a field the helpers leave out can differ without making two
 * snapshots unequal. The removing functions work on copies and leave their input as it was; the
 * snapshot version combines the agenda and the month version.
 */
#include "services/calendar/calendar_agenda_snapshot.h"

#include "common/json_read.h"

#include <QCborArray>

namespace vexo {

namespace {

// Milliseconds since the epoch name an instant, so the same moment held in two different time
// zones is written, and compared, as the same number.
QCborValue snapshotEpochMs(const QDateTime &time)
{
    return QCborValue(time.toMSecsSinceEpoch());
}

// The order is kept, so two lists with the same texts in a different order count as different
// snapshots.
QCborArray snapshotTextList(const QStringList &values)
{
    QCborArray list;
    for (const QString &value : values)
        list.append(value);
    return list;
}

// A field added to CalendarSchedule has to be added here as well, or it is neither stored nor
// noticed by calendarAgendaSnapshotEquals. The map is read back through CalendarAgenda::fromJson,
// so the keys have to stay the ones used there.
QCborMap snapshotScheduleJson(const CalendarSchedule &s)
{
    QCborMap json;
    json.insert(QStringLiteral("scheduleId"), s.scheduleId);
    json.insert(QStringLiteral("scheduleRuleId"), s.scheduleRuleId);
    json.insert(QStringLiteral("title"), s.title);
    json.insert(QStringLiteral("type"), s.type);
    json.insert(QStringLiteral("startTime"), snapshotEpochMs(s.startTime));
    json.insert(QStringLiteral("endTime"), snapshotEpochMs(s.endTime));
    json.insert(QStringLiteral("status"), s.status);
    json.insert(QStringLiteral("tag"), s.tag);
    json.insert(QStringLiteral("icon"), s.icon);
    json.insert(QStringLiteral("isDaily"), s.isDaily);
    json.insert(QStringLiteral("isRemind"), s.isRemind);
    json.insert(QStringLiteral("isRepeat"), s.isRepeat);
    json.insert(QStringLiteral("repeatTime"), snapshotTextList(s.repeatTime));
    json.insert(QStringLiteral("repeatUnit"), s.repeatUnit);
    json.insert(QStringLiteral("remindTime"), s.remindTime);
    json.insert(QStringLiteral("remindUnit"), s.remindUnit);
    json.insert(QStringLiteral("isCreateAiSuggestion"), s.isCreateAiSuggestion);
    json.insert(QStringLiteral("participant"), s.participant);
    json.insert(QStringLiteral("remark"), s.remark);
    json.insert(QStringLiteral("isSysSync"), s.isSysSync);
    json.insert(QStringLiteral("isReadOnly"), s.isReadOnly);
    json.insert(QStringLiteral("hasConflict"), s.hasConflict);
    json.insert(QStringLiteral("conflictSuggestion"), s.conflictSuggestion);
    json.insert(QStringLiteral("auxiliaryInfo"), s.auxiliaryInfo);
    json.insert(QStringLiteral("aiSuggestion"), s.aiSuggestion);
    json.insert(QStringLiteral("locationInfo"), s.locationInfo.toJson());
    return json;
}

// The same rule as for schedules holds here: a task field that is not written is lost on disk and
// invisible to the comparison.
QCborMap snapshotTaskJson(const CalendarTask &t)
{
    QCborMap json;
    json.insert(QStringLiteral("taskId"), t.taskId);
    json.insert(QStringLiteral("title"), t.title);
    json.insert(QStringLiteral("endTime"), snapshotEpochMs(t.endTime));
    json.insert(QStringLiteral("status"), t.status);
    json.insert(QStringLiteral("isRemind"), t.isRemind);
    json.insert(QStringLiteral("remindTime"), t.remindTime);
    json.insert(QStringLiteral("remindUnit"), t.remindUnit);
    json.insert(QStringLiteral("isCreateAiSuggestion"), t.isCreateAiSuggestion);
    json.insert(QStringLiteral("aiSuggestion"), t.aiSuggestion);
    json.insert(QStringLiteral("participant"), t.participant);
    json.insert(QStringLiteral("remark"), t.remark);
    return json;
}

QCborMap snapshotAgendaJson(const CalendarAgenda &agenda)
{
    QCborMap json;
    // Without a briefing the key is left out, so an agenda with no briefing differs from one whose
    // briefing has empty texts.
    if (agenda.briefing) {
        json.insert(QStringLiteral("dailyBriefing"),
                    QCborMap{{QStringLiteral("title"), agenda.briefing->title},
                             {QStringLiteral("summaryText"), agenda.briefing->summaryText},
                             {QStringLiteral("description"), agenda.briefing->description}});
    }
    QCborArray timed;
    for (const CalendarSchedule &s : agenda.scheduleList)
        timed.append(snapshotScheduleJson(s));
    QCborArray daily;
    for (const CalendarSchedule &s : agenda.dailyScheduleList)
        daily.append(snapshotScheduleJson(s));
    QCborArray tasks;
    for (const CalendarTask &t : agenda.taskList)
        tasks.append(snapshotTaskJson(t));
    // The three lists are written even when empty, so an empty agenda is still a map and comes
    // back as a set agenda, not as none.
    json.insert(QStringLiteral("scheduleList"), timed);
    json.insert(QStringLiteral("dailyScheduleList"), daily);
    json.insert(QStringLiteral("taskList"), tasks);
    return json;
}

QCborMap snapshotMonthDayJson(const CalendarMonthDaySummary &summary)
{
    QCborArray items;
    for (const CalendarMonthDayItem &item : summary.items)
        items.append(QCborMap{{QStringLiteral("scheduleId"), item.scheduleId}, {QStringLiteral("title"), item.title}});
    // The text is local wall time with no offset, unlike the epoch numbers of the schedules: local
    // midnight of 5 March 2024 is written as "2024-03-05T00:00:00.000". It therefore names a
    // calendar day and not an instant.
    const QString date = summary.date.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    return QCborMap{{QStringLiteral("date"), date},
                    {QStringLiteral("totalCount"), summary.totalCount},
                    {QStringLiteral("items"), items}};
}

// Sets removed to true on a match but does not reset it, so one flag can collect the outcome of
// several calls. The caller has to start it as false.
QList<CalendarSchedule> schedulesWithout(const QList<CalendarSchedule> &list, const QString &scheduleId, bool *removed)
{
    QList<CalendarSchedule> kept;
    kept.reserve(list.size());
    for (const CalendarSchedule &s : list) {
        // The loop does not stop at the first match, so several entries sharing the id all go.
        if (s.scheduleId == scheduleId)
            *removed = true;
        else
            kept.append(s);
    }
    return kept;
}

} // namespace

CalendarAgendaSnapshot CalendarAgendaSnapshot::fromResult(const CalendarAgendaResult &result)
{
    // The values are matched by position, so their order must follow the field order of the
    // struct.
    return {result.agenda, result.monthDays, result.yearBusy, result.errorMessage};
}

QCborMap CalendarAgendaSnapshot::toJson() const
{
    QCborMap json;
    if (agenda)
        json.insert(QStringLiteral("agenda"), snapshotAgendaJson(*agenda));
    // A set but empty list is written as an empty array, which keeps "loaded, no days" apart from
    // "not loaded".
    if (monthDays) {
        QCborArray days;
        for (const CalendarMonthDaySummary &summary : *monthDays)
            days.append(snapshotMonthDayJson(summary));
        json.insert(QStringLiteral("monthDays"), days);
    }
    if (yearBusy) {
        QStringList keys(yearBusy->busyDays.cbegin(), yearBusy->busyDays.cend());
        keys.sort(); // a set has no order; the disk copy and the comparison need one
        QCborMap busy;
        for (const QString &key : keys)
            busy.insert(key, true);
        json.insert(QStringLiteral("yearBusy"), busy);
    }
    if (errorMessage)
        json.insert(QStringLiteral("errorMessage"), *errorMessage);
    return json;
}

CalendarAgendaSnapshot CalendarAgendaSnapshot::fromJson(const QCborMap &json)
{
    CalendarAgendaSnapshot snapshot;
    const QCborValue agenda = json.value(QStringLiteral("agenda"));
    // A value of another type is treated like a missing one: the field stays none and the rest of
    // the snapshot is still read.
    if (agenda.isMap())
        snapshot.agenda = CalendarAgenda::fromJson(agenda.toMap());
    const QCborValue days = json.value(QStringLiteral("monthDays"));
    if (days.isArray()) {
        QList<CalendarMonthDaySummary> summaries;
        for (const QCborValue &element : days.toArray()) {
            if (element.isMap())
                summaries.append(CalendarMonthDaySummary::fromJson(element.toMap()));
        }
        // The field is set even if no element was usable, so an array with no valid entry gives an
        // empty list and not none.
        snapshot.monthDays = std::move(summaries);
    }
    const QCborValue busy = json.value(QStringLiteral("yearBusy"));
    // The check keeps a snapshot stored without "yearBusy" at none, rather than passing a missing
    // value to the reader.
    if (!json::isAbsent(busy))
        snapshot.yearBusy = CalendarYearBusyMap::fromJson(busy);
    snapshot.errorMessage = json::trimmedTextOrNone(json.value(QStringLiteral("errorMessage")));
    return snapshot;
}

bool calendarAgendaSnapshotEquals(const std::optional<CalendarAgendaSnapshot> &first, const CalendarAgendaSnapshot &second)
{
    // Comparing the error texts first settles that case before two complete maps are built.
    if (!first || first->errorMessage != second.errorMessage)
        return false;
    return first->toJson() == second.toJson();
}

std::optional<CalendarAgenda> calendarAgendaRemovingSchedule(const CalendarAgenda &agenda, const QString &scheduleId)
{
    bool removed = false;
    CalendarAgenda next = agenda;
    // Both lists are searched because the id may be in either; the copy carries the briefing and
    // the tasks over unchanged.
    next.scheduleList = schedulesWithout(agenda.scheduleList, scheduleId, &removed);
    next.dailyScheduleList = schedulesWithout(agenda.dailyScheduleList, scheduleId, &removed);
    if (!removed)
        return std::nullopt;
    return next;
}

std::optional<QList<CalendarMonthDaySummary>> calendarMonthDaysRemovingSchedule(
    const QList<CalendarMonthDaySummary> &monthDays, const QString &scheduleId)
{
    bool changed = false;
    QList<CalendarMonthDaySummary> next;
    next.reserve(monthDays.size());
    for (const CalendarMonthDaySummary &summary : monthDays) {
        CalendarMonthDaySummary copy = summary;
        copy.items.clear();
        for (const CalendarMonthDayItem &item : summary.items) {
            if (item.scheduleId != scheduleId)
                copy.items.append(item);
        }
        // A shorter list is the sign that this day held the schedule.
        if (copy.items.size() != summary.items.size()) {
            changed = true;
            // The total is stored apart from the items, so it is lowered and not recounted: 5 with
            // two items listed becomes 4 with one, and 0 stays 0.
            copy.totalCount = std::max<qint64>(0, summary.totalCount - 1);
            next.append(std::move(copy));
        } else {
            next.append(summary);
        }
    }
    if (!changed)
        return std::nullopt;
    return next;
}

std::optional<CalendarAgendaSnapshot> calendarAgendaSnapshotRemovingSchedule(const CalendarAgendaSnapshot &snapshot,
                                                                             const QString &scheduleId)
{
    const std::optional<CalendarAgenda> agenda =
        snapshot.agenda ? calendarAgendaRemovingSchedule(*snapshot.agenda, scheduleId) : std::nullopt;
    const std::optional<QList<CalendarMonthDaySummary>> days =
        snapshot.monthDays ? calendarMonthDaysRemovingSchedule(*snapshot.monthDays, scheduleId) : std::nullopt;
    // The two parts are searched separately, and a hit in one is enough for a new snapshot.
    if (!agenda && !days)
        return std::nullopt;
    // Starting from a copy keeps yearBusy, errorMessage and the part without a hit as they were.
    CalendarAgendaSnapshot next = snapshot;
    if (agenda)
        next.agenda = agenda;
    if (days)
        next.monthDays = days;
    return next;
}

} // namespace vexo
