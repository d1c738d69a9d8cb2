/*
 * Takes a JSON list of changed events, applies each through the calendar bridge and counts
 * successes and failures. An update walks the schedules nested under each calendar entry and
 * converts them to bridge arguments; a deletion needs only the two ids of each entry. Bad elements
 * are counted and skipped, so one of them does not stop the rest. The bridge implemented here
 * reports failure for both operations, so a successful result needs a subclass passed to the
 * service.
 */
#include "services/calendar/system_calendar_operate_service.h"

#include "services/calendar/system_calendar_event_converter.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vexo {

namespace {

// Anything other than an array or an object gives an empty list, which operate answers with its
// invalid-data message.
QJsonArray operateEventList(const QJsonValue &events)
{
    if (events.isArray())
        return events.toArray();
    if (events.isObject())
        return QJsonArray{events};
    return {};
}

// Ids may arrive as text or as numbers: 42 and "42" both give "42". Other kinds, including a
// missing key, give empty text, which the callers treat as no id.
QString operateText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInteger());
    return {};
}

} // namespace

// Created on first use and kept until the program ends, so the reference a service holds by
// default stays valid.
DesktopSystemCalendarBridge &DesktopSystemCalendarBridge::instance()
{
    static DesktopSystemCalendarBridge bridge;
    return bridge;
}

QCoro::Task<std::optional<QString>> DesktopSystemCalendarBridge::createOrUpdateEvent(QVariantMap)
{
    co_return std::nullopt;
}

QCoro::Task<bool> DesktopSystemCalendarBridge::deleteEvent(QString, QString)
{
    co_return false;
}

SystemCalendarOperateService::SystemCalendarOperateService(DesktopSystemCalendarBridge &bridge)
    : m_bridge(bridge)
{
}

// The events are taken by value because the coroutine can suspend at each bridge call while it is
// still walking them. The service and its bridge must outlive the returned task. Bridge calls run
// one after another, in list order.
QCoro::Task<SystemCalendarOperateResult> SystemCalendarOperateService::operate(QJsonValue events, bool update)
{
    const QJsonArray list = operateEventList(events);
    SystemCalendarOperateResult result;
    if (list.isEmpty()) {
        result.message = QStringLiteral("event data is invalid");
        co_return result;
    }
    for (const QJsonValue &element : list) {
        if (!element.isObject()) {
            ++result.failureCount;
            continue;
        }
        const QJsonObject event = element.toObject();
        if (update) {
            const QString calendarId =
                operateText(event.value(QStringLiteral("calendarInfo")).toObject().value(QStringLiteral("calendarId")));
            const QJsonArray schedules = event.value(QStringLiteral("scheduleList")).toArray();
            if (calendarId.isEmpty()) {
                // Without a calendar id none of the entry's schedules can be applied, so each
                // counts as failed: three schedules add 3, and an empty list still adds 1.
                result.failureCount += schedules.isEmpty() ? 1 : int(schedules.size());
                continue;
            }
            for (const QJsonValue &schedule : schedules) {
                const std::optional<QVariantMap> arguments = schedule.isObject()
                    ? SystemCalendarEventConverter::toDeviceEventArgs(
                          SysScheduleVal::fromJson(QCborMap::fromJsonObject(schedule.toObject())), calendarId)
                    : std::nullopt;
                // A schedule that is not an object and one the converter refuses both end up here,
                // without a bridge call.
                if (!arguments) {
                    ++result.failureCount;
                    continue;
                }
                const std::optional<QString> id = co_await m_bridge.createOrUpdateEvent(*arguments);
                // An empty id counts as a failure just like none.
                if (id && !id->isEmpty())
                    ++result.successCount;
                else
                    ++result.failureCount;
            }
            continue;
        }
        const QString calendarId = operateText(event.value(QStringLiteral("calendarId")));
        const QString eventId = operateText(event.value(QStringLiteral("localSystemId")));
        if (calendarId.isEmpty() || eventId.isEmpty()) {
            ++result.failureCount;
            continue;
        }
        if (co_await m_bridge.deleteEvent(calendarId, eventId))
            ++result.successCount;
        else
            ++result.failureCount;
    }
    // One success is enough: 2 applied and 1 failed is still ok, and only the message and counts
    // show the failure.
    result.ok = result.successCount > 0;
    result.message = update ? QStringLiteral("更新成功 %1 个，更新失败 %2 个").arg(result.successCount).arg(result.failureCount)
                            : QStringLiteral("删除成功 %1 个，删除失败 %2 个").arg(result.successCount).arg(result.failureCount);
    co_return result;
}

} // namespace vexo
