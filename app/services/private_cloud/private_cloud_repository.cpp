#include "services/private_cloud/private_cloud_repository.h"

#include "network/http_json.h"

namespace vexo {

QString PrivateCloudCapacityResult::describe() const
{
    if (apiError)
        return apiError->toString();
    if (httpError)
        return httpError->describe();
    return {};
}

bool PrivateCloudRepository::isSuccess(const QJsonObject &envelope)
{
    const QJsonValue code = envelope.value(QStringLiteral("resCode"));
    if (code.isUndefined() || code.isNull())
        return false;
    const QString text = jsonValueText(code).trimmed().toUpper();
    return text == QStringLiteral("0") || text == QStringLiteral("OK") || text == QStringLiteral("200");
}

PrivateCloudCapacityResult PrivateCloudRepository::readAnswer(const QJsonObject &envelope)
{
    PrivateCloudCapacityResult result;
    if (isSuccess(envelope)) {
        const QJsonValue content = envelope.value(QStringLiteral("resContent"));
        if (content.isObject())
            result.capacity = PrivateCloudCapacity::fromJson(content.toObject());
        else
            result.apiError = PrivateCloudApiError{QStringLiteral("EMPTY"), QStringLiteral("云空间容量响应为空")};
        return result;
    }
    const QJsonValue code = envelope.value(QStringLiteral("resCode"));
    const QJsonValue message = envelope.value(QStringLiteral("resMessage"));
    PrivateCloudApiError error;
    error.resCode = code.isUndefined() || code.isNull() ? QStringLiteral("UNKNOWN") : jsonValueText(code);
    if (!message.isUndefined() && !message.isNull())
        error.resMessage = jsonValueText(message);
    result.apiError = error;
    return result;
}

QCoro::Task<PrivateCloudCapacityResult> PrivateCloudRepository::fetchSpaceCapacity(std::optional<QString> userId)
{
    HttpJson::GetArgs args;
    if (userId && !userId->isEmpty())
        args.query = {{QStringLiteral("userId"), *userId}};
    QCoro::Task<HttpResult> request = HttpJson::get(m_http, kCapacityPath, args);
    const HttpResult answer = co_await request;
    if (answer.error) {
        PrivateCloudCapacityResult failed;
        failed.httpError = answer.error;
        co_return failed;
    }
    co_return readAnswer(HttpJson::asMap(answer));
}

} // namespace vexo
