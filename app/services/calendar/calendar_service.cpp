/*
 * Talks to the schedule server: builds the request for each calendar call, checks the answer and
 * turns it into a result type. The server calls share one path: currentSession first, which ends
 * the call with kSessionExpired when nobody is signed in, then the request, then
 * readCalendarScheduleAnswer, then the reader of the model type. Failures come back as a text in
 * the result, with a fallback text chosen per call. Attachment uploads go through UploadService
 * instead. Session and device id are looked up again for each call that needs them, so a change of
 * user takes effect on the next request.
 */
#include "services/calendar/calendar_service.h"

#include "common/json_read.h"
#include "common/preference_store.h"
#include "network/http_json.h"
#include "services/auth/auth_service.h"
#include "services/upload/upload_names.h"
#include "services/upload/upload_service.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>

namespace vexo {

namespace {

// The schedule calls are stricter than HttpJson::isOk: status 200 and "resCode" exactly "OK".
struct CalendarScheduleAnswer
{
    HttpWireEnvelope envelope;
    std::optional<QString> errorMessage; // set when the call did not succeed

    // Meaningful once errorMessage is known to be none; the callers test that first and read the
    // content afterwards.
    [[nodiscard]] json::WireValue content() const { return envelope.body.value(QLatin1String("resContent")); }
};

// Sorts an answer into three outcomes: no usable response gives kNetworkError, a refusal gives the
// server's own message or else the fallback, and success leaves errorMessage none.
CalendarScheduleAnswer readCalendarScheduleAnswer(const HttpResult &answer, const QString &fallback)
{
    CalendarScheduleAnswer read{HttpJson::wireEnvelope(answer), std::nullopt};
    // Returns before the status is read, because answer.response may be empty here.
    if (answer.error || !answer.response) {
        read.errorMessage = CalendarService::kNetworkError;
        return read;
    }
    const json::WireValue body = json::objectOrEmpty(read.envelope.body);
    const json::WireValue code = body.value(QLatin1String("resCode"));
    // Both conditions are needed: status 200 with another "resCode" fails, and so does status 201
    // with "OK".
    const bool ok = answer.response->statusCode == 200 && code.isString() && code.toString() == QLatin1String("OK");
    if (!ok) {
        const QString message = json::trimmedText(body.value(QLatin1String("resMessage")));
        // A "resMessage" of " Busy " is shown as "Busy"; a blank or missing one gives the fallback
        // of the call.
        read.errorMessage = message.isEmpty() ? fallback : message;
    }
    return read;
}

// Encoding keeps an id inside one path segment: "a/b" becomes "a%2Fb" and cannot add a level to
// the path.
QString calendarPathFor(const QString &prefix, const QString &component)
{
    return prefix + QString::fromUtf8(QUrl::toPercentEncoding(component));
}

// Month and year results carry this set but empty agenda, so a reader of the result does not find
// none after a successful fetch.
CalendarAgenda emptyCalendarAgenda()
{
    return CalendarAgenda{};
}

// Pads with zeros to a fixed width, so 5 March 2024 gives "2024-03-05".
QString scheduleBodyDate(const QDate &date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// Fractions of a second are cut off: 09:05:07.250 is sent as "09:05:07".
QString scheduleBodyTime(const QTime &time) { return time.toString(QStringLiteral("HH:mm:ss")); }

// Lets a scope between kScopeThisOnly and kScopeAll through and replaces any other number with
// outside. The caller picks that value, since updates and deletions fall back differently.
int clampedScope(int type, int outside)
{
    return type >= CalendarService::kScopeThisOnly && type <= CalendarService::kScopeAll ? type : outside;
}

// The rule id a create answers with: trimmed text, or a number's decimal form.
std::optional<QString> createdRuleIdOf(const json::WireValue &content)
{
    if (content.isString()) {
        // Blank text counts as no id, so a caller does not receive an empty rule id.
        const QString text = content.toString().trimmed();
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    }
    // Tested before the double case, so a whole number is printed digit by digit and does not lose
    // precision on the way.
    if (content.isInteger())
        return QString::number(content.toInteger());
    // 17 significant digits are enough to tell any two doubles apart; a short value stays short,
    // as 1.5 gives "1.5".
    if (content.isDouble())
        return QString::number(content.toDouble(), 'g', 17);
    return std::nullopt;
}

CalendarActionResult actionFailure(QString message)
{
    CalendarActionResult result;
    result.errorMessage = std::move(message);
    return result;
}

} // namespace

// No store and no stored value both give an empty string, which deviceIdFor takes as the sign to
// make up an id.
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

// No source, no session and an invalid session all end as none, so the callers need a single test
// before sending.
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
    // With nothing stored, user "42" gets "desktop-42": the same id on each call, but a different
    // one per user.
    return stored.isEmpty() ? QStringLiteral("desktop-") + session.userId : stored;
}

HttpQuery CalendarService::listQuery(const QDateTime &date, const QString &deviceId)
{
    // The server is asked with the start of the day, so 09:00 and 17:00 of one date send the same
    // number.
    const QDateTime midnight = calendarDayStart(date);
    return {{QStringLiteral("date"), QString::number(midnight.toMSecsSinceEpoch())},
            {QStringLiteral("isShowSysSync"), QStringLiteral("0")},
            {QStringLiteral("deviceId"), deviceId}};
}

// The shared body of the daily and weekly fetch, which differ in path and fallback text only. The
// parameters are values because the coroutine goes on after the caller's own variables may be
// gone.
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
    // Content that is not an object is read as an empty one, so a successful answer without data
    // shows an empty agenda and not an error.
    result.agenda = CalendarAgenda::fromJson(json::objectOrEmpty(read.content()));
    co_return result;
}

