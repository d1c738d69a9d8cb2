#include "widgets/base/vexo_accessibility.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

#include <mutex>

namespace vexo {

namespace {

constexpr char kRole[] = "vexoA11yRole";
constexpr char kSelected[] = "vexoA11ySelected";
constexpr char kChecked[] = "vexoA11yChecked";
constexpr char kExpanded[] = "vexoA11yExpanded";
constexpr char kLive[] = "vexoA11yLive";

bool hasPressMethod(const QWidget *w)
{
    return w->metaObject()->indexOfMethod("accessiblePress()") >= 0;
}

// Reads role and states from the widget each time, so later changes need no new interface.
class KitAccessible : public QAccessibleWidget
{
public:
    explicit KitAccessible(QWidget *w) : QAccessibleWidget(w) {}

    QAccessible::Role role() const override
    {
        return QAccessible::Role(widget()->property(kRole).toInt());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const QVariant selected = widget()->property(kSelected);
        if (selected.isValid()) {
            s.selectable = true;
            s.selected = selected.toBool();
        }
        const QVariant checked = widget()->property(kChecked);
        if (checked.isValid()) {
            s.checkable = true;
            s.checked = checked.toBool();
        }
        const QVariant expanded = widget()->property(kExpanded);
        if (expanded.isValid()) {
            s.expandable = true;
            s.expanded = expanded.toBool();
            s.collapsed = !expanded.toBool();
        }
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return widget()->accessibleName();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (hasPressMethod(widget()) && widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction() && hasPressMethod(widget())) {
            QMetaObject::invokeMethod(widget(), "accessiblePress");
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }
};

QAccessibleInterface *kitFactory(const QString &, QObject *object)
{
    auto *w = qobject_cast<QWidget *>(object);
    if (!w || !w->property(kRole).isValid())
        return nullptr;
    return new KitAccessible(w); // owned by Qt's accessibility cache
}

void ensureFactory()
{
    // A stateless look-up function registered with Qt once; it keeps no data of its own.
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(kitFactory); });
}

} // namespace

void VexoAccessibility::setRole(QWidget *widget, QAccessible::Role role)
{
    ensureFactory();
    widget->setProperty(kRole, int(role));
    // An interface made before the role was set (a name change while assistive technology is
    // active makes one) is the plain kind: drop it so the next look-up builds ours.
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
        iface && !dynamic_cast<KitAccessible *>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

QAccessible::Role VexoAccessibility::roleOf(const QWidget *widget)
{
    const QVariant v = widget->property(kRole);
    return v.isValid() ? QAccessible::Role(v.toInt()) : QAccessible::Client;
}

void VexoAccessibility::setSelected(QWidget *widget, bool selected) { widget->setProperty(kSelected, selected); }

void VexoAccessibility::setChecked(QWidget *widget, std::optional<bool> checked)
{
    widget->setProperty(kChecked, checked ? QVariant(*checked) : QVariant());
}

void VexoAccessibility::setExpanded(QWidget *widget, std::optional<bool> expanded)
{
    widget->setProperty(kExpanded, expanded ? QVariant(*expanded) : QVariant());
}

void VexoAccessibility::setLiveRegion(QWidget *widget) { widget->setProperty(kLive, true); }
bool VexoAccessibility::isLiveRegion(const QWidget *widget) { return widget->property(kLive).toBool(); }

void VexoAccessibility::announce(QWidget *widget)
{
    if (!isLiveRegion(widget))
        return;
    QAccessibleEvent changed(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

} // namespace vexo
