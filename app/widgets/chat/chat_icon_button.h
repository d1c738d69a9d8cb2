#pragma once

#include "widgets/base/vexo_common.h"

#include <QString>

#include <functional>

namespace vexo {

class VexoIcon;

// A 32 x 32 glyph button of the chat's action rows: the label is its tooltip and accessible name,
// the glyph tertiary until the button is active.
class ChatIconButton : public VexoPressable
{
    Q_OBJECT

public:
    ChatIconButton(const QString &asset, const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);

    void setAsset(const QString &asset);
    void setLabel(const QString &label);
    void setActive(bool active);
    [[nodiscard]] bool isActive() const { return m_active; }
    [[nodiscard]] QString asset() const;

private:
    void restyle();

    VexoIcon *m_icon = nullptr;
    bool m_active = false;
};

} // namespace vexo
