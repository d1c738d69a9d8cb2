/*
 * Sends the calendar requests and turns each answer into a typed value or a message code. The
 * session is read first where a call needs a user, then a GET or POST is awaited and
 * readSyncAnswer sorts network failures from refusals by the server. Calls that return an optional
 * drop the failure's text, while the others pass it on in a CalendarSyncActionResult. The sync and
 * manage calls share postAction and then, in most cases, reduce its raw content to a count, a bool
 * or nothing.
 */
#include "services/calendar/calendar_sync_repository.h"

#include "common/json_read.h"
#include "network/http_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

namespace vexo {

namespace {

// Keeps an id within one path segment: "a/b" becomes "a%2Fb" and does not add a level to the path.
QString pathComponent(const QString &text) { return QString::fromUtf8(QUrl::toPercentEncoding(text)); }

QString providerWord(const QString &provider) { return provider.trimmed().toLower(); }

// The envelope of an answer, or the failure it is.
struct SyncAnswer
{
    HttpWireEnvelope envelope;
    // Its presence marks the failure, not its text: an empty server message still counts as one,
    // so test the optional and not the string.
    std::optional<QString> failure;

    [[nodiscard]] json::WireValue content() const { return envelope.body.value(QLatin1String("resContent")); }
};

// A transport error or a missing response gives kNetworkError whatever code the caller passed. The
// caller's failure code is used only when the server answered, refused, and sent no message text.
// Callers that return just an optional pass an empty code, since they never show it.
SyncAnswer readSyncAnswer(const HttpResult &answer, const QString &failure)
{
    SyncAnswer read{HttpJson::wireEnvelope(answer), std::nullopt};
    if (answer.error || !answer.response) {
        read.failure = CalendarSyncRepository::kNetworkError;
        return read;
    }
    if (!read.envelope.isOk()) {
        // The server's text as sent, an empty one included; the call's code without one.
        read.failure = json::textFormOrNone(read.envelope.body.value(QLatin1String("resMessage"))).value_or(failure);
    }
    return read;
}

// Built outside the coroutines: GCC cannot take a braced query list inside one.
HttpJson::GetArgs syncGetArgs() { return {.jsonContentType = true, .requireEnvironmentRegion = true}; }

HttpJson::GetArgs syncDeviceGetArgs(const QString &deviceId)
{
    HttpJson::GetArgs args = syncGetArgs();
    args.query = {{QStringLiteral("deviceId"), deviceId}};
    return args;
}

// No value means a POST without data, which differs from passing an empty JSON object.
HttpJson::PostArgs syncPostArgs(std::optional<QJsonValue> body)
{
    return {.data = std::move(body), .requireEnvironmentRegion = true};
}

QJsonValue manageBody(const QString &userId, int type)
{
    return QJsonObject{{QStringLiteral("userId"), userId}, {QStringLiteral("type"), type}};
}

QJsonValue selectionBody(const QString &userId, const QStringList &calendarIds)
{
    return QJsonObject{{QStringLiteral("userId"), userId},
                       {QStringLiteral("calendarIds"), QJsonArray::fromStringList(calendarIds)}};
}

QJsonValue deviceSyncBody(const QString &deviceId)
{
    return QJsonObject{{QStringLiteral("deviceId"), deviceId}, {QStringLiteral("isSync"), false}};
}

// None means the content was no array; an empty array gives an empty list, so callers can tell "no
// list" from "no calendars". Elements that are not objects are skipped: an array of an object, 3
// and an object gives two calendars.
std::optional<QList<ExternalCalendarInfo>> calendarListOf(const json::WireValue &content)
{
    if (!content.isArray())
        return std::nullopt;
    QList<ExternalCalendarInfo> calendars;
    for (const json::WireValue &element : json::arrayOrEmpty(content)) {
        if (element.isMap())
            calendars.append(ExternalCalendarInfo::fromJson(element));
    }
    return calendars;
}

} // namespace

// http is kept as a reference and must outlive this object. prefs may be null, and session may be
// an empty function, which then counts as no session.
CalendarSyncRepository::CalendarSyncRepository(HttpManager &http, CalendarService::SessionSource session,
                                               std::shared_ptr<const PreferenceStore> prefs)
    : m_http(http), m_session(std::move(session)), m_prefs(std::move(prefs))
{
}

// A session that fails isValid is treated like a missing one, so callers have a single case to
// handle.
std::optional<UserSession> CalendarSyncRepository::currentSession() const
{
    std::optional<UserSession> session = m_session ? m_session() : std::nullopt;
    if (session && !session->isValid())
        return std::nullopt;
    return session;
}

QString CalendarSyncRepository::resolveDeviceId() const
{
    const QString stored = DesktopCalendarDeviceId::resolve(m_prefs.get());
    if (!stored.isEmpty())
        return stored;
    // Reads the source directly instead of through currentSession, so a session that is no longer
    // valid still lends its user id: "42" gives "desktop-42".
    const std::optional<UserSession> session = m_session ? m_session() : std::nullopt;
    const QString user = session ? session->userId : QString();
    return QStringLiteral("desktop-") + (user.isEmpty() ? QStringLiteral("unknown") : user);
}

QCoro::Task<std::optional<CalendarConnectionsSnapshot>> CalendarSyncRepository::fetchCalendarConnections()
{
    // A copy taken before the await, so the request keeps one user even if the session changes
    // while it runs.
    const std::optional<UserSession> session = currentSession();
    if (!session)
        co_return std::nullopt;
    const HttpResult answer = co_await HttpJson::get(
        m_http, kBasePath + QStringLiteral("/calendar/connections/") + pathComponent(session->userId),
        syncDeviceGetArgs(resolveDeviceId()));
    const SyncAnswer read = readSyncAnswer(answer, QString());
    // An accepted answer whose content is not an object is treated as a failure too.
    if (read.failure || !read.content().isMap())
        co_return std::nullopt;
    co_return CalendarConnectionsSnapshot::fromJson(read.content());
}

// The strings are taken by value because a coroutine may outlive its caller's arguments; a
// reference could dangle after the first suspension.
QCoro::Task<CalendarOAuthStartResult> CalendarSyncRepository::createExternalCalendarAuthUrl(QString provider,
                                                                                           QString schemeTemplate)
{
    if (!currentSession())
        co_return CalendarOAuthStartResult{CalendarSyncActionResult::fail(kSessionExpired), std::nullopt};
    QJsonObject body;
    if (!schemeTemplate.trimmed().isEmpty())
        body.insert(QStringLiteral("scheme"), schemeTemplate.trimmed());
    const HttpResult answer = co_await HttpJson::post(
        m_http, kBasePath + QStringLiteral("/calendar/") + providerWord(provider) + QStringLiteral("/oauth/auth-url"),
        syncPostArgs(QJsonValue(body)));
    const SyncAnswer read = readSyncAnswer(answer, kAuthUrlFailed);
    if (read.failure)
        co_return CalendarOAuthStartResult{CalendarSyncActionResult::fail(*read.failure), std::nullopt};
    // From here on the server has accepted the call, but an answer that can't be used still ends
    // as kAuthUrlFailed.
    if (!read.content().isMap())
        co_return CalendarOAuthStartResult{CalendarSyncActionResult::fail(kAuthUrlFailed), std::nullopt};
    const CalendarOAuthStart start = CalendarOAuthStart::fromJson(read.content());
    // Both parts are needed: the URL to open, and the request id that
    // fetchExternalCalendarOAuthResult puts in its path to ask for the outcome.
    if (start.requestId.trimmed().isEmpty() || start.authUrl.trimmed().isEmpty())
        co_return CalendarOAuthStartResult{CalendarSyncActionResult::fail(kAuthUrlFailed), std::nullopt};
    co_return CalendarOAuthStartResult{CalendarSyncActionResult::ok(), start};
}

// None covers a network failure, a refusal and content that is not an object alike, so a caller
// can't tell them apart.
QCoro::Task<std::optional<CalendarOAuthResult>> CalendarSyncRepository::fetchExternalCalendarOAuthResult(
    QString provider, QString requestId)
{
    const HttpResult answer = co_await HttpJson::get(
        m_http,
        kBasePath + QStringLiteral("/calendar/") + providerWord(provider) + QStringLiteral("/oauth/result/")
            + pathComponent(requestId),
        syncGetArgs());
    const SyncAnswer read = readSyncAnswer(answer, QString());
    if (read.failure || !read.content().isMap())
        co_return std::nullopt;
    co_return CalendarOAuthResult::fromJson(read.content());
}

// None stands for no session, a failed call or content that is no array; an empty list means that
// the server answered with no calendars.
QCoro::Task<std::optional<QList<ExternalCalendarInfo>>> CalendarSyncRepository::listExternalCalendars(QString provider)
{
    const std::optional<UserSession> session = currentSession();
    if (!session)
        co_return std::nullopt;
    const HttpResult answer = co_await HttpJson::get(
        m_http,
        kBasePath + QStringLiteral("/calendar/") + providerWord(provider) + QStringLiteral("/calendars/")
            + pathComponent(session->userId),
        syncGetArgs());
    const SyncAnswer read = readSyncAnswer(answer, QString());
    if (read.failure)
        co_return std::nullopt;
    co_return calendarListOf(read.content());
}

// The user id goes out twice, in the path and in the body. An empty selection is still sent, as an
// empty array.
QCoro::Task<CalendarSelectionSaveResult> CalendarSyncRepository::saveExternalCalendarSelection(QStringList calendarIds,
                                                                                              QString provider)
{
    const std::optional<UserSession> session = currentSession();
    if (!session)
        co_return CalendarSelectionSaveResult{CalendarSyncActionResult::fail(kSessionExpired), std::nullopt};
    const HttpResult answer = co_await HttpJson::post(
        m_http,
        kBasePath + QStringLiteral("/calendar/") + providerWord(provider) + QStringLiteral("/calendars/selection/")
            + pathComponent(session->userId),
        syncPostArgs(selectionBody(session->userId, calendarIds)));
    const SyncAnswer read = readSyncAnswer(answer, kSaveSyncScopeFailed);
    if (read.failure)
        co_return CalendarSelectionSaveResult{CalendarSyncActionResult::fail(*read.failure), std::nullopt};
    // The save counts as successful even when the answer holds no list; calendars is then none, so
    // check it apart from the result.
    co_return CalendarSelectionSaveResult{CalendarSyncActionResult::ok(), calendarListOf(read.content())};
}

// Shared by the sync and manage calls, which check the session and build the path themselves. On
// success the server's content is handed back as CBOR for the caller to narrow; on failure the
// result carries the message, and callers return it untouched.
QCoro::Task<CalendarSyncActionResult> CalendarSyncRepository::postAction(QString path, std::optional<QJsonValue> body,
                                                                         QString failure)
{
    const HttpResult answer
        = co_await HttpJson::post(m_http, std::move(path), syncPostArgs(std::move(body)));
    const SyncAnswer read = readSyncAnswer(answer, failure);
    if (read.failure)
        co_return CalendarSyncActionResult::fail(*read.failure);
    co_return CalendarSyncActionResult::ok(read.content().toCbor());
}

QCoro::Task<CalendarSyncActionResult> CalendarSyncRepository::syncExternalCalendar()
{
    const std::optional<UserSession> session = currentSession();
    if (!session)
        co_return CalendarSyncActionResult::fail(kSessionExpired);
    CalendarSyncActionResult result = co_await postAction(
        kBasePath + QStringLiteral("/calendar/outlook/sync/") + pathComponent(session->userId), std::nullopt,
        kCalendarSyncFailed);
    if (result.success) {
        // Content that is not an object, or has no syncedRules array, counts as 0 and not as a
        // failure; an array of three rules gives 3.
        const QCborValue rules = json::objectOrEmpty(result.resContent).value(QStringLiteral("syncedRules"));
        result.resContent = rules.isArray() ? rules.toArray().size() : 0;
    }
    co_return result;
}

// Numbers are tested as integer and as double because CBOR keeps the two apart. Other values go
// through their text, trimmed and in lower case: 2 and " Yes " are true, while 0.0, "no" and
// content without a text form are false.
bool CalendarSyncRepository::manageTruth(const QCborValue &content)
{
    if (content.isBool())
        return content.toBool();
    if (content.isInteger())
        return content.toInteger() != 0;
    if (content.isDouble())
        return content.toDouble() != 0;
    const QString word = json::textFormOrNone(content).value_or(QString()).trimmed().toLower();
    return word == QLatin1String("true") || word == QLatin1String("1") || word == QLatin1String("yes");
}

QCoro::Task<CalendarSyncActionResult> CalendarSyncRepository::manageExternalCalendar(int type)
{
    const std::optional<UserSession> session = currentSession();
    if (!session)
        co_return CalendarSyncActionResult::fail(kSessionExpired);
    CalendarSyncActionResult result = co_await postAction(
        kBasePath + QStringLiteral("/calendar/outlook/manage"),
        manageBody(session->userId, type),
        kAccountManageFailed);
    // Two answers in one: success says that the call went through, resContent what it said. A
    // successful call can therefore carry false.
    if (result.success)
        result.resContent = manageTruth(result.resContent);
    co_return result;
}

// Reads the answer by another rule than the Outlook call: the content itself, or the auth field of
// an object, has to pass isJsonTrue. manageTruth and its words are not used here.
QCoro::Task<CalendarSyncActionResult> CalendarSyncRepository::manageGoogleCalendar(int type)
{
    const std::optional<UserSession> session = currentSession();
    if (!session)
        co_return CalendarSyncActionResult::fail(kSessionExpired);
    CalendarSyncActionResult result = co_await postAction(
        kBasePath + QStringLiteral("/calendar/google/manage"),
        manageBody(session->userId, type),
        kGoogleManageFailed);
    if (result.success) {
        // A reference into the result, which the next statement overwrites; this works because the
        // right side is reduced to a bool before the assignment.
        const QCborValue &content = result.resContent;
        result.resContent = json::isJsonTrue(content)
            || (content.isMap() && json::isJsonTrue(content.toMap().value(QStringLiteral("auth"))));
    }
    co_return result;
}

QCoro::Task<CalendarSyncActionResult> CalendarSyncRepository::syncGoogleCalendar()
{
    const std::optional<UserSession> session = currentSession();
    if (!session)
        co_return CalendarSyncActionResult::fail(kSessionExpired);
    // The path starts with /google-calendar, unlike the /calendar/outlook path of the other sync.
    // The content is returned as the server sent it, not as a count.
    co_return co_await postAction(kBasePath + QStringLiteral("/google-calendar/sync/") + pathComponent(session->userId),
                                  std::nullopt, kGoogleSyncFailed);
}

QCoro::Task<CalendarSyncActionResult> CalendarSyncRepository::selectSyncSystemCalendar()
{
    const std::optional<UserSession> session = currentSession();
    if (!session)
        co_return CalendarSyncActionResult::fail(kSessionExpired);
    CalendarSyncActionResult result = co_await postAction(
        kBasePath + QStringLiteral("/calendar-sync/") + pathComponent(session->userId),
        deviceSyncBody(resolveDeviceId()),
        kSystemSyncSetupFailed);
    // Drops the server's content, so callers learn only whether the call succeeded.
    if (result.success)
        result.resContent = QCborValue(QCborValue::Undefined);
    co_return result;
}

} // namespace vexo
