#include "widgets/base/vexo_common.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVariant>

#include <utility>

namespace vexo {

namespace {

constexpr char kHoverProperty[] = "vexoHoverBackground";
constexpr char kOverlayRootProperty[] = "vexoOverlayRoot";

} // namespace

void VexoOverlayRoot::mark(QWidget *root) { root->setProperty(kOverlayRootProperty, true); }

QWidget *VexoOverlayRoot::of(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->property(kOverlayRootProperty).toBool())
            return w;
    }
    return widget ? widget->window() : nullptr;
}

void VexoHoverBackground::set(QWidget *root, bool enabled)
{
    if (root->property(kHoverProperty) == QVariant(enabled))
        return;
    root->setProperty(kHoverProperty, enabled);
    for (QWidget *w : root->findChildren<QWidget *>())
        w->update();
}

bool VexoHoverBackground::isEnabledOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kHoverProperty);
        if (v.isValid())
            return v.toBool();
    }
    return true;
}

VexoPressable::VexoPressable(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    syncInteractivity();
}

void VexoPressable::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    syncInteractivity();
}

void VexoPressable::setEnabledFlag(bool enabled)
{
    m_enabled = enabled;
    syncInteractivity();
}

void VexoPressable::setSemanticLabel(const QString &label) { setAccessibleName(label); }
void VexoPressable::setSelectedState(std::optional<bool> selected)
{
    m_selected = selected;
    update();
}
void VexoPressable::setCheckedState(std::optional<bool> checked) { m_checked = checked; }

void VexoPressable::setDrawOpacity(double opacity)
{
    if (qFuzzyCompare(m_opacity, opacity))
        return;
    m_opacity = opacity;
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
    // Hover and press change during Qt's own walks over our children (hiding sends leave events),
    // so the effect, a child of ours, is switched off at full opacity rather than deleted: a
    // disabled effect draws without the offscreen pass.
    if (opacity >= 1.0) {
        if (effect)
            effect->setEnabled(false);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this); // owned through setGraphicsEffect
        setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
    effect->setEnabled(true);
}

void VexoPressable::syncInteractivity()
{
    // Pages hand their handlers on every refresh: a new handler that leaves the control as
    // interactive as it was changes nothing on screen, so it repaints nothing.
    const bool interactive = isInteractive();
    if (std::exchange(m_syncedInteractive, interactive) == interactive)
        return;
    setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(interactive ? Qt::TabFocus : Qt::NoFocus);
    if (!interactive)
        m_pressed = false;
    onPressableStateChanged();
    emit stateChanged();
}

void VexoPressable::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    onPressableStateChanged();
    emit stateChanged();
}

void VexoPressable::setPressed(bool pressed)
{
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    onPressableStateChanged();
    emit stateChanged();
}

// The hover flag is tracked even while not interactive, so enabling takes effect at once.
void VexoPressable::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void VexoPressable::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
    setPressed(false); // dragging off cancels the tap
}

void VexoPressable::mousePressEvent(QMouseEvent *event)
{
    if (!isInteractive() || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setPressed(true);
    event->accept();
}

void VexoPressable::mouseReleaseEvent(QMouseEvent *event)
{
    if (!isInteractive() || event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    setPressed(false);
    event->accept();
    if (rect().contains(event->position().toPoint())) {
        const auto onTap = m_onTap; // the callback may replace itself
        onTap();
    }
}

void VexoPressable::keyPressEvent(QKeyEvent *event)
{
    if (isInteractive() && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                            event->key() == Qt::Key_Enter)) {
        const auto onTap = m_onTap;
        onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace vexo
