#pragma once

#include "services/meeting/meeting_translation_target.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vexo {

class VexoSingleSelectList;

// The choice of the language meeting speech is translated into: ten languages, the one that may
// not be chosen (the detected source of a recorded meeting) shown disabled. A tap moves the
// selection and keeps the dialog open; Confirm closes it with the selection, Cancel, the close
// icon and a click outside with none.
class MeetingTranslationLanguageDialog : public QWidget
{
    Q_OBJECT

public:
    static QCoro::Task<std::optional<MeetingTranslationTarget>> show(
        QWidget *context, MeetingTranslationTarget current,
        std::optional<MeetingTranslationTarget> disabledTarget = std::nullopt);

    MeetingTranslationLanguageDialog(MeetingTranslationTarget current, std::optional<MeetingTranslationTarget> disabledTarget,
                                     QWidget *parent = nullptr);

    [[nodiscard]] MeetingTranslationTarget selection() const { return m_selection; }
    [[nodiscard]] VexoSingleSelectList *list() const { return m_list; }
    // A tap on a language: ignored for the disabled one.
    void choose(MeetingTranslationTarget target);

private:
    std::optional<MeetingTranslationTarget> m_disabled;
    MeetingTranslationTarget m_selection;
    VexoSingleSelectList *m_list = nullptr;
};

} // namespace vexo
