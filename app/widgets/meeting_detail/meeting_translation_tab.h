#pragma once

#include "services/meeting/meeting_translation_target.h"

#include <QWidget>

#include <functional>

namespace vexo {

class MeetingDetailTranslationController;

// The translation tab of a finished meeting: until a target language is known the transcript
// beside the ten languages to choose from; afterwards source and translation turn by turn, with
// the language button and, after a failure, a banner with retry. Rebuilt by the page on every
// change of the controller.
class MeetingTranslationTab : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        MeetingDetailTranslationController *controller = nullptr; // none: translation is unavailable
        std::function<void()> onOpenLanguageDialog;
        std::function<void(MeetingTranslationTarget)> onSelectTarget;
        // Makes the feedback prompt shown after the last turn; none for no prompt.
        std::function<QWidget *(QWidget *parent)> feedback;
    };

    explicit MeetingTranslationTab(Inputs inputs, QWidget *parent = nullptr);

private:
    [[nodiscard]] QWidget *pickTargetBody();
    [[nodiscard]] QWidget *bilingualBody(MeetingTranslationTarget target);

    Inputs m_inputs;
};

} // namespace vexo
