/*
 * Works out whether the signed-in user sees the first-run flow, from the server's onboarding
 * context and a dismissal flag kept per session. The context request can go out early, beside the
 * stored session's check; the context holder takes that answer if user and environment match, and
 * otherwise sends its own request. Both inputs meet in firstOnboardingNeed, whose result feeds the
 * holder that useServerFirstOnboardingCheck installs. The early ask hangs on a signal, so its
 * connections must be made before the check is sent.
 */
#include "providers/onboarding_providers.h"

#include "app/app_context.h"
#include "network/http_manager.h"
#include "providers/app_providers.h"
#include "services/auth/auth_service.h"

#include <QPointer>

namespace vexo {

const Provider<OnboardingService> onboardingServiceProvider{
    QStringLiteral("onboardingServiceProvider"),
    [](ProviderContainer &container) -> std::shared_ptr<OnboardingService> {
        AppContext *context = container.context();
        return context ? std::make_shared<OnboardingService>(context->http()) : nullptr;
    },
    ProviderScope::session};

// App scope, unlike its neighbours: the ask is made before the user counts as signed in, and a
// session-scoped holder could be dropped by the identity change just when its answer is wanted.
const Provider<EarlyOnboardingContext> earlyOnboardingContextProvider{
    QStringLiteral("earlyOnboardingContextProvider"),
    [](ProviderContainer &container) -> std::shared_ptr<EarlyOnboardingContext> {
        AppContext *context = container.context();
        if (!context)
            return nullptr;
        // Held as a plain pointer, so the context's HttpManager has to outlive this holder.
        HttpManager *http = &context->http();
        auto service = std::make_shared<OnboardingService>(*http);
        return std::make_shared<EarlyOnboardingContext>([service, http] {
            // The check has just loaded the stored credentials: the headers carry them from now on,
            // as the restore would make them after the check's answer.
            http->refreshHeaderCache();
            return service->fetchContext();
        });
    }};

const Provider<ProfileOnboardingContextNotifier> profileOnboardingContextProvider{
    QStringLiteral("profileOnboardingContextProvider"),
    [](ProviderContainer &container) {
        const QPointer<ProviderContainer> guard(&container);
        // A coroutine lambda's captures stay in the closure, here the notifier's Load, and not in
        // the coroutine's frame. So guard must not be used after a co_await, when the notifier may
        // be gone.
        auto notifier = std::make_shared<ProfileOnboardingContextNotifier>([guard]() -> QCoro::Task<OnboardingContextAnswer> {
            // The first ask of a restored session may already be out, or even answered (then the
            // home shows without a loading page).
            if (guard && guard->exists(earlyOnboardingContextProvider)) {
                const auto early = guard->read(earlyOnboardingContextProvider);
                const auto auth = guard->read(authStateProvider);
                // The early ask is handed out once, so a later reload() finds none and goes on to
                // a fresh fetch below.
                if (std::optional<QCoro::Task<OnboardingContextAnswer>> asked = early && auth ? early->takeFor(auth->state())
                                                                                              : std::nullopt) {
                    co_return co_await std::move(*asked);
                }
            }
            const std::shared_ptr<OnboardingService> service = guard ? guard->read(onboardingServiceProvider) : nullptr;
            if (!service)
                co_return OnboardingContextAnswer{};
            QCoro::Task<OnboardingContextAnswer> fetching = service->fetchContext();
            co_return co_await fetching;
        });
        // The first load starts inside the factory, while this provider's slot is still empty, so
        // the load must not read this provider.
        notifier->reload();
        return notifier;
    },
    ProviderScope::session};

const Provider<OnboardingSessionDismissedNotifier> onboardingSessionDismissedProvider{
    QStringLiteral("onboardingSessionDismissedProvider"),
    [](ProviderContainer &) { return std::make_shared<OnboardingSessionDismissedNotifier>(); },
    ProviderScope::session};

void EarlyOnboardingContext::askFor(const QString &userId, AppEnvironment environment)
{
    m_asked.reset();
    // A QCoro task starts on creation, so m_fetch() sends the request here; the stored task only
    // waits to be awaited.
    m_asked.emplace(Ask{userId, environment, m_fetch()});
}

// While the status is unknown the check is still open and the ask stays. With an ask made for "a",
// a sign-in as "a" in the same environment keeps it, and a sign-in as "b" or a sign-out drops it.
void EarlyOnboardingContext::follow(const AuthState &state)
{
    if (!m_asked || state.status == AuthStatus::unknown)
        return;
    if (state.status == AuthStatus::signedIn && state.userId == m_asked->userId
        && state.environment == m_asked->environment)
        return;
    m_asked.reset();
}

std::optional<QCoro::Task<OnboardingContextAnswer>> EarlyOnboardingContext::takeFor(const AuthState &state)
{
    if (!m_asked || state.status != AuthStatus::signedIn || state.userId != m_asked->userId
        || state.environment != m_asked->environment)
        return std::nullopt;
    QCoro::Task<OnboardingContextAnswer> answer = std::move(m_asked->answer);
    m_asked.reset();
    return answer;
}

void askOnboardingContextBesideSessionCheck(ProviderContainer &container)
{
    const auto auth = container.read(authServiceProvider);
    const auto state = container.read(authStateProvider);
    const auto early = container.read(earlyOnboardingContextProvider);
    if (!auth || !state || !early)
        return;
    // The connections below end when their sender or the holder is destroyed, so the raw pointers
    // are valid whenever a lambda runs. The early context is no QObject, so it is held weakly and
    // locked on each call.
    const std::weak_ptr<EarlyOnboardingContext> weak = early;
    AuthService *service = auth.get();
    AuthStateNotifier *holder = state.get();
    // Only the start's restore: a signed-in session's later checks need no new context.
    QObject::connect(service, &AuthService::storedSessionCheckSent, holder, [weak, service, holder](const QString &userId) {
        if (const auto asking = weak.lock(); asking && holder->state().status == AuthStatus::unknown)
            asking->askFor(userId, service->environment());
    });
    QObject::connect(holder, &StateHolderBase::changed, holder, [weak, holder] {
        if (const auto following = weak.lock())
            following->follow(holder->state());
    });
}

ProfileOnboardingContextNotifier::ProfileOnboardingContextNotifier(Load load)
    : m_load(std::move(load))
{
}

void ProfileOnboardingContextNotifier::reload()
{
    // Two reloads in a row start run(1) and run(2); the first answer then finds m_generation at 2
    // and is dropped.
    const int generation = ++m_generation;
    // Loading is set before run(), because an answer that is already there lets run() finish
    // without suspending, and a reset after it would wipe that answer.
    setState(State{});
    run(generation);
}

QCoro::Task<> ProfileOnboardingContextNotifier::run(int generation)
{
    // The coroutine may resume after the notifier is destroyed, so after the await members are
    // reached only through self.
    const QPointer<ProfileOnboardingContextNotifier> self(this);
    QCoro::Task<OnboardingContextAnswer> loading = m_load();
    const OnboardingContextAnswer answer = co_await std::move(loading);
    if (!self || generation != self->m_generation)
        co_return;
    if (!answer.ok)
        qWarning().noquote() << "[Onboarding] context query failed";
    self->setState(answer.ok ? State{Status::data, answer.context} : State{Status::error, std::nullopt});
}

void ProfileOnboardingContextNotifier::setState(State state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    emit changed();
}

NeedsFirstOnboardingNotifier::State firstOnboardingNeed(const ProfileOnboardingContextNotifier::State &context,
                                                        bool dismissed)
{
    using Status = NeedsFirstOnboardingNotifier::Status;
    // A dismissal wins over loading and failure, so a slow or failed query cannot bring the flow
    // back.
    if (dismissed)
        return {Status::data, false, {}};
    switch (context.status) {
    case ProfileOnboardingContextNotifier::Status::loading: return {};
    case ProfileOnboardingContextNotifier::Status::error:
        return {Status::error, std::nullopt, QStringLiteral("onboarding context query failed")};
    case ProfileOnboardingContextNotifier::Status::data: break;
    }
    // No context counts as no need: none gives false, a completed one gives false, and one not
    // completed gives true.
    return {Status::data, context.context && !context.context->completed, {}};
}

namespace {

// The check of one session: follows the context query and the dismissal, and keeps both alive.
class ServerFirstOnboardingCheck : public NeedsFirstOnboardingNotifier
{
public:
    ServerFirstOnboardingCheck(std::shared_ptr<ProfileOnboardingContextNotifier> context,
                               std::shared_ptr<OnboardingSessionDismissedNotifier> dismissed)
        : m_context(std::move(context))
        , m_dismissed(std::move(dismissed))
    {
        connect(m_context.get(), &StateHolderBase::changed, this, &ServerFirstOnboardingCheck::follow);
        connect(m_dismissed.get(), &StateHolderBase::changed, this, &ServerFirstOnboardingCheck::follow);
        // The context may be answered already, and then no changed() would come to set the first
        // state.
        follow();
    }

private:
    void follow()
    {
        const State next = firstOnboardingNeed(m_context->state(), m_dismissed->state());
        switch (next.status) {
        case Status::loading: setLoading(); break;
        case Status::error: setFailed(next.error); break;
        case Status::data: setAnswer(next.value.value_or(false)); break;
        }
    }

    std::shared_ptr<ProfileOnboardingContextNotifier> m_context;
    std::shared_ptr<OnboardingSessionDismissedNotifier> m_dismissed;
};

} // namespace

void useServerFirstOnboardingCheck(ProviderContainer &container)
{
    // The reads in this factory add nothing to dependsOn: after invalidating only the context
    // provider, a built check goes on following the old notifier. To ask again within a session,
    // call reload() on that notifier.
    container.overrideFactory(needsFirstOnboardingProvider,
                              [](ProviderContainer &c) -> std::shared_ptr<NeedsFirstOnboardingNotifier> {
                                  auto context = c.read(profileOnboardingContextProvider);
                                  auto dismissed = c.read(onboardingSessionDismissedProvider);
                                  if (!context || !dismissed)
                                      return nullptr;
                                  return std::make_shared<ServerFirstOnboardingCheck>(std::move(context),
                                                                                      std::move(dismissed));
                              });
}

} // namespace vexo
