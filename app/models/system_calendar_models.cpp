/*
 * Converts the calendar records to and from CBOR maps. For reading, each record has one template
 * reader that serves both fromJson overloads, so a QCborMap and a WireValue follow the same field
 * rules. A reader builds nested records through their own fromJson, which leads from
 * SystemCalendarVal down to schedules, recurrences and attendees. For writing, those records chain
 * their fields through Writer, which skips empty optionals and calls toJson on nested records.
 * SystemCalendarListItem stands apart: it is only written, and it keeps every key. Key names are
 * repeated in the reader and in toJson, so a rename must touch both.
 */
#include "models/system_calendar_models.h"

#include "common/json_read.h"
#include "common/json_text_form.h"

#include <QCborArray>

namespace vexo {

using namespace json;

namespace {

// Single route for the text fields of the calendar records, so a change to the conversion here
// reaches ids, names and times alike.
std::optional<QString> fieldTextForm(const auto &o, const char *key)
{
    return textFormOrNone(at(o, key));
}

std::optional<qint64> whole(const auto &o, const char *key)
{
    return truncatedNumber(at(o, key));
}

std::optional<double> real(const auto &o, const char *key)
{
    return realNumberOrNone(at(o, key));
}

// Reads a child record only when the value is a map; a missing key, an array or a scalar gives
// none. An empty map still gives a record, so {"recurrence": {}} reads as a present recurrence
// without fields and is written back as an empty map.
template <typename T>
std::optional<T> nested(const auto &o, const char *key)
{
    const auto value = at(o, key);
    if (!value.isMap())
        return std::nullopt;
    // The type of the extracted object picks the fromJson overload, so a nested record stays on
    // the same source kind as its parent.
    return T::fromJson(objectOrEmpty(value));
}

// Reads an array of whole numbers and keeps "absent" apart from "empty": a value that is not an
// array gives none, while [] gives a present list of length 0.
std::optional<QList<std::optional<qint64>>> wholeList(const auto &o, const char *key)
{
    const auto value = at(o, key);
    if (!value.isArray())
        return std::nullopt;
    QList<std::optional<qint64>> list;
    // An element that yields no number is stored as an empty entry instead of being dropped, so
    // the list keeps the length and positions of the source array.
    for (const auto &element : arrayOrEmpty(value))
        list.append(truncatedNumber(element));
    return list;
}

// Collects present fields into a map through chained put calls. Which toValue overload applies is
// settled at compile time from the field's type, so a new kind of field may need an overload here.
class Writer
{
public:
    template <typename T>
    Writer &put(const char *key, const std::optional<T> &value)
    {
        // An empty optional adds no key at all, which lets a reader tell a missing field from an
        // empty text or a zero.
        if (value)
            m_json.insert(QLatin1String(key), toValue(*value));
        return *this;
    }
    // Returns the map by value because the toJson methods call this on a temporary Writer that is
    // gone at the end of the statement.
    [[nodiscard]] QCborMap json() const { return m_json; }

private:
    static QCborValue toValue(const QString &v) { return v; }
    static QCborValue toValue(qint64 v) { return v; }
    static QCborValue toValue(double v) { return v; }
    // Needed beside the numeric overloads: a bool converts equally well to qint64 and to double,
    // so without this one the call would be ambiguous.
    static QCborValue toValue(bool v) { return v; }
    // Takes part only for types that have a toJson, which is how nested records and list elements
    // of record type are written recursively.
    template <typename T>
    static QCborValue toValue(const T &record) requires requires { record.toJson(); }
    {
        return record.toJson();
    }
    // Converts element by element through the overloads of this class, so lists of records and
    // lists of optional numbers share this code. An empty list becomes an empty array.
    template <typename T>
    static QCborValue toValue(const QList<T> &list)
    {
        QCborArray array;
        for (const T &element : list)
            array.append(toValue(element));
        return array;
    }
    // Serves the lists built by wholeList. An empty entry becomes a default QCborValue instead of
    // being skipped, so later entries keep their index.
    static QCborValue toValue(const std::optional<qint64> &v) { return v ? QCborValue(*v) : QCborValue(); }

