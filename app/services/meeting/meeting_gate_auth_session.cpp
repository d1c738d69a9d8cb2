/*
 * Makes sure a signed-in user and request headers are at hand before a points check. ensureReady
 * takes the cheapest way that works: the session in memory, then rebuilt headers, then the stored
 * session. recoverFromPrefs skips those shortcuts and reads the stored data again. Both share
 * restoreAndRefresh.
 */
#include "services/meeting/meeting_gate_auth_session.h"

#include "common/preference_store.h"
#include "network/auth_session_requirement.h"
#include "network/http_manager.h"
#include "services/auth/auth_service.h"
#include "services/auth/auth_session_guard.h"

#include <QtDebug>

namespace vexo {

// A blank id counts as no user, the same as no session.
QString MeetingGateAuthSession::currentUserId() const
{
    const std::optional<UserSession> &session = m_auth.session();
    return session ? session->userId.trimmed() : QString();
}

bool MeetingGateAuthSession::headersHoldCredentials() const
{
    return AuthSessionRequirement::hasUserCredentials(m_http.syncHeaders());
}

QCoro::Task<bool> MeetingGateAuthSession::ensureReady()
{
    const QString userId = currentUserId();
    if (userId.isEmpty()) {
        qInfo().noquote() << "[POINTS] ensureAuthSession: memory empty, tryRestoreSession isSubWindow=true";
        auto restore = restoreAndRefresh(QStringLiteral("ensureAuthSession"));
        co_return co_await std::move(restore);
    }
    if (headersHoldCredentials()) {
        qInfo().noquote() << QStringLiteral("[POINTS] ensureAuthSession: memory hit userId=%1 isSubWindow=true").arg(userId);
        co_return true;
    }
    qInfo().noquote()
        << QStringLiteral("[POINTS] ensureAuthSession: memory hit userId=%1 but syncHeaders empty → refresh isSubWindow=true")
               .arg(userId);
    m_http.refreshHeaderCache();
    // The stored preferences are consulted only if refreshing the header cache was not enough.
    if (!headersHoldCredentials()) {
        auto recover = m_guard.tryRecoverHeadersFromPrefs();
        co_await std::move(recover);
    }
    co_return true;
}

// The reload comes first so that the later steps see what is now in the file. If it fails, that is
// logged and recovery goes on with the values already loaded.
QCoro::Task<bool> MeetingGateAuthSession::recoverFromPrefs()
{
    if (!m_prefs.reload())
        qWarning().noquote() << "[POINTS] prefs.reload failed: the preferences file could not be read";
    auto recover = m_guard.tryRecoverHeadersFromPrefs();
    co_await std::move(recover);
    auto restore = restoreAndRefresh(QStringLiteral("recoverAuthSession"));
    co_return co_await std::move(restore);
}

QCoro::Task<bool> MeetingGateAuthSession::restoreAndRefresh(QString label)
{
    // Restored as stored: the server is not asked, and nothing stored is cleared.
    auto restoring = m_auth.tryRestoreSession(false, false);
    const bool restored = co_await std::move(restoring);
    if (restored) {
        m_http.refreshFromPersistedEnv();
        m_http.refreshHeaderCache();
    }
    // Read after the restore, since success means that a user id is now in memory; the state of
    // the headers is only logged.
    const QString userId = currentUserId();
    const bool ok = !userId.isEmpty();
    qInfo().noquote() << QStringLiteral("[POINTS] %1: restored=%2 ok=%3 userId=%4 hasSyncHeaders=%5")
                             .arg(label, restored ? u"true" : u"false", ok ? u"true" : u"false", userId,
                                  headersHoldCredentials() ? u"true" : u"false");
    co_return ok;
}

} // namespace vexo
