#include "services/auth/session_auth_state_notifier.h"

#include "network/api_service.h"
#include "network/http_manager.h"
#include "providers/app_providers.h"
#include "providers/cache/local_data_cache_invalidation.h"
#include "providers/list_data_invalidation.h"
#include "providers/provider_container.h"
#include "providers/shell_providers.h"
#include "repository/local_data_cache.h"
#include "services/auth/auth_service.h"
#include "services/auth/session_resume_watcher.h"

#include "services/auth/auth_session_store.h"

#include <QDebug>
#include <QTimer>

namespace vexo {

namespace {

// The cache owns its folder layout; sign-out only names the user whose files go.
void clearLocalDataCachesForUser(const QString &dataCacheRoot, const QString &userId)
{
    if (dataCacheRoot.isEmpty())
        return;
    LocalDataCache cache(dataCacheRoot);
    vexo::clearLocalDataCachesForUser(cache, userId);
}

} // namespace

SessionAuthStateNotifier::SessionAuthStateNotifier(std::shared_ptr<AuthService> auth, HttpManager &http,
                                                   ProviderContainer *providers, QString dataCacheRoot)
    : m_auth(std::move(auth))
    , m_http(http)
    , m_providers(providers)
    , m_dataCacheRoot(std::move(dataCacheRoot))
    , m_refreshTimer(std::make_unique<QTimer>())
{
    m_refreshTimer->setInterval(kSessionRefreshInterval);
    connect(m_refreshTimer.get(), &QTimer::timeout, this, [this] { refreshSession(); });
}

SessionAuthStateNotifier::~SessionAuthStateNotifier() = default;

void SessionAuthStateNotifier::setResumeWatcher(SessionResumeWatcher *watcher)
{
    if (m_resume)
        delete m_resume.data();
    m_resume = watcher;
    if (!watcher)
        return;
    watcher->setParent(this);
    connect(watcher, &SessionResumeWatcher::resumed, this, [this] {
        qInfo("[AuthState] resume from sleep, checking the session");
        refreshSession();
    });
    if (state().status == AuthStatus::signedIn)
        watcher->start();
}

void SessionAuthStateNotifier::setSignedIn()
{
    const auto &session = m_auth->session();
    setState(AuthState{AuthStatus::signedIn, session->userId, m_auth->environment()});
    scheduleNextCheck();
    if (m_resume)
        m_resume->start();
}

void SessionAuthStateNotifier::scheduleNextCheck()
{
    const bool soon = m_auth->lastCheck() == SessionCheck::inconclusive;
    m_refreshTimer->start(soon ? kSessionRecheckInterval : kSessionRefreshInterval);
}

void SessionAuthStateNotifier::setSignedOut(bool sessionExpired)
{
    m_refreshTimer->stop();
    if (m_resume)
        m_resume->stop();
    if (sessionExpired)
        qInfo("[AuthState] signed out: the session expired");
    setState(AuthState{AuthStatus::signedOut, std::nullopt, m_auth->environment(), sessionExpired});
}

QCoro::Task<void> SessionAuthStateNotifier::restore()
{
    // A window can close while a request is out: hold the service and check we still exist.
    const QPointer<SessionAuthStateNotifier> alive(this);
    const auto auth = m_auth;
    try {
        m_http.refreshFromPersistedEnv();
        const bool restored = co_await auth->tryRestoreSession();
        if (!alive)
            co_return;
        m_http.refreshHeaderCache();
        if (restored && m_auth->session()) {
            setSignedIn();
            if (m_signedInHook)
                m_signedInHook();
        } else
            setSignedOut(m_auth->lastCheck() == SessionCheck::refused);
    } catch (const std::exception &error) {
        qWarning().noquote() << "[AuthState] restore failed:" << error.what();
        if (alive)
            setSignedOut();
    }
}

void SessionAuthStateNotifier::markSignedIn()
{
    if (!m_auth->session())
        return;
    // Lists built while signed out must not reach the user's screens; dropped before the state
    // changes, as the signed-in home reads them while it is built.
    invalidateLists();
    setSignedIn();
    if (m_signedInHook)
        m_signedInHook();
}

void SessionAuthStateNotifier::invalidateLists()
{
    if (m_providers)
        invalidateListDataProviders(*m_providers);
}

QCoro::Task<void> SessionAuthStateNotifier::clearSignedInState(bool sessionExpired)
{
    const QString userId = state().userId.value_or(QString());
    const QPointer<SessionAuthStateNotifier> alive(this);
    const auto auth = m_auth;
    co_await auth->clearSession();
    if (!alive)
        co_return;
    clearLocalDataCachesForUser(m_dataCacheRoot, userId);
    resetShellState();
    setSignedOut(sessionExpired);
    invalidateLists();
}

void SessionAuthStateNotifier::resetShellState()
{
    if (!m_providers)
        return;
    m_providers->read(selectedConversationIdProvider)->setState(std::nullopt);
    m_providers->read(shellNavIdProvider)->setState(QStringLiteral("home"));
    m_providers->read(pendingPushMeetingIdProvider)->setState(std::nullopt);
    if (m_providers->exists(silentPushBusProvider))
        m_providers->read(silentPushBusProvider)->clear();
}

QCoro::Task<void> SessionAuthStateNotifier::handleSessionLost(bool forceSignOut)
{
    if (state().status == AuthStatus::signedOut)
        co_return;
    const QPointer<SessionAuthStateNotifier> alive(this);
    const auto auth = m_auth;
    try {
        bool recovered = false;
        if (!forceSignOut)
            recovered = co_await auth->tryRestoreSession(false, false);
        if (!alive)
            co_return;
        if (recovered && m_auth->session()) {
            m_http.refreshHeaderCache();
            qInfo("[AuthState] session recovered from the stored credentials");
            co_return;
        }
        co_await clearSignedInState(true);
    } catch (const std::exception &error) {
        qWarning().noquote() << "[AuthState] handleSessionLost failed:" << error.what();
        if (alive)
            setSignedOut();
    }
}

QCoro::Task<bool> SessionAuthStateNotifier::switchEnvironment(AppEnvironment next)
{
    const AppEnvironment current = m_auth->environment();
    if (next == current)
        co_return true;
    if (!m_persistEnvironment)
        co_return false;
    const QString userId = state().userId.value_or(QString());
    qInfo().noquote() << "[AuthState] switchEnvironment from=" + appEnvironmentName(current) + " to="
                             + appEnvironmentName(next);
    const QPointer<SessionAuthStateNotifier> alive(this);
    const auto auth = m_auth;
    auto parking = auth->store().parkAs(appEnvironmentName(current));
    const bool parked = co_await parking;
    if (!alive || !parked)
        co_return false;
    // The header cache still holds the account kept aside: no request may carry it to the next
    // environment's gateway.
    m_http.refreshHeaderCache();
    if (!m_persistEnvironment(next)) {
        auto back = auth->store().takeParked(appEnvironmentName(current));
        co_await back;
        co_return false;
    }
    auth->api().setEnvironment(next);
    setEnvironment(next);
    // The new environment's server has no mapping of this computer yet: the restore binds afresh.
    if (m_forgetPush)
        m_forgetPush();
    clearLocalDataCachesForUser(m_dataCacheRoot, userId);
    resetShellState();
    auto taking = auth->store().takeParked(appEnvironmentName(next));
    co_await taking;
    if (!alive)
        co_return false;
    m_http.refreshHeaderCache();
    // The lists of the environment left behind must not reach the restored account's screens.
    invalidateLists();
    auto restoring = restore();
    co_await restoring;
    co_return true;
}

QCoro::Task<std::optional<QString>> SessionAuthStateNotifier::signOut()
{
    const QString userId = state().userId.value_or(QString());
    qInfo().noquote() << "[AuthState] signOut userId=" + userId;
    std::optional<QString> failure;
    bool broken = false;
    const QPointer<SessionAuthStateNotifier> alive(this);
    // The caller keeps this holder, so it can outlive its window: closing the window during a slow
    // sign-out quits the application, and the request ends after the window is gone.
    const QPointer<HttpManager> window(&m_http);
    const auto auth = m_auth;
    const QString cacheRoot = m_dataCacheRoot;
    try {
        if (m_unbindPush) {
            const auto unbind = m_unbindPush;
            co_await unbind();
            if (!alive)
                co_return failure;
        }
        clearLocalDataCachesForUser(cacheRoot, userId);
        failure = co_await auth->signOut();
        // A list answer that arrived while the server answered wrote its copy after the clear above.
        clearLocalDataCachesForUser(cacheRoot, userId);
        if (!alive || !window)
            co_return failure;
        m_http.refreshHeaderCache();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
        broken = true;
    }
    if (!alive || !window)
        co_return failure;
    if (broken) {
        // The user ends signed out whatever failed: the local session goes in any case.
        qWarning().noquote() << "[AuthState] signOut failed, clearing locally:" << *failure;
        try {
            co_await auth->clearSession();
        } catch (const std::exception &) {
            qWarning("[AuthState] local clear after a failed signOut failed too");
        }
        if (!alive)
            co_return failure;
        m_http.refreshHeaderCache();
    }
    resetShellState();
    setSignedOut();
    invalidateLists();
    co_return failure;
}

QCoro::Task<void> SessionAuthStateNotifier::refreshSession()
{
    if (state().status != AuthStatus::signedIn)
        co_return;
    const QString before = state().userId.value_or(QString());
    const QPointer<SessionAuthStateNotifier> alive(this);
    const auto auth = m_auth;
    const bool valid = co_await auth->tryRestoreSession(true, true);
    if (!alive)
        co_return;
    m_http.refreshHeaderCache();
    if (valid && m_auth->session() && m_auth->session()->userId == before) {
        scheduleNextCheck();
        co_return;
    }
    // The session ended or now belongs to another account: nothing of the previous user stays.
    clearLocalDataCachesForUser(m_dataCacheRoot, before);
    invalidateLists();
    if (valid && m_auth->session())
        setSignedIn();
    else
        setSignedOut(m_auth->lastCheck() == SessionCheck::refused);
}

} // namespace vexo