QCoro::Task<CalendarAgendaResult> CalendarService::fetchDaily(QDateTime date)
{
    // No coroutine of its own: the task is passed straight through, and the date lives in the
    // frame of fetchAgendaList.
    return fetchAgendaList(kDailyPath, std::move(date), kDailyFailed);
}

QCoro::Task<CalendarAgendaResult> CalendarService::fetchWeekly(QDateTime weekStart)
{
    // weekStart travels in the same "date" field as a day; the path is what makes it a week.
    return fetchAgendaList(kWeeklyPath, std::move(weekStart), kWeeklyFailed);
}

QCoro::Task<CalendarAgendaResult> CalendarService::fetchMonthView(int year, int month)
{
    const std::optional<UserSession> session = currentSession();
    if (!session)
        co_return CalendarAgendaResult::failure(kSessionExpired);
    // Year and month are sent as given, without a range check, so the caller has to pass a real
    // month.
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
    // Content of another type leaves days empty, and elements that are not objects are skipped;
    // neither turns the fetch into a failure.
    if (content.isArray()) {
        for (const json::WireValue &element : json::arrayOrEmpty(content)) {
            if (element.isMap())
                days.append(CalendarMonthDaySummary::fromJson(element));
        }
    }
    CalendarAgendaResult result;
    result.agenda = emptyCalendarAgenda();
    // Set even when empty, so a month without entries stays distinct from a result that holds no
    // month data at all.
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
    // The content goes to the reader unchecked, so the reader has to cope with content of any
    // type.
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
    // A detail without an object has nothing to show, so it is an error here although the server
    // said "OK". The agenda lists treat the same case as empty.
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
    // The content is not tested for being an object, so a successful answer gives a set preference
    // whatever it contained.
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
    // The server's own values are preferred when it sends them back.
    if (content.isMap())
        co_return CalendarPreferenceResult{CalendarSchedulePreference::fromJson(content), std::nullopt};
    CalendarSchedulePreference sent;
    // Without an object in the answer the result is rebuilt from the request. Weekday 7 becomes 0
    // and weekday 1 becomes 1, the form CalendarDisplayPreferences uses; an argument that was not
    // passed comes out as 0 or false.
    sent.firstDayOfWeek = firstWeekday && *firstWeekday != 7 ? 1 : 0;
    sent.showLunarCalendar = showLunarCalendar.value_or(false);
    co_return CalendarPreferenceResult{sent, std::nullopt};
}

