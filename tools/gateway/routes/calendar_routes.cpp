/*
 * Answers the calendar calls of the gateway from the per-user CalendarUserData in the server's
 * CalendarState area. A signed-in call first passes forCalendarPathUser, which resolves the
 * session, compares the user id in the path and hands the route's handler that user's data by
 * reference. The handler then checks its query or body and writes one reply, so each failed check
 * has to return at once. The control routes take the user id from the body instead and write the
 * same data, so what a test posts there is what the signed-in reads answer afterwards.
 */
#include "tools/gateway/calendar_state.h"
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/gateway_session.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vexo::gateway {

namespace {

// The full prefixes built on this end in a slash, so that what follows them is the bare user id.
const QString kCalendarFocusApi = QStringLiteral("/quarnasst-focus/api");

using CalendarHandler = std::function<void(CalendarUserData &, const GatewayRequest &, QHttpServerResponder &)>;

// The user id the path ends with must be the signed-in user's, as on the real service.
GatewayServer::RouteHandler forCalendarPathUser(GatewayServer &server, const QString &prefix, CalendarHandler handler)
{
    // prefix is copied into the handler because the QString it comes from is a local of
    // register_calendar_routes and is gone by the time a request arrives. server is held by
    // reference and has to outlive its routes.
    return [&server, prefix, handler = std::move(handler)](const GatewayRequest &request,
                                                           QHttpServerResponder &&responder) {
        // requireSession is given the responder to refuse with, so an empty result ends the call
        // without a second reply.
        const std::optional<QString> user = requireSession(server, request, responder);
        if (!user)
            return;
        // Everything after the prefix is compared, so extra segments count as a mismatch: for user
        // 42 the rest "42" passes and "42/x" is FORBIDDEN.
        if (request.path().mid(prefix.size()) != *user) {
            writeFailure(responder, QStringLiteral("FORBIDDEN"), QStringLiteral("user mismatch"));
            return;
        }
        // The data is looked up for each request and only after both checks, so a refused call
        // does not reach the calendar state.
        handler(server.areaState<CalendarState>().of(*user, server.isSeeded()), request, responder);
    };
}

// Tells a bad number from zero: "0" gives 0, while an empty text, "12x" or a value beyond 64 bits
// gives nullopt.
std::optional<qint64> calendarWholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// The day and week lists: "date" (epoch ms of the client's local midnight) and "deviceId" are
// required. The list runs to the local midnight spanDays on, which is 23 or 25 hours a day away
// where the clocks change.
CalendarHandler calendarAgendaList(int spanDays, QString briefingKey)
{
    // Both values are copied into the handler, so the same code serves the daily list with a span
    // of 1 and the weekly one with 7.
    return [spanDays, briefingKey](CalendarUserData &data, const GatewayRequest &request, QHttpServerResponder &responder) {
        const std::optional<qint64> from = calendarWholeNumber(request.queryValue(QStringLiteral("date")));
        // The start is tested for being absent and not for being zero, so date=0 is accepted.
        // deviceId only has to be there; the list does not depend on it.
        if (!from || request.queryValue(QStringLiteral("deviceId")).isEmpty()) {
            writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("date and deviceId required"));
            return;
        }
        // The date is taken in the gateway's local time zone, so client and gateway must share a
        // zone for "date" to be a midnight here. Adding days to the date and not 86,400,000 ms per
        // day keeps the end on a midnight: over a 23-hour day the list spans 82,800,000 ms.
        const QDate first = QDateTime::fromMSecsSinceEpoch(*from).date();
        const qint64 to = QDateTime(first.addDays(spanDays), QTime(0, 0)).toMSecsSinceEpoch();
        writeOk(responder, CalendarState::agendaBetween(data, *from, to, briefingKey));
    };
}

// Shared by the preference GET, the PUT and the control route, so all three answer the stored
// values in one shape.
QJsonObject calendarPreferenceJson(const CalendarUserData &data)
{
    return {{"firstDayOfWeek", data.firstDayOfWeek}, {"showLunarCalendar", data.showLunarCalendar}};
}

} // namespace

