#include "models/system_calendar_models.h"

#include "common/json_read.h"
#include "common/json_text_form.h"

#include <QJsonArray>

namespace vexo {

using namespace json;

namespace {

QJsonValue at(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key));
}

std::optional<QString> text(const QJsonObject &o, const char *key)
{
    return textFormOrNone(at(o, key));
}

std::optional<qint64> whole(const QJsonObject &o, const char *key)
{
    return truncatedNumber(at(o, key));
}

std::optional<double> real(const QJsonObject &o, const char *key)
{
    return realNumberOrNone(at(o, key));
}

template <typename T>
std::optional<T> nested(const QJsonObject &o, const char *key)
{
    const QJsonValue value = at(o, key);
    if (!value.isObject())
        return std::nullopt;
    return T::fromJson(value.toObject());
}

std::optional<QList<std::optional<qint64>>> wholeList(const QJsonObject &o, const char *key)
{
    const QJsonValue value = at(o, key);
    if (!value.isArray())
        return std::nullopt;
    QList<std::optional<qint64>> list;
    for (const QJsonValue &element : value.toArray())
        list.append(truncatedNumber(element));
    return list;
}

class Writer
{
public:
    template <typename T>
    Writer &put(const char *key, const std::optional<T> &value)
    {
        if (value)
            m_json.insert(QLatin1String(key), toValue(*value));
        return *this;
    }
    [[nodiscard]] QJsonObject json() const { return m_json; }

private:
    static QJsonValue toValue(const QString &v) { return v; }
    static QJsonValue toValue(qint64 v) { return v; }
    static QJsonValue toValue(double v) { return v; }
    static QJsonValue toValue(bool v) { return v; }
    template <typename T>
    static QJsonValue toValue(const T &record) requires requires { record.toJson(); }
    {
        return record.toJson();
    }
    template <typename T>
    static QJsonValue toValue(const QList<T> &list)
    {
        QJsonArray array;
        for (const T &element : list)
            array.append(toValue(element));
        return array;
    }
    static QJsonValue toValue(const std::optional<qint64> &v) { return v ? QJsonValue(*v) : QJsonValue(); }

    QJsonObject m_json;
};

} // namespace

SystemCalendarInfo SystemCalendarInfo::fromJson(const QJsonObject &json)
{
    const QJsonValue readOnly = at(json, "isReadOnly");
    return SystemCalendarInfo { text(json, "calendarId"), text(json, "name"),
        readOnly.isBool() ? std::optional(readOnly.toBool()) : std::nullopt, text(json, "accountName"),
        text(json, "accountType") };
}

QJsonObject SystemCalendarInfo::toJson() const
{
    return Writer()
        .put("calendarId", calendarId)
        .put("name", name)
        .put("isReadOnly", isReadOnly)
        .put("accountName", accountName)
        .put("accountType", accountType)
        .json();
}

SysScheduleBasicInfo SysScheduleBasicInfo::fromJson(const QJsonObject &json)
{
    return SysScheduleBasicInfo { text(json, "title"), text(json, "description"), text(json, "url"),
        text(json, "appMemo"), text(json, "locationName"), real(json, "longitude"), real(json, "latitude") };
}

QJsonObject SysScheduleBasicInfo::toJson() const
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

SysScheduleInfo SysScheduleInfo::fromJson(const QJsonObject &json)
{
    return SysScheduleInfo { text(json, "startTime"), text(json, "endTime"),
        isJsonTrue(at(json, "isAllDay")) || isJsonTrue(at(json, "isDaily")), text(json, "ianaTimezone") };
}

QJsonObject SysScheduleInfo::toJson() const
{
    return Writer()
        .put("startTime", startTime)
        .put("endTime", endTime)
        .put("isAllDay", std::optional(isAllDay))
        .put("ianaTimezone", ianaTimezone)
        .json();
}

