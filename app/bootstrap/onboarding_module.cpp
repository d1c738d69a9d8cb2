/*
 * Fills the start-up's onboarding hooks with lambdas that do their work only when a hook runs. One
 * recorder factory goes both to the provider container and to the flow page, so the two places
 * build the same recorder. The factory made here reads the user and nickname at each call, so a
 * recorder takes the values current when it is built.
 */
#include "bootstrap/onboarding_module.h"

#include "app/app_context.h"
#include "bootstrap/app_modules.h"
#include "pages/onboarding/onboarding_flow_page.h"
#include "pages/settings/voiceprint_recording_view.h"
#include "providers/app_providers.h"
#include "providers/onboarding_providers.h"
#include "providers/provider_container.h"
#include "providers/settings_providers.h"
#include "services/settings/settings_notifiers.h"
#include "widgets/base/window_texts.h"

namespace vexo {

void installOnboardingModule(AppModules &modules, OnboardingStepFlow::RecorderFactory recorder)
{
    // The recorder is captured by value because the hook runs after this function has returned.
    modules.useFirstOnboardingCheck = [recorder](AppContext &context) {
        useServerFirstOnboardingCheck(context.providers());
        // The know-you dialog of the settings finds the same recorder as the first-run flow.
        if (recorder)
            context.providers().overrideWith(onboardingRecorderProvider,
                                             std::make_shared<OnboardingRecorderSlot>(OnboardingRecorderSlot{recorder}));
    };
    modules.askBesideSessionCheck = [](AppContext &context) {
        askOnboardingContextBesideSessionCheck(context.providers());
    };
    modules.createOnboardingPage = [recorder](AppContext &context, QWidget *parent) -> QWidget * {
        return new OnboardingFlowPage(context, {recorder}, parent);
    };
}

OnboardingStepFlow::RecorderFactory windowVoiceprintRecorder()
{
    return [](AppContext &context, QWidget *parent, std::function<void()> onRegistered) -> QWidget * {
        VoiceprintRecordingOptions options = VoiceprintRecordingView::windowOptions(context);
        options.userId = signedInUserId(context.providers()).value_or(QString());
        const auto voice = context.providers().read(voiceSettingsProvider);
        // The settings may be absent or hold no value yet; both count as no name. A nickname of
        // only spaces trims to empty and gets the label too, while " Ana " registers as "Ana".
        const QString name = voice && voice->value() ? voice->value()->voiceprintNickname.trimmed() : QString();
        options.nickname = name.isEmpty() ? windowTexts(parent).onboardingVoiceSelfLabel() : name;
        options.embedded = true;
        // Holds the context by reference, so the context must outlive the recorder view.
        options.onRegistered = [&context, onRegistered = std::move(onRegistered)] {
            // Comes before the caller's callback, so the voice settings are already invalidated
            // when the caller reacts.
            invalidateSettingsHolder(context.providers(), voiceSettingsProvider);
            if (onRegistered)
                onRegistered();
        };
        return new VoiceprintRecordingView(std::move(options), parent);
    };
}

} // namespace vexo
