#pragma once

#include "app/app_environment.h"
#include "providers/auth_state.h"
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

// The onboarding context asked beside the stored session's check, so that the first-run answer
// need not wait for the check's answer. Only the session that check lets in (the same user and
// environment) reads it, once; any other outcome of the sign-in drops it unread. UI thread only.
class EarlyOnboardingContext
{
public:
    using Fetch = std::function<QCoro::Task<OnboardingContextAnswer>()>;

    explicit EarlyOnboardingContext(Fetch fetch) : m_fetch(std::move(fetch)) {}

    // Asks now for this user in this environment; replaces an earlier ask.
    void askFor(const QString &userId, AppEnvironment environment);
    // Follows the sign-in: anything but a sign-in of the user and environment asked for drops the ask.
    void follow(const AuthState &state);
    [[nodiscard]] bool isAsked() const { return m_asked.has_value(); }
    // The ask, handed out once, when it was made for the session `state` signed in; none otherwise.
    [[nodiscard]] std::optional<QCoro::Task<OnboardingContextAnswer>> takeFor(const AuthState &state);

private:
    struct Ask
    {
        QString userId;
        AppEnvironment environment;
        QCoro::Task<OnboardingContextAnswer> answer;
    };

    Fetch m_fetch;
    // A dropped ask's request finishes on its own and its answer goes nowhere.
    std::optional<Ask> m_asked;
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
extern const Provider<EarlyOnboardingContext> earlyOnboardingContextProvider;
extern const Provider<ProfileOnboardingContextNotifier> profileOnboardingContextProvider;
extern const Provider<OnboardingSessionDismissedNotifier> onboardingSessionDismissedProvider;

// Whether the first-run flow shows: the server's context says it is not completed and the user
// did not leave it during this sign-in. Loading and failure come from the context query.
[[nodiscard]] NeedsFirstOnboardingNotifier::State firstOnboardingNeed(const ProfileOnboardingContextNotifier::State &context,
                                                                      bool dismissed);

// Makes needsFirstOnboardingProvider follow the server (each session its own query).
void useServerFirstOnboardingCheck(ProviderContainer &container);

// Main window, before the stored session is restored: the onboarding context is asked as soon as
// the session's check is out, for the signed-in home to read if the check lets the session in.
void askOnboardingContextBesideSessionCheck(ProviderContainer &container);

} // namespace vexo
