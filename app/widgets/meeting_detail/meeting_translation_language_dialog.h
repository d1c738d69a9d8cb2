#pragma once

#include "services/meeting/meeting_translation_target.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

class VexoDialogRoute;
class VexoSingleSelectList;

// The ten translation languages to pick one from; the disabled one (the meeting's own language)
// is listed but cannot be chosen, and the selection never starts on it.
class MeetingTranslationLanguageDialog : public QWidget
{
    Q_OBJECT

public:
    MeetingTranslationLanguageDialog(MeetingTranslationTarget current, std::optional<MeetingTranslationTarget> disabledTarget,
                                     std::function<void(std::optional<MeetingTranslationTarget>)> close,
                                     QWidget *parent = nullptr);

    [[nodiscard]] MeetingTranslationTarget selection() const { return m_selection; }
    [[nodiscard]] VexoSingleSelectList *list() const { return m_list; }
    void choose(MeetingTranslationTarget target);
    void confirm();

private:
    MeetingTranslationTarget m_selection;
    std::optional<MeetingTranslationTarget> m_disabled;
    std::function<void(std::optional<MeetingTranslationTarget>)> m_close;
    VexoSingleSelectList *m_list = nullptr;
};

// Opens the dialog; onResult gets the confirmed target, or none for cancel, close and the barrier.
VexoDialogRoute *showMeetingTranslationLanguageDialog(QWidget *context, MeetingTranslationTarget current,
                                                      std::optional<MeetingTranslationTarget> disabledTarget,
                                                      std::function<void(std::optional<MeetingTranslationTarget>)> onResult);

} // namespace vexo
