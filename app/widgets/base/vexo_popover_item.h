#pragma once

#include "theme/design_style/vexo_css_color.h"
#include "widgets/base/vexo_menu_row.h"

#include <QString>

#include <functional>
#include <optional>

namespace vexo {

// One menu row.
struct VexoPopoverAction
{
    QString label;
    std::optional<QString> iconAsset;
    // None: no selection column; true/false: a tick column, ticked when true.
    std::optional<bool> selected;
    std::function<void()> onTap;
    bool destructive = false;
    bool enabled = true;
    bool loading = false;
    // True: choosing the row closes the popover first; false: it stays open.
    bool closeOnTap = true;
};

// A menu row: optional icon (or spinner), label, optional tick column.
class VexoPopoverItem : public VexoMenuRow
{
    Q_OBJECT

public:
    VexoPopoverItem(const VexoPopoverAction &action, std::function<void()> onChoose, QWidget *parent = nullptr);

    [[nodiscard]] bool isChoiceRow() const { return m_choice; }
    [[nodiscard]] const VexoPopoverAction &action() const { return m_action; }
    [[nodiscard]] VexoColor backgroundColor() const override;
    [[nodiscard]] VexoColor textColor() const;
    [[nodiscard]] double stateOpacity() const;
    [[nodiscard]] QWidget *tickBox() const { return m_tickBox; }
    [[nodiscard]] QWidget *labelWidget() const { return m_label; }

protected:
    void onPressableStateChanged() override;

private:
    VexoPopoverAction m_action;
    bool m_choice = false;
    QWidget *m_label = nullptr;
    QWidget *m_tickBox = nullptr;
};

// Moves keyboard focus among the focusable rows of a vertical list (arrows, Home, End; wraps).
// True when the key was one of them.
bool moveVexoListFocus(QWidget *list, int key);

} // namespace vexo
