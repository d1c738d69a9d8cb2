/*
 * Sends the settings requests of the signed-in user and reduces each HTTP answer to an optional
 * object or a flag. Most calls go through getContent, postOk or postContent, which differ in how
 * much they demand of the reply; settingsEnvelopeOf is the first test under all of them. The model
 * choice and the account deletion check keep the raw answer, because they must tell apart cases
 * that contentOf folds into none. The language choice sends nothing itself and works on the window
 * and the cached request headers.
 */
#include "services/settings/settings_service.h"

#include "app/app_context.h"
#include "network/http_json.h"
#include "providers/provider_container.h"
#include "services/core/accept_language.h"
#include "services/core/window_core_services.h"
#include "services/core/window_locale.h"

#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <initializer_list>

namespace vexo {

// Without a window context there is no HTTP manager to build on, so the provider yields null and
// readers have to check for it. The context is also passed on as the window, which
// updatePreferredLanguage needs.
const Provider<SettingsService> settingsServiceProvider{
    QStringLiteral("settingsServiceProvider"),
    [](ProviderContainer &container) -> std::shared_ptr<SettingsService> {
        AppContext *context = container.context();
        return context ? std::make_shared<SettingsService>(context->http(), context) : nullptr;
    },
    ProviderScope::session};

namespace {

// The first of the keys whose value is present (neither missing nor null).
QJsonValue settingsFirstPresent(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    // The order of the keys is their precedence. With {"allowDelete": null, "canDelete": false}
    // the null is passed over and false is returned: a false, a zero or an empty string counts as
    // present.
    for (const char *key : keys) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isNull() && !value.isUndefined())
            return value;
    }
    return QJsonValue::Undefined;
}

// The answer's body when it came without a transport or HTTP error and is a JSON object.
std::optional<QJsonObject> settingsEnvelopeOf(const HttpResult &result)
{
    // A returned object also proves that result.response is set; callers rely on this when they
    // read the status code after testing the envelope. The status itself is left to them.
    if (result.error || !result.response)
        return std::nullopt;
    const std::optional<QJsonValue> body = result.response->decoded();
    if (!body || !body->isObject())
        return std::nullopt;
    return body->toObject();
}

// Exactly the given fields, values unchanged.
QJsonObject settingsProfilePatchBody(const ProfilePatch &patch)
{
    QJsonObject body;
    const std::pair<const char *, const std::optional<QString> *> fields[] = {
        {"avatar", &patch.avatar}, {"birthday", &patch.birthday}, {"gender", &patch.gender}, {"nickname", &patch.nickname}};
    for (const auto &[key, value] : fields) {
        // Tests whether the optional holds a value, not whether the text is empty: a nickname set
        // to "" travels as "", while an unset one is left out of the body.
        if (*value)
            body.insert(QLatin1String(key), **value);
    }
    return body;
}

} // namespace

AccountDeleteCheckResult AccountDeleteCheckResult::fromJson(const QJsonObject &content)
{
    AccountDeleteCheckResult result;
    const QJsonValue flag = settingsFirstPresent(content, {"allowDelete", "canDelete", "allowed"});
    // Only a JSON false refuses. A missing flag, the string "false" or the number 0 is no boolean
    // false and leaves allowed at true.
    result.allowed = !(flag.isBool() && !flag.toBool());
    const QJsonValue channel = settingsFirstPresent(content, {"sourceChannel", "paymentChannel", "channel"});
    if (!channel.isUndefined()) {
        // A blank channel leaves sourceChannel unset. It still counts as present, so a blank
        // sourceChannel ends the search and paymentChannel is not tried.
        const QString text = jsonValueText(channel).trimmed();
        if (!text.isEmpty())
            result.sourceChannel = text;
    }
    return result;
}

SettingsService::SettingsService(HttpManager &http, AppContext *window)
    : m_http(http)
    , m_window(window)
{
}

std::optional<QJsonObject> SettingsService::contentOf(const HttpResult &result)
{
    const std::optional<QJsonObject> envelope = settingsEnvelopeOf(result);
    // The envelope has to be tested first, since only its presence makes result.response safe to
    // dereference.
    if (!envelope || result.response->statusCode != 200 || !HttpJson::isOk(*envelope))
        return std::nullopt;
    const QJsonValue content = envelope->value(QStringLiteral("resContent"));
    if (!content.isObject())
        return std::nullopt;
    return content.toObject();
}

bool SettingsService::envelopeOk(const HttpResult &result)
{
    const std::optional<QJsonObject> envelope = settingsEnvelopeOf(result);
    return envelope && HttpJson::isOk(*envelope);
}

QCoro::Task<std::optional<QJsonObject>> SettingsService::getContent(QString path, HttpQuery query)
{
    HttpJson::GetArgs args;
    args.query = std::move(query);
    const HttpResult answer = co_await HttpJson::get(m_http, std::move(path), std::move(args));
    co_return contentOf(answer);
}

QCoro::Task<bool> SettingsService::postOk(QString path, QJsonObject body)
{
    // Path and body are taken by value, so they live in the coroutine's frame and the caller's
    // copies may go while the request is pending.
    HttpJson::PostArgs args;
    args.data = QJsonValue(std::move(body));
    const HttpResult answer = co_await HttpJson::post(m_http, std::move(path), std::move(args));
    co_return envelopeOk(answer);
}

QCoro::Task<std::optional<QJsonObject>> SettingsService::postContent(QString path, QJsonObject body)
{
    HttpJson::PostArgs args;
    args.data = QJsonValue(std::move(body));
    const HttpResult answer = co_await HttpJson::post(m_http, std::move(path), std::move(args));
    // Unlike postOk, an OK envelope is not enough here: an answer with no object in resContent
    // comes back as none.
    co_return contentOf(answer);
}

