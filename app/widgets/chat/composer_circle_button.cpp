/*
 * Paints a round button whose look follows from its fill and from whether it holds a tap callback.
 * setTap and theme changes both end in restyle, which colours the icon and then lets
 * onPressableStateChanged set the opacity and ask for a repaint. A stop square has no icon widget;
 * paintEvent draws it over the circle.
 */
#include "widgets/chat/composer_circle_button.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_icon.h"

#include <QHBoxLayout>
#include <QPainter>

namespace vexo {

ComposerCircleButton::ComposerCircleButton(const QString &objectName, Glyph glyph, const QString &iconAsset,
                                           Fill fill, QWidget *parent)
    : VexoPressable(parent), m_glyph(glyph), m_fill(fill)
{
    setObjectName(objectName);
    if (glyph == Glyph::icon) {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_icon = new VexoIcon(iconAsset, this);
        m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(m_icon, 0, Qt::AlignCenter);
    }
    setFixedSize(sizeHint());
    restyle();
    VexoThemeScope::follow(this, [this] { restyle(); });
}

void ComposerCircleButton::setTap(std::function<void()> onTap)
{
    // Kept here as well as handed to the base class, since isButtonEnabled reads this copy. It has
    // to be stored before restyle, or the colours would be those of the previous state.
    m_onTap = onTap;
    setOnTap(std::move(onTap));
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    restyle();
}

void ComposerCircleButton::setLabel(const QString &label)
{
    setToolTip(label);
    setSemanticLabel(label);
}

QSize ComposerCircleButton::sizeHint() const
{
    // Cut down to a whole pixel, so 36.9 gives 36; both sides use the same number, which keeps the
    // ellipse a circle.
    const int d = int(vexoGeometry(this).controlCompact());
    return {d, d};
}

void ComposerCircleButton::onPressableStateChanged()
{
    // Pressed and hovered only dim an enabled button.
    setDrawOpacity(!isButtonEnabled() ? 1.0 : pressed() ? 0.78 : hovered() ? 0.88 : 1.0);
    update();
}

void ComposerCircleButton::restyle()
{
    const VexoColors &c = vexo(this);
    if (m_icon) {
        m_icon->setSize(vexoType(this).bodyLarge().fontSize.value_or(16));
        m_icon->setColor(isButtonEnabled() && m_fill == Fill::accent ? c.textInverse
                         : isButtonEnabled()                          ? c.textPrimary
                                                                      : c.textDisabled);
    }
    onPressableStateChanged();
}

void ComposerCircleButton::paintEvent(QPaintEvent *)
{
    const VexoColors &c = vexo(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const bool accent = isButtonEnabled() && m_fill == Fill::accent;
    p.setBrush((accent ? c.actionAccent : c.backgroundSubtle).toQColor());
    p.drawEllipse(QRectF(rect()));
    if (m_glyph == Glyph::stopSquare) {
        // Centred by half its side: in a 36 pixel button it runs from 10.5 to 25.5.
        const QRectF square(QPointF(width() / 2.0 - 7.5, height() / 2.0 - 7.5), QSizeF(15, 15));
        // A detail radius below 1 would turn negative here, so it stops at 0 and gives square
        // corners.
        const double radius = qMax(0.0, vexoShape(this).detail() - 1);
        p.setBrush((accent ? c.textInverse : isButtonEnabled() ? c.textPrimary : c.textDisabled).toQColor());
        p.drawRoundedRect(square, radius, radius);
    }
}

} // namespace vexo
