#pragma once

#include "app/app_environment.h"
#include "network/api_response.h"
#include "network/http_types.h"

#include <QJsonObject>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vexo {

class HttpManager;

// The account service under "/quarnasst-account". Every call answers an ApiResponse and never fails:
// transport errors, error statuses and odd bodies become resCode "NETWORK_ERROR".
class ApiService
{
public:
    static inline const QString kBasePath = QStringLiteral("/quarnasst-account");
    static inline const QString kNetworkError = QStringLiteral("NETWORK_ERROR");
    static constexpr int kPlatformType = 5;

    ApiService(HttpManager &http, AppEnvironment environment);

    [[nodiscard]] AppEnvironment environment() const { return m_environment; }
    // The session code replaces it when the environment is switched.
    void setEnvironment(AppEnvironment environment) { m_environment = environment; }

    QCoro::Task<ApiResponse> sendMobileCaptcha(QString phoneNumber);
    QCoro::Task<ApiResponse> loginWithCaptcha(QString code, QString phoneNumber);
    QCoro::Task<ApiResponse> verifyToken(int platformType, QString userId, QString userToken);
    QCoro::Task<ApiResponse> logout(int platformType, QString userId);
    QCoro::Task<ApiResponse> sendEmailMagicLink(QString email);
    QCoro::Task<ApiResponse> getMagicLinkStatus(QString loginToken);
    QCoro::Task<ApiResponse> startDesktopGoogleOAuth(QString scheme);
    QCoro::Task<ApiResponse> getDesktopGoogleOAuthStatus(QString loginToken);
    QCoro::Task<ApiResponse> startDesktopAppleOAuth(QString scheme);
    QCoro::Task<ApiResponse> getDesktopAppleOAuthStatus(QString loginToken);
    QCoro::Task<ApiResponse> loginWithApple(std::optional<QString> email, std::optional<QString> fullName,
                                              QString identityToken);

    // Reads one answer the way every call does (exposed for the envelope tables).
    [[nodiscard]] static ApiResponse readResult(const HttpResult &result);

private:
    using Fields = QList<QPair<QString, QJsonValue>>;
    QCoro::Task<ApiResponse> call(HttpMethod method, QString path, HttpQuery query, std::optional<Fields> body);

    HttpManager &m_http;
    AppEnvironment m_environment;
};

// A JSON object text with its keys in the given order (QJsonObject would sort them).
[[nodiscard]] QString orderedJsonObject(const QList<QPair<QString, QJsonValue>> &fields);

} // namespace vexo
