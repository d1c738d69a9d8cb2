#pragma once

#include "services/auth/secret_store.h"
#include "services/auth/user_session.h"

#include <memory>
#include <optional>

namespace vexo {

class PreferenceStore;

// The stored sign-in: the user id in the preferences ("vexo.desktop.userId", older "auth_userId"),
// the token in the secret store. Keeps the last read in memory for the synchronous header sources.
// UI thread only.
class AuthSessionStore
{
public:
    static inline const QString kTokenKey = QStringLiteral("vexo.desktop.userToken");

    AuthSessionStore(std::shared_ptr<PreferenceStore> prefs, std::unique_ptr<SecretStore> secrets);

    // Re-reads the preference file and the secret; the stored session, or none.
    QCoro::Task<std::optional<UserSession>> load();
    QCoro::Task<bool> save(UserSession session);
    QCoro::Task<void> clear();
    // Removes the stored session ahead of the server's sign-out: the user stays signed in until the
    // server has answered, so the header credentials stay until endSignOut() (or clear()).
    QCoro::Task<void> clearForSignOut();
    void endSignOut() { m_signingOut.reset(); }

    // Each environment keeps a sign-in of its own: the one in use sits under the keys above, the
    // others under keys named after their environment. parkAs moves the stored session aside under
    // the name (dropping what was kept there when none is stored); takeParked makes the session
    // kept under the name the stored one, or leaves none stored, and drops the kept copy.
    QCoro::Task<bool> parkAs(QString environmentName);
    QCoro::Task<bool> takeParked(QString environmentName);

    // What load() or save() saw last (never cached beyond that).
    [[nodiscard]] QString userId() const { return m_userId; }
    [[nodiscard]] QString userToken() const { return m_userToken; }
    [[nodiscard]] bool hasCredentials() const;
    // What the common headers carry: the leaving user's credentials while a sign-out is under way,
    // else the stored ones.
    [[nodiscard]] QString headerUserId() const { return m_signingOut ? m_signingOut->userId : m_userId; }
    [[nodiscard]] QString headerUserToken() const { return m_signingOut ? m_signingOut->userToken : m_userToken; }

private:
    struct Credentials
    {
        QString userId;
        QString userToken;
    };

    [[nodiscard]] QString storedUserId() const;
    QCoro::Task<void> removeStored();

    std::shared_ptr<PreferenceStore> m_prefs;
    std::unique_ptr<SecretStore> m_secrets;
    QString m_userId;
    QString m_userToken;
    std::optional<Credentials> m_signingOut;
    // The secret store may answer after the window that owns this store closed.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace vexo
