#include "bootstrap/onboarding_module.h"

#include "app/app_context.h"
#include "bootstrap/app_modules.h"
#include "pages/onboarding/onboarding_flow_page.h"
#include "providers/onboarding_providers.h"
#include "providers/provider_container.h"

namespace vexo {

void installOnboardingModule(AppModules &modules, OnboardingStepFlow::RecorderFactory recorder)
{
    modules.useFirstOnboardingCheck = [recorder](AppContext &context) {
        useServerFirstOnboardingCheck(context.providers());
        // The know-you dialog of the settings finds the same recorder as the first-run flow.
        if (recorder)
            context.providers().overrideWith(onboardingRecorderProvider,
                                             std::make_shared<OnboardingRecorderSlot>(OnboardingRecorderSlot{recorder}));
    };
    modules.createOnboardingPage = [recorder](AppContext &context, QWidget *parent) -> QWidget * {
        return new OnboardingFlowPage(context, {recorder}, parent);
    };
}

} // namespace vexo
