#pragma once

#include <QAccessible>

#include <optional>

class QWidget;

namespace vexo {

// Gives a kit widget its accessible role; the name stays the widget's accessibleName. A widget
// with an invokable "accessiblePress()" also offers the press action. Set it before the widget
// is first shown to assistive technology (in the constructor).
void setVexoAccessibleRole(QWidget *widget, QAccessible::Role role);
// Checked state announced for menu rows and toggles; none: not checkable.
void setVexoAccessibleChecked(QWidget *widget, std::optional<bool> checked);
// Expanded state announced for menu buttons and disclosure rows; none: not expandable.
void setVexoAccessibleExpanded(QWidget *widget, std::optional<bool> expanded);

} // namespace vexo
