#pragma once

#include "pages/onboarding/onboarding_step_flow.h"

#include <functional>

class QWidget;

namespace vexo {

class AppContext;
class VexoDialogRoute;

// The know-you onboarding of the memory panel: the voice, memory-type and profile steps as steps
// 1 to 3 of 3 in a dialog the scrim does not close, twice the largest section gap plus 1,140 px
// wide and at most 0.92 of the window high. onClosed hears true when the user completed the steps
// and false when the user left them. Returns the dialog's route (owned by the window).
VexoDialogRoute *showMemoryKnowYouOnboardingDialog(QWidget *context, AppContext &app, std::function<void(bool)> onClosed,
                                                   OnboardingStepFlow::RecorderFactory recorder = {});

} // namespace vexo
