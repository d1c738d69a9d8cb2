/*
 * Builds a modal onboarding dialog around an OnboardingStepFlow and reports its outcome once. The
 * close button, the end of the flow and the dialog's own close handler all go through one shared
 * answer function. The first of them to arrive decides what onClosed hears.
 */
#include "pages/onboarding/memory_know_you_dialog.h"

#include "app/app_context.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace vexo {

namespace {

QString closeIcon() { return QStringLiteral("assets/icons/vexo/close.svg"); }

} // namespace

VexoDialogRoute *showMemoryKnowYouOnboardingDialog(QWidget *context, AppContext &app, std::function<void(bool)> onClosed,
                                                   OnboardingStepFlow::RecorderFactory recorder)
{
    VexoDialogOptions options;
    // Leaving goes through the close button or the flow, not through a click beside the card.
    options.barrierDismissible = false;
    options.maxHeightFactor = 0.92;
    options.width = 2 * vexoSpace(context).sectionSpacious() + 1140;
    // Shared because answer is copied into several callbacks: each copy must see the same flag.
    // With a plain bool, each copy would report on its own.
    auto answered = std::make_shared<bool>(false);
    const auto answer = [onClosed, answered](bool completed) {
        if (*answered)
            return;
        *answered = true;
        if (onClosed)
            onClosed(completed);
    };
    return showVexoDialog(
        context,
        [&app, answer, recorder = std::move(recorder)](VexoDialogRoute *route) -> QWidget * {
            auto *content = new QWidget;
            content->setObjectName(QStringLiteral("memoryKnowYouDialog"));
            auto *layout = new QVBoxLayout(content);
            layout->setContentsMargins(0, 8, 8, 0);
            auto *header = new QHBoxLayout;
            header->addStretch(1);
            // The callbacks below may run after the route is gone, so they hold a guarded pointer.
            const QPointer<VexoDialogRoute> guard(route);
            auto *close = new VexoIconButton(closeIcon(), windowTexts(route).onboardingVoiceDialogClose(),
                                             [guard, answer] {
                                                 answer(false);
                                                 if (guard)
                                                     guard->close();
                                             },
                                             {.size = VexoControlSize::sm, .iconSize = 16});
            close->setObjectName(QStringLiteral("memoryKnowYouClose"));
            header->addWidget(close);
            layout->addLayout(header);
            OnboardingStepFlow::Options flow;
            flow.steps = {OnboardingStepKind::voice, OnboardingStepKind::memoryTypes, OnboardingStepKind::profile};
            flow.recorder = recorder;
            // The answer goes out before the close. A completed flow reports true first, and the
            // false from the dialog's close handler then finds the flag set and is dropped.
            flow.onFinished = [guard, answer](bool completed) {
                answer(completed);
                if (guard)
                    guard->close();
            };
            layout->addWidget(new OnboardingStepFlow(app, std::move(flow), content), 1);
            // When neither the button nor the flow has answered, this handler still reports false.
            return content;
        },
        options, [answer](std::optional<QVariant>) { answer(false); });
}

} // namespace vexo