// The schedule service: day and week lists, month and year views, schedule detail and the
// display preference. Controls under /__control/calendar/ set a user's schedules.
void register_calendar_routes(GatewayServer &server)
{
    using Method = GatewayServer::Method;

    const QString daily = kCalendarFocusApi + QStringLiteral("/v1/schedules/");
    server.addPrefixRoute(Method::Get, daily, forCalendarPathUser(server, daily, calendarAgendaList(1, QStringLiteral("dailyBriefing"))));

    const QString weekly = kCalendarFocusApi + QStringLiteral("/v1/schedule/weekly/");
    server.addPrefixRoute(Method::Get, weekly,
                          forCalendarPathUser(server, weekly, calendarAgendaList(7, QStringLiteral("weeklyBriefing"))));

    const QString month = kCalendarFocusApi + QStringLiteral("/v3/focus/schedule/month-view/");
    server.addPrefixRoute(Method::Get, month,
                          forCalendarPathUser(server, month, [](CalendarUserData &data, const GatewayRequest &request,
                                                        QHttpServerResponder &responder) {
                              const std::optional<qint64> year = calendarWholeNumber(request.queryValue(QStringLiteral("year")));
                              const std::optional<qint64> m = calendarWholeNumber(request.queryValue(QStringLiteral("month")));
                              // The range is tested on the 64-bit value, before the cast to int,
                              // so a huge month is refused and cannot wrap round into 1 to 12.
                              if (!year || !m || *m < 1 || *m > 12) {
                                  writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("year and month required"));
                                  return;
                              }
                              writeOk(responder, CalendarState::monthView(data, int(*year), int(*m)));
                          }));

    const QString year = kCalendarFocusApi + QStringLiteral("/v3/focus/schedule/year-view/");
    server.addPrefixRoute(Method::Get, year,
                          forCalendarPathUser(server, year, [](CalendarUserData &data, const GatewayRequest &request,
                                                       QHttpServerResponder &responder) {
                              const std::optional<qint64> y = calendarWholeNumber(request.queryValue(QStringLiteral("year")));
                              if (!y) {
                                  writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("year required"));
                                  return;
                              }
                              writeOk(responder, CalendarState::yearView(data, int(*y)));
                          }));

    // The weekly prefix starts with this one too. Were a weekly path to reach this route, the rest
    // would read "weekly/42" and fail the user check, so keep the overlap in mind when changing
    // either path or the order of registration.
    const QString detail = kCalendarFocusApi + QStringLiteral("/v1/schedule/");
    server.addPrefixRoute(Method::Get, detail,
                          forCalendarPathUser(server, detail, [](CalendarUserData &data, const GatewayRequest &request,
                                                         QHttpServerResponder &responder) {
                              const std::optional<QJsonObject> found =
                                  CalendarState::schedule(data, request.queryValue(QStringLiteral("scheduleId")));
                              // The search covers the caller's own data, so the id of another
                              // user's schedule ends here like an unknown one.
                              if (!found) {
                                  writeFailure(responder, QStringLiteral("SCHEDULE_NOT_FOUND"), QStringLiteral("日程不存在"));
                                  return;
                              }
                              writeOk(responder, *found);
                          }));

    const QString preference = kCalendarFocusApi + QStringLiteral("/v3/focus/schedule/preference/");
    server.addPrefixRoute(Method::Get, preference,
                          forCalendarPathUser(server, preference, [](CalendarUserData &data, const GatewayRequest &,
                                                             QHttpServerResponder &responder) {
                              writeOk(responder, calendarPreferenceJson(data));
                          }));
    server.addPrefixRoute(Method::Put, preference,
                          forCalendarPathUser(server, preference, [](CalendarUserData &data, const GatewayRequest &request,
                                                             QHttpServerResponder &responder) {
                              const QJsonObject body = request.bodyObject();
                              const QJsonValue first = body.value(QStringLiteral("firstDayOfWeek"));
                              const QJsonValue lunar = body.value(QStringLiteral("showLunarCalendar"));
                              // Either field may be left out, but one that is present with the
                              // wrong type, null included, refuses the whole call. Both are tested
                              // before either is stored, so a bad body leaves the preference as it
                              // was.
                              if ((!first.isUndefined() && !first.isDouble()) || (!lunar.isUndefined() && !lunar.isBool())) {
                                  writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("bad preference"));
                                  return;
                              }
                              // Only 0 and 1 are stored: 0 stays 0 and other whole numbers become
                              // 1, so 6 is kept as 1. A fraction such as 1.5 makes toInt fall back
                              // to 0.
                              if (first.isDouble())
                                  data.firstDayOfWeek = first.toInt() == 0 ? 0 : 1;
                              if (lunar.isBool())
                                  data.showLunarCalendar = lunar.toBool();
                              // Answers the merged preference, so a partial update also returns
                              // the field it did not touch.
                              writeOk(responder, calendarPreferenceJson(data));
                          }));

    // {"userId", "schedules": [wire objects], "tasks": [...], "briefing": {...} or absent}: replaces
    // the user's data (no demo week is added afterwards).
    server.addRoute(Method::Post, QStringLiteral("/__control/calendar/schedules"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const QJsonObject body = request.bodyObject();
                        CalendarUserData &data =
                            server.areaState<CalendarState>().of(body.value(QStringLiteral("userId")).toString(), false);
                        // A missing list reads as an empty array, so a body with nothing but
                        // "userId" empties the user's schedules and tasks.
                        data.schedules.clear();
                        for (const QJsonValue &s : body.value(QStringLiteral("schedules")).toArray())
                            data.schedules.append(s.toObject());
                        data.tasks.clear();
                        for (const QJsonValue &t : body.value(QStringLiteral("tasks")).toArray())
                            data.tasks.append(t.toObject());
                        const QJsonValue briefing = body.value(QStringLiteral("briefing"));
                        // Anything but an object, null included, takes the briefing away.
                        data.briefing = briefing.isObject() ? std::optional(briefing.toObject()) : std::nullopt;
                        writeOk(responder);
                    });
    // {"userId", "firstDayOfWeek", "showLunarCalendar"}: the user's stored preference.
    server.addRoute(Method::Post, QStringLiteral("/__control/calendar/preference"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const QJsonObject body = request.bodyObject();
                        CalendarUserData &data =
                            server.areaState<CalendarState>().of(body.value(QStringLiteral("userId")).toString(), false);
                        // Fields left out keep their value. Unlike the signed-in PUT this stores
                        // the number as given, so 6 stays 6 and a test can set values the PUT
                        // would fold.
                        if (body.contains(QStringLiteral("firstDayOfWeek")))
                            data.firstDayOfWeek = body.value(QStringLiteral("firstDayOfWeek")).toInt();
                        if (body.contains(QStringLiteral("showLunarCalendar")))
                            data.showLunarCalendar = body.value(QStringLiteral("showLunarCalendar")).toBool();
                        writeOk(responder, calendarPreferenceJson(data));
                    });
}

} // namespace vexo::gateway
