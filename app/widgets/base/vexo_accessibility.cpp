/*
 * Gives widgets an accessibility interface whose answers come from dynamic properties. The static
 * setters store role, selection, check, expansion and live marks on the widget; kitFactory builds
 * a KitAccessible for a widget with a role, and that interface reads the properties back when
 * asked. A widget that also implements VexoPaintedControls gets one child interface for each
 * painted control, numbered ahead of its real child widgets. Such a child holds just the widget
 * and an index and looks its control up again when a detail is needed.
 */
#include "widgets/base/vexo_accessibility.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <mutex>

namespace vexo {

namespace {

// An unset property differs from a false one: without kChecked the widget is not checkable at all,
// while false makes it checkable and unchecked.
constexpr char kRole[] = "vexoA11yRole";
constexpr char kSelected[] = "vexoA11ySelected";
constexpr char kChecked[] = "vexoA11yChecked";
constexpr char kExpanded[] = "vexoA11yExpanded";
constexpr char kLive[] = "vexoA11yLive";

// The look-up goes through the meta-object, so a widget offers a press only if accessiblePress is
// a slot or invokable method without arguments.
bool hasPressMethod(const QWidget *w)
{
    return w->metaObject()->indexOfMethod("accessiblePress()") >= 0;
}

VexoPaintedControls *paintedControlsOf(QWidget *w) { return dynamic_cast<VexoPaintedControls *>(w); }

// One painted control of a widget; it reads the control from the widget at every question.
class PaintedControlAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    PaintedControlAccessible(QWidget *owner, int index) : m_owner(owner), m_index(index) {}

    // Turns false once the widget is gone or its list has become too short for this index.
    bool isValid() const override { return control().has_value(); }
    // A painted control has no QObject of its own; assistive technology reaches the widget through
    // parent().
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_owner ? m_owner->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return m_owner ? QAccessible::queryAccessibleInterface(m_owner) : nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        const auto c = control();
        return c && t == QAccessible::Name ? c->name : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        const auto c = control();
        if (!c)
            return {};
        // The control's rectangle is in the widget's coordinates and the answer must be in screen
        // ones, so the corner is mapped and the size kept.
        return QRect(m_owner->mapToGlobal(c->rect.topLeft()), c->rect.size());
    }
    QAccessible::Role role() const override
    {
        const auto c = control();
        return c ? c->role : QAccessible::NoRole;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const auto c = control();
        if (!c) {
            s.invalid = true;
            return s;
        }
        s.invisible = !m_owner->isVisible();
        s.disabled = !m_owner->isEnabled();
        s.focusable = true;
        // A widget may still mark a control as focused while the keyboard focus is elsewhere, so
        // both must hold.
        s.focused = c->focused && m_owner->hasFocus();
        if (c->selected) {
            s.selectable = true;
            s.selected = *c->selected;
        }
        if (c->expanded) {
            s.expandable = true;
            s.expanded = *c->expanded;
            s.collapsed = !*c->expanded;
        }
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return isValid() ? QStringList{pressAction()} : QStringList(); }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
    void doAction(const QString &actionName) override
    {
        // A valid control implies a living widget that implements VexoPaintedControls, which the
        // next line relies on.
        if (actionName == pressAction() && isValid())
            paintedControlsOf(m_owner)->pressPaintedControl(m_index);
    }

private:
    // Fetches the list afresh, as it may have changed since this interface was made. Index 2 in a
    // list cut down to two controls gives none.
    std::optional<VexoPaintedControl> control() const
    {
        VexoPaintedControls *painted = m_owner ? paintedControlsOf(m_owner) : nullptr;
        if (!painted)
            return std::nullopt;
        const QList<VexoPaintedControl> controls = painted->paintedControls();
        if (m_index < 0 || m_index >= controls.size())
            return std::nullopt;
        return controls[m_index];
    }

    QPointer<QWidget> m_owner;
    int m_index;
};

// Reads role and states from the widget each time, so later changes need no new interface.
class KitAccessible : public QAccessibleWidget
{
public:
    explicit KitAccessible(QWidget *w) : QAccessibleWidget(w) {}

    ~KitAccessible() override
    {
        // The painted children have no QObject whose destruction would clear them from Qt's cache,
        // so they are deleted by id with their parent.
        for (const QAccessible::Id id : std::as_const(m_painted))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return paintedCount() + QAccessibleWidget::childCount(); }

