#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace vexo {

// Links a widget to the nearest scope of a kind above it (Scope::of), again whenever the widget
// is re-parented or shown, and calls onChange when that scope emits changed() or the widget moves
// under another scope. Owned by the widget. UI thread only.
template <typename Scope>
class NearestScopeFollower : public QObject
{
public:
    NearestScopeFollower(QWidget *widget, std::function<void()> onChange)
        : QObject(widget), m_widget(widget), m_onChange(std::move(onChange))
    {
        widget->installEventFilter(this);
        relink(false);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
            relink(true);
        return false;
    }

private:
    void relink(bool notify)
    {
        Scope *scope = Scope::of(m_widget);
        if (scope == m_scope)
            return;
        QObject::disconnect(m_connection);
        m_scope = scope;
        if (scope)
            m_connection = connect(scope, &Scope::changed, this, [this] { m_onChange(); });
        if (notify)
            m_onChange();
    }

    QWidget *m_widget;
    std::function<void()> m_onChange;
    QPointer<Scope> m_scope;
    QMetaObject::Connection m_connection;
};

} // namespace vexo