// Builds the fields that create and update have in common. Optional parts are left out when
// unused, and updateSchedule adds its ids to the finished object.
QJsonObject CalendarService::scheduleBody(const CalendarEntryDraft &draft)
{
    // The body carries date and clock time without a zone, so both ends are first converted to the
    // device's local time.
    const QDateTime start = draft.startTime.toLocalTime();
    const QDateTime end = draft.endTime.toLocalTime();
    QJsonArray files;
    for (const CalendarDraftAttachment &attachment : draft.attachments)
        files.append(attachment.toJson().toJsonObject());
    // The duration is in whole minutes, rounded down and not below zero: 09:00 to 10:30 gives 90,
    // 119 seconds give 1, and an end before the start gives 0.
    QJsonObject body{
        {"title", draft.title.trimmed()},
        {"type", draft.type},
        {"icon", draft.icon},
        {"isDaily", draft.isDaily},
        {"startDate", scheduleBodyDate(start.date())},
        {"startTime", scheduleBodyTime(start.time())},
        {"endDate", scheduleBodyDate(end.date())},
        {"endTime", scheduleBodyTime(end.time())},
        {"duration", std::max<qint64>(0, draft.startTime.secsTo(draft.endTime) / 60)},
        {"isRepeat", draft.isRepeat},
        {"isRemind", draft.isRemind},
        {"isCreateAiSuggestion", draft.isCreateAiSuggestion},
        {"participant", draft.participant.trimmed()},
        {"remark", draft.remark.trimmed()},
        {"fileList", files},
        {"data", draft.data.toJsonObject()},
    };
    // A repeating schedule needs an interval and a unit, so blanks are replaced: repeatTime {" 2
    // ", ""} is sent as ["2"], {" "} as ["1"], and a blank unit as "D".
    if (draft.isRepeat) {
        QJsonArray repeat;
        for (const QString &value : draft.repeatTime) {
            if (!value.trimmed().isEmpty())
                repeat.append(value.trimmed());
        }
        if (repeat.isEmpty())
            repeat.append(QStringLiteral("1"));
        body.insert(QStringLiteral("repeatTime"), repeat);
        const QString unit = draft.repeatUnit.trimmed();
        body.insert(QStringLiteral("repeatUnit"), unit.isEmpty() ? QStringLiteral("D") : unit);
    }
    // The reminder values of a draft are ignored while the reminder is off, so leftovers of an
    // earlier choice are not sent.
    if (draft.isRemind) {
        body.insert(QStringLiteral("remindTime"), draft.remindTime);
        body.insert(QStringLiteral("remindUnit"), draft.remindUnit);
    }
    if (!draft.locationInfo.isEmpty())
        body.insert(QStringLiteral("locationInfo"), draft.locationInfo.toJson().toJsonObject());
    return body;
}

QCoro::Task<CalendarActionResult> CalendarService::createSchedule(CalendarEntryDraft draft)
{
    // The session is tested before the draft, so a signed-out user is told about the session even
    // if the draft is invalid too.
    const std::optional<UserSession> session = currentSession();
    if (!session)
        co_return actionFailure(kSessionExpired);
    // An invalid draft is refused without a request. The result carries the kind of error and not
    // a text; calendarActionLocalizedErrorMessage supplies the words.
    if (const auto invalid = draft.validationError()) {
        CalendarActionResult refused;
        refused.validationError = invalid;
        co_return refused;
    }
    QCoro::Task<HttpResult> request = m_http.request(calendarPathFor(kSchedulePath, session->userId), HttpMethod::post,
                                                     std::nullopt, {.data = QJsonValue(scheduleBody(draft))});
    const HttpResult answer = co_await request;
    const CalendarScheduleAnswer read = readCalendarScheduleAnswer(answer, kCreateFailed);
    if (read.errorMessage)
        co_return actionFailure(*read.errorMessage);
    CalendarActionResult result;
    result.ok = true;
    // May be none although ok is true, when the content holds no text or number that can serve as
    // an id.
    result.createdRuleId = createdRuleIdOf(read.content());
    co_return result;
}

QCoro::Task<CalendarActionResult> CalendarService::updateSchedule(CalendarEntryDraft draft, int modifyType,
                                                                  QString scheduleId, QString scheduleRuleId)
{
    const std::optional<UserSession> session = currentSession();
    if (!session)
        co_return actionFailure(kSessionExpired);
    if (const auto invalid = draft.validationError()) {
        CalendarActionResult refused;
        refused.validationError = invalid;
        co_return refused;
    }
    QJsonObject body = scheduleBody(draft);
    // The path of an update names the schedule, not the user as in a create, so the user id
    // travels in the body.
    body.insert(QStringLiteral("userId"), session->userId);
    body.insert(QStringLiteral("scheduleRuleId"), scheduleRuleId);
    // A modifyType outside the range is sent as kScopeThisOnly, which limits a wrong number to a
    // single occurrence.
    QCoro::Task<HttpResult> request = m_http.request(
        calendarPathFor(kSchedulePath, scheduleId), HttpMethod::put, std::nullopt,
        {.data = QJsonValue(body),
         .query = {{QStringLiteral("modifyType"), QString::number(clampedScope(modifyType, kScopeThisOnly))}}});
    const HttpResult answer = co_await request;
    const CalendarScheduleAnswer read = readCalendarScheduleAnswer(answer, kUpdateFailed);
    if (read.errorMessage)
        co_return actionFailure(*read.errorMessage);
    CalendarActionResult result;
    result.ok = true;
    // Kept as plain JSON because syncSystemCalendarAfterMutation takes it in this form for the
    // device calendar.
    result.resContent = read.content().toCbor().toJsonValue();
    co_return result;
}

