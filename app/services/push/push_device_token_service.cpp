/*
 * Registers and removes a user's push token on one server path, with POST to add and DELETE to
 * remove. Both calls trim their inputs, give up without a request if either is blank, and reduce
 * the answer to a bool. A refusal is logged and returned as false, so callers decide whether to
 * try again.
 */
#include "services/push/push_device_token_service.h"

#include "network/http_json.h"
#include "network/http_manager.h"

#include <QJsonObject>

namespace vexo {

namespace {

// Both layers must agree: the request went through without an HTTP error and the envelope itself
// reports success.
bool accepted(const HttpResult &answer) { return !answer.error && HttpJson::wireEnvelope(answer).isOk(); }

} // namespace

QCoro::Task<bool> PushDeviceTokenService::bind(QString userId, QString deviceToken)
{
    // Trimming comes before the check, so an id of spaces counts as blank and is never sent.
    userId = userId.trimmed();
    deviceToken = deviceToken.trimmed();
    if (userId.isEmpty() || deviceToken.isEmpty())
        co_return false;
    HttpJson::PostArgs args;
    args.data = QJsonValue(QJsonObject{{"userId", userId}, {"deviceToken", deviceToken}, {"platform", kPlatform}});
    QCoro::Task<HttpResult> request = HttpJson::post(m_http, kPath, std::move(args));
    const HttpResult answer = co_await request;
    if (!accepted(answer))
        qWarning("[Push] device token binding refused");
    co_return accepted(answer);
}

QCoro::Task<bool> PushDeviceTokenService::unbind(QString userId, QString deviceToken)
{
    userId = userId.trimmed();
    deviceToken = deviceToken.trimmed();
    if (userId.isEmpty() || deviceToken.isEmpty())
        co_return false;
    HttpRequestArgs args;
    args.data = QJsonValue(QJsonObject{{"userId", userId}, {"deviceToken", deviceToken}});
    QCoro::Task<HttpResult> request = m_http.request(kPath, HttpMethod::del, HttpJson::jsonOptions(), std::move(args));
    const HttpResult answer = co_await request;
    if (!accepted(answer))
        qWarning("[Push] device token unbinding refused");
    co_return accepted(answer);
}

} // namespace vexo
