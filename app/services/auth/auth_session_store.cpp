#include "services/auth/auth_session_store.h"

#include "app/app_context.h"
#include "common/preference_store.h"

#include <QDebug>

namespace vexo {

AuthSessionStore::AuthSessionStore(std::shared_ptr<PreferenceStore> prefs, std::unique_ptr<SecretStore> secrets)
    : m_prefs(std::move(prefs))
    , m_secrets(std::move(secrets))
{
}

QString AuthSessionStore::storedUserId() const
{
    const auto current = m_prefs->getString(AppContext::kUserIdKey);
    if (current && !current->trimmed().isEmpty())
        return current->trimmed();
    return m_prefs->getString(AppContext::kLegacyUserIdKey).value_or(QString()).trimmed();
}

bool AuthSessionStore::hasCredentials() const
{
    return !m_userId.trimmed().isEmpty() && !m_userToken.trimmed().isEmpty();
}

QCoro::Task<std::optional<UserSession>> AuthSessionStore::load()
{
    if (!m_prefs->reload())
        qWarning("[AuthSessionStore] reloading the preferences failed");
    m_userId = storedUserId();
    m_userToken.clear();
    if (!m_userId.isEmpty()) {
        const std::weak_ptr<int> alive = m_alive;
        // Kept out of a conditional expression: g++ 12 miscompiles co_await there.
        const std::optional<QString> token = co_await m_secrets->read(kTokenKey);
        if (alive.expired())
            co_return std::nullopt;
        if (token)
            m_userToken = token->trimmed();
    }
    if (!hasCredentials())
        co_return std::nullopt;
    UserSession session;
    session.userId = m_userId;
    session.userToken = m_userToken;
    co_return session;
}

QCoro::Task<bool> AuthSessionStore::save(UserSession session)
{
    m_userId = session.userId.trimmed();
    m_userToken = session.userToken.trimmed();
    // Held in the frame: the sign-in is still saved whole when the window closes during the write.
    const std::shared_ptr<PreferenceStore> prefs = m_prefs;
    const QString userId = m_userId;
    const bool tokenSaved = co_await m_secrets->write(kTokenKey, m_userToken);
    const bool idSaved = prefs->setString(AppContext::kUserIdKey, userId);
    if (!tokenSaved || !idSaved)
        qWarning("[AuthSessionStore] saving the session failed");
    co_return tokenSaved && idSaved;
}

QCoro::Task<void> AuthSessionStore::clear()
{
    m_signingOut.reset();
    co_await removeStored();
}

QCoro::Task<void> AuthSessionStore::clearForSignOut()
{
    m_signingOut = Credentials{m_userId, m_userToken};
    co_await removeStored();
}

QCoro::Task<void> AuthSessionStore::removeStored()
{
    m_userId.clear();
    m_userToken.clear();
    m_prefs->remove(AppContext::kUserIdKey);
    m_prefs->remove(AppContext::kLegacyUserIdKey);
    co_await m_secrets->remove(kTokenKey);
}

} // namespace vexo
