#pragma once

#include <QWidget>

#include <functional>

namespace vexo::engine {
class WindowManager;
}

namespace vexo {

// Shows its child and turns the window's close button into `onCloseRequested`: while the guard
// exists, closing is prevented and reported here. Prevent-close stays on after the guard goes; the
// callback that decides to close turns it off.
class VexoDesktopWindowCloseGuard : public QWidget
{
    Q_OBJECT

public:
    VexoDesktopWindowCloseGuard(engine::WindowManager &windows, QWidget *child, std::function<void()> onCloseRequested,
                                QWidget *parent = nullptr);
    ~VexoDesktopWindowCloseGuard() override;

private:
    engine::WindowManager &m_windows;
};

} // namespace vexo
