#pragma once

#include "pages/onboarding/onboarding_step_flow.h"

#include <QWidget>

namespace vexo {

class AppContext;

// The first-run flow of a signed-in user who still needs it: voice, calendar, memory types and
// profile. Finishing or skipping the last step hides it for the rest of the sign-in, so the
// signed-in home turns to the shell; finishing has also told the server it is completed.
class OnboardingFlowPage : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        OnboardingStepFlow::RecorderFactory recorder; // the voice step's recorder; empty: "later" only
    };

    OnboardingFlowPage(AppContext &context, Inputs inputs, QWidget *parent = nullptr);

    [[nodiscard]] OnboardingStepFlow *flow() const { return m_flow; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    OnboardingStepFlow *m_flow;
};

} // namespace vexo
