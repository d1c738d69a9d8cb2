#include "services/auth/auth_service.h"

#include "common/json_read.h"
#include "network/api_service.h"
#include "network/http_manager.h"
#include "services/auth/auth_session_store.h"

#include <QDebug>
#include <QPointer>

namespace vexo {

AuthService::AuthService(std::shared_ptr<ApiService> api, AuthSessionStore &store, HttpManager &http, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_store(store)
    , m_http(http)
{
}

AuthService::~AuthService() = default;

AppEnvironment AuthService::environment() const
{
    return m_api->environment();
}

bool AuthService::hasPersistedSession() const
{
    return m_store.hasCredentials();
}

bool isTokenRefusal(const ApiResponse &answer)
{
    if (answer.isSuccess())
        return answer.rawContent.isFalse();
    static const QStringList refusals{QStringLiteral("UNAUTHORIZED"),   QStringLiteral("TOKEN_INVALID"),
                                      QStringLiteral("TOKEN_EXPIRED"),  QStringLiteral("TOKEN_REVOKED"),
                                      QStringLiteral("SESSION_INVALID"), QStringLiteral("SESSION_EXPIRED")};
    return refusals.contains(answer.resCode.trimmed().toUpper());
}

QCoro::Task<bool> AuthService::tryRestoreSession(bool verifyWithServer, bool clearInvalidSession)
{
    m_lastCheck = SessionCheck::notAsked;
    const std::optional<UserSession> stored = co_await m_store.load();
    if (!stored) {
        m_session.reset();
        emit sessionChanged();
        co_return false;
    }
    if (verifyWithServer) {
        QCoro::Task<ApiResponse> checking = m_api->verifyToken(stored->platformType, stored->userId, stored->userToken);
        // The check is out: what only its acceptance makes usable may be asked beside it.
        emit storedSessionCheckSent(stored->userId);
        const ApiResponse answer = co_await std::move(checking);
        if (isTokenRefusal(answer)) {
            qInfo().noquote() << "[AuthService] stored session refused by the server, code=" + answer.resCode;
            m_lastCheck = SessionCheck::refused;
            m_session.reset();
            if (clearInvalidSession)
                co_await m_store.clear();
            emit sessionChanged();
            co_return false;
        }
        if (!answer.isSuccess()) {
            // Busy, maintenance or no answer says nothing about the token: keep the session for the next try.
            qInfo().noquote() << "[AuthService] session check inconclusive, keeping the session, code=" + answer.resCode;
            m_lastCheck = SessionCheck::inconclusive;
        } else {
            m_lastCheck = SessionCheck::confirmed;
        }
        if (answer.isSuccess() && answer.resContent) {
            UserSession verified = *stored;
            verified.userNickname = UserSession::_optionalString(json::at(*answer.resContent, "userNickname"));
            m_session = verified;
            emit sessionChanged();
            co_return true;
        }
    }
    m_session = stored;
    emit sessionChanged();
    co_return true;
}

QCoro::Task<AuthStepResult> AuthService::sendPhoneCode(QString phone)
{
    const ApiResponse answer = co_await m_api->sendMobileCaptcha(phone);
    co_return AuthStepResult{answer.isSuccess(), answer.resCode, answer.resMessage};
}

QCoro::Task<AuthStepResult> AuthService::signInWithPhoneCode(QString phone, QString code)
{
    ApiResponse answer = co_await m_api->loginWithCaptcha(code, phone);
    QCoro::Task<AuthStepResult> adopting = adoptSignIn(std::move(answer));
    co_return co_await adopting;
}

QCoro::Task<AuthStepResult> AuthService::adoptSignIn(ApiResponse answer)
{
    if (!answer.isSuccess())
        co_return AuthStepResult{false, answer.resCode, answer.resMessage};
    const auto session = UserSession::fromJson(answer.resContent.value_or(json::WireValue()));
    if (!session) {
        qWarning("[AuthService] sign-in answer carries no session");
        co_return AuthStepResult{false, ApiService::kNetworkError, QStringLiteral("The answer carries no session")};
    }
    co_await m_store.save(*session);
    m_session = session;
    m_http.refreshHeaderCache();
    qInfo().noquote() << "[AuthService] signed in userId=" + session->userId;
    emit sessionChanged();
    co_return AuthStepResult{true, answer.resCode, answer.resMessage};
}

QCoro::Task<void> AuthService::clearSession()
{
    m_session.reset();
    co_await m_store.clear();
    m_http.refreshHeaderCache();
    emit sessionChanged();
}

QCoro::Task<std::optional<QString>> AuthService::signOut()
{
    std::optional<QString> failure;
    // Closing the window during the request quits the application, and the request's end arrives
    // after the window (its HTTP manager, then its store) is gone.
    const QPointer<HttpManager> window(&m_http);
    const std::optional<UserSession> leaving = m_session;
    // The stored session goes before the server is asked: quitting ends the request unanswered, maybe
    // unheard, and the next start must not find the user signed in. Until the server answers the user
    // is still signed in: the headers keep the credentials, even when rebuilt meanwhile.
    co_await m_store.clearForSignOut();
    if (leaving && window) {
        const ApiResponse answer = co_await m_api->logout(leaving->platformType, leaving->userId);
        if (!answer.isSuccess())
            failure = answer.resMessage.isEmpty() ? answer.resCode : answer.resMessage;
    }
    m_session.reset();
    // The store dies after the HTTP manager, so it is still there while the manager is.
    if (window) {
        m_store.endSignOut();
        m_http.refreshHeaderCache();
    }
    emit sessionChanged();
    co_return failure;
}

} // namespace vexo
