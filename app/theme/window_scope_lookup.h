#pragma once

#include <QApplication>
#include <QList>
#include <QObject>
#include <QWidget>
#include <QWindow>

namespace vexo {

// The scopes of one kind alive, oldest first. A scope adds itself when it is made and leaves when
// it goes; a look-up compares a widget's parents with their hosts (a handful, one or two per
// window) instead of searching the children of every parent, where a long list's column holds
// thousands of rows and each of their texts looks its theme up. UI thread only.
template <typename Scope>
QList<const Scope *> &liveWindowScopes()
{
    static QList<const Scope *> scopes;
    return scopes;
}

namespace window_scope_detail {

// A window root carries its scopes a few levels below the top-level window it is shown in (the
// engine's window, its view, the root); a breadth-first look that deep finds them without walking
// the whole window.
constexpr int kScopeDepth = 4;

template <typename Scope>
Scope *scopeInside(const QWidget *window)
{
    QList<const QObject *> level{window};
    for (int depth = 0; depth < kScopeDepth && !level.isEmpty(); ++depth) {
        QList<const QObject *> next;
        for (const QObject *object : level) {
            for (QObject *child : object->children()) {
                if (auto *scope = qobject_cast<Scope *>(child))
                    return scope;
                if (child->isWidgetType() && !static_cast<QWidget *>(child)->isWindow())
                    next.append(child);
            }
        }
        level.swap(next);
    }
    return nullptr;
}

inline QWidget *widgetOfWindow(const QWindow *window)
{
    if (!window)
        return nullptr;
    for (QWidget *candidate : QApplication::topLevelWidgets()) {
        if (candidate->windowHandle() == window)
            return candidate;
    }
    return nullptr;
}

} // namespace window_scope_detail

// The nearest scope of a kind at or above widget. A widget with none among its parents (a popup
// or page built without a parent, a dialog opened over a window) takes the scope of the window it
// belongs to: one inside its shown topmost parent, else its window's transient parent's, else the
// application's active window's, else a shown window's that carries such a scope. None when no
// window carries one; fromOwner tells whether the scope came from such a window rather than from
// a parent.
template <typename Scope>
Scope *nearestWindowScope(const QWidget *widget, bool *fromOwner = nullptr)
{
    if (fromOwner)
        *fromOwner = false;
    const QWidget *top = nullptr;
    const QList<const Scope *> &live = liveWindowScopes<Scope>();
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        for (const Scope *scope : live) {
            if (scope->parent() == w)
                return const_cast<Scope *>(scope);
        }
        top = w;
    }
    if (!top || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    using namespace window_scope_detail;
    Scope *found = nullptr;
    const auto take = [&](const QWidget *candidate) {
        if (!found && candidate && candidate != top)
            found = scopeInside<Scope>(candidate);
        return found != nullptr;
    };
    // The shown plain window a widget sits in (the engine's, showing a root beside the widget's
    // dialog) comes first; a widget not yet shown anywhere skips it.
    if (top != widget && top->isVisible())
        found = scopeInside<Scope>(top);
    const QWindow *handle = top->windowHandle();
    if (!found && !take(widgetOfWindow(handle ? handle->transientParent() : nullptr))
        && !take(QApplication::activeWindow())) {
        for (const QWidget *candidate : QApplication::topLevelWidgets()) {
            if (candidate->isVisible() && take(candidate))
                break;
        }
    }
    if (fromOwner && found)
        *fromOwner = true;
    return found;
}

} // namespace vexo
