#include "services/auth/auth_session_runtime.h"

#include "app/app_context.h"
#include "common/app_folders.h"
#include "network/api_service.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/auth/session_auth_state_notifier.h"
#include "services/auth/session_resume_watcher.h"
#include "services/push/push_device_token_service.h"
#include "services/push/push_session_binding.h"
#include "services/push/windows_wns_push_strategy.h"
#include "services/upload/window_upload_services.h"

#include <QDir>
#include <QPointer>

namespace vexo {

AuthSessionRuntime::AuthSessionRuntime(AppContext &context, std::unique_ptr<SecretStore> secrets,
                                       AuthSessionChannel channel)
    : QObject(&context)
    , m_context(context)
    , m_store(context.sharedPrefs(), std::move(secrets))
    , m_bridge(std::move(channel))
    , m_guard(context.http(), m_store, &m_bridge)
{
    setObjectName(QStringLiteral("authSessionRuntime"));
    HttpHooks &hooks = context.httpHooks();
    // The header cache reads what the store last loaded: no secret-store round trip per request.
    hooks.headers.userId = [this] { return m_store.headerUserId(); };
    hooks.headers.userToken = [this] { return m_store.headerUserToken(); };
    hooks.tryRecoverHeadersFromPrefs = [this] { return m_guard.tryRecoverHeadersFromPrefs(); };
    hooks.handleMissingUserSession = [this](const QString &path) { m_guard.handleMissingUserSession(path); };
    m_guard.setRole(context.isMainWindow() ? AuthSessionWindowRole::main : AuthSessionWindowRole::meetingSubWindow);
}

// The hooks need no reset: the runtime dies with its context, after the context's own members.
AuthSessionRuntime::~AuthSessionRuntime()
{
    // The binding listens to the strategy, so it goes first.
    m_pushBinding.reset();
    m_pushStrategy.reset();
}

AuthSessionRuntime *AuthSessionRuntime::of(AppContext &context)
{
    return context.findChild<AuthSessionRuntime *>(QStringLiteral("authSessionRuntime"), Qt::FindDirectChildrenOnly);
}

AuthSessionRuntime &AuthSessionRuntime::install(AppContext &context, std::unique_ptr<SecretStore> secrets,
                                                AuthSessionChannel channel)
{
    if (AuthSessionRuntime *existing = of(context))
        return *existing;
    // Owned by the context (QObject parent).
    return *new AuthSessionRuntime(context, std::move(secrets), std::move(channel));
}

std::shared_ptr<AuthService> AuthSessionRuntime::createAuthService(std::shared_ptr<ApiService> api)
{
    auto service = std::make_shared<AuthService>(std::move(api), m_store, m_context.http());
    auto notifier = std::make_shared<SessionAuthStateNotifier>(
        service, m_context.http(), &m_context.providers(), QDir(AppFolders::support()).filePath(QStringLiteral("data_cache")));
    QPointer<SessionAuthStateNotifier> weak(notifier.get());
    AppConstant *constants = &m_context.constants();
    notifier->setEnvironmentPersister(
        [constants](AppEnvironment next) { return constants->persistEnv(appEnvironmentName(next)); });
    if (m_context.isMainWindow()) {
        notifier->setResumeWatcher(new SessionResumeWatcher(notifier.get())); // owned by the holder
        m_guard.setSessionLostHandler([weak]() -> QCoro::Task<void> {
            if (weak)
                co_await weak->handleSessionLost(false);
        });
        m_bridge.setMainHandler([weak](bool force) {
            if (weak)
                weak->handleSessionLost(force);
        });
        // This computer's push channel follows the signed-in user: bound after a sign-in or a
        // restored session, unbound by the sign-out while its session still signs the request.
        if (!m_pushBinding) {
            m_pushStrategy = std::make_unique<WindowsWnsPushStrategy>(m_context.messenger());
            m_pushTokens = std::make_unique<PushDeviceTokenService>(m_context.http());
            m_pushBinding = std::make_unique<PushSessionBinding>(*m_pushStrategy, *m_pushTokens);
        }
        QPointer<PushSessionBinding> binding(m_pushBinding.get());
        notifier->setPushUnbinder([binding]() -> QCoro::Task<void> {
            if (!binding)
                co_return;
            QCoro::Task<> unbinding = binding->unbind();
            co_await unbinding;
        });
        notifier->setPushForgetter([binding] {
            if (binding)
                binding->forget();
        });
        // Gap audio a recording stored (also one cut short by a crash) is uploaded once a user is in.
        AppContext *context = &m_context;
        notifier->setSignedInHook([context, binding, weak] {
            qInfo("[MEETING][BACKFILL] signed in: flushing stored meeting audio");
            (void)WindowUploadServices::ensure(*context).flushAllPending(); // not awaited
            if (binding && weak)
                QCoro::connect(binding->tryBind(weak->state().userId.value_or(QString())), binding.get(), [] {});
        });
    }
    m_context.providers().overrideWith(authStateProvider, std::shared_ptr<AuthStateNotifier>(notifier));
    return service;
}

} // namespace vexo
