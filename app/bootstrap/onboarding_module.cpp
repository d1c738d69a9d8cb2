#include "bootstrap/onboarding_module.h"

#include "app/app_context.h"
#include "bootstrap/app_modules.h"
#include "pages/onboarding/onboarding_flow_page.h"
#include "providers/onboarding_providers.h"

namespace vexo {

void installOnboardingModule(AppModules &modules, OnboardingStepFlow::RecorderFactory recorder)
{
    modules.useFirstOnboardingCheck = [](AppContext &context) { useServerFirstOnboardingCheck(context.providers()); };
    modules.createOnboardingPage = [recorder = std::move(recorder)](AppContext &context, QWidget *parent) -> QWidget * {
        return new OnboardingFlowPage(context, {recorder}, parent);
    };
}

} // namespace vexo
