/*
 * Gives widgets an accessible role, checked and expanded states and a press action, all stored as
 * dynamic properties on the widget itself. The setters write the properties; when Qt asks for a
 * widget's interface, the factory reads the role and builds a KitAccessible, which reads the two
 * states afresh at each query. A widget without the role property is left to Qt's other factories.
 */
#include "widgets/base/vexo_accessible.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace vexo {

namespace {

constexpr char kRoleProperty[] = "vexoAccessibleRole";
constexpr char kCheckedProperty[] = "vexoAccessibleChecked";
constexpr char kExpandedProperty[] = "vexoAccessibleExpanded";

bool hasPressMethod(const QWidget *w)
{
    return w->metaObject()->indexOfMethod("accessiblePress()") >= 0;
}

class KitAccessible : public QAccessibleWidget
{
public:
    KitAccessible(QWidget *w, QAccessible::Role role) : QAccessibleWidget(w, role) {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const QVariant checked = widget()->property(kCheckedProperty);
        // An invalid variant means the property is unset, and the base state stands. A valid false
        // still reports a checkable widget that is unchecked.
        if (checked.isValid()) {
            s.checkable = true;
            s.checked = checked.toBool();
        }
        const QVariant expanded = widget()->property(kExpandedProperty);
        if (expanded.isValid()) {
            s.expandable = true;
            s.expanded = expanded.toBool();
            s.collapsed = !expanded.toBool();
        }
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        // Enabled is read at query time, so the list can differ between two calls.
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
    if (!w)
        return nullptr;
    const QVariant role = w->property(kRoleProperty);
    // Null lets Qt go on to the next factory, so plain widgets keep their usual interface.
    if (!role.isValid())
        return nullptr;
    return new KitAccessible(w, QAccessible::Role(role.toInt())); // owned by the accessibility cache
}

void ensureFactory()
{
    // Installed once; the factory itself holds no state.
    static const bool installed = [] {
        QAccessible::installFactory(&kitFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

void setVexoAccessibleRole(QWidget *widget, QAccessible::Role role)
{
    ensureFactory();
    // Written before the query below, because that query may run the factory, which reads this
    // property.
    widget->setProperty(kRoleProperty, int(role));
    // Setting a name may already have cached the plain widget interface; drop it for ours.
    if (QAccessibleInterface *cached = QAccessible::queryAccessibleInterface(widget); cached && cached->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
}

void setVexoAccessibleChecked(QWidget *widget, std::optional<bool> checked)
{
    // Setting an invalid QVariant removes a dynamic property, which state() then takes as not
    // checkable.
    widget->setProperty(kCheckedProperty, checked ? QVariant(*checked) : QVariant());
}

void setVexoAccessibleExpanded(QWidget *widget, std::optional<bool> expanded)
{
    widget->setProperty(kExpandedProperty, expanded ? QVariant(*expanded) : QVariant());
}

} // namespace vexo