QCoro::Task<CalendarActionResult> CalendarService::deleteSchedule(int deleteType, QString scheduleId,
                                                                  QString scheduleRuleId)
{
    const std::optional<UserSession> session = currentSession();
    if (!session)
        co_return actionFailure(kSessionExpired);
    // The body is an empty object, and the user, the rule and the scope go in the query. A
    // deleteType outside the range is sent as kScopeAll, unlike the fallback of an update.
    QCoro::Task<HttpResult> request =
        m_http.request(calendarPathFor(kSchedulePath, scheduleId), HttpMethod::del, std::nullopt,
                       {.data = QJsonValue(QJsonObject()),
                        .query = {{QStringLiteral("deleteType"), QString::number(clampedScope(deleteType, kScopeAll))},
                                  {QStringLiteral("userId"), session->userId},
                                  {QStringLiteral("scheduleRuleId"), scheduleRuleId}}});
    const HttpResult answer = co_await request;
    const CalendarScheduleAnswer read = readCalendarScheduleAnswer(answer, kDeleteFailed);
    if (read.errorMessage)
        co_return actionFailure(*read.errorMessage);
    CalendarActionResult result;
    result.ok = true;
    // The caller passes this on to the device calendar in the same way as after an update.
    result.resContent = read.content().toCbor().toJsonValue();
    co_return result;
}

QCoro::Task<CalendarScheduleResult> CalendarService::triggerAiSuggestion(QString scheduleId)
{
    const std::optional<UserSession> session = currentSession();
    if (!session)
        co_return CalendarScheduleResult{std::nullopt, kSessionExpired};
    QCoro::Task<HttpResult> request =
        HttpJson::post(m_http, calendarPathFor(kAiSuggestionPath, session->userId),
                       {.data = QJsonValue(QJsonObject()), .query = {{QStringLiteral("scheduleId"), scheduleId}}});
    const HttpResult answer = co_await request;
    const CalendarScheduleAnswer read = readCalendarScheduleAnswer(answer, kAiSuggestionFailed);
    if (read.errorMessage)
        co_return CalendarScheduleResult{std::nullopt, read.errorMessage};
    const json::WireValue content = read.content();
    // An "OK" without a schedule is answered by loading the detail in a second request. That call
    // tests the session again and brings its own error texts.
    if (!content.isMap()) {
        CalendarScheduleResult detail = co_await fetchScheduleDetail(scheduleId);
        co_return detail;
    }
    std::optional<CalendarSchedule> schedule = CalendarSchedule::fromJson(content);
    // The content was an object but the reader refused it; this is reported like a failed read, as
    // in fetchScheduleDetail.
    if (!schedule)
        co_return CalendarScheduleResult{std::nullopt, kNetworkError};
    co_return CalendarScheduleResult{std::move(schedule), std::nullopt};
}

QCoro::Task<CalendarFocusDeepResult> CalendarService::fetchFocusDeep(QString scheduleId)
{
    const std::optional<UserSession> session = currentSession();
    if (!session)
        co_return CalendarFocusDeepResult{std::nullopt, kSessionExpired};
    QCoro::Task<HttpResult> request = HttpJson::get(m_http, calendarPathFor(kFocusDeepPath, session->userId),
                                                    {.query = {{QStringLiteral("scheduleId"), scheduleId}}});
    const HttpResult answer = co_await request;
    const CalendarScheduleAnswer read = readCalendarScheduleAnswer(answer, kFocusDeepFailed);
    if (read.errorMessage)
        co_return CalendarFocusDeepResult{std::nullopt, read.errorMessage};
    const json::WireValue content = read.content();
    // As with the schedule detail, a successful answer without an object counts as a failure, so a
    // set value rests on an object the server sent.
    if (!content.isMap())
        co_return CalendarFocusDeepResult{std::nullopt, kFocusDeepFailed};
    co_return CalendarFocusDeepResult{CalendarFocusDeep::fromJson(content), std::nullopt};
}

