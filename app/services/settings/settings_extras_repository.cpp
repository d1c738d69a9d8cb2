/*
 * Wraps a set of settings endpoints, each as one coroutine that sends a request and reduces the
 * answer to a small result. Most calls go through get or post, which use bodyOf to turn an HTTP
 * result into a JSON object, and then through isOk or contentMap, which judge the envelope. The
 * voiceprint upload and commit call the HTTP manager themselves, since they need form data,
 * timeouts or the error text. Subscription status comes from the billing repository and is
 * reshaped here. The class holds no state besides the HTTP manager reference, so calls need no
 * particular order on this side.
 */
#include "services/settings/settings_extras_repository.h"

#include "app/app_context.h"
#include "network/http_json.h"
#include "models/billing_subscription.h"
#include "providers/provider_container.h"
#include "services/billing/billing_repository.h"
#include "network/http_manager.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtDebug>

namespace vexo {

const Provider<SettingsExtrasRepository> settingsExtrasRepositoryProvider{
    QStringLiteral("settingsExtrasRepositoryProvider"),
    [](ProviderContainer &container) -> std::shared_ptr<SettingsExtrasRepository> {
        AppContext *context = container.context();
        // Without an app context there is no HTTP manager to refer to, so the provider yields
        // null.
        return context ? std::make_shared<SettingsExtrasRepository>(context->http()) : nullptr;
    },
    ProviderScope::app};

namespace {

const QString kExtrasResCode = QStringLiteral("resCode");
const QString kExtrasResContent = QStringLiteral("resContent");

// The entries that are objects, in order.
QList<QJsonObject> extrasObjectsOf(const QJsonValue &value)
{
    QList<QJsonObject> objects;
    // toArray gives an empty array for a value that is not one, so a missing or mistyped list ends
    // as an empty result, not a failure.
    const QJsonArray array = value.toArray();
    for (const QJsonValue &entry : array) {
        if (entry.isObject())
            objects.append(entry.toObject());
    }
    return objects;
}

// Qt reports a missing key as undefined and an explicit JSON null as null; both count as absent
// here.
bool extrasIsPresent(const QJsonValue &value) { return !value.isNull() && !value.isUndefined(); }

// True for the boolean true, the number 1 or the text "true".
bool extrasLenientBool(const QJsonValue &value)
{
    // The number 2, the text "1" and the text "TRUE" all read as false, as does an absent value.
    return (value.isBool() && value.toBool()) || (value.isDouble() && value.toDouble() == 1)
        || (value.isString() && value.toString() == QLatin1String("true"));
}

// The feedback list: the first present of "items", "content", "pageContent"; not a list reads as empty.
QJsonValue extrasFeedbackList(const QJsonObject &content)
{
    // Order decides: {"items": null, "content": [a]} gives [a], but {"items": {}, "content": [a]}
    // stops at items and so ends up empty.
    for (const char *key : {"items", "content", "pageContent"}) {
        const QJsonValue list = content.value(QLatin1String(key));
        if (extrasIsPresent(list))
            return list;
    }
    return QJsonValue::Undefined;
}

// A body value for the log line: its text form, "null" when absent.
QString extrasLogText(const QJsonValue &value)
{
    return extrasIsPresent(value) ? jsonValueText(value) : QStringLiteral("null");
}

} // namespace

SettingsExtrasRepository::SettingsExtrasRepository(HttpManager &http)
    : m_http(http)
{
}

bool SettingsExtrasRepository::isOk(const QJsonObject &body)
{
    const QJsonValue code = body.value(kExtrasResCode);
    // A numeric 200 fails here because the type is checked first.
    return code.isString() && (code.toString() == QLatin1String("OK") || code.toString() == QLatin1String("200"));
}

std::optional<QJsonObject> SettingsExtrasRepository::contentMap(const QJsonObject &body)
{
    const QJsonValue content = body.value(kExtrasResContent);
    // An accepted answer whose content is missing or a list also gives none, so callers that must
    // tell this from a refusal check isOk themselves.
    if (!isOk(body) || !content.isObject())
        return std::nullopt;
    return content.toObject();
}

std::optional<QJsonObject> SettingsExtrasRepository::bodyOf(const HttpResult &result)
{
    // The error is checked before the response, so a body that came with an error is not read.
    if (result.error || !result.response)
        return std::nullopt;
    const std::optional<QJsonValue> body = result.response->decoded();
    if (!body || !body->isObject())
        return std::nullopt;
    return body->toObject();
}

QCoro::Task<std::optional<QJsonObject>> SettingsExtrasRepository::get(QString path, HttpQuery query)
{
    // The parameters are taken by value so that they live in the coroutine's frame and not in the
    // caller's.
    HttpManager::GetArgs args;
    args.query = std::move(query);
    const HttpResult answer = co_await m_http.get(std::move(path), std::move(args));
    co_return bodyOf(answer);
}

QCoro::Task<std::optional<QJsonObject>> SettingsExtrasRepository::post(QString path, QJsonObject body)
{
    HttpManager::PostArgs args;
    args.data = QJsonValue(std::move(body));
    const HttpResult answer = co_await m_http.post(std::move(path), std::move(args));
    // No envelope check here: a refusal still comes back as a body, and none means there was no
    // usable JSON object.
    co_return bodyOf(answer);
}

QCoro::Task<bool> SettingsExtrasRepository::postIsOk(QString path, QJsonObject body)
{
    const std::optional<QJsonObject> answer = co_await post(std::move(path), std::move(body));
    // False covers both a missing body and a refusal; callers cannot tell them apart.
    co_return answer && isOk(*answer);
}

QCoro::Task<std::optional<QJsonObject>> SettingsExtrasRepository::fetchVoiceProfile(QString userId)
{
    HttpQuery query{{QStringLiteral("userId"), userId}};
    const std::optional<QJsonObject> body = co_await get(kVoiceProfilePath, std::move(query));
    co_return body ? contentMap(*body) : std::nullopt;
}

QCoro::Task<VoicePrepareResult> SettingsExtrasRepository::prepareVoiceprint(QString userId, QByteArray wav)
{
    HttpManager::PostArgs args;
    // The millisecond clock gives takes uploaded at different moments different names.
    const QString fileName =
        QStringLiteral("voiceprint_%1.wav").arg(QDateTime::currentMSecsSinceEpoch());
    // The take is moved into the form, so wav must not be used after this. The parts without a
    // file name or content type are plain form fields.
    args.form = HttpMultipartForm{
        HttpFormPart{QStringLiteral("file"), std::move(wav), fileName, QStringLiteral("audio/wav")},
        HttpFormPart{QStringLiteral("userId"), userId.toUtf8(), {}, {}},
        HttpFormPart{QStringLiteral("type"), QByteArrayLiteral("1"), {}, {}},
        HttpFormPart{QStringLiteral("provider"), QByteArrayLiteral("qwen"), {}, {}},
    };
    HttpOptions options;
    // Both limits are set for this request alone, 20000 ms each way, so sending and waiting are
    // bounded separately.
    options.sendTimeoutMs = kVoicePrepareTimeoutMs;
    options.receiveTimeoutMs = kVoicePrepareTimeoutMs;
    args.options = std::move(options);
    const HttpResult answer = co_await m_http.post(kVoicePreparePath, std::move(args));
    const std::optional<QJsonObject> body = bodyOf(answer);
    if (!body)
        co_return VoicePrepareResult::failed;
    // Compares the code's text form instead of calling isOk, because a third code has to be
    // recognised below and an absent code has to read as "null", which counts as failed.
    const QString code = extrasLogText(body->value(kExtrasResCode));
    if (code == QLatin1String("OK") || code == QLatin1String("200"))
        co_return VoicePrepareResult::ok;
    // A noisy recording gets its own result so that the caller can tell it from a general failure;
    // other codes are treated as failed.
    co_return code == QLatin1String("NOISY_ENVIRONMENT") ? VoicePrepareResult::noisy : VoicePrepareResult::failed;
}

QCoro::Task<bool> SettingsExtrasRepository::commitVoiceprint(QString nickname, QString userId)
{
    HttpManager::PostArgs args;
    QJsonObject request{{QStringLiteral("userId"), userId}, {QStringLiteral("nickName"), nickname}};
    args.data = QJsonValue(std::move(request));
    // Sent directly and not through post, which would drop the error message that the log line
    // below needs.
    const HttpResult answer = co_await m_http.post(kVoiceCommitPath, std::move(args));
    const std::optional<QJsonObject> body = bodyOf(answer);
    if (!body) {
        // An empty body result has two causes: a reported error, which brings its own message, or
        // an answer that arrived but was not a JSON object.
        const QString why = answer.error ? answer.error->message : QStringLiteral("the answer is not a JSON object");
        qWarning().noquote() << QStringLiteral("[voiceprint] commit exception: ") + why;
        co_return false;
    }
    if (isOk(*body))
        co_return true;
    // Only the code: the message and content may carry the voiceprint's name or the server's data.
    qWarning().noquote() << QStringLiteral("[voiceprint] commit failed: resCode=") + extrasLogText(body->value(kExtrasResCode));
    co_return false;
}

QCoro::Task<bool> SettingsExtrasRepository::updateVoiceprintNickname(QString userId, QString nickname)
{
    // Not a coroutine itself: it hands on the task of postIsOk, which owns its copies of the path
    // and body.
    return postIsOk(kVoiceprintNicknamePath,
                    QJsonObject{{QStringLiteral("userId"), userId}, {QStringLiteral("nickName"), nickname}});
}

QCoro::Task<std::optional<QList<QJsonObject>>> SettingsExtrasRepository::fetchMemories(QString dimension)
{
    // Asks for the first page of 50 and no further one, so longer lists are cut there.
    HttpQuery query{{QStringLiteral("pageId"), QStringLiteral("1")}, {QStringLiteral("pageSize"), QStringLiteral("50")}};
    // The key is left out when empty, so the server sees no filter instead of a blank one.
    if (!dimension.isEmpty())
        query.append({QStringLiteral("dimension"), dimension});
    const std::optional<QJsonObject> body = co_await get(kMemoryListPath, std::move(query));
    const std::optional<QJsonObject> content = body ? contentMap(*body) : std::nullopt;
    if (!content)
        co_return std::nullopt;
    // An accepted answer without a pageContent list gives an empty list; none is kept for
    // failures.
    co_return extrasObjectsOf(content->value(QStringLiteral("pageContent")));
}

QCoro::Task<std::optional<bool>> SettingsExtrasRepository::fetchMemoryHasData()
{
    const std::optional<QJsonObject> body = co_await get(kMemoryHasDataPath);
    // None means the question could not be answered, which callers can tell from a plain false.
    if (!body || !isOk(*body))
        co_return std::nullopt;
    const QJsonValue content = body->value(kExtrasResContent);
    // An accepted answer without a content object is taken as having no data.
    if (!content.isObject())
        co_return false;
    QJsonValue flag = content.toObject().value(QStringLiteral("has_data"));
    // The second spelling is read when the first is absent or null. With {"has_data": false,
    // "hasData": true} the result is false.
    if (!extrasIsPresent(flag))
        flag = content.toObject().value(QStringLiteral("hasData"));
    co_return extrasLenientBool(flag);
}

QCoro::Task<std::optional<QJsonObject>> SettingsExtrasRepository::fetchMemoryDetail(QString itemId)
{
    HttpQuery query{{QStringLiteral("itemId"), itemId}};
    const std::optional<QJsonObject> body = co_await get(kMemoryDetailPath, std::move(query));
    co_return body ? contentMap(*body) : std::nullopt;
}

QCoro::Task<std::optional<QJsonObject>> SettingsExtrasRepository::updateMemory(QString itemId, QString content)
{
    QJsonObject request{{QStringLiteral("itemId"), itemId}, {QStringLiteral("content"), content}};
    const std::optional<QJsonObject> body = co_await post(kMemoryUpdatePath, std::move(request));
    co_return body ? contentMap(*body) : std::nullopt;
}

QCoro::Task<bool> SettingsExtrasRepository::deleteMemory(QString itemId)
{
    QJsonObject request{{QStringLiteral("itemId"), itemId}};
    const std::optional<QJsonObject> body = co_await post(kMemoryDeletePath, std::move(request));
    if (!body || !isOk(*body))
        co_return false;
    // Only an explicit "deleted": false refuses; an answer without content counts as deleted.
    const QJsonValue deleted = body->value(kExtrasResContent).toObject().value(QStringLiteral("deleted"));
    // Content {"deleted": false} gives false, while {} or {"deleted": "false"} gives true, because
    // the value must be a JSON boolean to refuse.
    co_return !(deleted.isBool() && !deleted.toBool());
}

QCoro::Task<bool> SettingsExtrasRepository::deleteAllMemories() { return postIsOk(kMemoryDeleteAllPath, QJsonObject{}); }

QCoro::Task<bool> SettingsExtrasRepository::exportMemoryToEmail(QString email)
{
    return postIsOk(kMemoryExportPath, QJsonObject{{QStringLiteral("email"), email}});
}

QCoro::Task<std::optional<MemoryImportProcessResult>>
SettingsExtrasRepository::importMemoryProcess(QString source, MemoryImportMaterial material)
{
    QJsonObject request{{QStringLiteral("source"), source}, {QStringLiteral("language"), QStringLiteral("zh-CN")}};
    // Pairs each JSON key with a pointer to its field. The pointers stay valid because material is
    // a by-value parameter held in the coroutine's frame.
    const std::pair<const char *, const QString *> optional[] = {{"fileUrl", &material.fileUrl},
                                                                 {"fileName", &material.fileName},
                                                                 {"contentType", &material.contentType},
                                                                 {"audioUrl", &material.audioUrl},
                                                                 {"text", &material.text}};
    for (const auto &[key, value] : optional) {
        // A pasted text with no file therefore sends source, language and text, with no blank file
        // keys.
        if (!value->isEmpty())
            request.insert(QLatin1String(key), *value);
    }
    const std::optional<QJsonObject> body = co_await post(kMemoryImportProcessPath, std::move(request));
    const std::optional<QJsonObject> content = body ? contentMap(*body) : std::nullopt;
    if (!content)
        co_return std::nullopt;
    co_return MemoryImportProcessResult::fromJson(*content);
}

QCoro::Task<std::optional<MemoryImportProcessResult>> SettingsExtrasRepository::importMemoryStatus(QString sessionId)
{
    // The trimmed id is also the one sent: " 42 " asks for "42", and a string of spaces stops here
    // without a request.
    const QString id = sessionId.trimmed();
    if (id.isEmpty())
        co_return std::nullopt;
    HttpQuery query{{QStringLiteral("sessionId"), id}};
    const std::optional<QJsonObject> body = co_await get(kMemoryImportStatusPath, std::move(query));
    const std::optional<QJsonObject> content = body ? contentMap(*body) : std::nullopt;
    if (!content)
        co_return std::nullopt;
    co_return MemoryImportProcessResult::fromJson(*content);
}

QCoro::Task<std::optional<MemoryImportConfirmResult>> SettingsExtrasRepository::importMemoryConfirm(QStringList selectedIds,
                                                                                                    QString sessionId)
{
    QJsonObject request{{QStringLiteral("sessionId"), sessionId}};
    // An empty selection leaves the key out instead of sending an empty list.
    if (!selectedIds.isEmpty())
        request.insert(QStringLiteral("selectedIds"), QJsonArray::fromStringList(selectedIds));
    const std::optional<QJsonObject> body = co_await post(kMemoryImportConfirmPath, std::move(request));
    // Checked apart from contentMap, because here a refusal and an accepted answer without content
    // lead to different results.
    if (!body || !isOk(*body))
        co_return std::nullopt;
    const std::optional<QJsonObject> content = contentMap(*body);
    // An accepted confirmation without a content object yields a default result, so the caller
    // still sees that it went through.
    co_return content ? MemoryImportConfirmResult::fromJson(*content) : MemoryImportConfirmResult{};
}

QCoro::Task<std::optional<QList<QJsonObject>>> SettingsExtrasRepository::fetchFeedbacks()
{
    // The first page of 20 is the whole result; no later page is requested.
    HttpQuery query{{QStringLiteral("pageId"), QStringLiteral("1")}, {QStringLiteral("pageSize"), QStringLiteral("20")}};
    const std::optional<QJsonObject> body = co_await get(kFeedbacksPath, std::move(query));
    const std::optional<QJsonObject> content = body ? contentMap(*body) : std::nullopt;
    if (!content)
        co_return std::nullopt;
    // The helper picks the list from one of three keys, and entries that are not objects are
    // dropped.
    co_return extrasObjectsOf(extrasFeedbackList(*content));
}

QCoro::Task<bool> SettingsExtrasRepository::submitFeedback(QString content)
{
    // Source and platform are fixed values sent with every feedback; the content goes out as
    // given, without trimming or an empty check.
    return postIsOk(kFeedbacksPath, QJsonObject{{QStringLiteral("content"), content},
                                                {QStringLiteral("source"), QStringLiteral("我的反馈")},
                                                {QStringLiteral("platform"), QStringLiteral("Windows")}});
}

QCoro::Task<std::optional<QString>> SettingsExtrasRepository::fetchSupportEmail()
{
    const std::optional<QJsonObject> body = co_await get(kSupportConfigPath);
    const std::optional<QJsonObject> content = body ? contentMap(*body) : std::nullopt;
    if (!content)
        co_return std::nullopt;
    const QJsonValue email = content->value(QStringLiteral("supportEmail"));
    // A missing or non-text address is none, but an empty text is passed on as it is.
    if (!email.isString())
        co_return std::nullopt;
    co_return email.toString();
}

QCoro::Task<std::optional<QJsonObject>> SettingsExtrasRepository::fetchDesktopSubscriptionStatus()
{
    // A local in the coroutine's frame, so it stays alive until the awaited billing call has
    // finished.
    BillingRepository billing(m_http);
    QCoro::Task<BillingResult<SubscriptionStatus>> fetching = billing.fetchSubscriptionStatus();
    const BillingResult<SubscriptionStatus> status = co_await fetching;
    if (!status.ok())
        co_return std::nullopt;
    // The value may be dereferenced only after the ok() check above.
    co_return desktopSubscriptionSummary(*status.value);
}

QJsonObject SettingsExtrasRepository::desktopSubscriptionSummary(const SubscriptionStatus &status)
{
    // Called on the spot, so code and label are chosen together and cannot drift apart: plus gives
    // "PLUS" and "Plus".
    const auto plan = [&]() -> std::pair<QString, QString> {
        switch (status.planCode) {
        case BillingPlanCode::free: return {QStringLiteral("FREE"), QStringLiteral("Free")};
        case BillingPlanCode::plus: return {QStringLiteral("PLUS"), QStringLiteral("Plus")};
        case BillingPlanCode::pro: return {QStringLiteral("PRO"), QStringLiteral("Pro")};
        case BillingPlanCode::max: return {QStringLiteral("MAX"), QStringLiteral("Max")};
        }
        // Reached when the enum holds a value outside the four cases, which then reads as the free
        // plan.
        return {QStringLiteral("FREE"), QStringLiteral("Free")};
    }();
    // Starts as null, so the key is present in the result even when there is no billing cycle.
    QJsonValue cycle = QJsonValue::Null;
    if (status.billingCycle) {
        switch (*status.billingCycle) {
        case BillingCycle::monthly: cycle = QStringLiteral("MONTHLY"); break;
        case BillingCycle::quarterly: cycle = QStringLiteral("QUARTERLY"); break;
        case BillingCycle::yearly: cycle = QStringLiteral("YEARLY"); break;
        }
    }
    const auto time = [](const std::optional<qint64> &ms) {
        // Milliseconds become a JSON double, which holds whole numbers exactly up to 2^53; a time
        // such as 1700000000000 is well below that. An absent time is null and not 0, which would
        // read as 1970.
        return ms ? QJsonValue(static_cast<double>(*ms)) : QJsonValue(QJsonValue::Null);
    };
    return QJsonObject{{QStringLiteral("planCode"), plan.first},
                       {QStringLiteral("status"), status.status},
                       {QStringLiteral("billingCycle"), cycle},
                       {QStringLiteral("expireAt"), time(status.expireTime)},
                       {QStringLiteral("expireTime"), time(status.expireTime)},
                       {QStringLiteral("nextBillingTime"), time(status.nextBillingTime)},
                       {QStringLiteral("autoRenewStatus"), status.autoRenewStatus},
                       {QStringLiteral("planLabel"), plan.second}};
}

QCoro::Task<QList<QJsonObject>> SettingsExtrasRepository::fetchThirdPartyConnections()
{
    HttpQuery query{{QStringLiteral("platform"), QStringLiteral("NOTION")}};
    const std::optional<QJsonObject> body = co_await get(kConnectionsPath, std::move(query));
    // contentMap cannot serve here, as it accepts objects and this content is a list. A failure
    // and a user without connections both give an empty list.
    if (!body || !isOk(*body) || !body->value(kExtrasResContent).isArray())
        co_return QList<QJsonObject>{};
    co_return extrasObjectsOf(body->value(kExtrasResContent));
}

} // namespace vexo
