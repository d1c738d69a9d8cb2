/*
 * Reads the calendar's focus card, meeting references and display preference from wire data, and
 * builds and checks the draft of a calendar entry. The fromJson overloads for a CBOR map and for a
 * wire value share one reader template per type, so both accept the same field names. Drafts are
 * assembled in CalendarEntryDraft::schedule, which toDraft also uses to carry over an existing
 * schedule. Building a draft does not check it; validationError is a separate call.
 */
#include "models/calendar_entry_draft.h"

#include "common/json_calendar_coercion.h"
#include "common/json_read.h"

namespace vexo {

using namespace json::calendar;
using json::at;
using json::objectAt;

namespace {

const QString defaultIcon = QStringLiteral("![icon](General)");

// The auto parameter makes this a template, so one body serves both input types of fromJson. The
// title and the action may each come under one of three names.
CalendarFocusDeepRisk readFocusDeepRisk(const auto &json)
{
    return CalendarFocusDeepRisk { firstText({ at(json, "title"), at(json, "risk"), at(json, "name") }),
        firstText({ at(json, "action"), at(json, "suggestion"), at(json, "desc") }) };
}

CalendarFocusDeepMeeting readFocusDeepMeeting(const auto &json)
{
    return CalendarFocusDeepMeeting { asString(at(json, "meetingId")),
        asString(valueOr(json, QStringLiteral("meetingTitle"), QStringLiteral("title"))) };
}

CalendarFocusDeep readFocusDeep(const auto &json)
{
    const auto focusInfo = objectAt(json, "focusInfo");
    const auto target = objectAt(json, "meetingTarget");
    const auto focus = objectAt(json, "meetingFocus");
    const auto materials = objectAt(json, "materialList");

    CalendarFocusDeep card;
    // The candidates are listed with the nested focusInfo title ahead of the one on the card
    // itself.
    card.title = firstText({ at(focusInfo, "title"), at(json, "title") });
    card.summary = firstText({ at(target, "summary"), at(target, "desc"), at(target, "description"), at(target, "goal") });
    // Agenda entries come as plain strings or as objects with the text under one of several names.
    // Strings are trimmed, and objects that give no text are left out.
    for (const auto &element : json::arrayOrEmpty(at(focus, "agendaList"))) {
        if (element.isString() && !element.toString().trimmed().isEmpty()) {
            card.agendaList.append(element.toString().trimmed());
            continue;
        }
        if (const auto object = asMap(element)) {
            const QString text = firstText({ at(*object, "title"), at(*object, "content"), at(*object, "text"),
                at(*object, "desc") });
            if (!text.isEmpty())
                card.agendaList.append(text);
        }
    }
    for (const auto &element : json::arrayOrEmpty(at(json, "riskActionList"))) {
        if (!element.isMap())
            continue;
        const CalendarFocusDeepRisk risk = CalendarFocusDeepRisk::fromJson(json::objectOrEmpty(element));
        // The title decides: a risk that has only an action is dropped.
        if (!risk.title.isEmpty())
            card.riskActionList.append(risk);
    }
    for (const auto &element : json::arrayOrEmpty(at(materials, "meetingList"))) {
        if (!element.isMap())
            continue;
        const CalendarFocusDeepMeeting meeting = CalendarFocusDeepMeeting::fromJson(json::objectOrEmpty(element));
        // One of the two is enough here, so a meeting without a title stays if it has an id.
        if (!meeting.meetingId.isEmpty() || !meeting.meetingTitle.isEmpty())
            card.meetingList.append(meeting);
    }
    for (const auto &element : json::arrayOrEmpty(at(materials, "fileList"))) {
        if (!element.isMap())
            continue;
        // Files and tasks decide for themselves whether an element is usable: their fromJson
        // returns an optional, and an empty one is skipped.
        if (auto attachment = CalendarAttachment::fromJson(json::objectOrEmpty(element)))
            card.fileList.append(*attachment);
    }
    for (const auto &element : json::arrayOrEmpty(at(json, "relatedTaskList"))) {
        if (!element.isMap())
            continue;
        if (auto task = CalendarLinkedTask::fromJson(json::objectOrEmpty(element)))
            card.relatedTaskList.append(*task);
    }
    return card;
}

CalendarMeetingReference readMeetingReference(const auto &json)
{
    // Older records name them id and title.
    return CalendarMeetingReference { json::calendar::firstTextAt(json, { "meetingId", "id" }),
        json::calendar::firstTextAt(json, { "meetingTitle", "title" }) };
}

CalendarSchedulePreference readSchedulePreference(const auto &json)
{
    // Both callers pass an optional map, so a preference that is absent gives the default values
    // of the struct.
    if (!json)
        return CalendarSchedulePreference {};
    return CalendarSchedulePreference { asInt(at(*json, "firstDayOfWeek"), 0),
        asBool(at(*json, "showLunarCalendar")) };
}

} // namespace

CalendarFocusDeepRisk CalendarFocusDeepRisk::fromJson(const QCborMap &json)
{
    return readFocusDeepRisk(json);
}

CalendarFocusDeepRisk CalendarFocusDeepRisk::fromJson(const json::WireValue &json)
{
    return readFocusDeepRisk(json);
}

CalendarFocusDeepMeeting CalendarFocusDeepMeeting::fromJson(const QCborMap &json)
{
    return readFocusDeepMeeting(json);
}

CalendarFocusDeepMeeting CalendarFocusDeepMeeting::fromJson(const json::WireValue &json)
{
    return readFocusDeepMeeting(json);
}

CalendarFocusDeep CalendarFocusDeep::fromJson(const QCborMap &json)
{
    return readFocusDeep(json);
}

CalendarFocusDeep CalendarFocusDeep::fromJson(const json::WireValue &json)
{
    return readFocusDeep(json);
}

// Unusable list elements were already left out while reading, so a card whose lists held nothing
// else counts as empty.
bool CalendarFocusDeep::hasContent() const
{
    return !title.isEmpty() || !summary.isEmpty() || !agendaList.isEmpty() || !riskActionList.isEmpty()
        || !meetingList.isEmpty() || !fileList.isEmpty() || !relatedTaskList.isEmpty();
}

CalendarDraftAttachment CalendarDraftAttachment::fromAttachment(const CalendarAttachment &attachment)
{
    return CalendarDraftAttachment { attachment.name, attachment.size, attachment.type, attachment.url, attachment.thumbUrl };
}

QCborMap CalendarDraftAttachment::toJson() const
{
    QCborMap json { { QStringLiteral("name"), name }, { QStringLiteral("size"), size }, { QStringLiteral("type"), type },
        { QStringLiteral("url"), url } };
    // An empty thumbnail address is left out entirely, while the other four keys are written even
    // when their values are empty.
    if (!thumbUrl.isEmpty())
        json.insert(QStringLiteral("thumbUrl"), thumbUrl);
    return json;
}

CalendarMeetingReference CalendarMeetingReference::fromJson(const QCborMap &json)
{
    return readMeetingReference(json);
}

CalendarMeetingReference CalendarMeetingReference::fromJson(const json::WireValue &json)
{
    return readMeetingReference(json);
}

// Writes the current key names, so a reference read from id and title is sent back as meetingId
// and meetingTitle.
QCborMap CalendarMeetingReference::toJson() const
{
    return QCborMap { { QStringLiteral("meetingId"), meetingId }, { QStringLiteral("meetingTitle"), meetingTitle } };
}

CalendarEntryDraft CalendarEntryDraft::schedule(const Required &r, const Optional &o)
{
    CalendarEntryDraft d;
    d.title = r.title;
    d.startTime = r.startTime;
    d.endTime = r.endTime;
    d.type = o.type;
    d.icon = o.icon;
    d.isDaily = r.isDaily;
    d.isRepeat = r.isRepeat;
    d.repeatTime = r.repeatTime;
    d.repeatUnit = r.repeatUnit;
    d.isRemind = r.isRemind;
    d.remindTime = r.remindTime;
    d.remindUnit = r.remindUnit;
    d.isCreateAiSuggestion = o.isCreateAiSuggestion;
    d.participant = r.participant;
    // A structured place wins over the plain text. Without one, the text is used for both the name
    // and the location, with zeros for the two remaining values.
    d.locationInfo = o.locationInfo ? *o.locationInfo : CalendarLocationInfo { o.location, o.location, 0, 0 };
    d.remark = r.remark;
    d.attachments = o.attachments;
    d.data = o.data;
    return d;
}

CalendarEntryDraft CalendarEntryDraft::schedule(const Required &required)
{
    return schedule(required, Optional {});
}

// Reports one error at a time, the title first, so a draft with a blank title and a bad range
// gives titleRequired.
std::optional<CalendarEntryValidationError> CalendarEntryDraft::validationError() const
{
    if (title.trimmed().isEmpty())
        return CalendarEntryValidationError::titleRequired;
    if (isDaily) {
        // Daily entries are compared by local date only, so one that starts and ends on the same
        // day passes whatever its clock times. The conversion comes first because the same moment
        // can fall on another date in UTC. Other entries need an end strictly after the start.
        if (endTime.toLocalTime().date() < startTime.toLocalTime().date())
            return CalendarEntryValidationError::invalidRange;
    } else if (!(endTime > startTime)) {
        return CalendarEntryValidationError::invalidRange;
    }
    return std::nullopt;
}

// Carries a schedule over into a draft, filling gaps on the way: an empty icon becomes the default
// one, and an empty structured place is rebuilt from the location text. The composer form keeps
// the result as the base of an edit.
CalendarEntryDraft toDraft(const CalendarSchedule &s)
{
    CalendarEntryDraft::Optional optional;
    optional.type = s.type;
    optional.icon = s.icon.isEmpty() ? defaultIcon : s.icon;
    optional.isCreateAiSuggestion = s.isCreateAiSuggestion;
    optional.locationInfo
        = s.locationInfo.isEmpty() ? CalendarLocationInfo { s.locationText, s.locationText, 0, 0 } : s.locationInfo;
    for (const CalendarAttachment &attachment : s.fileList)
        optional.attachments.append(CalendarDraftAttachment::fromAttachment(attachment));
    optional.data = s.data;
    // These values fill Required by position. Neighbours of the same type, such as startTime and
    // endTime or participant and remark, could be swapped without a compile error.
    return CalendarEntryDraft::schedule({ s.title, s.startTime, s.endTime, s.isDaily, s.isRepeat, s.repeatTime,
                                            s.repeatUnit, s.isRemind, s.remindTime, s.remindUnit, s.participant, s.remark },
        optional);
}

CalendarSchedulePreference CalendarSchedulePreference::fromJson(const std::optional<QCborMap> &json)
{
    return readSchedulePreference(json);
}

CalendarSchedulePreference CalendarSchedulePreference::fromJson(const json::WireValue &json)
{
    return readSchedulePreference(asMap(json));
}

// Only the settings that are given go into the body, so one can be changed without sending the
// other; with neither, the map is empty.
QCborMap CalendarSchedulePreference::toPutBody(std::optional<int> firstWeekday, std::optional<bool> showLunarCalendar)
{
    QCborMap body;
    // Only two values are ever sent: 7 becomes 0, and every other day becomes 1, so 1 and 3 both
    // give 1.
    if (firstWeekday)
        body.insert(QStringLiteral("firstDayOfWeek"), *firstWeekday == 7 ? 0 : 1);
    if (showLunarCalendar)
        body.insert(QStringLiteral("showLunarCalendar"), *showLunarCalendar);
    return body;
}

} // namespace vexo
