/*
 * Each public method describes one account endpoint as a method, path, query and optional body and
 * hands that to call(), which sends it and turns the result into an ApiResponse through
 * readResult(). Bodies are written as text by orderedJsonObject(), so the order of the fields in
 * each list is their order on the wire. Failures come back as ordinary answers, so callers branch
 * on resCode. The HttpManager is held by reference and has to outlive the service.
 */
#include "network/api_service.h"

#include "common/json_read.h"
#include "network/http_json.h"
#include "network/http_manager.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vexo {

// Builds the text by hand, one field after another. An empty list gives "{}", and a key listed
// twice is written twice, since nothing here merges fields.
QString orderedJsonObject(const QList<QPair<QString, QJsonValue>> &fields)
{
    QString text = QStringLiteral("{");
    for (const auto &[key, value] : fields) {
        // Only the opening brace is there before the first field, so a longer text means a comma
        // is due.
        if (text.size() > 1)
            text += QLatin1Char(',');
        // Serialising a one-element array gives correctly escaped JSON for both key and value.
        const QByteArray encodedKey = QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact);
        const QByteArray encodedValue = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // Cutting the first and last byte takes the array's brackets off: "[5]" is three bytes,
        // and mid(1, 1) leaves "5". The pair platformType and 5 thus adds "platformType":5 to the
        // text.
        text += QString::fromUtf8(encodedKey.mid(1, encodedKey.size() - 2)) + QLatin1Char(':')
                + QString::fromUtf8(encodedValue.mid(1, encodedValue.size() - 2));
    }
    return text + QLatin1Char('}');
}

ApiService::ApiService(HttpManager &http, AppEnvironment environment)
    : m_http(http)
    , m_environment(environment)
{
}

ApiResponse ApiService::readResult(const HttpResult &result)
{
    // An error is answered before any body is looked at, so a resCode sent along with an error
    // status is not read.
    if (result.error)
        return {kNetworkError, result.error->describe(), std::nullopt, {}, {}};
    HttpWireEnvelope envelope = HttpJson::wireEnvelope(result);
    if (!envelope.body.isMap()) {
        const HttpResponse &response = *result.response;
        // A decoded body is held either as a tree in json or as a value in data, so data is looked
        // at only when there is no tree.
        const bool empty = !response.hasBody() || (!response.json && response.data->isNull());
        return {kNetworkError,
                empty ? QStringLiteral("Empty response")
                      : QStringLiteral("Unexpected response: the body is not a JSON object"),
                std::nullopt, {}, {}};
    }
    const json::WireValue content = json::at(envelope.body, "resContent");
    // Braces evaluate from left to right, so the texts are read before the tree is moved out. The
    // move hands over the shared pointer and leaves the tree itself in place, so content stays
    // valid.
    return {json::textOrEmpty(json::at(envelope.body, "resCode")), json::textOrEmpty(json::at(envelope.body, "resMessage")),
            content.isMap() ? std::optional(content) : std::nullopt, content, std::move(envelope.tree)};
}

// The arguments are taken by value because a coroutine's reference parameters could dangle once it
// suspends.
QCoro::Task<ApiResponse> ApiService::call(HttpMethod method, QString path, HttpQuery query,
                                            std::optional<Fields> body)
{
    HttpRequestArgs args;
    // No body and an empty field list differ: std::nullopt leaves args.data unset, while an empty
    // list would send "{}".
    args.query = std::move(query);
    // A text body goes out as it is, so the keys keep the order the server documents.
    if (body)
        args.data = QJsonValue(orderedJsonObject(*body));
    const HttpResult result = co_await m_http.request(kBasePath + path, method, HttpJson::jsonOptions(), std::move(args));
    co_return readResult(result);
}

QCoro::Task<ApiResponse> ApiService::sendMobileCaptcha(QString phoneNumber)
{
    return call(HttpMethod::post, QStringLiteral("/mobile-captchas"), {},
                Fields{{"userMobile", phoneNumber}, {"mobileCaptchaType", QStringLiteral("CREATE_USER_TOKEN")}});
}

QCoro::Task<ApiResponse> ApiService::loginWithCaptcha(QString code, QString phoneNumber)
{
    // The phone number and the code travel in the query; only the platform type goes in the body.
    return call(HttpMethod::post, QStringLiteral("/tokens"), {{"userMobile", phoneNumber}, {"mobileCaptcha", code}},
                Fields{{"platformType", kPlatformType}});
}

QCoro::Task<ApiResponse> ApiService::verifyToken(int platformType, QString userId, QString userToken)
{
    // The platform type is the caller's here, not kPlatformType, and becomes text because query
    // values are strings.
    return call(HttpMethod::get, QStringLiteral("/tokens"),
                {{"userId", userId}, {"platformType", QString::number(platformType)}, {"userToken", userToken}},
                std::nullopt);
}

QCoro::Task<ApiResponse> ApiService::logout(int platformType, QString userId)
{
    return call(HttpMethod::del, QStringLiteral("/tokens"),
                {{"userId", userId}, {"platformType", QString::number(platformType)}}, std::nullopt);
}

QCoro::Task<ApiResponse> ApiService::sendEmailMagicLink(QString email)
{
    return call(HttpMethod::post, QStringLiteral("/auth/email/send-magic-link"), {},
                Fields{{"email", email}, {"platformType", kPlatformType}});
}

QCoro::Task<ApiResponse> ApiService::getMagicLinkStatus(QString loginToken)
{
    return call(HttpMethod::get, QStringLiteral("/auth/magic/status"), {{"loginToken", loginToken}}, std::nullopt);
}

QCoro::Task<ApiResponse> ApiService::startDesktopGoogleOAuth(QString scheme)
{
    return call(HttpMethod::post, QStringLiteral("/auth/google/web/start"), {},
                Fields{{"platformType", kPlatformType}, {"scheme", scheme}});
}

QCoro::Task<ApiResponse> ApiService::getDesktopGoogleOAuthStatus(QString loginToken)
{
    return call(HttpMethod::get, QStringLiteral("/auth/google/web/status"), {{"loginToken", loginToken}}, std::nullopt);
}

QCoro::Task<ApiResponse> ApiService::startDesktopAppleOAuth(QString scheme)
{
    return call(HttpMethod::post, QStringLiteral("/auth/apple/web/start"), {},
                Fields{{"platformType", kPlatformType}, {"scheme", scheme}});
}

QCoro::Task<ApiResponse> ApiService::getDesktopAppleOAuthStatus(QString loginToken)
{
    return call(HttpMethod::get, QStringLiteral("/auth/apple/web/status"), {{"loginToken", loginToken}}, std::nullopt);
}

QCoro::Task<ApiResponse> ApiService::loginWithApple(std::optional<QString> email, std::optional<QString> fullName,
                                                      QString identityToken)
{
    Fields body{{"identityToken", identityToken}, {"platformType", kPlatformType}};
    // An absent, empty or blank value leaves its key out instead of sending an empty text: "  a@b
    // " goes out as "a@b", and "   " adds no key.
    if (email && !email->trimmed().isEmpty())
        body.append({"email", email->trimmed()});
    if (fullName && !fullName->trimmed().isEmpty())
        body.append({"fullName", fullName->trimmed()});
    return call(HttpMethod::post, QStringLiteral("/auth/login/apple"), {}, std::move(body));
}

} // namespace vexo
