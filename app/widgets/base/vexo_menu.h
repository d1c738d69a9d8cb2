#pragma once

#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_surface.h"

#include <QList>
#include <QWidget>

namespace vexo {

class VexoButton;

// An elevated surface holding a vertical stack of rows; arrows, Home and End move keyboard
// focus among its focusable rows.
class VexoMenu : public VexoSurface
{
    Q_OBJECT

public:
    static constexpr int kShadowMargin = 12;

    // Takes the rows over; width is the surface's, the shadow margin comes on top.
    VexoMenu(const QList<QWidget *> &children, double width = 240, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// A centred stack of full-width action buttons at the foot of a view, in the order given.
class VexoBottomActionBar : public QWidget
{
    Q_OBJECT

public:
    VexoBottomActionBar(const QList<VexoDesktopDialogAction> &actions, double maxWidth = 560,
                        QWidget *parent = nullptr);

    [[nodiscard]] const QList<VexoButton *> &buttons() const { return m_buttons; }

private:
    QList<VexoButton *> m_buttons;
};

} // namespace vexo
