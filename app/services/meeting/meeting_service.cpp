/*
 * Carries out the meeting operations against the backend over JSON and returns every failure as a
 * value holding a text or an outcome. An operation checks the session and its input before
 * sending, so a call refused locally costs no request. The response then goes through
 * MeetingAnswer, which separates raised errors from refusals by the server, and operations that
 * need data check the content's shape last. Plain writes share action(), and those that carry the
 * meeting and user ids in the body mostly reach it through meetingAction(). The user is read again
 * for each operation.
 */
#include "services/meeting/meeting_service.h"

#include "common/json_read.h"
#include "generated/l10n.h"
#include "network/http_json.h"
#include "services/auth/auth_service.h"

#include <QJsonArray>
#include <QUrl>

namespace vexo {

namespace {

// The prefixes end in a slash, so operations append their path or an encoded id directly.
const QString kV0 = QStringLiteral("/quarnasst-meeting/v0/meeting/");
const QString kV1 = QStringLiteral("/quarnasst-meeting/v1/meeting/");
const QString kV2 = QStringLiteral("/quarnasst-meeting/v2/meeting/");

// Used where an id becomes part of a path: "a/b" turns into "a%2Fb" and stays one segment. The
// encoded form is pure ASCII, so reading it as Latin-1 loses nothing.
QString encodedId(const QString &id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// One answer as every operation judges it: HTTP 200 with an OK envelope is success; any other
// answer fails with the envelope's message; a raised error fails with the operation's error text.
struct MeetingAnswer
{
    HttpWireEnvelope envelope;
    // Stays 0 when there was no response, which can never pass for the 200 that success requires.
    int status = 0;
    std::optional<HttpError> error;

    explicit MeetingAnswer(const HttpResult &result)
        : envelope(HttpJson::wireEnvelope(result))
        , status(result.response ? result.response->statusCode : 0)
        , error(result.error)
    {
    }

    [[nodiscard]] bool succeeded() const { return !error && status == 200 && envelope.isOk(); }
    [[nodiscard]] json::WireValue content() const { return envelope.body.value(QLatin1StringView("resContent")); }
    // "resMessage" in text form when present (even empty), else the fallback.
    [[nodiscard]] QString failureText(const QString &fallback) const
    {
        return json::textFormOrNone(envelope.body.value(QLatin1StringView("resMessage"))).value_or(fallback);
    }
};

// Echoes the page number that was asked for, with no items and a total of 0, so a failed page
// still says which request it belongs to.
MeetingPage failedPage(int pageId, QString message)
{
    return MeetingPage{{}, pageId, MeetingService::kPageSize, 0, std::move(message)};
}

} // namespace

MeetingSessionUser meetingSessionUserOf(const AuthService &auth)
{
    // The lambda holds a reference, so the auth service must outlive it. The session is read at
    // each call and not when the function is made, so signing out or switching users takes effect
    // with the next operation. An invalid session counts as none.
    return [&auth]() -> std::optional<QString> {
        const std::optional<UserSession> &session = auth.session();
        if (!session || !session->isValid())
            return std::nullopt;
        return session->userId;
    };
}

MeetingService::MeetingService(HttpManager &http, MeetingSessionUser sessionUser, const MessageFacility &texts)
    : m_http(http)
    , m_sessionUser(std::move(sessionUser))
    , m_texts(texts)
{
}

S MeetingService::texts() const
{
    return S::of(m_texts);
}

// Accepts numbers in whichever form the server sends them. Integers are taken first, as a detour
// through double would lose digits above 2^53. A double is cut toward zero, so 3.9 gives 3. Text
// is trimmed and parsed as a whole: " 12 " gives 12, while "12.5" or a word gives the fallback.
qint64 MeetingService::_integer(const json::WireValue &value, qint64 fallback)
{
    if (value.isInteger())
        return value.toInteger();
    if (value.isDouble())
        return qint64(value.toDouble());
    if (json::isAbsent(value))
        return fallback;
    bool ok = false;
    const qint64 parsed = json::textOrEmpty(value).trimmed().toLongLong(&ok);
    return ok ? parsed : fallback;
}

QString MeetingService::_meetingRequestErrorMessage(const S &s, const std::optional<HttpError> &error)
{
    return HttpJson::isHttpServiceUnavailable(error) ? s.meetingDetailServiceError() : s.meetingDetailNetworkError();
}

// Returns nothing for text that is not an http or https URL, such as a storage path;
// resolveAudioUrl relies on that to tell the two apart.
std::optional<QString> MeetingService::httpsUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    // Only the scheme changes: the rest (a signed query above all) stays byte for byte.
    return QStringLiteral("https") + text.mid(url.scheme().size());
}

// Strings are trimmed and blank ones dropped, numbers pass unchanged, and values of other types
// are left out: " a ", "", 7 and true become "a" and 7. The result is never empty, because
// "default" stands in when nothing remains.
QList<QCborValue> MeetingService::normalizeMeetingShareSummaryTemplates(const QList<QCborValue> &templates)
{
    QList<QCborValue> out;
    for (const QCborValue &value : templates) {
        if (value.isString()) {
            const QString text = value.toString().trimmed();
            if (!text.isEmpty())
                out.append(text);
        } else if (value.isInteger() || value.isDouble()) {
            out.append(value);
        }
    }
    if (out.isEmpty())
        out.append(QStringLiteral("default"));
    return out;
}

// Arguments are taken by value so that they live in the coroutine's frame until the answer
// arrives. A raised error yields the fallback, whatever its kind, while a refusal prefers the
// server's own message. The operations that word raised errors differently send their requests
// themselves.
QCoro::Task<MeetingActionResult> MeetingService::action(QString path, QJsonObject body, QString fallback, bool put)
{
    auto request = put ? HttpJson::put(m_http, path, body) : HttpJson::post(m_http, path, {.data = QJsonValue(body)});
    const HttpResult result = co_await request;
    const MeetingAnswer answer(result);
    if (answer.error)
        co_return MeetingActionResult::failure(fallback);
    if (answer.succeeded())
        co_return MeetingActionResult::success();
    co_return MeetingActionResult::failure(answer.failureText(fallback));
}

QCoro::Task<MeetingActionResult> MeetingService::meetingAction(QString path, QString meetingId, QJsonObject fields,
                                                               QString invalidText, QString fallback, bool valid)
{
    // The session is checked before the input, so a signed-out user reads about the session even
    // when the id is blank as well.
    const std::optional<QString> user = m_sessionUser();
    if (!user)
        co_return MeetingActionResult::failure(texts().meetingSessionExpired());
    const QString id = meetingId.trimmed();
    // A blank meeting id and a caller's failed check share one text, so invalidText has to suit
    // both.
    if (id.isEmpty() || !valid)
        co_return MeetingActionResult::failure(invalidText);
    // Inserting replaces keys of the same name, so the trimmed id and the session's user win over
    // anything the caller put into the fields.
    fields.insert(QStringLiteral("meetingId"), id);
    fields.insert(QStringLiteral("userId"), *user);
    auto pending = action(std::move(path), std::move(fields), std::move(fallback));
    co_return co_await pending;
}

QCoro::Task<MeetingPage> MeetingService::fetchMeetings(int pageId, int summaryStatus,
                                                       std::optional<QString> recordingDeviceType)
{
    const S s = texts();
    const std::optional<QString> user = m_sessionUser();
    if (!user)
        co_return failedPage(pageId, s.meetingSessionExpired());
    QJsonObject body{{QStringLiteral("userId"), *user},
                     {QStringLiteral("pageId"), pageId},
                     {QStringLiteral("pageSize"), kPageSize},
                     {QStringLiteral("sortField"), QStringLiteral("createdAt")},
                     {QStringLiteral("sortOrder"), QStringLiteral("desc")},
                     {QStringLiteral("summaryStatus"), summaryStatus}};
    // A missing or blank device type leaves the key out of the request instead of sending an empty
    // filter.
    if (const QString device = recordingDeviceType.value_or(QString()).trimmed(); !device.isEmpty())
        body.insert(QStringLiteral("recordingDeviceType"), device);
    auto resultTask = HttpJson::post(m_http, kV0 + QStringLiteral("list"), {.data = QJsonValue(body)});
    const HttpResult result = co_await resultTask;
    const MeetingAnswer answer(result);
    if (answer.error)
        co_return failedPage(pageId, _meetingRequestErrorMessage(s, answer.error));
    // A 503 can also arrive as an ordinary response without a raised error. It is caught before
    // the general refusal so the user gets the service text and not the envelope's message.
    if (answer.status == 503)
        co_return failedPage(pageId, s.meetingDetailServiceError());
    if (!answer.succeeded())
        co_return failedPage(pageId, answer.failureText(s.meetingListLoadFailed()));
    const json::WireValue content = answer.content();
    const json::WireValue rows = content.value(QLatin1StringView("pageContent"));
    // Absent content or absent rows are accepted and give an empty page. Only values that are
    // present with the wrong type are treated as an error.
    if ((!json::isAbsent(content) && !content.isMap()) || (!json::isAbsent(rows) && !rows.isArray()))
        co_return failedPage(pageId, s.meetingDetailNetworkError()); // a body of the wrong shape
    MeetingPage page;
    for (const json::WireValue &row : rows.elements()) {
        // A row that is not an object is skipped without failing the page, so the items can be
        // fewer than the rows received.
        if (row.isMap())
            page.items.append(MeetingListItem::fromJson(row));
    }
    // Paging figures the server omits or garbles fall back to the requested page, the standard
    // page size and a total of 0.
    page.pageId = _integer(content.value(QLatin1StringView("pageId")), pageId);
    page.pageSize = _integer(content.value(QLatin1StringView("pageSize")), kPageSize);
    page.totalCount = _integer(content.value(QLatin1StringView("totalCount")), 0);
    co_return page;
}

// Reports what happened as an outcome and leaves the wording to the caller; fetchMeetingDetail
// maps these outcomes to texts.
QCoro::Task<MeetingService::RawDetail> MeetingService::fetchMeetingDetailRaw(QString meetingId)
{
    using Outcome = RawDetail::Outcome;
    if (!m_sessionUser())
        co_return RawDetail{Outcome::noSession};
    auto resultTask = HttpJson::get(m_http, kV0 + encodedId(meetingId.trimmed()));
    const HttpResult result = co_await resultTask;
    const MeetingAnswer answer(result);
    // Covers both ways an unavailable service shows itself, and must precede the general error
    // test, which would otherwise report the raised form as requestFailed.
    if (HttpJson::isHttpServiceUnavailable(answer.error) || (!answer.error && answer.status == 503))
        co_return RawDetail{Outcome::serviceUnavailable};
    if (answer.error)
        co_return RawDetail{Outcome::requestFailed, std::nullopt, std::nullopt, answer.error};
    if (!answer.succeeded()) {
        // Keeps the server's message optional, so the caller can tell an absent message from an
        // empty one and supply its own text only for the former.
        co_return RawDetail{Outcome::refused, std::nullopt,
                            json::textFormOrNone(answer.envelope.body.value(QLatin1StringView("resMessage")))};
    }
    const json::WireValue content = answer.content();
    // A successful answer counts as a meeting only when its content is an object with a non-blank
    // meetingId; null or empty content means the meeting is missing.
    if (!content.isMap() || json::trimmedText(content.value(QLatin1StringView("meetingId"))).isEmpty())
        co_return RawDetail{Outcome::missing};
    co_return RawDetail{Outcome::detail, json::WireDocument(answer.envelope.tree, content)};
}

QCoro::Task<MeetingDetailResult> MeetingService::fetchMeetingDetail(QString meetingId)
{
    using Outcome = RawDetail::Outcome;
    const S s = texts();
    auto rawTask = fetchMeetingDetailRaw(std::move(meetingId));
    const RawDetail raw = co_await rawTask;
    // Only the missing outcome sets the last flag, which separates a meeting the server does not
    // have from one that merely failed to load. A failed request leaves the switch and gets the
    // network text below.
    switch (raw.outcome) {
    case Outcome::detail: co_return MeetingDetailResult{MeetingDetail::fromJson(raw.content->value()), std::nullopt, false};
    case Outcome::noSession: co_return MeetingDetailResult{std::nullopt, s.meetingSessionExpired(), false};
    case Outcome::serviceUnavailable: co_return MeetingDetailResult{std::nullopt, s.meetingDetailServiceError(), false};
    case Outcome::missing: co_return MeetingDetailResult{std::nullopt, s.meetingDetailLoadFailed(), true};
    case Outcome::refused:
        co_return MeetingDetailResult{std::nullopt, raw.serverMessage.value_or(s.meetingDetailLoadFailed()), false};
    case Outcome::requestFailed: break;
    }
    co_return MeetingDetailResult{std::nullopt, s.meetingDetailNetworkError(), false};
}

// The caller builds the body, so this does not use meetingAction: the fields are checked in place
// and the body is sent with at most a user id added.
QCoro::Task<MeetingActionResult> MeetingService::editMeetingSummary(QJsonObject body)
{
    const S s = texts();
    const std::optional<QString> user = m_sessionUser();
    if (!user)
        co_return MeetingActionResult::failure(s.meetingSessionExpired());
    if (json::trimmedText(QCborValue::fromJsonValue(body.value(QStringLiteral("meetingId")))).isEmpty())
        co_return MeetingActionResult::failure(s.meetingRecordSaveFailed());
    if (!body.contains(QStringLiteral("detailedSummary")) && !body.contains(QStringLiteral("todo")))
        co_return MeetingActionResult::failure(s.meetingSummaryNoChanges());
    // A user id already in the body is kept; the session's user fills in only when it is missing
    // or blank.
    if (json::trimmedText(QCborValue::fromJsonValue(body.value(QStringLiteral("userId")))).isEmpty())
        body.insert(QStringLiteral("userId"), *user);
    auto pending = action(kV2 + QStringLiteral("summary/edit"), body, s.meetingRecordSaveFailed());
    co_return co_await pending;
}

QCoro::Task<MeetingActionResult> MeetingService::updateIdentityJudgment(QString description, QString meetingId)
{
    const S s = texts();
    const QString text = description.trimmed();
    // Not a coroutine itself: it returns the task of meetingAction, whose by-value parameters keep
    // the arguments alive. A blank description is passed on as invalid, so it ends with the
    // "identity required" text without a request.
    return meetingAction(kV1 + QStringLiteral("identity-judgment/update"), meetingId,
                         {{QStringLiteral("description"), text}}, s.meetingIdentityRequired(),
                         s.meetingIdentitySaveFailedRetry(), !text.isEmpty());
}

QCoro::Task<MeetingActionResult> MeetingService::regenerateMeetingModule(QString meetingId, QString moduleWord)
{
    const S s = texts();
    // The module word is sent as given and is not checked here. The same text serves for a blank
    // meeting id and for a failed request.
    return meetingAction(kV2 + QStringLiteral("regenerate-module"), meetingId, {{QStringLiteral("meetingtab"), moduleWord}},
                         s.meetingRegenerateFailed(), s.meetingRegenerateFailed());
}

QCoro::Task<MeetingActionResult> MeetingService::retryMeetingPipeline(QString meetingId)
{
    const S s = texts();
    return meetingAction(kV2 + QStringLiteral("import/retry-pipeline"), meetingId, {}, s.meetingPipelineRetryFailed(),
                         s.meetingPipelineRetryFailed());
}

QCoro::Task<MeetingActionResult> MeetingService::completeMeetingTodo(QString meetingId, QString todoId, bool completed)
{
    const S s = texts();
    const std::optional<QString> user = m_sessionUser();
    const QString id = meetingId.trimmed();
    const QString todo = todoId.trimmed();
    // Unlike the operations built on meetingAction, a missing session gives the general failure
    // text here, the same as a blank id.
    if (!user || id.isEmpty() || todo.isEmpty())
        co_return MeetingActionResult::failure(s.meetingActionFailed());
    // The completed flag travels as the number 1 or 0, not as a JSON boolean.
    const QJsonObject body{{QStringLiteral("userId"), *user}, {QStringLiteral("meetingId"), id},
                           {QStringLiteral("todoId"), todo}, {QStringLiteral("completed"), completed ? 1 : 0}};
    auto pending = action(kV0 + QStringLiteral("todo/complete"), body, s.meetingActionFailed());
    co_return co_await pending;
}

QCoro::Task<MeetingActionResult> MeetingService::editTemplateNote(QString markdownContent, QString meetingId, qint64 noteId)
{
    const S s = texts();
    // Only the note id is validated: it must be positive. The Markdown is sent untrimmed and may
    // be empty, so clearing a note is possible.
    return meetingAction(kV2 + QStringLiteral("template-note/edit"), meetingId,
                         {{QStringLiteral("noteId"), noteId}, {QStringLiteral("markdownContent"), markdownContent}},
                         s.meetingRecordSaveFailed(), s.meetingRecordSaveFailed(), noteId > 0);
}

QCoro::Task<MeetingActionResult> MeetingService::deleteTemplateNote(QString meetingId, qint64 noteId)
{
    const S s = texts();
    // A note id of zero or less is turned away before any request, with the same text a failed
    // deletion gives.
    return meetingAction(kV2 + QStringLiteral("template-note/delete"), meetingId, {{QStringLiteral("noteId"), noteId}},
                         s.meetingProcessingDeleteFailed(), s.meetingProcessingDeleteFailed(), noteId > 0);
}

QCoro::Task<MeetingActionResult> MeetingService::registerMeetingFromOss(std::optional<QString> groupId, QString name,
                                                                        QString ossUrlOrObjectKey,
                                                                        std::optional<QString> taskId)
{
    const S s = texts();
    const std::optional<QString> user = m_sessionUser();
    if (!user)
        co_return MeetingActionResult::failure(s.meetingSessionExpired());
    const QString object = ossUrlOrObjectKey.trimmed();
    const QString title = name.trimmed();
    // Both the object and the title must have content after trimming, and it is the trimmed forms
    // that are sent.
    if (object.isEmpty() || title.isEmpty())
        co_return MeetingActionResult::failure(s.meetingRegisterFailed());
    QJsonObject body{{QStringLiteral("userId"), *user}, {QStringLiteral("ossUrlOrObjectKey"), object},
                     {QStringLiteral("name"), title}};
    // Group and task are optional. A blank value is treated like a missing one and its key is left
    // out.
    if (const QString group = groupId.value_or(QString()).trimmed(); !group.isEmpty())
        body.insert(QStringLiteral("groupId"), group);
    if (const QString task = taskId.value_or(QString()).trimmed(); !task.isEmpty())
        body.insert(QStringLiteral("taskId"), task);
    auto resultTask = HttpJson::post(m_http, kV1 + QStringLiteral("import/register-from-oss"), {.data = QJsonValue(body)});
    const HttpResult result = co_await resultTask;
    const MeetingAnswer answer(result);
    // This is why the request is not made through action(): a raised error is worded as a service
    // or network problem instead of the register failure text, which remains for refusals without
    // a message.
    if (answer.error)
        co_return MeetingActionResult::failure(_meetingRequestErrorMessage(s, answer.error));
    if (answer.succeeded())
        co_return MeetingActionResult::success();
    co_return MeetingActionResult::failure(answer.failureText(s.meetingRegisterFailed()));
}

QCoro::Task<MeetingActionResult> MeetingService::deleteMeeting(QString meetingId)
{
    const S s = texts();
    return meetingAction(kV2 + QStringLiteral("delete"), meetingId, {}, s.meetingProcessingDeleteFailed(),
                         s.meetingProcessingDeleteFailed());
}

QCoro::Task<MeetingSpeakerListResult> MeetingService::fetchCandidateSpeakers(QString meetingId)
{
    const S s = texts();
    const QString id = meetingId.trimmed();
    // Being signed out and having a blank id are not told apart; both give the load failure text.
    if (!m_sessionUser() || id.isEmpty())
        co_return MeetingSpeakerListResult{{}, s.meetingSpeakerLoadFailed()};
    auto resultTask = HttpJson::get(m_http, kV2 + encodedId(id) + QStringLiteral("/speakers"));
    const HttpResult result = co_await resultTask;
    const MeetingAnswer answer(result);
    if (answer.error)
        co_return MeetingSpeakerListResult{{}, s.meetingSpeakerLoadFailed()};
    if (!answer.succeeded())
        co_return MeetingSpeakerListResult{{}, answer.failureText(s.meetingSpeakerLoadFailed())};
    const json::WireValue speakers = json::objectOrEmpty(answer.content()).value(QLatin1StringView("speakers"));
    // An answer without a speaker list is a success with no candidates, but a list of another type
    // is a failure.
    if (!json::isAbsent(speakers) && !speakers.isArray())
        co_return MeetingSpeakerListResult{{}, s.meetingSpeakerLoadFailed()};
    MeetingSpeakerListResult out;
    for (const json::WireValue &element : speakers.elements()) {
        if (!element.isMap())
            continue;
        MeetingSpeakerCandidate candidate = MeetingSpeakerCandidate::fromJson(element);
        // Candidates lacking an id or a name are dropped, so callers get only entries that have
        // both.
        if (!candidate.speakerId.isEmpty() && !candidate.speakerName.isEmpty())
            out.speakers.append(std::move(candidate));
    }
    co_return out;
}

QCoro::Task<MeetingActionResult> MeetingService::updateMeetingSpeaker(QString meetingId, QString segmentId,
                                                                      MeetingSpeakerCandidate speaker, bool replaceAll)
{
    const S s = texts();
    const std::optional<QString> user = m_sessionUser();
    const QString id = meetingId.trimmed();
    // The speaker's name is not required, only the id. The segment id is tested in trimmed form
    // but sent as it was given.
    if (!user || id.isEmpty() || segmentId.trimmed().isEmpty() || speaker.speakerId.isEmpty())
        co_return MeetingActionResult::failure(s.meetingUpdateContactFailed());
    const QJsonObject body{{QStringLiteral("userId"), *user}, {QStringLiteral("speakerId"), speaker.speakerId},
                           {QStringLiteral("speakerName"), speaker.speakerName}, {QStringLiteral("segmentId"), segmentId},
                           {QStringLiteral("type"), replaceAll ? 1 : 0}};
    // The meeting id goes into the path and not the body, and the final true selects PUT, which is
    // why this bypasses meetingAction.
    auto pending = action(kV2 + encodedId(id) + QStringLiteral("/speaker"), body, s.meetingUpdateContactFailed(), true);
    co_return co_await pending;
}

QCoro::Task<MeetingSpeakerCandidateResult> MeetingService::addCandidateSpeaker(QString meetingId, QString speakerName)
{
    const S s = texts();
    const std::optional<QString> user = m_sessionUser();
    const QString id = meetingId.trimmed();
    const QString name = speakerName.trimmed();
    if (!user || id.isEmpty() || name.isEmpty())
        co_return MeetingSpeakerCandidateResult{std::nullopt, s.meetingAddContactFailed()};
    const QJsonObject body{{QStringLiteral("userId"), *user}, {QStringLiteral("speakerName"), name}};
    auto resultTask = HttpJson::post(m_http, kV2 + encodedId(id) + QStringLiteral("/speaker/name"), {.data = QJsonValue(body)});
    const HttpResult result = co_await resultTask;
    const MeetingAnswer answer(result);
    if (answer.error)
        co_return MeetingSpeakerCandidateResult{std::nullopt, s.meetingAddContactFailed()};
    if (!answer.succeeded())
        co_return MeetingSpeakerCandidateResult{std::nullopt, answer.failureText(s.meetingAddContactFailed())};
    const json::WireValue content = json::objectOrEmpty(answer.content());
    MeetingSpeakerCandidate candidate = MeetingSpeakerCandidate::fromJson(content);
    // The name just entered is used only when the answer has no speakerName; a name the server
    // returns, even a changed one, takes precedence.
    if (json::isAbsent(content.value(QLatin1StringView("speakerName"))))
        candidate.speakerName = name;
    // Without an id the new speaker could not be assigned to a segment, since updateMeetingSpeaker
    // rejects an empty one, so this counts as a failure despite the successful answer.
    if (candidate.speakerId.isEmpty())
        co_return MeetingSpeakerCandidateResult{std::nullopt, s.meetingAddContactFailed()};
    co_return MeetingSpeakerCandidateResult{std::move(candidate), std::nullopt};
}

QCoro::Task<MeetingShareResult> MeetingService::createShareLink(QString meetingId, QList<MeetingShareModule> modules,
                                                                QList<QCborValue> summaryTemplates)
{
    const S s = texts();
    const std::optional<QString> user = m_sessionUser();
    const QString id = meetingId.trimmed();
    if (!user || id.isEmpty())
        co_return MeetingShareResult{std::nullopt, s.meetingShareLinkFailed()};
    QJsonArray words;
    for (const MeetingShareModule module : modules)
        words.append(wireWord(module));
    QJsonArray templates;
    // Normalizing guarantees at least one template in the request, whereas an empty module list is
    // sent as an empty array.
    for (const QCborValue &value : normalizeMeetingShareSummaryTemplates(summaryTemplates))
        templates.append(value.toJsonValue());
    const QJsonObject body{{QStringLiteral("userId"), *user}, {QStringLiteral("meetingId"), id},
                           {QStringLiteral("modules"), words}, {QStringLiteral("summaryTemplates"), templates}};
    auto resultTask = HttpJson::post(m_http, kV2 + QStringLiteral("share"), {.data = QJsonValue(body)});
    const HttpResult result = co_await resultTask;
    const MeetingAnswer answer(result);
    if (answer.error)
        co_return MeetingShareResult{std::nullopt, s.meetingShareLinkFailed()};
    if (!answer.succeeded())
        co_return MeetingShareResult{std::nullopt, answer.failureText(s.meetingShareLinkFailed())};
    const QString url = json::trimmedText(json::objectOrEmpty(answer.content()).value(QLatin1StringView("shareUrl")));
    // A successful answer without a link is of no use to the caller, so it is reported as a
    // failure.
    if (url.isEmpty())
        co_return MeetingShareResult{std::nullopt, s.meetingShareLinkFailed()};
    co_return MeetingShareResult{url, std::nullopt};
}

QCoro::Task<MeetingFeedbackResult> MeetingService::submitMeetingFeedback(QString meetingId, MeetingFeedbackTab tab,
                                                                         MeetingFeedbackStatus type)
{
    const S s = texts();
    const std::optional<QString> user = m_sessionUser();
    if (!user)
        co_return MeetingFeedbackResult{std::nullopt, s.meetingSessionExpired()};
    const QJsonObject body{{QStringLiteral("meetingId"), meetingId}, {QStringLiteral("userId"), *user},
                           {QStringLiteral("tab"), wireWord(tab)}, {QStringLiteral("type"), wireWord(type)}};
    auto resultTask = HttpJson::post(m_http, kV2 + QStringLiteral("feedback"), {.data = QJsonValue(body)});
    const HttpResult result = co_await resultTask;
    const MeetingAnswer answer(result);
    if (answer.error)
        co_return MeetingFeedbackResult{std::nullopt, s.meetingFeedbackFailed()};
    if (!answer.succeeded())
        co_return MeetingFeedbackResult{std::nullopt, answer.failureText(s.meetingFeedbackFailed())};
    json::WireValue word = answer.envelope.body.value(QLatin1StringView("status"));
    // The stored status may come in three places, tried in turn: a "status" beside the content, a
    // "status" inside a content object, or the content itself as a bare word.
    if (json::isAbsent(word)) {
        const json::WireValue content = answer.content();
        word = content.isMap() ? content.value(QLatin1StringView("status")) : content;
    }
    // If the word is not a known status, the one just submitted is reported, so an accepted
    // request still ends as a success.
    co_return MeetingFeedbackResult{tryParseMeetingFeedbackStatus(json::textOrEmpty(word)).value_or(type), std::nullopt};
}

// The caller supplies the failure text, which is used for blank input, raised errors and unusable
// answers alike. A lost session has its own text, and a refusal prefers the server's message.
QCoro::Task<MeetingTemplateNoteSubmitResult> MeetingService::submitTemplateNoteTask(
    std::optional<QString> counterparty, QString failureMessage, QString meetingId, std::optional<QString> projectId,
    QString templateId)
{
    const S s = texts();
    const std::optional<QString> user = m_sessionUser();
    if (!user)
        co_return MeetingTemplateNoteSubmitResult::failure(s.meetingSessionExpired());
    const QString id = meetingId.trimmed();
    const QString templateKey = templateId.trimmed();
    if (id.isEmpty() || templateKey.isEmpty())
        co_return MeetingTemplateNoteSubmitResult::failure(failureMessage);
    QJsonObject body{{QStringLiteral("meetingId"), id}, {QStringLiteral("userId"), *user},
                     {QStringLiteral("templateId"), templateKey}};
    // Optional fields are sent trimmed, and only when something is left after trimming.
    if (const QString who = counterparty.value_or(QString()).trimmed(); !who.isEmpty())
        body.insert(QStringLiteral("counterparty"), who);
    if (const QString project = projectId.value_or(QString()).trimmed(); !project.isEmpty())
        body.insert(QStringLiteral("projectId"), project);
    auto resultTask = HttpJson::post(m_http, kV2 + QStringLiteral("template-note/tasks"), {.data = QJsonValue(body)});
    const HttpResult result = co_await resultTask;
    const MeetingAnswer answer(result);
    if (answer.error)
        co_return MeetingTemplateNoteSubmitResult::failure(failureMessage);
    if (!answer.succeeded())
        co_return MeetingTemplateNoteSubmitResult::failure(answer.failureText(failureMessage));
    const json::WireValue content = answer.content();
    if (!content.isMap())
        co_return MeetingTemplateNoteSubmitResult::failure(failureMessage);
    MeetingTemplateNoteSubmitResult parsed = MeetingTemplateNoteSubmitResult::fromJson(content.toCbor().toMap());
    // The task counts as submitted only with a positive note id and no error in the parsed
    // content, so callers may rely on noteId after a success.
    if (parsed.errorMessage || !parsed.noteId || *parsed.noteId <= 0)
        co_return MeetingTemplateNoteSubmitResult::failure(failureMessage);
    co_return parsed;
}

QCoro::Task<MeetingTemplateCatalogResult> MeetingService::fetchVisibleMeetingTemplates()
{
    const S s = texts();
    if (!m_sessionUser())
        co_return MeetingTemplateCatalogResult{std::nullopt, s.meetingSessionExpired()};
    auto resultTask = HttpJson::get(m_http, kV2 + QStringLiteral("templates"));
    const HttpResult result = co_await resultTask;
    const MeetingAnswer answer(result);
    if (answer.error)
        co_return MeetingTemplateCatalogResult{std::nullopt, s.meetingTemplateCatalogLoadFailed()};
    if (!answer.succeeded())
        co_return MeetingTemplateCatalogResult{std::nullopt, answer.failureText(s.meetingTemplateCatalogLoadFailed())};
    const json::WireValue content = answer.content();
    // Content that is not an array, null included, gives an empty catalog and no error.
    if (!content.isArray())
        co_return MeetingTemplateCatalogResult{MeetingTemplateCatalog{}, std::nullopt};
    co_return MeetingTemplateCatalogResult{MeetingTemplateCatalog::fromJson(content.toCbor().toArray()), std::nullopt};
}

// Takes either a full URL or a storage path. A URL is answered at once, without a request or even
// a session; a path is exchanged for a signed URL, which is the part that needs a signed-in user.
QCoro::Task<AudioUrlResult> MeetingService::resolveAudioUrl(QString recordingPathOrUrl)
{
    const S s = texts();
    const QString text = recordingPathOrUrl.trimmed();
    if (text.isEmpty())
        co_return AudioUrlResult{std::nullopt, s.meetingNoRecording()};
    if (const std::optional<QString> direct = httpsUrl(text))
        co_return AudioUrlResult{*direct, std::nullopt};
    if (!m_sessionUser())
        co_return AudioUrlResult{std::nullopt, s.meetingSessionExpired()};
    const HttpQuery query{{QStringLiteral("path"), text}};
    auto resultTask = HttpJson::get(m_http, QStringLiteral("/quarnasst-management/api/v0/storage/extend-sign"), {.query = query});
    const HttpResult result = co_await resultTask;
    const MeetingAnswer answer(result);
    const json::WireValue content = answer.content();
    // Content of the wrong type matters only in a successful answer. A refusal goes on to the
    // check below, where its message can still be used.
    if (answer.error || (answer.succeeded() && !json::isAbsent(content) && !content.isMap()))
        co_return AudioUrlResult{std::nullopt, s.meetingAudioUrlFailed()};
    const QString signedUrl = json::trimmedText(content.value(QLatin1StringView("getUrl")));
    if (!answer.succeeded() || signedUrl.isEmpty())
        co_return AudioUrlResult{std::nullopt, answer.failureText(s.meetingAudioUrlFailed())};
    // A signed http URL is raised to https with its query untouched. Text that httpsUrl does not
    // accept is returned as the server sent it.
    co_return AudioUrlResult{httpsUrl(signedUrl).value_or(signedUrl), std::nullopt};
}

} // namespace vexo
