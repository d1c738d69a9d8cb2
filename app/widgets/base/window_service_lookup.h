#pragma once

#include <QString>
#include <QWidget>

namespace vexo {

// The per-window service object of type T named name that sits directly on widget or on the
// nearest ancestor carrying one (the window's root owns such services); none when no ancestor does.
template<typename T>
[[nodiscard]] T *findWindowService(const QWidget *widget, const QString &name)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *service = w->findChild<T *>(name, Qt::FindDirectChildrenOnly))
            return service;
    }
    return nullptr;
}

} // namespace vexo
