/*
 * Plays the far side of linking an Outlook or Google calendar, with accounts and authorisations
 * kept in the server's CalendarSyncState. A link runs in a fixed order: the auth-url call opens an
 * authorisation and returns a consent address, a visit to that address settles the outcome and on
 * success fills in the account, and the oauth result call reads both back. Calendar lists,
 * selections and provider syncs refuse an account that is not connected. Token-checked handlers
 * get their user from syncUser and must return at once when it gives none, since the reply has
 * been written by then.
 */
#include "tools/gateway/calendar_sync_state.h"
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_request.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/gateway_session.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

namespace vexo::gateway {

namespace {

// The next constant is built from this one when the program starts, and constants of one file are
// set up from top to bottom, so this has to stay first.
const QString kSyncBase = QStringLiteral("/quarnasst-focus/api/v2/schedule");
const QString kSyncCalendar = kSyncBase + QStringLiteral("/calendar/");
const QString kSyncControl = QStringLiteral("/__control/calendar-sync/");

// The match is exact, so "Google" is unknown. The routes test it before they ask for a session,
// which means an unknown provider ends as NOT_FOUND even without a token.
bool knownSyncProvider(const QString &provider)
{
    return provider == QLatin1String("outlook") || provider == QLatin1String("google");
}

// The token's user, after checking that neither the path's user (when there is one) nor the body's
// "userId" names another; none after answering.
std::optional<QString> syncUser(GatewayServer &server, const GatewayRequest &request, QHttpServerResponder &responder,
                                const QString &pathUser = QString())
{
    const std::optional<QString> user = requireSession(server, request, responder);
    if (!user)
        return std::nullopt;
    // A body without "userId", or with one that is not a string, reads as empty and makes no
    // claim. For user 42, {} passes and {"userId": "7"} is refused.
    const QString claimed = request.bodyObject().value(QStringLiteral("userId")).toString();
    // A null pathUser, the default, means that the route has no user in its path and skips that
    // half of the test; this is why isNull is asked and not isEmpty.
    if ((!pathUser.isNull() && pathUser != *user) || (!claimed.isEmpty() && claimed != *user)) {
        writeFailure(responder, QStringLiteral("FORBIDDEN"), QStringLiteral("user mismatch"));
        return std::nullopt;
    }
    return user;
}

// Meant for one segment after the path has been split, so that an encoded slash belongs to the id
// and is not a separator: "a%2Fb" becomes "a/b".
QString decodedComponent(const QString &part) { return QUrl::fromPercentEncoding(part.toUtf8()); }

// Counted from the list on each call, so there is no stored total to keep in step with selections.
// An entry without a boolean "selected" counts as not selected.
int selectedCount(const QJsonArray &calendars)
{
    int count = 0;
    for (const QJsonValue &calendar : calendars)
        count += calendar.toObject().value(QStringLiteral("selected")).toBool() ? 1 : 0;
    return count;
}

QJsonObject connectionJson(const QString &provider, const CalendarSyncAccount &account)
{
    QJsonObject json{{"provider", provider},
                     {"status", account.connected ? "CONNECTED" : "DISCONNECTED"},
                     {"connected", account.connected},
                     {"selectedCalendarCount", selectedCount(account.calendars)}};
    // The address is left out, not sent empty, when the account is not connected or has none.
    if (account.connected && !account.email.isEmpty())
        json.insert(QStringLiteral("accountEmail"), account.email);
    return json;
}

// Consenting again renews the flag and the address but keeps a calendar list that has entries, and
// with it the user's selection. The samples only fill an empty list.
void connectAccount(CalendarSyncAccount &account, const QString &provider, const QString &email)
{
    account.connected = true;
    account.email = email;
    if (account.calendars.isEmpty())
        account.calendars = CalendarSyncState::sampleCalendars(provider, email);
}

void answerCalendarGet(GatewayServer &server, const GatewayRequest &request, QHttpServerResponder &responder)
{
    // Both the number of parts and their words pick the route: "outlook/calendars/42" gives three
    // parts and lists calendars, while "outlook/calendars/42/" gives four and matches nothing.
    const QStringList parts = request.path().mid(kSyncCalendar.size()).split(QLatin1Char('/'));
    CalendarSyncState &state = server.areaState<CalendarSyncState>();
    if (parts.size() == 2 && parts[0] == QLatin1String("connections")) {
        const std::optional<QString> user = syncUser(server, request, responder, decodedComponent(parts[1]));
        if (!user)
            return;
        QJsonArray connections;
        // Both providers are listed whether linked or not, in this fixed order, so a client finds
        // an entry for each.
        for (const QString &provider : {QStringLiteral("outlook"), QStringLiteral("google")})
            connections.append(connectionJson(provider, state.account(*user, provider)));
        writeOk(responder, QJsonObject{{"connections", connections}});
        return;
    }
    if (parts.size() == 4 && knownSyncProvider(parts[0]) && parts[1] == QLatin1String("oauth")
        && parts[2] == QLatin1String("result")) {
        // The last part is a request id here and not a user, so syncUser gets no path user and the
        // owner is compared below.
        const std::optional<QString> user = syncUser(server, request, responder);
        if (!user)
            return;
        const CalendarSyncAuthorisation *authorisation = state.authorisation(decodedComponent(parts[3]));
        // A request that belongs to another user or provider gets the same answer as one that does
        // not exist, so the reply does not tell them apart. The null test has to come first.
        if (!authorisation || authorisation->userId != *user || authorisation->provider != parts[0]) {
            writeFailure(responder, QStringLiteral("NOT_FOUND"), QStringLiteral("授权请求不存在"));
            return;
        }
        QJsonObject result{{"status", authorisation->status}};
        // The status is the authorisation's but the address is the account's current one, so a
        // later change to the account shows here while the status stands.
        const CalendarSyncAccount &account = state.account(*user, parts[0]);
        if (authorisation->status == QLatin1String("success") && !account.email.isEmpty())
            result.insert(QStringLiteral("email"), account.email);
        // Only this exact status adds a message; other texts stored by the consent page are passed
        // on in "status" alone.
        if (authorisation->status == QLatin1String("failed"))
            result.insert(QStringLiteral("errorMessage"), QStringLiteral("授权失败"));
        writeOk(responder, result);
        return;
    }
    if (parts.size() == 3 && knownSyncProvider(parts[0]) && parts[1] == QLatin1String("calendars")) {
        const std::optional<QString> user = syncUser(server, request, responder, decodedComponent(parts[2]));
        if (!user)
            return;
        const CalendarSyncAccount &account = state.account(*user, parts[0]);
        if (!account.connected) {
            writeFailure(responder, QStringLiteral("NOT_CONNECTED"), QStringLiteral("账户未连接"));
            return;
        }
        // The array itself is the content, with calendars that are not selected included.
        writeOk(responder, account.calendars);
        return;
    }
    writeFailure(responder, QStringLiteral("NOT_FOUND"), QStringLiteral("no such route"));
}

void answerCalendarPost(GatewayServer &server, const GatewayRequest &request, QHttpServerResponder &responder)
{
    const QStringList parts = request.path().mid(kSyncCalendar.size()).split(QLatin1Char('/'));
    CalendarSyncState &state = server.areaState<CalendarSyncState>();
    const QJsonObject body = request.bodyObject();
    if (parts.size() == 3 && knownSyncProvider(parts[0]) && parts[1] == QLatin1String("oauth")
        && parts[2] == QLatin1String("auth-url")) {
        const std::optional<QString> user = syncUser(server, request, responder);
        if (!user)
            return;
        // The authorisation remembers the user and the provider, which lets the consent page
        // settle it from the id alone, without a token.
        const QString id = state.openAuthorisation(*user, parts[0]);
        const QString consent = server.baseUrl().toString() + kSyncControl + QStringLiteral("consent?requestId=") + id;
        // The expiry is in epoch milliseconds, 900,000 ms or 15 minutes from now.
        writeOk(responder, QJsonObject{{"requestId", id},
                                       {"authUrl", consent},
                                       {"expiresAt", double(QDateTime::currentMSecsSinceEpoch() + 900'000)}});
        return;
    }
    if (parts.size() == 4 && knownSyncProvider(parts[0]) && parts[1] == QLatin1String("calendars")
        && parts[2] == QLatin1String("selection")) {
        const std::optional<QString> user = syncUser(server, request, responder, decodedComponent(parts[3]));
        if (!user)
            return;
        CalendarSyncAccount &account = state.account(*user, parts[0]);
        // An empty array is accepted and deselects everything, but a missing or non-array value is
        // refused, so a malformed body cannot wipe the selection.
        if (!account.connected || !body.value(QStringLiteral("calendarIds")).isArray()) {
            writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("保存同步范围失败"));
            return;
        }
        QStringList chosen;
        for (const QJsonValue &id : body.value(QStringLiteral("calendarIds")).toArray())
            chosen.append(id.toString());
        QJsonArray calendars;
        // The ids replace the selection and do not add to it: with A and B listed, posting B sets
        // A to false and B to true, and an id not in the list has no effect. Entries are rebuilt
        // into a new array because toObject gives a copy, and an edit to the copy alone would be
        // lost.
        for (const QJsonValue &value : account.calendars) {
            QJsonObject calendar = value.toObject();
            calendar.insert(QStringLiteral("selected"),
                            chosen.contains(calendar.value(QStringLiteral("calendarId")).toString()));
            calendars.append(calendar);
        }
        account.calendars = calendars;
        writeOk(responder, calendars);
        return;
    }
    // Only Outlook syncs under this path; the Google call has a route of its own, registered
    // below.
    if (parts.size() == 3 && parts[0] == QLatin1String("outlook") && parts[1] == QLatin1String("sync")) {
        const std::optional<QString> user = syncUser(server, request, responder, decodedComponent(parts[2]));
        if (!user)
            return;
        CalendarSyncAccount &account = state.account(*user, parts[0]);
        if (!account.connected) {
            writeFailure(responder, QStringLiteral("NOT_CONNECTED"), QStringLiteral("账户未连接"));
            return;
        }
        ++account.syncCount;
        QJsonArray rules;
        // One rule id for each selected calendar, numbered from 1: two selected give rule-1 and
        // rule-2, and none gives an empty list, which is still a success.
        for (int i = 0; i < selectedCount(account.calendars); ++i)
            rules.append(QStringLiteral("rule-%1").arg(i + 1));
        writeOk(responder, QJsonObject{{"syncedRules", rules}});
        return;
    }
    if (parts.size() == 2 && knownSyncProvider(parts[0]) && parts[1] == QLatin1String("manage")) {
        const std::optional<QString> user = syncUser(server, request, responder);
        if (!user)
            return;
        CalendarSyncAccount &account = state.account(*user, parts[0]);
        // Type 1 asks whether the account is linked and type 2 unlinks it. A missing type reads as
        // 0 and is refused.
        const int type = body.value(QStringLiteral("type")).toInt();
        if (type == 1) {
            writeOk(responder, account.connected);
        } else if (type == 2) {
            // account refers to the stored entry, so this one assignment resets the flag, address,
            // calendars and sync count together. Unlinking an account that was not linked also
            // answers true.
            account = CalendarSyncAccount{};
            writeOk(responder, true);
        } else {
            writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("type must be 1 or 2"));
        }
        return;
    }
    writeFailure(responder, QStringLiteral("NOT_FOUND"), QStringLiteral("no such route"));
}

} // namespace

// External calendar connections: the state of the user's accounts, browser authorisations (whose
// consent page is a plain GET a test or the user's browser visits), calendar lists and
// selections, syncs and unbinding. Every call checks its token and takes the user from it.
void register_calendar_sync_routes(GatewayServer &server)
{
    using Method = GatewayServer::Method;

    // The responder can stay in this lambda and be lent out by reference, because the whole reply
    // is written before the lambda returns.
    server.addPrefixRoute(Method::Get, kSyncCalendar,
                          [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                              answerCalendarGet(server, request, responder);
                          });
    server.addPrefixRoute(Method::Post, kSyncCalendar,
                          [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                              answerCalendarPost(server, request, responder);
                          });

    // This path lies outside kSyncCalendar, so answerCalendarPost does not see it. The prefix is
    // captured by value because the handler needs its length on later requests.
    const QString googleSync = kSyncBase + QStringLiteral("/google-calendar/sync/");
    server.addPrefixRoute(Method::Post, googleSync,
                          [&server, googleSync](const GatewayRequest &request, QHttpServerResponder &&responder) {
                              const std::optional<QString> user = syncUser(
                                  server, request, responder, decodedComponent(request.path().mid(googleSync.size())));
                              if (!user)
                                  return;
                              CalendarSyncAccount &account = server.areaState<CalendarSyncState>().account(
                                  *user, QStringLiteral("google"));
                              if (!account.connected) {
                                  writeFailure(responder, QStringLiteral("NOT_CONNECTED"), QStringLiteral("账户未连接"));
                                  return;
                              }
                              ++account.syncCount;
                              writeOk(responder, true);
                          });

    // No linked account is needed and no state changes here: a signed-in user and a non-empty
    // deviceId are enough for success.
    const QString systemSync = kSyncBase + QStringLiteral("/calendar-sync/");
    server.addPrefixRoute(Method::Post, systemSync,
                          [&server, systemSync](const GatewayRequest &request, QHttpServerResponder &&responder) {
                              const std::optional<QString> user = syncUser(
                                  server, request, responder, decodedComponent(request.path().mid(systemSync.size())));
                              if (!user)
                                  return;
                              if (request.bodyObject().value(QStringLiteral("deviceId")).toString().isEmpty()) {
                                  writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("deviceId required"));
                                  return;
                              }
                              writeOk(responder);
                          });

    // The page an authorisation address opens. Visiting it settles the authorisation with
    // "outcome" (success unless told otherwise); success connects the account with "email".
    server.addRoute(Method::Get, kSyncControl + QStringLiteral("consent"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        CalendarSyncState &state = server.areaState<CalendarSyncState>();
                        CalendarSyncAuthorisation *authorisation
                            = state.authorisation(request.queryValue(QStringLiteral("requestId")));
                        if (!authorisation) {
                            writeFailure(responder, QStringLiteral("NOT_FOUND"), QStringLiteral("no such authorisation"));
                            return;
                        }
                        QString outcome = request.queryValue(QStringLiteral("outcome"));
                        if (outcome.isEmpty())
                            outcome = QStringLiteral("success");
                        // Any text is stored as the status, so a test can try outcomes other than
                        // the usual ones, and a second visit overwrites the first. Only the exact
                        // word "success" goes on to touch the account.
                        authorisation->status = outcome;
                        if (outcome == QLatin1String("success")) {
                            QString email = request.queryValue(QStringLiteral("email"));
                            // Without an address one is built from the user id, so that accounts
                            // of different users can be told apart.
                            if (email.isEmpty())
                                email = QStringLiteral("user%1@example.com").arg(authorisation->userId);
                            // The account is linked by the visit itself, so the connections call
                            // shows it at once, before the client asks for the oauth result.
                            connectAccount(state.account(authorisation->userId, authorisation->provider),
                                           authorisation->provider, email);
                        }
                        // outcome is query text placed in HTML, so it is escaped to show as
                        // characters and not be read as tags.
                        responder.write(QStringLiteral("<!doctype html><title>Vexo calendar</title><p>%1</p>")
                                            .arg(outcome.toHtmlEscaped())
                                            .toUtf8(),
                                        "text/html; charset=utf-8");
                    });

    // {"userId", "provider", "connected", "email", "calendars"}: an account as a test needs it.
    server.addRoute(Method::Post, kSyncControl + QStringLiteral("account"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const QJsonObject body = request.bodyObject();
                        // The default applies when the field is missing or not a string; another
                        // name is used as given.
                        const QString provider = body.value(QStringLiteral("provider")).toString(QStringLiteral("outlook"));
                        CalendarSyncAccount &account = server.areaState<CalendarSyncState>().account(
                            body.value(QStringLiteral("userId")).toString(), provider);
                        // Leaving the field out links the account, so a body with only a "userId"
                        // gives a connected Outlook account with sample calendars.
                        account.connected = body.value(QStringLiteral("connected")).toBool(true);
                        account.email = body.value(QStringLiteral("email")).toString();
                        // Presence decides and not content: an explicit empty array gives an
                        // account without calendars, while a missing field gives the samples.
                        account.calendars = body.contains(QStringLiteral("calendars"))
                            ? body.value(QStringLiteral("calendars")).toArray()
                            : CalendarSyncState::sampleCalendars(provider, account.email);
                        writeOk(responder);
                    });
}

} // namespace vexo::gateway
