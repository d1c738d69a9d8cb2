#include "providers/onboarding_providers.h"

#include "app/app_context.h"

#include <QPointer>

namespace vexo {

const Provider<OnboardingService> onboardingServiceProvider{
    QStringLiteral("onboardingServiceProvider"),
    [](ProviderContainer &container) -> std::shared_ptr<OnboardingService> {
        AppContext *context = container.context();
        return context ? std::make_shared<OnboardingService>(context->http()) : nullptr;
    },
    ProviderScope::session};

const Provider<ProfileOnboardingContextNotifier> profileOnboardingContextProvider{
    QStringLiteral("profileOnboardingContextProvider"),
    [](ProviderContainer &container) {
        const QPointer<ProviderContainer> guard(&container);
        auto notifier = std::make_shared<ProfileOnboardingContextNotifier>([guard]() -> QCoro::Task<OnboardingContextAnswer> {
            const std::shared_ptr<OnboardingService> service = guard ? guard->read(onboardingServiceProvider) : nullptr;
            if (!service)
                co_return OnboardingContextAnswer{};
            QCoro::Task<OnboardingContextAnswer> fetching = service->fetchContext();
            co_return co_await fetching;
        });
        notifier->reload();
        return notifier;
    },
    ProviderScope::session};

const Provider<OnboardingSessionDismissedNotifier> onboardingSessionDismissedProvider{
    QStringLiteral("onboardingSessionDismissedProvider"),
    [](ProviderContainer &) { return std::make_shared<OnboardingSessionDismissedNotifier>(); },
    ProviderScope::session};

ProfileOnboardingContextNotifier::ProfileOnboardingContextNotifier(Load load)
    : m_load(std::move(load))
{
}

void ProfileOnboardingContextNotifier::reload()
{
    const int generation = ++m_generation;
    setState(State{});
    run(generation);
}

QCoro::Task<> ProfileOnboardingContextNotifier::run(int generation)
{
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
    if (dismissed)
        return {Status::data, false, {}};
    switch (context.status) {
    case ProfileOnboardingContextNotifier::Status::loading: return {};
    case ProfileOnboardingContextNotifier::Status::error:
        return {Status::error, std::nullopt, QStringLiteral("onboarding context query failed")};
    case ProfileOnboardingContextNotifier::Status::data: break;
    }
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
