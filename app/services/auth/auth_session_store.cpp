/*
 * Keeps one signed-in session split over two places, the user id in the preferences and the token
 * in the secret store, with a copy of both in memory. load() refreshes that copy and save() writes
 * a new one through; parkAs() and takeParked() move a session between the plain keys and keys that
 * carry an environment name. The secret store may answer after this object is gone, so its
 * coroutines test a weak pointer to m_alive before using members again, or work from what their
 * own frame holds.
 */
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

// A blank id under the current key counts as absent, so the legacy key is tried then too; with
// neither, the result is an empty string.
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
    // Cleared before the wait, so a read that finds nothing cannot leave the token of an earlier
    // load in use.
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
    // Memory changes before the write, so userId() and userToken() give the new session at once
    // and keep it even when the write fails.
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

namespace {

QString parkedUserIdKey(const QString &environmentName)
{
    return AppContext::kUserIdKey + QLatin1Char('@') + environmentName;
}

QString parkedTokenKey(const QString &environmentName)
{
    // For an environment named "staging" this gives "vexo.desktop.userToken@staging".
    return AuthSessionStore::kTokenKey + QLatin1Char('@') + environmentName;
}

} // namespace

QCoro::Task<bool> AuthSessionStore::parkAs(QString environmentName)
{
    const std::weak_ptr<int> alive = m_alive;
    const std::shared_ptr<PreferenceStore> prefs = m_prefs;
    // Taken from the preferences, not from m_userId, so parking does not depend on an earlier
    // load().
    const QString userId = storedUserId();
    std::optional<QString> token;
    if (!userId.isEmpty()) {
        auto reading = m_secrets->read(kTokenKey);
        token = co_await reading;
        if (alive.expired())
            co_return false;
    }
    bool kept = true;
    // An id without a token, or the reverse, is no session: whatever was parked under the name is
    // dropped.
    if (userId.isEmpty() || !token || token->trimmed().isEmpty()) {
        prefs->remove(parkedUserIdKey(environmentName));
        auto removing = m_secrets->remove(parkedTokenKey(environmentName));
        co_await removing;
    } else {
        auto writing = m_secrets->write(parkedTokenKey(environmentName), token->trimmed());
        kept = co_await writing;
        // setString() stands before the && so that it runs even when the token write failed;
        // either failure makes kept false.
        kept = prefs->setString(parkedUserIdKey(environmentName), userId) && kept;
    }
    if (alive.expired())
        co_return false;
    // The stored session is removed only past this point, once its copy is complete.
    if (!kept) {
        qWarning("[AuthSessionStore] keeping the session aside failed; it stays in use");
        co_return false;
    }
    m_signingOut.reset();
    co_await removeStored();
    co_return true;
}

QCoro::Task<bool> AuthSessionStore::takeParked(QString environmentName)
{
    const std::weak_ptr<int> alive = m_alive;
    const std::shared_ptr<PreferenceStore> prefs = m_prefs;
    // Both parked values are read before removeStored() runs, so the session in use stays until
    // the answer is there.
    const QString userId = prefs->getString(parkedUserIdKey(environmentName)).value_or(QString()).trimmed();
    auto reading = m_secrets->read(parkedTokenKey(environmentName));
    const std::optional<QString> token = co_await reading;
    if (alive.expired())
        co_return false;
    m_signingOut.reset();
    co_await removeStored();
    if (alive.expired())
        co_return false;
    // Stays true when nothing was parked: ending with no stored session is a success too.
    bool taken = true;
    if (!userId.isEmpty() && token && !token->trimmed().isEmpty()) {
        UserSession session;
        session.userId = userId;
        session.userToken = token->trimmed();
        auto saving = save(std::move(session));
        taken = co_await saving;
        if (alive.expired())
            co_return false;
    }
    prefs->remove(parkedUserIdKey(environmentName));
    auto removing = m_secrets->remove(parkedTokenKey(environmentName));
    co_await removing;
    co_return taken;
}

QCoro::Task<void> AuthSessionStore::clear()
{
    m_signingOut.reset();
    co_await removeStored();
}

QCoro::Task<void> AuthSessionStore::clearForSignOut()
{
    // The copy must come first, because removeStored() empties both fields before its only wait.
    m_signingOut = Credentials{m_userId, m_userToken};
    co_await removeStored();
}

QCoro::Task<void> AuthSessionStore::removeStored()
{
    m_userId.clear();
    m_userToken.clear();
    m_prefs->remove(AppContext::kUserIdKey);
    // The legacy key has to go as well, or storedUserId() would fall back to it and bring the old
    // id back.
    m_prefs->remove(AppContext::kLegacyUserIdKey);
    co_await m_secrets->remove(kTokenKey);
}

} // namespace vexo