    QCborMap m_json;
};

SystemCalendarInfo readSystemCalendarInfo(const auto &json)
{
    // Only a real boolean counts. A 1 or the text "true" leaves the field empty, so it is not
    // mistaken for a stated false.
    const auto readOnly = at(json, "isReadOnly");
    // The initializers are positional and must follow the declaration order in the header. Most of
    // these fields share one type, so swapping two of them would still compile and put values in
    // the wrong fields.
    return SystemCalendarInfo { fieldTextForm(json, "calendarId"), fieldTextForm(json, "name"),
        readOnly.isBool() ? std::optional(readOnly.toBool()) : std::nullopt, fieldTextForm(json, "accountName"),
        fieldTextForm(json, "accountType") };
}

SysScheduleBasicInfo readSysScheduleBasicInfo(const auto &json)
{
    // Positional as well: longitude comes before latitude, and both are doubles, so the compiler
    // would not notice an exchange.
    return SysScheduleBasicInfo { fieldTextForm(json, "title"), fieldTextForm(json, "description"), fieldTextForm(json, "url"),
        fieldTextForm(json, "appMemo"), fieldTextForm(json, "locationName"), real(json, "longitude"), real(json, "latitude") };
}

SysScheduleInfo readSysScheduleInfo(const auto &json)
{
    // Either of two keys can mark an all-day schedule: {"isAllDay": false, "isDaily": true} reads
    // as true. Only isAllDay is written back, so the isDaily spelling does not survive a round
    // trip.
    return SysScheduleInfo { fieldTextForm(json, "startTime"), fieldTextForm(json, "endTime"),
        isJsonTrue(at(json, "isAllDay")) || isJsonTrue(at(json, "isDaily")), fieldTextForm(json, "ianaTimezone") };
}

SysScheduleRecurrenceEnd readSysScheduleRecurrenceEnd(const auto &json)
{
    return SysScheduleRecurrenceEnd { whole(json, "type"), fieldTextForm(json, "value") };
}

SysScheduleRecurrence readSysScheduleRecurrence(const auto &json)
{
    return SysScheduleRecurrence { whole(json, "frequency"), whole(json, "interval"), wholeList(json, "daysOfWeek"),
        nested<SysScheduleRecurrenceEnd>(json, "endCondition") };
}

SysScheduleAttendee readSysScheduleAttendee(const auto &json)
{
    return SysScheduleAttendee { fieldTextForm(json, "name"), fieldTextForm(json, "email"), whole(json, "role") };
}

SysScheduleExtInfo readSysScheduleExtInfo(const auto &json)
{
    return SysScheduleExtInfo { whole(json, "availability"), fieldTextForm(json, "status"), fieldTextForm(json, "sourceApp") };
}

// Fills the record by field name, so its order here is free. No field is required: an empty map
// gives a value with every field empty.
SysScheduleVal readSysScheduleVal(const auto &json)
{
    SysScheduleVal val;
    val.cloudEventId = fieldTextForm(json, "cloudEventId");
    val.localSystemId = fieldTextForm(json, "localSystemId");
    val.version = whole(json, "version");
    val.basicInfo = nested<SysScheduleBasicInfo>(json, "basicInfo");
    val.scheduleInfo = nested<SysScheduleInfo>(json, "scheduleInfo");
    val.recurrence = nested<SysScheduleRecurrence>(json, "recurrence");
    val.reminders = wholeList(json, "reminders");
    // The list is created as soon as the value is an array, before any element is looked at. An
    // array without usable elements therefore gives a present, empty list, not an absent one.
    if (const auto attendees = at(json, "attendees"); attendees.isArray()) {
        val.attendees.emplace();
        for (const auto &element : arrayOrEmpty(attendees)) {
            // Elements that are not maps are dropped, unlike in wholeList, so attendees can be
            // shorter than the source array and its indexes need not match.
            if (element.isMap())
                val.attendees->append(SysScheduleAttendee::fromJson(objectOrEmpty(element)));
        }
    }
    val.extInfo = nested<SysScheduleExtInfo>(json, "extInfo");
    return val;
}

SystemCalendarVal readSystemCalendarVal(const auto &json)
{
    SystemCalendarVal val;
    val.calendarInfo = nested<SystemCalendarInfo>(json, "calendarInfo");
    // Same rule as for attendees: a non-array leaves scheduleList empty as an optional, [] gives a
    // present list without entries, and elements other than maps are skipped without rejecting the
    // rest.
    if (const auto list = at(json, "scheduleList"); list.isArray()) {
        val.scheduleList.emplace();
        for (const auto &element : arrayOrEmpty(list)) {
            if (element.isMap())
                val.scheduleList->append(SysScheduleVal::fromJson(objectOrEmpty(element)));
        }
    }
    return val;
}

} // namespace

SystemCalendarInfo SystemCalendarInfo::fromJson(const QCborMap &json)
{
    return readSystemCalendarInfo(json);
}

SystemCalendarInfo SystemCalendarInfo::fromJson(const json::WireValue &json)
{
    return readSystemCalendarInfo(json);
}

QCborMap SystemCalendarInfo::toJson() const
{
    return Writer()
        .put("calendarId", calendarId)
        .put("name", name)
        .put("isReadOnly", isReadOnly)
        .put("accountName", accountName)
        .put("accountType", accountType)
        .json();
}

SysScheduleBasicInfo SysScheduleBasicInfo::fromJson(const QCborMap &json)
{
    return readSysScheduleBasicInfo(json);
}

SysScheduleBasicInfo SysScheduleBasicInfo::fromJson(const json::WireValue &json)
{
    return readSysScheduleBasicInfo(json);
}

QCborMap SysScheduleBasicInfo::toJson() const
{
    return Writer()
        .put("title", title)
        .put("description", description)
        .put("url", url)
        .put("appMemo", appMemo)
        .put("locationName", locationName)
        .put("longitude", longitude)
        .put("latitude", latitude)
        .json();
}

SysScheduleInfo SysScheduleInfo::fromJson(const QCborMap &json)
{
    return readSysScheduleInfo(json);
}

SysScheduleInfo SysScheduleInfo::fromJson(const json::WireValue &json)
{
    return readSysScheduleInfo(json);
}

QCborMap SysScheduleInfo::toJson() const
{
    // isAllDay is a plain bool, while put accepts only optionals. Wrapping it gives an optional
    // that is always filled, so the key is written for false too.
    return Writer()
        .put("startTime", startTime)
        .put("endTime", endTime)
        .put("isAllDay", std::optional(isAllDay))
        .put("ianaTimezone", ianaTimezone)
        .json();
}

SysScheduleRecurrenceEnd SysScheduleRecurrenceEnd::fromJson(const QCborMap &json)
{
    return readSysScheduleRecurrenceEnd(json);
}

SysScheduleRecurrenceEnd SysScheduleRecurrenceEnd::fromJson(const json::WireValue &json)
{
    return readSysScheduleRecurrenceEnd(json);
}

QCborMap SysScheduleRecurrenceEnd::toJson() const
{
    return Writer().put("type", type).put("value", value).json();
}

SysScheduleRecurrence SysScheduleRecurrence::fromJson(const QCborMap &json)
{
    return readSysScheduleRecurrence(json);
}

SysScheduleRecurrence SysScheduleRecurrence::fromJson(const json::WireValue &json)
{
    return readSysScheduleRecurrence(json);
}

QCborMap SysScheduleRecurrence::toJson() const
{
    return Writer()
        .put("frequency", frequency)
        .put("interval", interval)
        .put("daysOfWeek", daysOfWeek)
        .put("endCondition", endCondition)
        .json();
}

SysScheduleAttendee SysScheduleAttendee::fromJson(const QCborMap &json)
{
    return readSysScheduleAttendee(json);
}

SysScheduleAttendee SysScheduleAttendee::fromJson(const json::WireValue &json)
{
    return readSysScheduleAttendee(json);
}

QCborMap SysScheduleAttendee::toJson() const
{
    return Writer().put("name", name).put("email", email).put("role", role).json();
}

SysScheduleExtInfo SysScheduleExtInfo::fromJson(const QCborMap &json)
{
    return readSysScheduleExtInfo(json);
}

SysScheduleExtInfo SysScheduleExtInfo::fromJson(const json::WireValue &json)
{
    return readSysScheduleExtInfo(json);
}

QCborMap SysScheduleExtInfo::toJson() const
{
    return Writer().put("availability", availability).put("status", status).put("sourceApp", sourceApp).json();
}

SysScheduleVal SysScheduleVal::fromJson(const QCborMap &json)
{
    return readSysScheduleVal(json);
}

SysScheduleVal SysScheduleVal::fromJson(const json::WireValue &json)
{
    return readSysScheduleVal(json);
}

QCborMap SysScheduleVal::toJson() const
{
    // The nested records go through their own toJson here. A present but empty reminders or
    // attendees list is written as an empty array; an absent one leaves its key out.
    return Writer()
        .put("cloudEventId", cloudEventId)
        .put("localSystemId", localSystemId)
        .put("version", version)
        .put("basicInfo", basicInfo)
        .put("scheduleInfo", scheduleInfo)
        .put("recurrence", recurrence)
        .put("reminders", reminders)
        .put("attendees", attendees)
        .put("extInfo", extInfo)
        .json();
}

SystemCalendarVal SystemCalendarVal::fromJson(const QCborMap &json)
{
    return readSystemCalendarVal(json);
}

SystemCalendarVal SystemCalendarVal::fromJson(const json::WireValue &json)
{
    return readSystemCalendarVal(json);
}

QCborMap SystemCalendarVal::toJson() const
{
    return Writer().put("calendarInfo", calendarInfo).put("scheduleList", scheduleList).json();
}

QCborMap SystemCalendarListItem::toJson() const
{
    // Does not use Writer, because Writer would leave out the keys of empty fields. Here an empty
    // optional still yields a value, so the map has all eight keys whatever is set.
    const auto value = [](const auto &v) { return v ? QCborValue(*v) : QCborValue(); };
    return QCborMap { { QStringLiteral("id"), value(id) }, { QStringLiteral("name"), value(name) },
        { QStringLiteral("isReadOnly"), value(isReadOnly) }, { QStringLiteral("isDefault"), value(isDefault) },
        { QStringLiteral("color"), value(color) }, { QStringLiteral("accountName"), value(accountName) },
        { QStringLiteral("accountType"), value(accountType) }, { QStringLiteral("selected"), value(selected) } };
}

} // namespace vexo
