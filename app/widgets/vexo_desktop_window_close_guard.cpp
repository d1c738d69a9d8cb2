/*
 * Fills itself with one child and passes the window's close requests to a callback, from
 * construction until destruction.
 */
#include "widgets/vexo_desktop_window_close_guard.h"

#include "services/core/vexo_desktop_window_facade.h"

#include <QPointer>
#include <QVBoxLayout>

namespace vexo {

VexoDesktopWindowCloseGuard::VexoDesktopWindowCloseGuard(engine::WindowManager &windows, QWidget *child,
                                                         std::function<void()> onCloseRequested, QWidget *parent)
    : QWidget(parent), m_windows(windows)
{
    auto *layout = new QVBoxLayout(this); // owned by this widget
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout reparents the child to this guard, which then deletes it; null leaves the guard
    // empty.
    if (child)
        layout->addWidget(child);
    VexoDesktopWindowFacade facade(m_windows);
    QPointer<VexoDesktopWindowCloseGuard> self(this);
    facade.setCloseListener([self, onCloseRequested = std::move(onCloseRequested)] {
        // Calling an empty std::function would throw, so a missing callback is skipped.
        if (self && onCloseRequested)
            onCloseRequested();
    });
    facade.setPreventClose(true);
}

VexoDesktopWindowCloseGuard::~VexoDesktopWindowCloseGuard()
{
    // The window manager is used again here, so it must outlive this guard.
    VexoDesktopWindowFacade(m_windows).setCloseListener({});
}

} // namespace vexo
