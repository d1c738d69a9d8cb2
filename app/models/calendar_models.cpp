/*
 * Reads the calendar's records from JSON, given either as Qt CBOR maps or as wire values. Each
 * record has one template reader, and the public fromJson overloads only pass their input to it,
 * so a rule changed there holds for both forms. readAgenda is the widest path: it reads the
 * schedule and task lists, sorts them by time, moves all-day schedules into their own list and
 * attaches a briefing that has content. Missing fields get defaults, while a missing identity
 * rejects the record, which list readers then skip.
 */
#include "models/calendar_models.h"

#include "common/json_calendar_coercion.h"
#include "common/json_element_count.h"
#include "common/json_read.h"

#include <QCborArray>

#include <algorithm>

namespace vexo {

using namespace json::calendar;
using json::at;
using json::cborValue;
using json::objectOrEmpty;

namespace {

QString calendarString(const auto &object, json::Key key, const QString &fallback = QString())
{
    return asString(at(object, key), fallback);
}

// Key a of the object, else key b.
auto orElse(const auto &object, json::Key a, json::Key b)
{
    // Whether b is read depends on json::isAbsent alone. A value present under a is used even if
    // it later converts to nothing useful.
    const auto first = at(object, a);
    return json::isAbsent(first) ? at(object, b) : first;
}

// Key a of the object, else key a inside its data object.
auto orInData(const auto &object, const auto &data, json::Key key)
{
    // The outer object wins over its data object when both carry the key.
    const auto direct = at(object, key);
    return json::isAbsent(direct) ? at(data, key) : direct;
}

// In UTC like every epoch time read here: no zone lookup for each record that lacks a time.
QDateTime epochStart()
{
    // Stands in for a time that was not sent, in fields that must hold a date.
    return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

// Elements that are not objects are skipped, and so are those whose factory reports a
// missing identity.
template <typename T, typename Factory>
QList<T> parseList(const auto &value, Factory factory)
{
    QList<T> result;
    // An upper bound: skipped elements only leave room unused.
    result.reserve(json::elementCount(value));
    for (const auto &element : json::arrayOrEmpty(value)) {
        if (!element.isMap())
            continue;
        // The factory gets a map of the same input form as the list, so a generic lambda passed
        // here picks the matching fromJson overload.
        if (std::optional<T> item = factory(objectOrEmpty(element)))
            result.append(std::move(*item));
    }
    return result;
}

// The result is false in every case, so a bool reader can report and fail in one return statement.
// A null pointer means the caller does not want the message.
bool setError(QString *formatError, const char *message)
{
    if (formatError)
        *formatError = QLatin1String(message);
    return false;
}

QList<CalendarMeetingBriefItem> parseMeetingBriefItems(const auto &val)
{
    using Value = std::decay_t<decltype(at(val, ""))>;
    // Only this list lies one level deeper, so its parent object has to be opened first.
    const auto yourFocus = objectOrEmpty(at(val, "yourFocus"));
    const Value candidates[] = { at(val, "todoList"), at(val, "taskList"), at(val, "checkList"),
        at(val, "preparationList"), at(val, "items"), at(yourFocus, "item") };
    QList<CalendarMeetingBriefItem> items;
    QStringList taken;
    for (const Value &candidate : candidates) {
        // Any of these keys may be missing or hold something other than a list; that source is
        // then passed over.
        if (!candidate.isArray())
            continue;
        for (const auto &element : json::arrayOrEmpty(candidate)) {
            const auto object = asMap(element);
            QString text;
            bool completed = false;
            if (object) {
                const auto &o = *object;
                text = firstTextAt(o, { "title", "content", "name", "subtitle", "kernel", "question", "suggestion" });
                static const QStringList doneWords { QStringLiteral("completed"), QStringLiteral("done"),
                    QStringLiteral("success"), QStringLiteral("已完成") };
                // Any one of three signs marks an item done: a flag, status number 2 or a status
                // word. The fallback of -1 keeps an item without a status from matching the
                // number.
                completed = asBool(orElse(o, "isCompleted", "completed")) || asInt(at(o, "status"), -1) == 2
                    || doneWords.contains(calendarString(o, "status").toLower());
            } else {
                // A list may also hold bare texts. They carry no state and stay open.
                text = asString(element);
            }
            if (text.isEmpty() || taken.contains(text))
                continue;
            taken.append(text);
            items.append(CalendarMeetingBriefItem { text, completed });
        }
    }
    return items;
}

// The answer is the first non-empty one in list order, so attendees without an answer are stepped
// over. None means that no attendee carried one.
std::optional<QString> parseRsvpStatus(const auto &json, const auto &data)
{
    const auto list = orInData(json, data, "attendeeList");
    for (const auto &element : json::arrayOrEmpty(list)) {
        if (!element.isMap())
            continue;
        const QString rsvp = calendarString(objectOrEmpty(element), "rsvpStatus");
        if (!rsvp.isEmpty())
            return rsvp;
    }
    return std::nullopt;
}

CalendarLocationInfo readLocation(const auto &json)
{
    // The input is an optional map here. No object gives an empty location, not a failure.
    if (!json)
        return CalendarLocationInfo {};
    // A coordinate that is missing or not a number becomes 0, so 0 alone does not show that a
    // position was sent.
    return CalendarLocationInfo { calendarString(*json, "name"), calendarString(*json, "location"),
        asDouble(at(*json, "longitude")).value_or(0), asDouble(at(*json, "latitude")).value_or(0) };
}

CalendarAiDetail readAiDetail(const auto &json)
{
    if (!json)
        return CalendarAiDetail {};
    return CalendarAiDetail { calendarString(*json, "aiType"), calendarString(*json, "title"), asStringList(at(*json, "highLightList")) };
}

std::optional<CalendarMeetingSync> readMeetingSync(const auto &json)
{
    if (!json)
        return std::nullopt;
    CalendarMeetingSync sync { calendarString(*json, "meetingId"), calendarString(*json, "meetingTitle"), calendarString(*json, "meetingTodoId") };
    // An object with all three texts empty is treated like no object, so a caller that finds a
    // value has at least one text to use.
    if (!sync.hasContent())
        return std::nullopt;
    return sync;
}

std::optional<CalendarMeetingBrief> readMeetingBrief(const auto &json)
{
    // Only a missing object gives none. An empty one still gives a brief with status 0, and
    // hasDisplayContent tells whether there is anything to show.
    if (!json)
        return std::nullopt;
    const auto val = objectOrEmpty(at(*json, "meetingBriefVal"));
    CalendarMeetingBrief brief;
    brief.meetingBriefStatus = asInt(at(*json, "meetingBriefStatus"), 0);
    brief.summary = firstTextAt(val, { "summary", "description", "goal" });
    // The nested goals are consulted only when none of the direct keys gave text, and prepareInfo
    // comes before yourGoal.
    if (brief.summary.isEmpty()) {
        brief.summary = firstText({ nestedValue(at(val, "prepareInfo"), QStringLiteral("goal")),
            nestedValue(at(val, "yourGoal"), QStringLiteral("title")) });
    }
    brief.items = parseMeetingBriefItems(val);
    return brief;
}

std::optional<CalendarAttachment> readAttachment(const auto &json, QString *formatError)
{
    CalendarAttachment a { calendarString(json, "uid"), calendarString(json, "name"), asInt(at(json, "size"), 0), calendarString(json, "type"),
        calendarString(json, "url"), calendarString(json, "thumbUrl") };
    // A uid or a name is enough to identify an attachment; a url alone is not.
    if (a.uid.isEmpty() && a.name.isEmpty()) {
        setError(formatError, "attachment identity is required");
        return std::nullopt;
    }
    return a;
}

CalendarAttendee readAttendee(const auto &json)
{
    return CalendarAttendee { calendarString(json, "name"), calendarString(json, "email") };
}

std::optional<CalendarLinkedTask> readLinkedTask(const auto &json, QString *formatError)
{
    // The id may come under either key. If taskId is present but converts to empty text, id is not
    // tried and the task is rejected.
    const QString taskId = asString(orElse(json, "taskId", "id"));
    if (taskId.isEmpty()) {
        setError(formatError, "linked task id is required");
        return std::nullopt;
    }
    // The end time stays optional here, whereas readTask puts the epoch in place of a missing one.
    return CalendarLinkedTask { taskId, calendarString(json, "title"), asDateTime(at(json, "endTime")), asInt(at(json, "status"), 0) };
}

// Into a schedule built in its place in a list: a schedule is large, and moving it field by field costs
// more than reading most of its fields. False when the identity is missing.
bool readScheduleInto(const auto &json, CalendarSchedule &s, QString *formatError)
{
    // The identity is checked before anything else is read, so a rejected record costs little. On
    // false, s is left with defaults in its other fields and must be discarded.
    s.scheduleId = calendarString(json, "scheduleId");
    if (s.scheduleId.isEmpty())
        return setError(formatError, "scheduleId is required");
    const auto data = objectOrEmpty(at(json, "data"));
    // Converted to a CBOR map whichever form the input has, because the field has one fixed type.
    s.data = cborValue(data).toMap();
    s.scheduleRuleId = calendarString(json, "scheduleRuleId");
    s.title = calendarString(json, "title");
    // The fallback -1 keeps a type that was not sent apart from type 0.
    s.type = asInt(at(json, "type"), -1);
    const auto start = asDateTime(at(json, "startTime"));
    // The record's own time comes first, then the one in data, then the epoch.
    s.startTime = start ? *start : asDateTime(at(data, "startTime")).value_or(epochStart());
    const auto end = asDateTime(at(json, "endTime"));
    // Needs startTime to be settled already. With a start of 09:00 and no end anywhere, the end is
    // 09:00 too, giving a schedule without length instead of one that ends in 1970.
    s.endTime = end ? *end : asDateTime(at(data, "endTime")).value_or(s.startTime);
    s.status = asInt(at(json, "status"), 0);
    s.tag = asInt(at(json, "tag"), 0);
    s.icon = calendarString(json, "icon");
    s.auxiliaryInfo = calendarString(json, "auxiliaryInfo");
    s.aiDetail = readAiDetail(asMap(at(json, "aiDetail")));
    s.aiSuggestion = calendarString(json, "aiSuggestion");
    // Depends on aiDetail having been read above. The detail's title is preferred to its first
    // highlight, and value(0) gives empty text for an empty list where at(0) would not be allowed.
    if (s.aiSuggestion.isEmpty())
        s.aiSuggestion = !s.aiDetail.title.isEmpty() ? s.aiDetail.title : s.aiDetail.highLightList.value(0);
    s.isRemind = asBool(at(json, "isRemind"));
    s.hasConflict = asBool(at(json, "hasConflict"));
    s.conflictSuggestion = calendarString(json, "conflictSuggestion");
    s.isSysSync = asBool(at(json, "isSysSync"));
    s.isDaily = asBool(at(json, "isDaily"));
    s.isReadOnly = asBool(at(json, "isReadOnly"));
    s.isRepeat = asBool(at(json, "isRepeat"));
    s.repeatTime = asStringList(at(json, "repeatTime"));
    s.repeatUnit = calendarString(json, "repeatUnit");
    // Ten is used only when no number can be read; a 0 that was sent is kept. The same defaults
    // stand in readTask and in both structs, so change them together.
    s.remindTime = asInt(at(json, "remindTime"), 10);
    s.remindUnit = calendarString(json, "remindUnit", QStringLiteral("MM"));
    s.isCreateAiSuggestion = asBool(orElse(json, "isCreateAiSuggestion", "is_ai_suggestion"));
    // The outer object is asked under both spellings before data is.
    s.participant = firstText({ at(json, "participant"), at(json, "participants"), at(data, "participant") });
    const auto location = orElse(json, "locationInfo", "location");
    // The place arrives as an object or as plain text. Only the object fills locationInfo, but
    // locationText is set either way, so it is the field to display.
    if (location.isMap()) {
        s.locationInfo = readLocation(asMap(location));
        s.locationText = s.locationInfo.displayText();
    } else {
        s.locationText = asString(location);
    }
    s.remark = asString(orElse(json, "remark", "description"));
    // Attachments without identity drop out here with no message, as the factory is called without
    // an error pointer.
    s.fileList = parseList<CalendarAttachment>(
        orInData(json, data, "fileList"), [](const auto &o) { return CalendarAttachment::fromJson(o); });
    s.meetingSync = readMeetingSync(asMap(orInData(json, data, "meetingSyncVal")));
    s.meetingBrief = readMeetingBrief(asMap(orElse(json, "meetingBriefData", "meetingBriefInfo")));
    s.relatedTaskList = parseList<CalendarLinkedTask>(
        at(json, "relatedTaskList"), [](const auto &o) { return CalendarLinkedTask::fromJson(o); });
    s.meetingUrl = firstText({ at(json, "meetingUrl"), at(data, "meetingUrl") });
    // An attendee has no required identity, so its reader returns a plain value. It is wrapped
    // because parseList expects an optional, and no object in this list is rejected.
    s.attendeeList = parseList<CalendarAttendee>(orInData(json, data, "attendeeList"),
        [](const auto &o) { return std::optional(CalendarAttendee::fromJson(o)); });
    s.pendingSyncStatus = asInt(at(json, "pendingSyncStatus"), 0);
    // Looks through the same attendee list again, since CalendarAttendee keeps only name and
    // email.
    s.rsvpStatus = parseRsvpStatus(json, data);
    s.isDeleted = asBool(orElse(json, "isDeleted", "deleted"));
    return true;
}

std::optional<CalendarSchedule> readSchedule(const auto &json, QString *formatError)
{
    // For a single record the error text is passed on; the list path calls readScheduleInto
    // directly and gives no pointer.
    CalendarSchedule s;
    if (!readScheduleInto(json, s, formatError))
        return std::nullopt;
    return s;
}

// The schedules of a list, each read in its place; elements that are not objects or lack an identity
// are skipped.
QList<CalendarSchedule> parseSchedules(const auto &value)
{
    QList<CalendarSchedule> result;
    result.reserve(json::elementCount(value));
    for (const auto &element : json::arrayOrEmpty(value)) {
        if (!element.isMap())
            continue;
        // The element is appended first and filled through the reference, then taken off again if
        // it has no id. The reference is used only during this call, so changes to the list
        // afterwards do not matter.
        if (!readScheduleInto(objectOrEmpty(element), result.emplaceBack(), nullptr))
            result.removeLast();
    }
    return result;
}

std::optional<CalendarTask> readTask(const auto &json, QString *formatError)
{
    CalendarTask t;
    t.taskId = calendarString(json, "taskId");
    if (t.taskId.isEmpty()) {
        setError(formatError, "taskId is required");
        return std::nullopt;
    }
    t.title = calendarString(json, "title");
    // Without an end time the task gets the epoch and sorts ahead of tasks with later dates.
    t.endTime = asDateTime(at(json, "endTime")).value_or(epochStart());
    t.status = asInt(at(json, "status"), 0);
    t.isRemind = asBool(at(json, "isRemind"));
    t.remindTime = asInt(at(json, "remindTime"), 10);
    t.remindUnit = calendarString(json, "remindUnit", QStringLiteral("MM"));
    t.isCreateAiSuggestion = asBool(at(json, "isCreateAiSuggestion"));
    t.aiSuggestion = calendarString(json, "aiSuggestion");
    t.participant = calendarString(json, "participant");
    t.remark = calendarString(json, "remark");
    return t;
}

CalendarBriefing readBriefing(const auto &json)
{
    CalendarBriefing b { calendarString(json, "tips"), calendarString(json, "summaryText"), calendarString(json, "title"), calendarString(json, "description"), {} };
    // Each value is forced into 0 to 1: 1.3 becomes 1 and -0.2 becomes 0. An element that is not a
    // number becomes 0 instead of being dropped, so the others keep their positions.
    for (const auto &element : json::arrayOrEmpty(at(json, "loadValList")))
        b.loadValList.append(std::clamp(asDouble(element).value_or(0.0), 0.0, 1.0));
    return b;
}

// Pages come in order: checking that costs one pass, where sorting moves every record through a buffer.
template <typename T, typename Before>
void sortCalendarStably(QList<T> &list, Before before)
{
    // Both steps use the same comparison, and records with equal times keep the order they arrived
    // in.
    if (!std::is_sorted(list.cbegin(), list.cend(), before))
        std::stable_sort(list.begin(), list.end(), before);
}

CalendarAgenda readAgenda(const auto &json)
{
    const auto byStart = [](const CalendarSchedule &a, const CalendarSchedule &b) { return a.startTime < b.startTime; };
    CalendarAgenda agenda;
    QList<CalendarSchedule> timed = parseSchedules(at(json, "scheduleList"));
    // Sorting comes before the split, so the timed schedules picked out below are already in
    // order.
    sortCalendarStably(timed, byStart);
    agenda.dailyScheduleList = parseSchedules(at(json, "dailyScheduleList"));
    // Most pages hold no all-day schedule among the timed ones: the list is then taken whole.
    const bool anyDaily = std::any_of(timed.cbegin(), timed.cend(), [](const CalendarSchedule &s) { return s.isDaily; });
    if (!anyDaily) {
        agenda.scheduleList = std::move(timed);
    } else {
        agenda.scheduleList.reserve(timed.size());
        // Elements are moved out, and timed is not read again after this loop.
        for (CalendarSchedule &s : timed) {
            if (s.isDaily)
                agenda.dailyScheduleList.append(std::move(s));
            else
                agenda.scheduleList.append(std::move(s));
        }
    }
    // Done after the split because the moved schedules were appended at the end. Of two all-day
    // schedules with the same start, the one sent in dailyScheduleList stays first.
    sortCalendarStably(agenda.dailyScheduleList, byStart);
    agenda.taskList = parseList<CalendarTask>(at(json, "taskList"), [](const auto &o) { return CalendarTask::fromJson(o); });
    sortCalendarStably(agenda.taskList, [](const CalendarTask &a, const CalendarTask &b) { return a.endTime < b.endTime; });
    // The daily briefing is read only when the weekly one is not an object. A weekly object
    // without content still takes precedence, and the agenda then has no briefing.
    auto briefing = asMap(at(json, "weeklyBriefing"));
    if (!briefing)
        briefing = asMap(at(json, "dailyBriefing"));
    if (briefing) {
        CalendarBriefing b = CalendarBriefing::fromJson(*briefing);
        if (b.hasContent())
            agenda.briefing = b;
    }
    return agenda;
}

} // namespace

CalendarLocationInfo CalendarLocationInfo::fromJson(const std::optional<QCborMap> &json)
{
    // Here the caller has already tried to get a map, so an empty optional means there was none;
    // the overload below makes that conversion itself.
    return readLocation(json);
}

CalendarLocationInfo CalendarLocationInfo::fromJson(const json::WireValue &json)
{
    return readLocation(asMap(json));
}

QString CalendarLocationInfo::displayText() const
{
    // A name made only of spaces counts as missing, and the location text is shown in its place.
    const QString trimmedName = name.trimmed();
    return trimmedName.isEmpty() ? location.trimmed() : trimmedName;
}

QCborMap CalendarLocationInfo::toJson() const
{
    // Texts are written trimmed, so a location read with outer spaces does not come back
    // identical. All four keys are written even when empty or 0.
    return QCborMap { { QStringLiteral("name"), name.trimmed() }, { QStringLiteral("location"), location.trimmed() },
        { QStringLiteral("longitude"), longitude }, { QStringLiteral("latitude"), latitude } };
}

CalendarAiDetail CalendarAiDetail::fromJson(const std::optional<QCborMap> &json)
{
    return readAiDetail(json);
}

CalendarAiDetail CalendarAiDetail::fromJson(const json::WireValue &json)
{
    return readAiDetail(asMap(json));
}

std::optional<CalendarMeetingSync> CalendarMeetingSync::fromJson(const std::optional<QCborMap> &json)
{
    return readMeetingSync(json);
}

std::optional<CalendarMeetingSync> CalendarMeetingSync::fromJson(const json::WireValue &json)
{
    return readMeetingSync(asMap(json));
}

std::optional<CalendarMeetingBrief> CalendarMeetingBrief::fromJson(const std::optional<QCborMap> &json)
{
    return readMeetingBrief(json);
}

std::optional<CalendarMeetingBrief> CalendarMeetingBrief::fromJson(const json::WireValue &json)
{
    return readMeetingBrief(asMap(json));
}

bool CalendarMeetingBrief::hasDisplayContent() const
{
    // Status 1 or 2 makes a brief worth showing even before it has text or items; with other
    // values some content is required.
    return meetingBriefStatus == 1 || meetingBriefStatus == 2 || !summary.trimmed().isEmpty() || !items.isEmpty();
}

std::optional<CalendarAttachment> CalendarAttachment::fromJson(const QCborMap &json, QString *formatError)
{
    return readAttachment(json, formatError);
}

std::optional<CalendarAttachment> CalendarAttachment::fromJson(const json::WireValue &json, QString *formatError)
{
    return readAttachment(json, formatError);
}

CalendarAttendee CalendarAttendee::fromJson(const QCborMap &json)
{
    return readAttendee(json);
}

CalendarAttendee CalendarAttendee::fromJson(const json::WireValue &json)
{
    return readAttendee(json);
}

std::optional<CalendarLinkedTask> CalendarLinkedTask::fromJson(const QCborMap &json, QString *formatError)
{
    return readLinkedTask(json, formatError);
}

std::optional<CalendarLinkedTask> CalendarLinkedTask::fromJson(const json::WireValue &json, QString *formatError)
{
    return readLinkedTask(json, formatError);
}

std::optional<CalendarSchedule> CalendarSchedule::fromJson(const QCborMap &json, QString *formatError)
{
    // A null formatError is accepted here, as setError checks the pointer before writing.
    return readSchedule(json, formatError);
}

std::optional<CalendarSchedule> CalendarSchedule::fromJson(const json::WireValue &json, QString *formatError)
{
    return readSchedule(json, formatError);
}

std::optional<CalendarTask> CalendarTask::fromJson(const QCborMap &json, QString *formatError)
{
    return readTask(json, formatError);
}

std::optional<CalendarTask> CalendarTask::fromJson(const json::WireValue &json, QString *formatError)
{
    return readTask(json, formatError);
}

CalendarBriefing CalendarBriefing::fromJson(const QCborMap &json)
{
    return readBriefing(json);
}

CalendarBriefing CalendarBriefing::fromJson(const json::WireValue &json)
{
    return readBriefing(json);
}

bool CalendarBriefing::hasContent() const
{
    // Loads that are all 0 do not count as content, so a briefing with only such values is left
    // out of the agenda.
    return !tips.isEmpty() || !summaryText.isEmpty() || !title.isEmpty() || !description.isEmpty()
        || std::any_of(loadValList.begin(), loadValList.end(), [](double v) { return v > 0; });
}

CalendarAgenda CalendarAgenda::fromJson(const QCborMap &json)
{
    return readAgenda(json);
}

CalendarAgenda CalendarAgenda::fromJson(const json::WireValue &json)
{
    return readAgenda(json);
}

} // namespace vexo
