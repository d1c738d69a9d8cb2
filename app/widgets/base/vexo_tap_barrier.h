#pragma once

#include "widgets/base/vexo_accessibility.h"

#include <QMouseEvent>
#include <QWidget>

#include <functional>

namespace vexo {

// Covers the window under an open overlay: a press on it runs onTap (closing the overlay) and goes
// no further, so nothing beneath reacts to the click that dismissed it.
class VexoTapBarrier : public QWidget
{
public:
    VexoTapBarrier(std::function<void()> onTap, const QString &label, QWidget *window)
        : QWidget(window), m_onTap(std::move(onTap))
    {
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        VexoAccessibility::setRole(this, QAccessible::Button);
        setAccessibleName(label);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        // onTap may delete this barrier.
        const auto onTap = m_onTap;
        onTap();
    }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }

private:
    std::function<void()> m_onTap;
};

} // namespace vexo
