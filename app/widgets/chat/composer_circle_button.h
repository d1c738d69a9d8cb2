#pragma once

#include "widgets/base/vexo_common.h"

#include <QString>

#include <functional>

namespace vexo {

class VexoIcon;

// The composer's round button (send, stop, exit edit, the recording bar's actions). A null tap
// shows it disabled.
class ComposerCircleButton : public VexoPressable
{
    Q_OBJECT

public:
    enum class Fill
    {
        accent, // inverse icon on the accent colour while enabled
        subtle,
    };
    enum class Glyph
    {
        icon,
        stopSquare, // a 15 by 15 rounded square
    };

    ComposerCircleButton(const QString &objectName, Glyph glyph, const QString &iconAsset, Fill fill,
                         QWidget *parent = nullptr);

    void setTap(std::function<void()> onTap);
    void setLabel(const QString &label);
    [[nodiscard]] bool isButtonEnabled() const { return bool(m_onTap); }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void onPressableStateChanged() override;

private:
    void restyle();

    Glyph m_glyph;
    Fill m_fill;
    std::function<void()> m_onTap;
    VexoIcon *m_icon = nullptr;
};

} // namespace vexo
