#pragma once

#include "theme/design_style/vexo_css_color.h"
#include "widgets/base/vexo_common.h"

namespace vexo {

// The shared part of menu rows: a rounded background in the row's own colour, a focus ring for
// the keyboard position, and the accessibility press action.
class VexoMenuRow : public VexoPressable
{
    Q_OBJECT

public:
    explicit VexoMenuRow(QWidget *parent = nullptr);

    [[nodiscard]] virtual VexoColor backgroundColor() const = 0;
    Q_INVOKABLE void accessiblePress();

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

// Hands trigger to host as its only, full-size child and lets filter watch it.
void adoptVexoTrigger(QWidget *host, QWidget *trigger, QObject *filter);

} // namespace vexo
