/*
 * Common ground for the calendar tests: a signed-in user, a calendar service on the in-process
 * gateway, and helpers that prepare the gateway and read back its log. A test plants schedules or
 * arms a fault, makes its call, then looks at the result and the logged requests. The user fields
 * decide what the session callback returns, so changing them affects services that are already
 * built.
 */
#pragma once

#include "network/http_json.h"
#include "services/calendar/calendar_service.h"
#include "tests/net/network/http_test_support.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QTime>

namespace vexo::test {

// A local moment: the tests pass in any time zone because client and stand-in share it.
inline QDateTime localAt(int y, int m, int d, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(y, m, d), QTime(hour, minute), Qt::LocalTime);
}

// A schedule in the wire form of the schedule service.
inline QJsonObject wireSchedule(const QString &id, const QString &title, const QDateTime &start, const QDateTime &end,
                                bool allDay = false)
{
    // The rule id is derived from the schedule id, so "s1" gets "rule-s1". Times are milliseconds
    // since the epoch as doubles, which hold such values exactly.
    return {{"scheduleId", id},
            {"scheduleRuleId", QStringLiteral("rule-") + id},
            {"title", title},
            {"type", 1},
            {"startTime", double(start.toMSecsSinceEpoch())},
            {"endTime", double(end.toMSecsSinceEpoch())},
            {"isDaily", allDay}};
}

inline QJsonObject wireTask(const QString &id, const QString &title, const QDateTime &due)
{
    // A task has no start; its due moment goes out as endTime.
    return {{"taskId", id}, {"title", title}, {"endTime", double(due.toMSecsSinceEpoch())}};
}

// A signed-in user whose schedule calls go to the stand-in gateway.
class CalendarFixture : public HttpManagerFixture
{
protected:
    void SetUp() override
    {
        HttpManagerFixture::SetUp();
        signIn(QStringLiteral("20001"));
        service = std::make_shared<CalendarService>(http(), [this] { return session(); });
    }

    // An empty user id means signed out and gives no session at all, instead of one with blank
    // fields.
    [[nodiscard]] std::optional<UserSession> session() const
    {
        if (userId.isEmpty())
            return std::nullopt;
        UserSession s;
        s.userId = userId;
        s.userToken = userToken;
        return s;
    }

    void signOut()
    {
        userId.clear();
        userToken.clear();
        // The headers are cached, so they have to be rebuilt after the user fields are cleared.
        http().refreshHeaderCache();
    }

    QJsonObject control(const QString &name, QJsonObject body)
    {
        // A client of its own, so control calls do not pass through the one under test.
        HttpManager client([this] { return config(); }, {});
        const HttpResult result =
            run(client.post(QStringLiteral("/__control/calendar/") + name, {.data = QJsonValue(body)}));
        EXPECT_TRUE(result.ok());
        return HttpJson::asMap(result).value(QStringLiteral("resContent")).toObject();
    }

    void setSchedules(const QJsonArray &schedules, const QJsonArray &tasks = {}, const QJsonObject &briefing = {})
    {
        QJsonObject body{{"userId", userId}, {"schedules", schedules}, {"tasks", tasks}};
        // Without a briefing the key is left out altogether instead of being sent as an empty
        // object.
        if (!briefing.isEmpty())
            body.insert("briefing", briefing);
        control(QStringLiteral("schedules"), body);
    }

    void failNext(const QString &path, int status, const QString &resCode = {}, const QString &resMessage = {},
                  bool drop = false)
    {
        gateway::GatewayFault fault;
        fault.path = path;
        fault.status = status;
        fault.resCode = resCode;
        fault.resMessage = resMessage;
        fault.drop = drop;
        // Qt sends a GET again once after a connection closed without an answer.
        fault.count = drop ? 2 : 1;
        gateway().addFault(fault);
    }

    [[nodiscard]] QList<gateway::GatewayRequest> requestsUnder(const QString &prefix) const
    {
        QList<gateway::GatewayRequest> found;
        // The cast is there because gateway() is not const, while this method only reads the log.
        for (const gateway::GatewayRequest &request : const_cast<CalendarFixture *>(this)->gateway().requestLog()) {
            if (request.path().startsWith(prefix))
                found.append(request);
        }
        return found;
    }

    std::shared_ptr<CalendarService> service;
};

} // namespace vexo::test
