#include "tools/gateway/calendar_state.h"
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_request.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/gateway_session.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

namespace vexo::gateway {

namespace {

const QString kEntryFocusApi = QStringLiteral("/quarnasst-focus/api");

using EntryHandler =
    std::function<void(const QString &user, CalendarUserData &, const GatewayRequest &, QHttpServerResponder &)>;

// A signed-in call; with a "userId" (query or body) it must name the token's user.
GatewayServer::RouteHandler forEntryUser(GatewayServer &server, EntryHandler handler)
{
    return [&server, handler = std::move(handler)](const GatewayRequest &request, QHttpServerResponder &&responder) {
        const std::optional<QString> user = requireSession(server, request, responder);
        if (!user)
            return;
        QString claimed = request.queryValue(QStringLiteral("userId"));
        if (claimed.isEmpty())
            claimed = request.bodyObject().value(QStringLiteral("userId")).toString();
        if (!claimed.isEmpty() && claimed != *user) {
            writeFailure(responder, QStringLiteral("FORBIDDEN"), QStringLiteral("user mismatch"));
            return;
        }
        handler(*user, server.areaState<CalendarState>().of(*user, server.isSeeded()), request, responder);
    };
}

// The path's last component after prefix: the user id of a create, the schedule id of a change.
QString entryPathTail(const GatewayRequest &request, const QString &prefix) { return request.path().mid(prefix.size()); }

std::optional<qint64> entryLocalMs(const QJsonObject &body, const QString &dateKey, const QString &timeKey)
{
    const QDate date = QDate::fromString(body.value(dateKey).toString(), QStringLiteral("yyyy-MM-dd"));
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
    if (title.isEmpty() || !start || !end)
        return false;
    const bool allDay = body.value(QStringLiteral("isDaily")).toBool();
    if (allDay) {
        // An all-day range runs from its first day's midnight to the midnight after its last day.
        const QDate first = QDate::fromString(body.value(QStringLiteral("startDate")).toString(), QStringLiteral("yyyy-MM-dd"));
        const QDate last = QDate::fromString(body.value(QStringLiteral("endDate")).toString(), QStringLiteral("yyyy-MM-dd"));
        if (last < first)
            return false;
        start = QDateTime(first, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
        end = QDateTime(last.addDays(1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    } else if (*end <= *start) {
        return false;
    }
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
    schedule.insert(QStringLiteral("startTime"), double(*start));
    schedule.insert(QStringLiteral("endTime"), double(*end));
    return true;
}

qsizetype entryIndexOf(const CalendarUserData &data, const QString &scheduleId)
{
    for (qsizetype i = 0; i < data.schedules.size(); ++i) {
        if (data.schedules[i].value(QStringLiteral("scheduleId")).toString() == scheduleId)
            return i;
    }
    return -1;
}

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
        return scope == 3 || other.value(QStringLiteral("startTime")).toDouble() >= from;
    });
}

// The place a schedule names, as the recent-locations list gives it.
QJsonArray entryRecentPlaces(const CalendarUserData &data)
{
    QJsonArray places;
    QStringList seen;
    for (auto it = data.schedules.crbegin(); it != data.schedules.crend(); ++it) {
        const QJsonObject place = it->value(QStringLiteral("locationInfo")).toObject();
        const QString key = place.value(QStringLiteral("name")).toString() + QLatin1Char('\n') +
                            place.value(QStringLiteral("location")).toString();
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

    const QString schedule = kEntryFocusApi + QStringLiteral("/v2/schedule/");
    server.addPrefixRoute(Method::Post, schedule,
                          forEntryUser(server, [schedule](const QString &user, CalendarUserData &data,
                                                          const GatewayRequest &request, QHttpServerResponder &responder) {
                              if (entryPathTail(request, schedule) != user) {
                                  writeFailure(responder, QStringLiteral("FORBIDDEN"), QStringLiteral("user mismatch"));
                                  return;
                              }
                              const QString number = QString::number(++data.createdCount);
                              QJsonObject created{{"scheduleId", QStringLiteral("created-") + number},
                                                  {"scheduleRuleId", QStringLiteral("created-rule-") + number},
                                                  {"status", 0},
                                                  {"isSysSync", false},
                                                  {"isReadOnly", false}};
                              if (!applyEntryBody(request.bodyObject(), created)) {
                                  --data.createdCount;
                                  writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("日程参数错误"));
                                  return;
                              }
                              data.schedules.append(created);
                              writeOk(responder, created.value(QStringLiteral("scheduleRuleId")));
                          }));
    server.addPrefixRoute(Method::Put, schedule,
                          forEntryUser(server, [schedule](const QString &, CalendarUserData &data,
                                                          const GatewayRequest &request, QHttpServerResponder &responder) {
                              const QJsonObject body = request.bodyObject();
                              const qsizetype index = entryIndexOf(data, entryPathTail(request, schedule));
                              if (!entryScope(request.queryValue(QStringLiteral("modifyType"))) ||
                                  body.value(QStringLiteral("userId")).toString().isEmpty()) {
                                  writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("modifyType and userId required"));
                                  return;
                              }
                              if (index < 0 || data.schedules[index].value(QStringLiteral("scheduleRuleId")).toString() !=
                                                   body.value(QStringLiteral("scheduleRuleId")).toString()) {
                                  writeFailure(responder, QStringLiteral("SCHEDULE_NOT_FOUND"), QStringLiteral("日程不存在"));
                                  return;
                              }
                              QJsonObject changed = data.schedules[index];
                              if (!applyEntryBody(body, changed)) {
                                  writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("日程参数错误"));
                                  return;
                              }
                              data.schedules[index] = changed;
                              writeOk(responder, QJsonArray());
                          }));
    server.addPrefixRoute(Method::Delete, schedule,
                          forEntryUser(server, [schedule](const QString &, CalendarUserData &data,
                                                          const GatewayRequest &request, QHttpServerResponder &responder) {
                              const qsizetype index = entryIndexOf(data, entryPathTail(request, schedule));
                              const std::optional<int> scope = entryScope(request.queryValue(QStringLiteral("deleteType")));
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
                              const qsizetype index = entryIndexOf(data, request.queryValue(QStringLiteral("scheduleId")));
                              if (index < 0) {
                                  writeFailure(responder, QStringLiteral("SCHEDULE_NOT_FOUND"), QStringLiteral("日程不存在"));
                                  return;
                              }
                              QJsonObject &target = data.schedules[index];
                              const QString title = target.value(QStringLiteral("title")).toString();
                              target.insert(QStringLiteral("isCreateAiSuggestion"), true);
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
                              const QString title = data.schedules[index].value(QStringLiteral("title")).toString();
                              writeOk(responder,
                                      QJsonObject{{"focusInfo", QJsonObject{{"title", title}}},
                                                  {"meetingTarget", QJsonObject{{"summary", QStringLiteral("对齐「%1」的结论与分工").arg(title)}}},
                                                  {"meetingFocus", QJsonObject{{"agendaList", QJsonArray{QStringLiteral("回顾上次结论"),
                                                                                                         QStringLiteral("确认下一步")}}}},
                                                  {"riskActionList", QJsonArray{QJsonObject{{"title", QStringLiteral("时间不足")}}}}});
                          }));

    server.addRoute(Method::Get, kEntryFocusApi + QStringLiteral("/v2/schedule/map"),
                    forEntryUser(server, [](const QString &, CalendarUserData &data, const GatewayRequest &request,
                                            QHttpServerResponder &responder) {
                        if (request.queryValue(QStringLiteral("userId")).isEmpty()) {
                            writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("userId required"));
                            return;
                        }
                        writeOk(responder, QJsonObject{{"mapInfoList", entryRecentPlaces(data)}});
                    }));
}

} // namespace vexo::gateway
