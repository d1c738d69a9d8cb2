#pragma once

#include <QAccessible>

class QWidget;

namespace vexo {

// What assistive technology is told a kit widget is. Qt gives custom widgets the plain "client"
// role; these helpers let a component announce itself as a button, an image, a progress bar or
// a live region without a class of its own per role.
struct VexoAccessibility
{
    // The widget's role from now on (its name stays its accessibleName()).
    static void setRole(QWidget *widget, QAccessible::Role role);
    [[nodiscard]] static QAccessible::Role roleOf(const QWidget *widget);
    // Selected / checked states reported with the role; none leaves the state out.
    static void setSelected(QWidget *widget, bool selected);
    static void setChecked(QWidget *widget, bool checked);
    // A live region: the widget's text changes are announced.
    static void setLiveRegion(QWidget *widget);
    [[nodiscard]] static bool isLiveRegion(const QWidget *widget);
    // Tells assistive technology that a live region's text changed (no-op for other widgets).
    static void announce(QWidget *widget);
};

} // namespace vexo
