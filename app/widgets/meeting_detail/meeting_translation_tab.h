#pragma once

#include "services/meeting/meeting_translation_target.h"

#include <QWidget>

#include <functional>

namespace vexo {

class MeetingDetailTranslationController;
class MeetingDetailTranslationBilingualBody;

// The translation tab of a finished meeting: until a target language is known the transcript
// beside the ten languages to choose from; afterwards source and translation turn by turn, with
// the language button and, after a failure, a banner with retry. On a change of the controller
// the page first offers refreshInPlace(); only a change of what the tab is made of rebuilds it.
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

    // Takes the controller's current state without rebuilding: true when the tab is still made
    // of the same parts (body, target, banner, rows), whose translations are then updated in
    // place; false when it must be built anew. A 300-sentence tab takes seconds to build, and
    // the controller notifies for every streamed row and for status checks that change nothing.
    [[nodiscard]] bool refreshInPlace();
    // The bilingual turns; none before a target language is known or while the first ones load.
    [[nodiscard]] MeetingDetailTranslationBilingualBody *turnList() const { return m_list; }

private:
    // Everything the tab's parts are made of, apart from the rows' translations.
    [[nodiscard]] QString partsKey() const;
    void fillTranslations();
    [[nodiscard]] QWidget *bilingualBody(MeetingTranslationTarget target);

    Inputs m_inputs;
    QString m_partsKey;
    MeetingDetailTranslationBilingualBody *m_list = nullptr;
};

} // namespace vexo
