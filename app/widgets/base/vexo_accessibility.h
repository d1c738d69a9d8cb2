#pragma once

#include <QAccessible>

#include <optional>

class QWidget;

namespace vexo {

// What assistive technology is told a kit widget is. Qt gives custom widgets the plain "client"
// role; these helpers let a component announce itself as a button, an image, a progress bar or
// a live region without a class of its own per role. A widget with an invokable
// "accessiblePress()" also offers the press action.
struct VexoAccessibility
{
    // The widget's role from now on (its name stays its accessibleName()).
    static void setRole(QWidget *widget, QAccessible::Role role);
    [[nodiscard]] static QAccessible::Role roleOf(const QWidget *widget);
    // States reported with the role; none leaves the state out (not checkable / not expandable).
    static void setSelected(QWidget *widget, bool selected);
    static void setChecked(QWidget *widget, std::optional<bool> checked);
    // Expanded state announced for menu buttons and disclosure rows.
    static void setExpanded(QWidget *widget, std::optional<bool> expanded);
    // A live region: the widget's text changes are announced.
    static void setLiveRegion(QWidget *widget);
    [[nodiscard]] static bool isLiveRegion(const QWidget *widget);
    // Tells assistive technology that a live region's text changed (no-op for other widgets).
    static void announce(QWidget *widget);
};

} // namespace vexo
