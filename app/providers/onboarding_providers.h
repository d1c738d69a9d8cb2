#pragma once

#include "providers/provider.h"
#include "providers/provider_container.h"
#include "services/onboarding/onboarding_service.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vexo {

// Whether the signed-in user still has to go through the first onboarding: loading, an answer,
// or a failure. UI thread only.
class NeedsFirstOnboardingNotifier : public StateHolderBase
{
    Q_OBJECT

public:
    enum class Status { loading, data, error };
    struct State
    {
        Status status = Status::loading;
        std::optional<bool> value;
        QString error;

        bool operator==(const State &) const = default;
    };

    NeedsFirstOnboardingNotifier() = default;
    explicit NeedsFirstOnboardingNotifier(State initial) : m_state(std::move(initial)) {}

    [[nodiscard]] const State &state() const { return m_state; }
    void setLoading() { setState(State{}); }
    void setAnswer(bool needsOnboarding) { setState({Status::data, needsOnboarding, {}}); }
    void setFailed(QString error) { setState({Status::error, std::nullopt, std::move(error)}); }

private:
    void setState(State state)
    {
        if (state == m_state)
            return;
        m_state = std::move(state);
        emit changed();
    }

    State m_state;
};

// Without the server's check nobody needs onboarding: the answer is false at once, so the shell
// shows. The app puts the server's check in its place (useServerFirstOnboardingCheck).
inline const Provider<NeedsFirstOnboardingNotifier> needsFirstOnboardingProvider{
    QStringLiteral("needsFirstOnboardingProvider"),
    [](ProviderContainer &) {
        return std::make_shared<NeedsFirstOnboardingNotifier>(
            NeedsFirstOnboardingNotifier::State{NeedsFirstOnboardingNotifier::Status::data, false, {}});
    },
    ProviderScope::session};

// The signed-in user's onboarding context from the server: loading, an answer (the context or
// none), or a failure. reload() asks again; an answer to an earlier ask lands nowhere. UI thread only.
class ProfileOnboardingContextNotifier : public StateHolderBase
{
    Q_OBJECT

public:
    enum class Status { loading, data, error };
    struct State
    {
        Status status = Status::loading;
        std::optional<ProfileOnboardingContext> context;

        bool operator==(const State &) const = default;
    };
    using Load = std::function<QCoro::Task<OnboardingContextAnswer>()>;

    explicit ProfileOnboardingContextNotifier(Load load);

    [[nodiscard]] const State &state() const { return m_state; }
    void reload();

private:
    QCoro::Task<> run(int generation);
    void setState(State state);

    Load m_load;
    State m_state;
    int m_generation = 0;
};

// Set once the user left or finished the first-run flow: it stays hidden for the rest of this sign-in.
class OnboardingSessionDismissedNotifier : public StateHolder<bool>
{
    Q_OBJECT

public:
    OnboardingSessionDismissedNotifier() = default;
    void dismiss() { setState(true); }
};

extern const Provider<OnboardingService> onboardingServiceProvider;
extern const Provider<ProfileOnboardingContextNotifier> profileOnboardingContextProvider;
extern const Provider<OnboardingSessionDismissedNotifier> onboardingSessionDismissedProvider;

// Whether the first-run flow shows: the server's context says it is not completed and the user
// did not leave it during this sign-in. Loading and failure come from the context query.
[[nodiscard]] NeedsFirstOnboardingNotifier::State firstOnboardingNeed(const ProfileOnboardingContextNotifier::State &context,
                                                                      bool dismissed);

// Makes needsFirstOnboardingProvider follow the server (each session its own query).
void useServerFirstOnboardingCheck(ProviderContainer &container);

} // namespace vexo
