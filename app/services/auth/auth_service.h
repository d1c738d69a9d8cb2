#pragma once

#include "app/app_environment.h"
#include "network/api_response.h"
#include "services/auth/user_session.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vexo {

class ApiService;
class AuthSessionStore;
class HttpManager;

// What a sign-in step answers: none on success, else the server's code and message.
struct AuthStepResult
{
    bool ok = false;
    QString code;
    QString message;
};

// What the last restore learned about the stored session from the server.
enum class SessionCheck
{
    notAsked,     // nothing stored, or the server was not asked
    confirmed,    // the server accepted the token
    refused,      // the server said the token is invalid or revoked
    inconclusive, // busy, maintenance, another code or no answer: the session stays, to be checked again
};

// Whether a verify answer says the token itself is no longer good; only then does the user lose the
// session. Any other failure says nothing about the token.
[[nodiscard]] bool isTokenRefusal(const ApiResponse &answer);

// The window's sign-in session: restores the stored one, signs in by phone code, signs out.
// One per window; UI thread only.
class AuthService : public QObject
{
    Q_OBJECT

public:
    AuthService(std::shared_ptr<ApiService> api, AuthSessionStore &store, HttpManager &http,
                QObject *parent = nullptr);
    ~AuthService() override;

    // The current session; read it at every use, never keep a copy.
    [[nodiscard]] const std::optional<UserSession> &session() const { return m_session; }
    [[nodiscard]] AppEnvironment environment() const;
    [[nodiscard]] ApiService &api() { return *m_api; }
    [[nodiscard]] AuthSessionStore &store() { return m_store; }

    // Makes the stored credentials the current session; with verifyWithServer asks the server too.
    // Stored credentials are only cleared when clearInvalidSession is set and the server refused them.
    QCoro::Task<bool> tryRestoreSession(bool verifyWithServer = true, bool clearInvalidSession = true);
    [[nodiscard]] SessionCheck lastCheck() const { return m_lastCheck; }
    // Stored credentials exist (as last read from the store).
    [[nodiscard]] bool hasPersistedSession() const;

    QCoro::Task<AuthStepResult> sendPhoneCode(QString phone);
    // Stores the session and refreshes the headers on success.
    QCoro::Task<AuthStepResult> signInWithPhoneCode(QString phone, QString code);
    // Makes the session of a successful sign-in answer (phone code, e-mail link, browser sign-in)
    // the current and stored one; a refused answer or one without a session changes nothing.
    QCoro::Task<AuthStepResult> adoptSignIn(ApiResponse answer);
    // Clears the stored session, signs out on the server, then drops the session in memory; the
    // server's failure text, or none.
    QCoro::Task<std::optional<QString>> signOut();
    // Drops the current and the stored session.
    QCoro::Task<void> clearSession();

signals:
    void sessionChanged();
    // tryRestoreSession has sent the stored session of this user to the server for its check.
    void storedSessionCheckSent(const QString &userId);

private:
    std::shared_ptr<ApiService> m_api;
    AuthSessionStore &m_store;
    HttpManager &m_http;
    std::optional<UserSession> m_session;
    SessionCheck m_lastCheck = SessionCheck::notAsked;
};

} // namespace vexo
