/*
 * Answers the calls that create, change and delete a signed-in user's schedules, and those that
 * draw a suggestion, a preparation sheet and recent places from them. Each route passes through
 * forEntryUser, which settles the session and hands over that user's CalendarUserData, whose
 * schedules list is the state the handlers share. A request body becomes stored JSON in
 * applyEntryBody, and a repeating schedule is expanded at once into separate entries that share a
 * scheduleRuleId. Edits and deletions find one entry by scheduleId and reach its siblings through
 * the rule id. Days and times are worked out in the process's local time zone and stored as
 * milliseconds since the epoch.
 */
#include "tools/gateway/calendar_state.h"
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_request.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/gateway_session.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace vexo::gateway {

namespace {

const QString kEntryFocusApi = QStringLiteral("/quarnasst-focus/api");

using EntryHandler =
    std::function<void(const QString &user, CalendarUserData &, const GatewayRequest &, QHttpServerResponder &)>;

// A signed-in call; with a "userId" (query or body) it must name the token's user.
GatewayServer::RouteHandler forEntryUser(GatewayServer &server, EntryHandler handler)
{
    // The handler is moved into the closure, but server is held by reference, so it must outlive
    // the routes registered on it.
    return [&server, handler = std::move(handler)](const GatewayRequest &request, QHttpServerResponder &&responder) {
        const std::optional<QString> user = requireSession(server, request, responder);
        // Nothing is written here when there is no session: the reply is left to requireSession,
        // which was given the responder.
        if (!user)
            return;
        // The query value wins, and the body is read only when the query has none. A "userId" in
        // the body that is not a JSON string reads as empty and so counts as not given.
        QString claimed = request.queryValue(QStringLiteral("userId"));
        if (claimed.isEmpty())
            claimed = request.bodyObject().value(QStringLiteral("userId")).toString();
        if (!claimed.isEmpty() && claimed != *user) {
            writeFailure(responder, QStringLiteral("FORBIDDEN"), QStringLiteral("user mismatch"));
            return;
        }
        // The state is looked up on each call and passed as a mutable reference, so what a handler
        // changes in it is changed for later calls too.
        handler(*user, server.areaState<CalendarState>().of(*user, server.isSeeded()), request, responder);
    };
}

// The path's last component after prefix: the user id of a create, the schedule id of a change.
QString entryPathTail(const GatewayRequest &request, const QString &prefix) { return request.path().mid(prefix.size()); }

// Joins a date field and a time field of the body into epoch milliseconds. A missing field reads
// as an empty string, fails to parse and gives none, just as a malformed one does.
std::optional<qint64> entryLocalMs(const QJsonObject &body, const QString &dateKey, const QString &timeKey)
{
    const QDate date = QDate::fromString(body.value(dateKey).toString(), QStringLiteral("yyyy-MM-dd"));
    // Seconds are required: "09:30:00" parses, "09:30" does not.
    const QTime time = QTime::fromString(body.value(timeKey).toString(), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch();
}

// Writes a create or update body onto the stored schedule; false when the body is unusable.
bool applyEntryBody(const QJsonObject &body, QJsonObject &schedule)
{
    const QString title = body.value(QStringLiteral("title")).toString().trimmed();
    std::optional<qint64> start = entryLocalMs(body, QStringLiteral("startDate"), QStringLiteral("startTime"));
    std::optional<qint64> end = entryLocalMs(body, QStringLiteral("endDate"), QStringLiteral("endTime"));
    // Both times must parse even for an all-day schedule, whose times of day are later replaced.
    // Every check that can fail comes before the first write to schedule, so a false result leaves
    // it as it was.
    if (title.isEmpty() || !start || !end)
        return false;
    const bool allDay = body.value(QStringLiteral("isDaily")).toBool();
    if (allDay) {
        // An all-day range runs from its first day's midnight to the midnight after its last day.
        // Its end comes as a time on that last day (23:59 from the editors) or as the midnight
        // closing it, as the range is stored and read back: saved unchanged, it keeps its days.
        const QDate first = QDate::fromString(body.value(QStringLiteral("startDate")).toString(), QStringLiteral("yyyy-MM-dd"));
        QDate last = QDate::fromString(body.value(QStringLiteral("endDate")).toString(), QStringLiteral("yyyy-MM-dd"));
        // With first 1 May, an end of 2 May 23:59:00 leaves last at 2 May and stores 3 May 00:00.
        // Sent back as 3 May 00:00:00, last steps back to 2 May and the same end is stored. The
        // last > first test keeps a range of 1 May 00:00 to 1 May 00:00 as one day instead of
        // turning it backwards.
        if (QTime::fromString(body.value(QStringLiteral("endTime")).toString(), QStringLiteral("HH:mm:ss")) == QTime(0, 0) &&
            last > first)
            last = last.addDays(-1);
        if (last < first)
            return false;
        start = QDateTime(first, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
        // The day is added to the date, not as 24 hours to the time, so the end is still a
        // midnight when the clocks change within the range.
        end = QDateTime(last.addDays(1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    } else if (*end <= *start) {
        // A timed schedule needs a positive length, so an end equal to its start is refused.
        return false;
    }
    // The body replaces these fields as a whole: one it leaves out is removed, while an explicit
    // null is stored as null. Keys outside this list and the four written below, such as
    // scheduleId, scheduleRuleId and status, keep their stored values whatever the body says about
    // them.
    for (const char *key : {"type", "icon", "isRepeat", "isRemind", "isCreateAiSuggestion", "participant", "remark",
                            "fileList", "data", "repeatTime", "repeatUnit", "remindTime", "remindUnit", "locationInfo"}) {
        const QJsonValue value = body.value(QLatin1String(key));
        if (value.isUndefined())
            schedule.remove(QLatin1String(key));
        else
            schedule.insert(QLatin1String(key), value);
    }
    schedule.insert(QStringLiteral("title"), title);
    schedule.insert(QStringLiteral("isDaily"), allDay);
    // A double holds present-day epoch milliseconds exactly, so the casts back to qint64 elsewhere
    // lose nothing.
    schedule.insert(QStringLiteral("startTime"), double(*start));
    schedule.insert(QStringLiteral("endTime"), double(*end));
    return true;
}

// A repeating schedule is kept as its occurrences, each with an id of its own under the series'
// rule id, made this far ahead of the first.
constexpr int kSeriesYears = 2;
// The count includes the first occurrence. A daily series meets this limit before the two years
// are up and ends 399 days after its first day; a weekly one, with about 105 occurrences, is ended
// by the years instead.
constexpr int kSeriesMaxOccurrences = 400;

// How often a schedule repeats, reduced to what decides its days, so that two stored schedules can
// be compared by rule alone.
struct SeriesRule
{
    QString unit; // "D", "W", "M" or "Y"
    int interval = 1; // of units between two occurrences

    // entryApplyEdit relies on this to tell an edit that changes the rule, which makes the
    // occurrences again, from one that only moves or rewrites them.
    bool operator==(const SeriesRule &) const = default;
};

// The rule a stored schedule repeats by: none when it does not repeat or names no known unit.
std::optional<SeriesRule> seriesRuleOf(const QJsonObject &schedule)
{
    // Only a JSON true counts; a number or a string under this key reads as false.
    if (!schedule.value(QStringLiteral("isRepeat")).toBool())
        return std::nullopt;
    const QString unit = schedule.value(QStringLiteral("repeatUnit")).toString().trimmed();
    if (unit != QLatin1String("D") && unit != QLatin1String("W") && unit != QLatin1String("M") && unit != QLatin1String("Y"))
        return std::nullopt;
    SeriesRule rule{unit, 1};
    const QJsonArray every = schedule.value(QStringLiteral("repeatTime")).toArray();
    if (!every.isEmpty()) {
        const QJsonValue count = every.first();
        // The first element may be a number or a numeric string, so [2] and ["2"] both give 2.
        // Zero, a negative, a fraction or unreadable text leaves the interval at 1, as does a
        // repeatTime that is missing or not an array.
        const int n = count.isDouble() ? count.toInt() : count.toString().trimmed().toInt();
        if (n >= 1)
            rule.interval = n;
    }
    return rule;
}

// The local calendar day a schedule starts on. Series days, id lookups and shifts are all counted
// in this, so it has to use the same zone as entryLocalMs.
QDate entryLocalDay(const QJsonObject &schedule)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(schedule.value(QStringLiteral("startTime")).toDouble())).date();
}

// The schedule on another day: its local times of day and its length in days kept.
QJsonObject entryMovedToDay(QJsonObject schedule, const QDate &day)
{
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(qint64(schedule.value(QStringLiteral("startTime")).toDouble()));
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(qint64(schedule.value(QStringLiteral("endTime")).toDouble()));
    // Moving by whole days keeps a schedule that crosses midnight intact: 10 May 22:00 to 11 May
    // 01:00, moved to 17 May, gets days = 7 and ends on 18 May at 01:00. Both ends are rebuilt
    // from date and time of day, so a clock change between the two days does not shift the hours.
    const qint64 days = start.date().daysTo(day);
    schedule.insert(QStringLiteral("startTime"), double(QDateTime(day, start.time(), Qt::LocalTime).toMSecsSinceEpoch()));
    schedule.insert(QStringLiteral("endTime"),
                    double(QDateTime(end.date().addDays(days), end.time(), Qt::LocalTime).toMSecsSinceEpoch()));
    // The copy still carries the scheduleId it came with, so a caller making another occurrence
    // must set its own.
    return schedule;
}

// The occurrences of a series that starts with first: every interval of its unit from first's
// day (a month or year counted from that day, so 31 January gives 28 or 29 February), each later
// one under the id given for its day, else one of its own.
QList<QJsonObject> seriesOccurrences(const QJsonObject &first, const SeriesRule &rule, const QHash<QDate, QString> &ids)
{
    const QDate day0 = entryLocalDay(first);
    // The horizon day itself is excluded: a yearly series from 1 March 2024 has 2024 and 2025 but
    // not 2026.
    const QDate horizon = day0.addYears(kSeriesYears);
    const QString firstId = first.value(QStringLiteral("scheduleId")).toString();
    QSet<QString> taken{firstId};
    QList<QJsonObject> occurrences{first};
    for (int k = 1; occurrences.size() < kSeriesMaxOccurrences; ++k) {
        // Counting from day0 and not from the previous occurrence keeps month ends from drifting:
        // after 31 January and the end of February, the third occurrence is 31 March again, not
        // the 28th.
        const int step = k * rule.interval;
        const QDate day = rule.unit == QLatin1String("D")   ? day0.addDays(step)
                          : rule.unit == QLatin1String("W") ? day0.addDays(qint64(step) * 7)
                          : rule.unit == QLatin1String("M") ? day0.addMonths(step)
                                                            : day0.addYears(step);
        if (day >= horizon)
            break;
        // With no id given for the day, one is built from the first: "created-1" gives
        // "created-1-20240508" for 8 May 2024.
        QString id = ids.value(day, firstId + QLatin1Char('-') + day.toString(QStringLiteral("yyyyMMdd")));
        // Ids passed in for some days can equal one built for another day. The suffix is added
        // until the id is new within this series, because entryIndexOf would only ever find the
        // first of two equal ones.
        while (taken.contains(id))
            id += QStringLiteral("-1");
        taken.insert(id);
        // Everything but the times and the id is copied from first, including the rule id and the
        // repeat fields, so any occurrence can later stand for the whole series.
        QJsonObject occurrence = entryMovedToDay(first, day);
        occurrence.insert(QStringLiteral("scheduleId"), id);
        occurrences.append(occurrence);
    }
    return occurrences;
}

// A new or changed schedule as stored: alone, or the first of the occurrences its rule makes.
QList<QJsonObject> entryWithOccurrences(const QJsonObject &schedule)
{
    const std::optional<SeriesRule> rule = seriesRuleOf(schedule);
    return rule ? seriesOccurrences(schedule, *rule, {}) : QList<QJsonObject>{schedule};
}

// Writes an edit of the schedule at index, by the scope: 1 this occurrence only (the series keeps
// its rule), 2 this and the later ones, 3 every occurrence. The occurrences an edit covers move by
// the days its own moved and take its times of day and fields; an edit that sets or changes the
// rule makes them again from the first it covers, one that ends the rule keeps the edited one
// alone. The later part of a series split by 2 goes on under a rule id of its own.
bool entryApplyEdit(CalendarUserData &data, qsizetype index, int scope, const QJsonObject &body)
{
    // This must be a copy: the list is changed below, and a reference into it would not stay
    // valid.
    const QJsonObject target = data.schedules[index];
    QJsonObject changed = target;
    // The body goes onto a second copy, so an unusable one returns before the list has been
    // touched.
    if (!applyEntryBody(body, changed))
        return false;
    const std::optional<SeriesRule> before = seriesRuleOf(target);
    // A schedule that did not repeat has no siblings, so the scope plays no part. It goes back at
    // the end of the list under its old id, followed by new occurrences if the edit made it
    // repeat.
    if (!target.value(QStringLiteral("isRepeat")).toBool()) {
        data.schedules.removeAt(index);
        data.schedules.append(entryWithOccurrences(changed));
        return true;
    }
    if (scope == 1) {
        // applyEntryBody has just overwritten or dropped the repeat fields. Putting the old ones
        // back keeps this entry a member of its series, so a later edit or deletion with scope 2
        // or 3 still reaches it.
        for (const char *key : {"isRepeat", "repeatTime", "repeatUnit"}) {
            const QJsonValue kept = target.value(QLatin1String(key));
            if (kept.isUndefined())
                changed.remove(QLatin1String(key));
            else
                changed.insert(QLatin1String(key), kept);
        }
        data.schedules[index] = changed;
        return true;
    }
    const QString ruleId = target.value(QStringLiteral("scheduleRuleId")).toString();
    // The start before the edit marks the split, so moving the edited occurrence does not alter
    // which ones count as later.
    const double from = target.value(QStringLiteral("startTime")).toDouble();
    QList<QJsonObject> covered;
    bool earlierKept = false;
    // Takes the covered occurrences out of the list and collects them in one pass. The target
    // always matches its own rule id and start, so covered is never empty and covered.first()
    // below is valid.
    data.schedules.removeIf([&](const QJsonObject &other) {
        if (other.value(QStringLiteral("scheduleRuleId")).toString() != ruleId)
            return false;
        if (scope == 2 && other.value(QStringLiteral("startTime")).toDouble() < from) {
            earlierKept = true;
            return false;
        }
        covered.append(other);
        return true;
    });
    // Edited schedules are appended at the end, so list order need not be time order, and the
    // steps below take covered.first() as the earliest.
    std::stable_sort(covered.begin(), covered.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value(QStringLiteral("startTime")).toDouble() < b.value(QStringLiteral("startTime")).toDouble();
    });
    // An occurrence edited from 8 May to 9 May gives a shift of 1, which then takes the one on 15
    // May to 16 May.
    const qint64 shift = entryLocalDay(target).daysTo(entryLocalDay(changed));
    // Needed only when earlier occurrences remain. Splitting "created-rule-1" at 15 May 2024 gives
    // "created-rule-1-20240515"; with the old id kept, a later change to the whole series would
    // reach both parts. Scope 2 on the earliest occurrence covers them all, so the id stays.
    if (earlierKept)
        changed.insert(QStringLiteral("scheduleRuleId"),
                       ruleId + QLatin1Char('-') + entryLocalDay(changed).toString(QStringLiteral("yyyyMMdd")));
    const std::optional<SeriesRule> after = seriesRuleOf(changed);
    if (!after) {
        // The other covered occurrences have already left the list, so this one is all that
        // remains of them.
        data.schedules.append(changed);
        return true;
    }
    if (after != before) {
        // The series restarts from the earliest covered occurrence, not from the edited one. Take
        // weekly ones on 1, 8 and 15 May, with scope 3 moving 8 May to 9 May and setting an
        // interval of 2: the new first is 2 May, followed by 16 May.
        QJsonObject first = entryMovedToDay(changed, entryLocalDay(covered.first()).addDays(shift));
        // changed carries the id of the edited occurrence, so the earliest one's own id has to be
        // put back.
        first.insert(QStringLiteral("scheduleId"), covered.first().value(QStringLiteral("scheduleId")));
        // Ids are keyed by the shifted day, so an occurrence that falls on a day still in use
        // keeps its id. In the example above, 16 May takes the id of the former 15 May, and the id
        // of 8 May is dropped.
        QHash<QDate, QString> ids;
        for (const QJsonObject &occurrence : covered)
            ids.insert(entryLocalDay(occurrence).addDays(shift), occurrence.value(QStringLiteral("scheduleId")).toString());
        data.schedules.append(seriesOccurrences(first, *after, ids));
        return true;
    }
    // With the rule unchanged, the existing occurrences are moved one by one rather than
    // generated, so those deleted earlier stay deleted and the series is not lengthened.
    for (const QJsonObject &occurrence : covered) {
        // Fields come from the edited occurrence, even those the body does not set. What another
        // one had from an edit of its own is replaced, except for its day, which is only shifted.
        QJsonObject each = entryMovedToDay(changed, entryLocalDay(occurrence).addDays(shift));
        each.insert(QStringLiteral("scheduleId"), occurrence.value(QStringLiteral("scheduleId")));
        data.schedules.append(each);
    }
    return true;
}

// Position of the first schedule with this id, or -1. The position holds only until the list is
// next changed.
qsizetype entryIndexOf(const CalendarUserData &data, const QString &scheduleId)
{
    for (qsizetype i = 0; i < data.schedules.size(); ++i) {
        if (data.schedules[i].value(QStringLiteral("scheduleId")).toString() == scheduleId)
            return i;
    }
    return -1;
}

// Reads modifyType or deleteType. An empty, non-numeric or out-of-range value gives none, which
// the handlers answer as a bad parameter; there is no default scope.
std::optional<int> entryScope(const QString &text)
{
    bool ok = false;
    const int scope = text.toInt(&ok);
    return ok && scope >= 1 && scope <= 3 ? std::optional<int>(scope) : std::nullopt;
}

// Removes the schedule at index and, by the scope, the other occurrences of its series: 1 only
// this one, 2 this and every one that starts at or after it, 3 the whole series.
void entryRemoveOccurrences(CalendarUserData &data, qsizetype index, int scope)
{
    // Copied because the removals below would invalidate a reference into the list.
    const QJsonObject target = data.schedules[index];
    if (scope == 1 || !target.value(QStringLiteral("isRepeat")).toBool()) {
        data.schedules.removeAt(index);
        return;
    }
    const QString ruleId = target.value(QStringLiteral("scheduleRuleId")).toString();
    const double from = target.value(QStringLiteral("startTime")).toDouble();
    data.schedules.removeIf([&](const QJsonObject &other) {
        if (other.value(QStringLiteral("scheduleRuleId")).toString() != ruleId)
            return false;
        // The target's start equals from, so scope 2 removes it along with the later ones. Those
        // that remain keep their rule id, unlike in an edit that splits the series.
        return scope == 3 || other.value(QStringLiteral("startTime")).toDouble() >= from;
    });
}

// The place a schedule names, as the recent-locations list gives it.
QJsonArray entryRecentPlaces(const CalendarUserData &data)
{
    QJsonArray places;
    QStringList seen;
    // Walks from the end of the list, so the places of the schedules added last come first.
    for (auto it = data.schedules.crbegin(); it != data.schedules.crend(); ++it) {
        const QJsonObject place = it->value(QStringLiteral("locationInfo")).toObject();
        // The newline keeps name and location apart, so "ab" with "c" and "a" with "bc" do not
        // count as the same place.
        const QString key = place.value(QStringLiteral("name")).toString() + QLatin1Char('\n') +
                            place.value(QStringLiteral("location")).toString();
        // A missing, null or non-object locationInfo reads as an empty object and is skipped. The
        // occurrences of a series usually name the same place and so give one entry.
        if (place.isEmpty() || seen.contains(key))
            continue;
        seen.append(key);
        places.append(place);
    }
    return places;
}

} // namespace

// Creating, changing and deleting schedules, the AI suggestion, the deep preparation and the
// recent places. Changes answer the device-calendar events they touch: always none here, as the
// stand-in keeps no device calendars.
void register_calendar_entry_routes(GatewayServer &server)
{
    using Method = GatewayServer::Method;

    // The handlers capture this prefix by value, because they run after this function has
    // returned.
    const QString schedule = kEntryFocusApi + QStringLiteral("/v2/schedule/");
    server.addPrefixRoute(Method::Post, schedule,
                          forEntryUser(server, [schedule](const QString &user, CalendarUserData &data,
                                                          const GatewayRequest &request, QHttpServerResponder &responder) {
                              if (entryPathTail(request, schedule) != user) {
                                  writeFailure(responder, QStringLiteral("FORBIDDEN"), QStringLiteral("user mismatch"));
                                  return;
                              }
                              // The count supplies both ids, so the first create gives "created-1"
                              // and "created-rule-1".
                              const QString number = QString::number(++data.createdCount);
                              QJsonObject created{{"scheduleId", QStringLiteral("created-") + number},
                                                  {"scheduleRuleId", QStringLiteral("created-rule-") + number},
                                                  {"status", 0},
                                                  {"isSysSync", false},
                                                  {"isReadOnly", false}};
                              if (!applyEntryBody(request.bodyObject(), created)) {
                                  // Gives the number back, so a refused create leaves no gap in
                                  // the ids.
                                  --data.createdCount;
                                  writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("日程参数错误"));
                                  return;
                              }
                              // For a repeating schedule this adds the whole series; the first
                              // entry keeps the id made above.
                              data.schedules.append(entryWithOccurrences(created));
                              // The reply is the rule id, not the schedule id. A change or
                              // deletion has to send it back along with the schedule's own id.
                              writeOk(responder, created.value(QStringLiteral("scheduleRuleId")));
                          }));
    server.addPrefixRoute(Method::Put, schedule,
                          forEntryUser(server, [schedule](const QString &, CalendarUserData &data,
                                                          const GatewayRequest &request, QHttpServerResponder &responder) {
                              const QJsonObject body = request.bodyObject();
                              const qsizetype index = entryIndexOf(data, entryPathTail(request, schedule));
                              // Parameters are checked before the lookup result is used, so a bad
                              // modifyType is reported as such even when the schedule does not
                              // exist.
                              if (!entryScope(request.queryValue(QStringLiteral("modifyType"))) ||
                                  body.value(QStringLiteral("userId")).toString().isEmpty()) {
                                  writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("modifyType and userId required"));
                                  return;
                              }
                              // The index test comes first and guards the subscript. The rule id
                              // must match as well, so a caller still holding the old one after a
                              // scope 2 edit split the series gets not found.
                              if (index < 0 || data.schedules[index].value(QStringLiteral("scheduleRuleId")).toString() !=
                                                   body.value(QStringLiteral("scheduleRuleId")).toString()) {
                                  writeFailure(responder, QStringLiteral("SCHEDULE_NOT_FOUND"), QStringLiteral("日程不存在"));
                                  return;
                              }
                              if (!entryApplyEdit(data, index, *entryScope(request.queryValue(QStringLiteral("modifyType"))), body)) {
                                  writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("日程参数错误"));
                                  return;
                              }
                              writeOk(responder, QJsonArray());
                          }));
    server.addPrefixRoute(Method::Delete, schedule,
                          forEntryUser(server, [schedule](const QString &, CalendarUserData &data,
                                                          const GatewayRequest &request, QHttpServerResponder &responder) {
                              const qsizetype index = entryIndexOf(data, entryPathTail(request, schedule));
                              const std::optional<int> scope = entryScope(request.queryValue(QStringLiteral("deleteType")));
                              // A deletion takes its parameters from the query, the rule id
                              // included, where a change reads userId and scheduleRuleId from the
                              // body.
                              if (!scope || request.queryValue(QStringLiteral("userId")).isEmpty()) {
                                  writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("deleteType and userId required"));
                                  return;
                              }
                              if (index < 0 || data.schedules[index].value(QStringLiteral("scheduleRuleId")).toString() !=
                                                   request.queryValue(QStringLiteral("scheduleRuleId"))) {
                                  writeFailure(responder, QStringLiteral("SCHEDULE_NOT_FOUND"), QStringLiteral("日程不存在"));
                                  return;
                              }
                              entryRemoveOccurrences(data, index, *scope);
                              writeOk(responder, QJsonArray());
                          }));

    const QString suggestion = kEntryFocusApi + QStringLiteral("/v1/schedule/ai-suggestion/");
    server.addPrefixRoute(Method::Post, suggestion,
                          forEntryUser(server, [suggestion](const QString &user, CalendarUserData &data,
                                                            const GatewayRequest &request, QHttpServerResponder &responder) {
                              if (entryPathTail(request, suggestion) != user) {
                                  writeFailure(responder, QStringLiteral("FORBIDDEN"), QStringLiteral("user mismatch"));
                                  return;
                              }
                              // The path names the user on this route, so the schedule id comes
                              // from the query.
                              const qsizetype index = entryIndexOf(data, request.queryValue(QStringLiteral("scheduleId")));
                              if (index < 0) {
                                  writeFailure(responder, QStringLiteral("SCHEDULE_NOT_FOUND"), QStringLiteral("日程不存在"));
                                  return;
                              }
                              // A reference, so the inserts below change the stored schedule
                              // itself. The list must not grow or shrink while it is in use.
                              QJsonObject &target = data.schedules[index];
                              const QString title = target.value(QStringLiteral("title")).toString();
                              target.insert(QStringLiteral("isCreateAiSuggestion"), true);
                              // applyEntryBody does not handle aiDetail or aiSuggestion, so both
                              // outlast later edits, and a scope 2 or 3 edit made from this
                              // occurrence copies them to the others it covers.
                              target.insert(QStringLiteral("aiDetail"),
                                            QJsonObject{{"aiType", "prepare"},
                                                        {"title", QStringLiteral("提前十分钟确认「%1」的议程").arg(title)},
                                                        {"highLightList", QJsonArray{QStringLiteral("议程")}}});
                              target.insert(QStringLiteral("aiSuggestion"), QStringLiteral("提前十分钟确认「%1」的议程").arg(title));
                              writeOk(responder, target);
                          }));

    const QString deep = kEntryFocusApi + QStringLiteral("/v3/focus/deep/");
    server.addPrefixRoute(Method::Get, deep,
                          forEntryUser(server, [deep](const QString &user, CalendarUserData &data,
                                                      const GatewayRequest &request, QHttpServerResponder &responder) {
                              if (entryPathTail(request, deep) != user) {
                                  writeFailure(responder, QStringLiteral("FORBIDDEN"), QStringLiteral("user mismatch"));
                                  return;
                              }
                              const qsizetype index = entryIndexOf(data, request.queryValue(QStringLiteral("scheduleId")));
                              if (index < 0) {
                                  writeFailure(responder, QStringLiteral("SCHEDULE_NOT_FOUND"), QStringLiteral("日程不存在"));
                                  return;
                              }
                              // Only the title is taken from the schedule; the rest of the answer
                              // is fixed text, and nothing is stored.
                              const QString title = data.schedules[index].value(QStringLiteral("title")).toString();
                              writeOk(responder,
                                      QJsonObject{{"focusInfo", QJsonObject{{"title", title}}},
                                                  {"meetingTarget", QJsonObject{{"summary", QStringLiteral("对齐「%1」的结论与分工").arg(title)}}},
                                                  {"meetingFocus", QJsonObject{{"agendaList", QJsonArray{QStringLiteral("回顾上次结论"),
                                                                                                         QStringLiteral("确认下一步")}}}},
                                                  {"riskActionList", QJsonArray{QJsonObject{{"title", QStringLiteral("时间不足")}}}}});
                          }));

    // An exact path beneath the prefix used for changes. That prefix is registered here for Post,
    // Put and Delete only, so a Get of "map" is not read as a schedule id.
    server.addRoute(Method::Get, kEntryFocusApi + QStringLiteral("/v2/schedule/map"),
                    forEntryUser(server, [](const QString &, CalendarUserData &data, const GatewayRequest &request,
                                            QHttpServerResponder &responder) {
                        // The userId has to be in the query here; one given only in the body
                        // passes forEntryUser but is refused at this point.
                        if (request.queryValue(QStringLiteral("userId")).isEmpty()) {
                            writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("userId required"));
                            return;
                        }
                        writeOk(responder, QJsonObject{{"mapInfoList", entryRecentPlaces(data)}});
                    }));
}

} // namespace vexo::gateway
