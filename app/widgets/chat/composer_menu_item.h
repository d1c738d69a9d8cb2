#pragma once

#include "theme/design_style/vexo_css_color.h"
#include "widgets/base/vexo_menu_row.h"

#include <QString>

#include <functional>

namespace vexo {

// One entry of the composer's add menu: icon, label and, for an entry with a side panel, a
// chevron. Highlighted while hovered, pressed or active (its side panel is open).
class ComposerMenuItem : public VexoMenuRow
{
    Q_OBJECT

public:
    static constexpr int kWidth = 208;

    struct Options
    {
        QString iconAsset;
        QString label;
        std::function<void()> onTap;
        std::function<void()> onHover;
        bool hasSubmenu = false;
        bool isActive = false;
    };

    explicit ComposerMenuItem(Options options, QWidget *parent = nullptr);

    void setActive(bool active);
    [[nodiscard]] bool isActive() const { return m_options.isActive; }
    [[nodiscard]] bool isHighlighted() const { return m_options.isActive || hovered() || pressed(); }
    [[nodiscard]] VexoColor backgroundColor() const override;

protected:
    void enterEvent(QEnterEvent *event) override;
    void onPressableStateChanged() override;

private:
    Options m_options;
};

} // namespace vexo