QCoro::Task<CalendarLocationsResult> CalendarService::fetchRecentLocations()
{
    const std::optional<UserSession> session = currentSession();
    if (!session)
        co_return CalendarLocationsResult{{}, kSessionExpired};
    // This path is fixed and has no user part, so the user id goes in the query.
    QCoro::Task<HttpResult> request =
        HttpJson::get(m_http, kRecentLocationsPath, {.query = {{QStringLiteral("userId"), session->userId}}});
    const HttpResult answer = co_await request;
    const CalendarScheduleAnswer read = readCalendarScheduleAnswer(answer, kLocationsFailed);
    // A failed connection gives kLocationsFailed in place of the general kNetworkError; a refusal
    // by the server keeps the text already chosen.
    if (read.errorMessage)
        co_return CalendarLocationsResult{{}, answer.error || !answer.response ? kLocationsFailed : *read.errorMessage};
    QList<CalendarLocationInfo> locations;
    // A missing "mapInfoList" gives no elements, so the result is an empty list without an error.
    for (const json::WireValue &element : json::arrayOrEmpty(read.content().value(QLatin1String("mapInfoList")))) {
        if (!element.isMap())
            continue;
        const CalendarLocationInfo location = CalendarLocationInfo::fromJson(element);
        // Entries the reader turned into an empty location are dropped, so the caller has no blank
        // rows to filter out.
        if (!location.isEmpty())
            locations.append(location);
    }
    co_return CalendarLocationsResult{std::move(locations), std::nullopt};
}

QCoro::Task<CalendarMeetingReferencesResult> CalendarService::fetchMeetingReferences()
{
    const std::optional<UserSession> session = currentSession();
    if (!session)
        co_return CalendarMeetingReferencesResult{{}, kSessionExpired};
    // Asks for the first page only, sorted by creation time from the newest, so with more than 50
    // meetings the older ones are not offered.
    const QJsonObject body{{"userId", session->userId}, {"pageId", 1}, {"pageSize", 50},
                           {"sortField", "createdAt"}, {"sortOrder", "desc"}};
    QCoro::Task<HttpResult> request = HttpJson::post(m_http, kMeetingListPath, {.data = QJsonValue(body)});
    const HttpResult answer = co_await request;
    const CalendarScheduleAnswer read = readCalendarScheduleAnswer(answer, kMeetingReferencesFailed);
    // The same replacement as for the locations: a failed connection shows the text of this list,
    // not kNetworkError.
    if (read.errorMessage)
        co_return CalendarMeetingReferencesResult{{}, answer.error || !answer.response ? kMeetingReferencesFailed : *read.errorMessage};
    QList<CalendarMeetingReference> meetings;
    for (const json::WireValue &element : json::arrayOrEmpty(read.content().value(QLatin1String("pageContent")))) {
        if (!element.isMap())
            continue;
        CalendarMeetingReference meeting = CalendarMeetingReference::fromJson(element);
        // A reference is of use only through its id, so meetings without one are left out, and the
        // result may hold fewer entries than the page.
        if (!meeting.meetingId.isEmpty())
            meetings.append(std::move(meeting));
    }
    co_return CalendarMeetingReferencesResult{std::move(meetings), std::nullopt};
}

// uploads is held by reference across the wait, so it has to live until the task has finished. No
// session is read here.
QCoro::Task<CalendarAttachmentUploadResult> CalendarService::uploadScheduleAttachment(
    UploadService &uploads, QString contentType, QString fileName, QString localPath, qint64 size,
    std::function<void(double)> onProgress, CancelTokenPtr cancel)
{
    UploadOptions options;
    // The prefix files the upload under the schedules; the callback and the cancel token are moved
    // in and are not used by this function again.
    options.ossPrefix = upload_names::kSchedulePrefix;
    options.onProgress = std::move(onProgress);
    options.cancelToken = std::move(cancel);
    auto uploading = uploads.uploadFile(contentType, fileName, localPath, std::move(options));
    const std::optional<PresignResult> stored = co_await uploading;
    // An upload without a storage URL is a failure too, because the attachment saved in the draft
    // would point nowhere.
    if (!stored || stored->storageUrl().isEmpty())
        co_return CalendarAttachmentUploadResult{std::nullopt, kAttachmentUploadFailed, QString()};
    // The attachment holds what scheduleBody later writes to "fileList", with an empty text for a
    // missing thumbnail. The object URL is returned beside it and is not part of the attachment.
    co_return CalendarAttachmentUploadResult{
        CalendarDraftAttachment{fileName, size, contentType, stored->storageUrl(), stored->thumbnailUrl.value_or(QString())},
        std::nullopt, stored->objectUrl};
}

CalendarService::SessionSource calendarSessionOf(const std::shared_ptr<AuthService> &auth)
{
    // The returned function may live as long as the CalendarService that stores it, so it holds a
    // weak pointer and does not keep the AuthService alive.
    std::weak_ptr<AuthService> weak = auth;
    return [weak]() -> std::optional<UserSession> {
        const std::shared_ptr<AuthService> service = weak.lock();
        // Once the AuthService is gone the answer is none, and further calls end with
        // kSessionExpired. The locked pointer keeps the service alive while its session is read.
        return service ? service->session() : std::nullopt;
    };
}

} // namespace vexo
