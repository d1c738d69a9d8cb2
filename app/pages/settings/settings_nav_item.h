#pragma once

#include "pages/settings/account_menu_config.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_shaped_line.h"

namespace vexo {

class VexoIcon;

// One entry of the settings navigation: icon and label, the active one marked. Painted itself so a
// hover or a change of the active entry redraws only this row.
class SettingsNavItem : public VexoPressable
{
    Q_OBJECT

public:
    SettingsNavItem(AccountMenuKey key, std::function<void()> onTap, QWidget *parent = nullptr);

    [[nodiscard]] AccountMenuKey key() const { return m_key; }
    void setActive(bool active);
    [[nodiscard]] bool isActive() const { return m_active; }
    [[nodiscard]] QString label() const { return m_label; }
    // How many times the label has been shaped for painting: a hover or a press shapes none.
    [[nodiscard]] int labelShapes() const { return m_shaped.shapes(); }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void onPressableStateChanged() override;

private:
    void restyle();

    AccountMenuKey m_key;
    QString m_label;
    VexoIcon *m_icon = nullptr;
    bool m_active = false;
    VexoElidedLine m_shaped;
};

} // namespace vexo
