#pragma once

#include "providers/provider.h"
#include "providers/provider_container.h"

#include <QString>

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

// Until the onboarding flow exists nobody needs it: the answer is false at once, so the shell shows.
// The onboarding module replaces the factory with its own check.
inline const Provider<NeedsFirstOnboardingNotifier> needsFirstOnboardingProvider{
    QStringLiteral("needsFirstOnboardingProvider"),
    [](ProviderContainer &) {
        return std::make_shared<NeedsFirstOnboardingNotifier>(
            NeedsFirstOnboardingNotifier::State{NeedsFirstOnboardingNotifier::Status::data, false, {}});
    },
    ProviderScope::session};

} // namespace vexo
