/*
 * Fetches the cloud-space figures and folds whatever comes back into one result: the capacity or
 * the kind of failure. A failure of the HTTP client ends the fetch before any body is read.
 * Otherwise the envelope goes to readAnswer, which lets isSuccess judge the code and then takes
 * either the content or the refusal.
 */
#include "services/private_cloud/private_cloud_repository.h"

#include "common/json_read.h"
#include "network/http_json.h"

namespace vexo {

QString PrivateCloudCapacityResult::describe() const
{
    // With neither error set the text is empty, so a result that is ok() describes as nothing.
    if (apiError)
        return apiError->toString();
    if (httpError)
        return httpError->describe();
    return {};
}

bool PrivateCloudRepository::isSuccess(const json::WireValue &envelope)
{
    const json::WireValue code = json::at(envelope, "resCode");
    if (json::isAbsent(code))
        return false;
    // A code of " ok " becomes "OK" and passes; "201" or an empty text does not.
    const QString text = json::textOrEmpty(code).trimmed().toUpper();
    return text == QLatin1String("0") || text == QLatin1String("OK") || text == QLatin1String("200");
}

PrivateCloudCapacityResult PrivateCloudRepository::readAnswer(const json::WireValue &envelope)
{
    PrivateCloudCapacityResult result;
    if (isSuccess(envelope)) {
        const json::WireValue content = json::at(envelope, "resContent");
        // A success code without an object under "resContent" becomes an "EMPTY" error, so callers
        // need no separate case for it.
        if (content.isMap())
            result.capacity = PrivateCloudCapacity::fromJson(content);
        else
            result.apiError = PrivateCloudApiError{QStringLiteral("EMPTY"), QStringLiteral("云空间容量响应为空")};
        return result;
    }
    const json::WireValue code = json::at(envelope, "resCode");
    PrivateCloudApiError error;
    // "UNKNOWN" keeps a refusal without a code distinguishable from one that carries its own.
    error.resCode = json::isAbsent(code) ? QStringLiteral("UNKNOWN") : json::textOrEmpty(code);
    error.resMessage = json::textFormOrNone(json::at(envelope, "resMessage"));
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
    // The envelope holds the tree its values point into.
    const HttpWireEnvelope envelope = HttpJson::wireEnvelope(answer);
    co_return readAnswer(envelope.body);
}

} // namespace vexo