    // Painted controls come first. With three of them and two child widgets, indexes 0 to 2 are
    // painted, and index 3 asks the base class for its child 0.
    QAccessibleInterface *child(int index) const override
    {
        const int painted = paintedCount();
        if (index < 0)
            return nullptr;
        if (index >= painted)
            return QAccessibleWidget::child(index - painted);
        // A control asked for before keeps its interface, so its identity stays stable for
        // assistive technology.
        if (const auto id = m_painted.constFind(index); id != m_painted.cend())
            return QAccessible::accessibleInterface(*id);
        auto *made = new PaintedControlAccessible(widget(), index); // owned by Qt's accessibility cache
        m_painted.insert(index, QAccessible::registerAccessibleInterface(made));
        return made;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (auto it = m_painted.cbegin(); it != m_painted.cend(); ++it) {
            // An interface whose index now lies past the end of the list is no longer a child,
            // though its entry stays for when the list grows again.
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key() < paintedCount() ? it.key() : -1;
        }
        const int index = QAccessibleWidget::indexOfChild(child);
        // Shifts a child widget's index past the painted ones, the reverse of child(). A miss must
        // stay -1: with three painted controls the sum would be 2, a real index.
        return index < 0 ? index : index + paintedCount();
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        if (VexoPaintedControls *painted = paintedControlsOf(widget())) {
            const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
            const QList<VexoPaintedControl> controls = painted->paintedControls();
            // Painted controls are tried before child widgets, and where two overlap the earlier
            // in the list wins.
            for (int i = 0; i < controls.size(); ++i) {
                if (controls[i].rect.contains(local))
                    return child(i);
            }
        }
        return QAccessibleWidget::childAt(x, y);
    }

    QAccessibleInterface *focusChild() const override
    {
        if (VexoPaintedControls *painted = paintedControlsOf(widget()); painted && widget()->hasFocus()) {
            const QList<VexoPaintedControl> controls = painted->paintedControls();
            for (int i = 0; i < controls.size(); ++i) {
                if (controls[i].focused)
                    return child(i);
            }
        }
        return QAccessibleWidget::focusChild();
    }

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
        // The name is exactly what the widget was given, even when empty; other texts come from
        // the base class.
        if (t == QAccessible::Name)
            return widget()->accessibleName();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        // The press is listed first, ahead of the base class's actions, and left out while the
        // widget is disabled.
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

private:
    int paintedCount() const
    {
        VexoPaintedControls *painted = paintedControlsOf(widget());
        return painted ? int(painted->paintedControls().size()) : 0;
    }

    // Maps a painted index to the id of its registered interface. It is mutable because the const
    // child() fills it on demand.
    mutable QHash<int, QAccessible::Id> m_painted;
};

QAccessibleInterface *kitFactory(const QString &, QObject *object)
{
    auto *w = qobject_cast<QWidget *>(object);
    // Null leaves widgets without a role to Qt's other factories and its default interface.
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
    // Must come before the query below: that query may itself build the interface, and kitFactory
    // makes ours only once the role is there.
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

// Takes a plain bool, so from the first call on the widget counts as selectable, even with false.
void VexoAccessibility::setSelected(QWidget *widget, bool selected) { widget->setProperty(kSelected, selected); }

void VexoAccessibility::setChecked(QWidget *widget, std::optional<bool> checked)
{
    // Setting an invalid QVariant removes the dynamic property, so none makes the widget no longer
    // checkable.
    widget->setProperty(kChecked, checked ? QVariant(*checked) : QVariant());
}

void VexoAccessibility::setExpanded(QWidget *widget, std::optional<bool> expanded)
{
    widget->setProperty(kExpanded, expanded ? QVariant(*expanded) : QVariant());
}

void VexoAccessibility::setLiveRegion(QWidget *widget) { widget->setProperty(kLive, true); }
bool VexoAccessibility::isLiveRegion(const QWidget *widget) { return widget->property(kLive).toBool(); }

// The event carries no text, only word that the name changed, so the new accessible name must be
// set before this call. Widgets not marked as live regions stay silent.
void VexoAccessibility::announce(QWidget *widget)
{
    if (!isLiveRegion(widget))
        return;
    QAccessibleEvent changed(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

} // namespace vexo