// These wrappers are plain functions that hand on the task of getContent, not coroutines of their
// own. The path constant is copied into getContent's frame by its value parameter.
QCoro::Task<std::optional<QJsonObject>> SettingsService::fetchProfile() { return getContent(kProfilePath); }
QCoro::Task<std::optional<QJsonObject>> SettingsService::fetchMeHome() { return getContent(kMeHomePath); }
QCoro::Task<std::optional<QJsonObject>> SettingsService::fetchAutoSave() { return getContent(kAutoSavePath); }
QCoro::Task<std::optional<QJsonObject>> SettingsService::fetchNotificationSettings()
{
    return getContent(kNotificationSettingsPath);
}
QCoro::Task<std::optional<QJsonObject>> SettingsService::fetchCustomize() { return getContent(kCustomizePath); }
QCoro::Task<std::optional<QJsonObject>> SettingsService::fetchMemorySettings() { return getContent(kMemorySettingsPath); }
QCoro::Task<std::optional<QJsonObject>> SettingsService::fetchAccountSubscription()
{
    return getContent(kAccountSubscriptionPath);
}
QCoro::Task<std::optional<QJsonObject>> SettingsService::fetchModelSettings()
{
    return getContent(kModelSettingsPath, {{QStringLiteral("platform"), QStringLiteral("DESKTOP")}});
}

QCoro::Task<bool> SettingsService::updateProfile(ProfilePatch patch)
{
    QJsonObject body = settingsProfilePatchBody(patch);
    if (body.isEmpty())
        co_return true;
    co_return co_await postOk(kProfilePath, std::move(body));
}

QCoro::Task<bool> SettingsService::updateMemorySettings(QJsonObject patch)
{
    return postOk(kMemorySettingsPath, std::move(patch));
}

QCoro::Task<bool> SettingsService::updateNotificationSettings(QJsonObject patch)
{
    return postOk(kNotificationSettingsPath, std::move(patch));
}

QCoro::Task<ModelSettingUpdate> SettingsService::updateModelSettingResult(QString modelId, QString scenario)
{
    HttpJson::PostArgs args;
    QJsonObject body{{QStringLiteral("scenario"), scenario}, {QStringLiteral("modelId"), modelId}};
    args.data = QJsonValue(std::move(body));
    const HttpResult answer = co_await HttpJson::post(m_http, kModelSettingsPath, std::move(args));
    ModelSettingUpdate update;
    update.content = contentOf(answer);
    // The message is read whenever there is no usable content, even under an OK envelope. After a
    // transport error or a body that is no JSON object, errorMessage stays empty, so callers must
    // expect a failure without text.
    if (!update.content) {
        const std::optional<QJsonObject> envelope = settingsEnvelopeOf(answer);
        if (envelope)
            update.errorMessage = jsonValueText(envelope->value(QStringLiteral("resMessage"))).trimmed();
    }
    co_return update;
}

QCoro::Task<bool> SettingsService::updatePreferredLanguage(QString id)
{
    if (!m_window)
        co_return false;
    const QString trimmed = id.trimmed();
    // Both an empty id and the system id become none, which removes the stored choice; " en " is
    // stored as "en".
    const std::optional<QString> tag =
        trimmed.isEmpty() || trimmed == AcceptLanguage::kSystemId ? std::nullopt : std::optional<QString>(trimmed);
    // The order matters: the choice is stored first so that the header reload finds the new one,
    // and the windows are told last, when both are in place.
    WindowCoreServices::ensure(*m_window).language().persist(tag);
    m_http.refreshHeaderCache();
    // The windows are told one after the other; the answer waits for the last.
    auto notified = std::make_shared<QPromise<void>>();
    // The future is taken and the promise started before anyone is notified, so a callback that
    // runs at once is not missed. QPromise can only be moved; the shared pointer lets the callback
    // be copied and keeps the promise alive until it finishes.
    QFuture<void> all = notified->future();
    notified->start();
    WindowLocale::notifyOpenMeetingWindows(*m_window, [notified] { notified->finish(); });
    co_await all;
    co_return true;
}

QCoro::Task<std::optional<AccountDeleteCheckResult>> SettingsService::checkAccountDelete()
{
    const HttpResult answer = co_await HttpJson::get(m_http, kAccountDeleteCheckPath);
    const std::optional<QJsonObject> envelope = settingsEnvelopeOf(answer);
    // Applies the same conditions as contentOf but stops before the content, because here missing
    // and malformed content mean different things. A null resContent gives a result with allowed
    // true, an array gives none, and contentOf would return none for both.
    if (!envelope || answer.response->statusCode != 200 || !HttpJson::isOk(*envelope))
        co_return std::nullopt;
    // A made check without content lets the deletion go on; a content of the wrong shape is no answer.
    const QJsonValue content = envelope->value(QStringLiteral("resContent"));
    if (content.isNull() || content.isUndefined())
        co_return AccountDeleteCheckResult{};
    if (!content.isObject())
        co_return std::nullopt;
    co_return AccountDeleteCheckResult::fromJson(content.toObject());
}

QCoro::Task<std::optional<QJsonObject>> SettingsService::deleteAccount(QString confirmation)
{
    // The confirmation is sent exactly as given; it is neither trimmed nor checked here.
    return postContent(kAccountDeletePath, QJsonObject{{QStringLiteral("confirmation"), confirmation}});
}

QCoro::Task<std::optional<QJsonObject>> SettingsService::exportData(QString email)
{
    return postContent(kExportDataPath, QJsonObject{{QStringLiteral("email"), email}});
}

} // namespace vexo
