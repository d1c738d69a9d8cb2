#pragma once

#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_text.h"

#include <functional>
#include <optional>

namespace vexo {

// One external calendar account in the calendar settings: icon, title over description, then an
// action label, a status text and a chevron. With an action the whole row is one button.
class CalendarAccountRow : public VexoPressable
{
    Q_OBJECT

public:
    struct Options
    {
        QString iconAsset;
        QString title;
        QString description;
        QString statusText;
        QString actionLabel;
        VexoTextTone actionTone = VexoTextTone::accent;
        std::function<void()> onPressed;
        bool enabled = true;
        bool error = false; // the title in the danger tone
        bool chevron = false;
    };

    explicit CalendarAccountRow(Options options, QWidget *parent = nullptr);

    [[nodiscard]] const Options &options() const { return m_options; }
    [[nodiscard]] VexoText *titleText() const { return m_title; }
    [[nodiscard]] VexoText *descriptionText() const { return m_description; }
    [[nodiscard]] VexoText *actionText() const { return m_action; }
    [[nodiscard]] VexoText *statusLabel() const { return m_status; }

protected:
    void onPressableStateChanged() override;

private:
    Options m_options;
    VexoText *m_title = nullptr;
    VexoText *m_description = nullptr;
    VexoText *m_action = nullptr;
    VexoText *m_status = nullptr;
};

} // namespace vexo