SysScheduleRecurrenceEnd SysScheduleRecurrenceEnd::fromJson(const QJsonObject &json)
{
    return SysScheduleRecurrenceEnd { whole(json, "type"), text(json, "value") };
}

QJsonObject SysScheduleRecurrenceEnd::toJson() const
{
    return Writer().put("type", type).put("value", value).json();
}

SysScheduleRecurrence SysScheduleRecurrence::fromJson(const QJsonObject &json)
{
    return SysScheduleRecurrence { whole(json, "frequency"), whole(json, "interval"), wholeList(json, "daysOfWeek"),
        nested<SysScheduleRecurrenceEnd>(json, "endCondition") };
}

QJsonObject SysScheduleRecurrence::toJson() const
{
    return Writer()
        .put("frequency", frequency)
        .put("interval", interval)
        .put("daysOfWeek", daysOfWeek)
        .put("endCondition", endCondition)
        .json();
}

SysScheduleAttendee SysScheduleAttendee::fromJson(const QJsonObject &json)
{
    return SysScheduleAttendee { text(json, "name"), text(json, "email"), whole(json, "role") };
}

QJsonObject SysScheduleAttendee::toJson() const
{
    return Writer().put("name", name).put("email", email).put("role", role).json();
}

SysScheduleExtInfo SysScheduleExtInfo::fromJson(const QJsonObject &json)
{
    return SysScheduleExtInfo { whole(json, "availability"), text(json, "status"), text(json, "sourceApp") };
}

QJsonObject SysScheduleExtInfo::toJson() const
{
    return Writer().put("availability", availability).put("status", status).put("sourceApp", sourceApp).json();
}

SysScheduleVal SysScheduleVal::fromJson(const QJsonObject &json)
{
    SysScheduleVal val;
    val.cloudEventId = text(json, "cloudEventId");
    val.localSystemId = text(json, "localSystemId");
    val.version = whole(json, "version");
    val.basicInfo = nested<SysScheduleBasicInfo>(json, "basicInfo");
    val.scheduleInfo = nested<SysScheduleInfo>(json, "scheduleInfo");
    val.recurrence = nested<SysScheduleRecurrence>(json, "recurrence");
    val.reminders = wholeList(json, "reminders");
    if (const QJsonValue attendees = at(json, "attendees"); attendees.isArray()) {
        val.attendees.emplace();
        for (const QJsonValue &element : attendees.toArray()) {
            if (element.isObject())
                val.attendees->append(SysScheduleAttendee::fromJson(element.toObject()));
        }
    }
    val.extInfo = nested<SysScheduleExtInfo>(json, "extInfo");
    return val;
}

QJsonObject SysScheduleVal::toJson() const
{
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

SystemCalendarVal SystemCalendarVal::fromJson(const QJsonObject &json)
{
    SystemCalendarVal val;
    val.calendarInfo = nested<SystemCalendarInfo>(json, "calendarInfo");
    if (const QJsonValue list = at(json, "scheduleList"); list.isArray()) {
        val.scheduleList.emplace();
        for (const QJsonValue &element : list.toArray()) {
            if (element.isObject())
                val.scheduleList->append(SysScheduleVal::fromJson(element.toObject()));
        }
    }
    return val;
}

QJsonObject SystemCalendarVal::toJson() const
{
    return Writer().put("calendarInfo", calendarInfo).put("scheduleList", scheduleList).json();
}

QJsonObject SystemCalendarListItem::toJson() const
{
    const auto value = [](const auto &v) { return v ? QJsonValue(*v) : QJsonValue(); };
    return QJsonObject { { QStringLiteral("id"), value(id) }, { QStringLiteral("name"), value(name) },
        { QStringLiteral("isReadOnly"), value(isReadOnly) }, { QStringLiteral("isDefault"), value(isDefault) },
        { QStringLiteral("color"), value(color) }, { QStringLiteral("accountName"), value(accountName) },
        { QStringLiteral("accountType"), value(accountType) }, { QStringLiteral("selected"), value(selected) } };
}

} // namespace vexo
