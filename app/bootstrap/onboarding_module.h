#pragma once

#include "pages/onboarding/onboarding_step_flow.h"

namespace vexo {

struct AppModules;

// The first-run onboarding in the start-up's hooks: the server's check of who needs it and the
// flow page. recorder builds the voice step's voiceprint recorder (empty: that step offers
// "later" only).
void installOnboardingModule(AppModules &modules, OnboardingStepFlow::RecorderFactory recorder = {});

// The window's voiceprint recorder for the voice steps, registering under the user's voiceprint
// name (or "me" while there is none).
[[nodiscard]] OnboardingStepFlow::RecorderFactory windowVoiceprintRecorder();

} // namespace vexo
