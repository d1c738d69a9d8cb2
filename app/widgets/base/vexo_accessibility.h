#pragma once

#include <QAccessible>
#include <QList>
#include <QRect>
#include <QString>

#include <optional>

class QWidget;

namespace vexo {

// What assistive technology is told a kit widget is. Qt gives custom widgets the plain "client"
// role; these helpers let a component announce itself as a button, an image, a progress bar or
// a live region without a class of its own per role. A widget with an invokable
// "accessiblePress()" also offers the press action.
// One control a widget paints itself instead of building a child widget for it.
struct VexoPaintedControl
{
    QString name;
    QAccessible::Role role = QAccessible::Button;
    QRect rect; // in the widget's coordinates
    std::optional<bool> selected;
    std::optional<bool> expanded;
    bool focused = false;
};

// A widget that paints several controls: with a role set (VexoAccessibility::setRole), assistive
// technology sees each control as a child of the widget, before its child widgets. Nothing of it
// is built until an assistive client asks.
class VexoPaintedControls
{
public:
    virtual ~VexoPaintedControls() = default;
    [[nodiscard]] virtual QList<VexoPaintedControl> paintedControls() const = 0;
    // The control's press action (what a click on it does).
    virtual void pressPaintedControl(int index) = 0;
};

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
