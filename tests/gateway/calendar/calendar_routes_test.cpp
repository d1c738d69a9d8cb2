/*
 * Checks the demo calendar in two ways: by seeding a data object directly and reading its agenda,
 * and by asking a running gateway for a day's schedules over HTTP. The HTTP test takes its tokens
 * straight from the gateway's account state, so no login calls are needed. Times are milliseconds
 * since the epoch, and days begin at local midnight.
 */
#include "tests/support/gateway_fixture.h"
#include "tools/gateway/account_state.h"
#include "tools/gateway/calendar_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

using vexo::gateway::CalendarState;
using vexo::gateway::CalendarUserData;
using vexo::test::waitUntil;

namespace {

// JSON numbers are doubles; present-day epoch milliseconds are far below 2^53, so the cast back to
// an integer loses nothing.
qint64 startOf(const QJsonValue &schedule)
{
    return qint64(schedule.toObject().value("startTime").toDouble());
}
qint64 endOf(const QJsonValue &schedule)
{
    return qint64(schedule.toObject().value("endTime").toDouble());
}

class CalendarRoutes : public vexo::test::GatewayFixture
{
protected:
    // Returns an empty object when the body is not a JSON object, so a check on resCode then sees
    // an empty string. The status is written only if a pointer is given.
    QJsonObject get(const QString &path, const QUrlQuery &query, const QString &userId, const QString &token,
                    int *status = nullptr)
    {
        QNetworkAccessManager nam;
        QUrl url = baseUrl().resolved(QUrl(path));
        url.setQuery(query);
        QNetworkRequest request(url);
        request.setRawHeader("x-platform-type", "5");
        request.setRawHeader("x-user-id", userId.toUtf8());
        // An empty token leaves the header out altogether, which is how the 401 case below is
        // made.
        if (!token.isEmpty())
            request.setRawHeader("x-user-token", token.toUtf8());
        std::unique_ptr<QNetworkReply> reply(nam.get(request));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        if (status)
            *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return QJsonDocument::fromJson(reply->readAll()).object();
    }
};

} // namespace

TEST(CalendarDemoWeekTest, HoldsOverlapsAnAllDayAMultiDayAndARepeatingSchedule)
{
    CalendarUserData data;
    // A fixed Wednesday morning keeps the result independent of the day on which the test runs.
    const QDateTime now(QDate(2024, 3, 6), QTime(8, 0), Qt::LocalTime);
    CalendarState::seedDemoWeek(data, now);
    const qint64 today = QDateTime(now.date(), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    const QJsonObject day = CalendarState::agendaBetween(data, today, today + 24LL * 3600 * 1000, "dailyBriefing");
    const QJsonArray timed = day.value("scheduleList").toArray();
    // Only neighbours are compared: 9:00-10:00 followed by 9:30-11:00 overlaps because 9:30 is
    // before 10:00. Lists of none or one leave the flag false.
    bool overlapping = false;
    for (int i = 0; i + 1 < timed.size(); ++i)
        overlapping = overlapping || startOf(timed[i + 1]) < endOf(timed[i]);
    EXPECT_TRUE(overlapping) << "two meetings of today overlap";
    EXPECT_FALSE(day.value("dailyScheduleList").toArray().isEmpty()) << "the multi-day trip covers today";
    EXPECT_TRUE(day.value("dailyBriefing").isObject());

    int allDay = 0;
    int multiDay = 0;
    int repeating = 0;
    for (const QJsonObject &s : data.schedules) {
        const qint64 length = qint64(s.value("endTime").toDouble() - s.value("startTime").toDouble());
        if (s.value("isDaily").toBool())
            ++allDay;
        // Counts entries longer than 24 hours, and timed ones that end on another local date:
        // 22:00 to 01:00 counts although it lasts three hours. An all-day entry of exactly 24
        // hours does not, while a longer one adds to both counters.
        if (length > 24LL * 3600 * 1000 || (!s.value("isDaily").toBool() &&
                                           QDateTime::fromMSecsSinceEpoch(qint64(s.value("startTime").toDouble())).date() !=
                                               QDateTime::fromMSecsSinceEpoch(qint64(s.value("endTime").toDouble())).date()))
            ++multiDay;
        if (s.value("isRepeat").toBool())
            ++repeating;
    }
    EXPECT_GE(allDay, 2);
    EXPECT_GE(multiDay, 2);
    EXPECT_GE(repeating, 5);
    EXPECT_FALSE(data.tasks.isEmpty());
}

TEST_F(CalendarRoutes, TheDayListNeedsTheUsersOwnSessionAndItsQuery)
{
    gateway().setSeeded(true);
    const QString token = gateway().areaState<vexo::gateway::AccountState>().issueToken("30001", 5);
    const QString path = QStringLiteral("/quarnasst-focus/api/v1/schedules/30001");
    const qint64 midnight = QDateTime(QDate::currentDate(), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    QUrlQuery query;
    query.addQueryItem("date", QString::number(midnight));
    query.addQueryItem("isShowSysSync", "0");
    query.addQueryItem("deviceId", "desktop-30001");

    int status = 0;
    const QJsonObject seeded = get(path, query, "30001", token, &status);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(seeded.value("resCode").toString(), "OK");
    EXPECT_FALSE(seeded.value("resContent").toObject().value("scheduleList").toArray().isEmpty());

    get(path, query, "30001", QString(), &status);
    EXPECT_EQ(status, 401);

    // This token is valid for 30002, but the path still names 30001, so the refusal is FORBIDDEN
    // and not the 401 of a missing token.
    const QString otherToken = gateway().areaState<vexo::gateway::AccountState>().issueToken("30002", 5);
    EXPECT_EQ(get(path, query, "30002", otherToken).value("resCode").toString(), "FORBIDDEN");

    QUrlQuery noDate;
    noDate.addQueryItem("deviceId", "desktop-30001");
    EXPECT_EQ(get(path, noDate, "30001", token).value("resCode").toString(), "PARAM_INVALID");
}
