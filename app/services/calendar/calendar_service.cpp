#include "services/calendar/calendar_service.h"

#include "common/json_read.h"
#include "common/preference_store.h"
#include "network/http_json.h"
#include "services/auth/auth_service.h"

#include <QJsonObject>
#include <QUrl>

namespace vexo {

namespace {

// The schedule calls are stricter than HttpJson::isOk: status 200 and "resCode" exactly "OK".
struct CalendarScheduleAnswer
{
    HttpWireEnvelope envelope;
    std::optional<QString> errorMessage; // set when the call did not succeed

    [[nodiscard]] json::WireValue content() const { return envelope.body.value(QLatin1String("resContent")); }
};

CalendarScheduleAnswer readCalendarScheduleAnswer(const HttpResult &answer, const QString &fallback)
{
    CalendarScheduleAnswer read{HttpJson::wireEnvelope(answer), std::nullopt};
    if (answer.error || !answer.response) {
        read.errorMessage = CalendarService::kNetworkError;
        return read;
    }
    const json::WireValue body = json::objectOrEmpty(read.envelope.body);
    const json::WireValue code = body.value(QLatin1String("resCode"));
    const bool ok = answer.response->statusCode == 200 && code.isString() && code.toString() == QLatin1String("OK");
    if (!ok) {
        const QString message = json::trimmedText(body.value(QLatin1String("resMessage")));
        read.errorMessage = message.isEmpty() ? fallback : message;
    }
    return read;
}

QString calendarPathFor(const QString &prefix, const QString &component)
{
    return prefix + QString::fromUtf8(QUrl::toPercentEncoding(component));
}

CalendarAgenda emptyCalendarAgenda()
{
    return CalendarAgenda{};
}

} // namespace

QString DesktopCalendarDeviceId::resolve(const PreferenceStore *prefs)
{
    if (!prefs)
        return {};
    return prefs->getString(kPrefKey).value_or(QString());
}

CalendarService::CalendarService(HttpManager &http, SessionSource session, std::shared_ptr<const PreferenceStore> prefs)
    : m_http(http)
    , m_session(std::move(session))
    , m_prefs(std::move(prefs))
{
}

std::optional<UserSession> CalendarService::currentSession() const
{
    std::optional<UserSession> session = m_session ? m_session() : std::nullopt;
    if (session && !session->isValid())
        return std::nullopt;
    return session;
}

QString CalendarService::deviceIdFor(const UserSession &session) const
{
    const QString stored = DesktopCalendarDeviceId::resolve(m_prefs.get());
    return stored.isEmpty() ? QStringLiteral("desktop-") + session.userId : stored;
}

HttpQuery CalendarService::listQuery(const QDateTime &date, const QString &deviceId)
{
    const QDateTime midnight = calendarDayStart(date);
    return {{QStringLiteral("date"), QString::number(midnight.toMSecsSinceEpoch())},
            {QStringLiteral("isShowSysSync"), QStringLiteral("0")},
            {QStringLiteral("deviceId"), deviceId}};
}

QCoro::Task<CalendarAgendaResult> CalendarService::fetchAgendaList(QString path, QDateTime date, QString fallback)
{
    const std::optional<UserSession> session = currentSession();
    if (!session)
        co_return CalendarAgendaResult::failure(kSessionExpired);
    QCoro::Task<HttpResult> request = HttpJson::get(
        m_http, calendarPathFor(path, session->userId), {.query = listQuery(date, deviceIdFor(*session))});
    const HttpResult answer = co_await request;
    const CalendarScheduleAnswer read = readCalendarScheduleAnswer(answer, fallback);
    if (read.errorMessage)
        co_return CalendarAgendaResult::failure(*read.errorMessage);
    CalendarAgendaResult result;
    result.agenda = CalendarAgenda::fromJson(json::objectOrEmpty(read.content()));
    co_return result;
}

QCoro::Task<CalendarAgendaResult> CalendarService::fetchDaily(QDateTime date)
{
    return fetchAgendaList(kDailyPath, std::move(date), kDailyFailed);
}

QCoro::Task<CalendarAgendaResult> CalendarService::fetchWeekly(QDateTime weekStart)
{
    return fetchAgendaList(kWeeklyPath, std::move(weekStart), kWeeklyFailed);
}

QCoro::Task<CalendarAgendaResult> CalendarService::fetchMonthView(int year, int month)
{
    const std::optional<UserSession> session = currentSession();
    if (!session)
        co_return CalendarAgendaResult::failure(kSessionExpired);
    QCoro::Task<HttpResult> request =
        HttpJson::get(m_http, calendarPathFor(kMonthViewPath, session->userId),
                      {.query = {{QStringLiteral("year"), QString::number(year)},
                                 {QStringLiteral("month"), QString::number(month)}}});
    const HttpResult answer = co_await request;
    const CalendarScheduleAnswer read = readCalendarScheduleAnswer(answer, kMonthFailed);
    if (read.errorMessage)
        co_return CalendarAgendaResult::failure(*read.errorMessage);
    QList<CalendarMonthDaySummary> days;
    const json::WireValue content = read.content();
    if (content.isArray()) {
        for (const json::WireValue &element : json::arrayOrEmpty(content)) {
            if (element.isMap())
                days.append(CalendarMonthDaySummary::fromJson(element));
        }
    }
    CalendarAgendaResult result;
    result.agenda = emptyCalendarAgenda();
    result.monthDays = std::move(days);
    co_return result;
}

QCoro::Task<CalendarAgendaResult> CalendarService::fetchYearView(int year)
{
    const std::optional<UserSession> session = currentSession();
    if (!session)
        co_return CalendarAgendaResult::failure(kSessionExpired);
    QCoro::Task<HttpResult> request = HttpJson::get(m_http, calendarPathFor(kYearViewPath, session->userId),
                                                    {.query = {{QStringLiteral("year"), QString::number(year)}}});
    const HttpResult answer = co_await request;
    const CalendarScheduleAnswer read = readCalendarScheduleAnswer(answer, kYearFailed);
    if (read.errorMessage)
        co_return CalendarAgendaResult::failure(*read.errorMessage);
    CalendarAgendaResult result;
    result.agenda = emptyCalendarAgenda();
    result.yearBusy = CalendarYearBusyMap::fromJson(read.content());
    co_return result;
}

QCoro::Task<CalendarScheduleResult> CalendarService::fetchScheduleDetail(QString scheduleId)
{
    const std::optional<UserSession> session = currentSession();
    if (!session)
        co_return CalendarScheduleResult{std::nullopt, kSessionExpired};
    QCoro::Task<HttpResult> request = HttpJson::get(m_http, calendarPathFor(kDetailPath, session->userId),
                                                    {.query = {{QStringLiteral("scheduleId"), scheduleId}}});
    const HttpResult answer = co_await request;
    const CalendarScheduleAnswer read = readCalendarScheduleAnswer(answer, kDetailFailed);
    if (read.errorMessage)
        co_return CalendarScheduleResult{std::nullopt, read.errorMessage};
    const json::WireValue content = read.content();
    if (!content.isMap())
        co_return CalendarScheduleResult{std::nullopt, kDetailFailed};
    // A schedule the reader refuses (no id) counts as a failed read, as a throwing reader would.
    std::optional<CalendarSchedule> schedule = CalendarSchedule::fromJson(content);
    if (!schedule)
        co_return CalendarScheduleResult{std::nullopt, kNetworkError};
    co_return CalendarScheduleResult{std::move(schedule), std::nullopt};
}

QCoro::Task<CalendarPreferenceResult> CalendarService::fetchSchedulePreference()
{
    const std::optional<UserSession> session = currentSession();
    if (!session)
        co_return CalendarPreferenceResult{std::nullopt, kSessionExpired};
    QCoro::Task<HttpResult> request = HttpJson::get(m_http, calendarPathFor(kPreferencePath, session->userId));
    const HttpResult answer = co_await request;
    const CalendarScheduleAnswer read = readCalendarScheduleAnswer(answer, kPreferenceLoadFailed);
    if (read.errorMessage)
        co_return CalendarPreferenceResult{std::nullopt, read.errorMessage};
    co_return CalendarPreferenceResult{CalendarSchedulePreference::fromJson(read.content()), std::nullopt};
}

QCoro::Task<CalendarPreferenceResult> CalendarService::updateSchedulePreference(std::optional<int> firstWeekday,
                                                                                 std::optional<bool> showLunarCalendar)
{
    const std::optional<UserSession> session = currentSession();
    if (!session)
        co_return CalendarPreferenceResult{std::nullopt, kSessionExpired};
    const QJsonObject body = CalendarSchedulePreference::toPutBody(firstWeekday, showLunarCalendar).toJsonObject();
    QCoro::Task<HttpResult> request = HttpJson::put(m_http, calendarPathFor(kPreferencePath, session->userId), body);
    const HttpResult answer = co_await request;
    const CalendarScheduleAnswer read = readCalendarScheduleAnswer(answer, kPreferenceSaveFailed);
    if (read.errorMessage)
        co_return CalendarPreferenceResult{std::nullopt, read.errorMessage};
    const json::WireValue content = read.content();
    if (content.isMap())
        co_return CalendarPreferenceResult{CalendarSchedulePreference::fromJson(content), std::nullopt};
    CalendarSchedulePreference sent;
    sent.firstDayOfWeek = firstWeekday && *firstWeekday != 7 ? 1 : 0;
    sent.showLunarCalendar = showLunarCalendar.value_or(false);
    co_return CalendarPreferenceResult{sent, std::nullopt};
}

CalendarService::SessionSource calendarSessionOf(const std::shared_ptr<AuthService> &auth)
{
    std::weak_ptr<AuthService> weak = auth;
    return [weak]() -> std::optional<UserSession> {
        const std::shared_ptr<AuthService> service = weak.lock();
        return service ? service->session() : std::nullopt;
    };
}

} // namespace vexo
