/*
 * Hosts the four-step first-run flow edge to edge on the canvas colour and acts on its end. Both a
 * completed and a skipped flow dismiss onboarding for the session through the providers. A
 * completed one also reloads the profile context.
 */
#include "pages/onboarding/onboarding_flow_page.h"

#include "app/app_context.h"
#include "providers/onboarding_providers.h"
#include "providers/provider_container.h"
#include "theme/vexo_theme_scope.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace vexo {

OnboardingFlowPage::OnboardingFlowPage(AppContext &context, Inputs inputs, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("onboardingFlowPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ProviderContainer *providers = &context.providers();
    // The end handler captures this guarded pointer and not the page, and does nothing once the
    // container is gone.
    const QPointer<ProviderContainer> guard(providers);
    OnboardingStepFlow::Options options;
    options.steps = {OnboardingStepKind::voice, OnboardingStepKind::calendar, OnboardingStepKind::memoryTypes,
                     OnboardingStepKind::profile};
    options.recorder = std::move(inputs.recorder);
    options.onFinished = [guard](bool completed) {
        if (!guard)
            return;
        qInfo().noquote() << "[Onboarding] first-run flow" << (completed ? "completed" : "skipped");
        // The dismissal turns the home to the shell and deletes this page: it comes last.
        if (const auto dismissed = guard->read(onboardingSessionDismissedProvider))
            dismissed->dismiss();
        // A skipped flow leaves the profile context as it was loaded.
        if (completed) {
            if (const auto onboarding = guard->read(profileOnboardingContextProvider))
                onboarding->reload();
        }
    };
    m_flow = new OnboardingStepFlow(context, std::move(options), this);
    layout->addWidget(m_flow);
}

// The colour is read at each paint, so a repaint picks up the theme then in force.
void OnboardingFlowPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), vexo(this).backgroundCanvas.toQColor());
}

} // namespace vexo
