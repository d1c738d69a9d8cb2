#pragma once

#include "platform/engine/method_channel.h"

#include <QList>
#include <QString>

namespace vexo {

// One top-level window as the multi-window facility sees it: its id, its argument text and its
// controller channel for calls from other windows.
class VexoDesktopWindowController
{
public:
    static inline const QString kControllerChannel = QStringLiteral("vexo/window_controller");

    VexoDesktopWindowController(engine::WindowManager &windows, qint64 windowId)
        : m_windows(&windows), m_windowId(windowId)
    {
    }

    // Opens a hidden window with its own engine; none when it could not start.
    [[nodiscard]] static std::optional<VexoDesktopWindowController> create(engine::WindowManager &windows,
                                                                           const QString &arguments);
    [[nodiscard]] static VexoDesktopWindowController fromCurrentEngine(engine::WindowManager &windows);
    [[nodiscard]] static QList<VexoDesktopWindowController> getAll(engine::WindowManager &windows);

    [[nodiscard]] qint64 windowId() const { return m_windowId; }
    [[nodiscard]] QString arguments() const;

    bool show();
    // Calls `method` on that window's controller channel; not implemented when nobody handles it.
    void invokeMethod(const QString &method, const engine::StandardValue &arguments = {},
                      engine::MethodResponse response = {});
    // Serves the calls other windows make on this window's controller channel (current window only).
    static void setWindowMethodHandler(engine::WindowManager &windows, engine::MethodCallHandler handler);

private:
    engine::WindowManager *m_windows;
    qint64 m_windowId;
};

// A named one-way channel between windows: a call goes to every other window that listens.
class VexoDesktopWindowChannel
{
public:
    static inline const QString kAuthSession = QStringLiteral("vexo/auth_session");
    static inline const QString kMeetingWindow = QStringLiteral("vexo/meeting_window");

    [[nodiscard]] static VexoDesktopWindowChannel unidirectional(engine::WindowManager &windows, const QString &name)
    {
        return VexoDesktopWindowChannel(windows, name);
    }

    [[nodiscard]] const QString &name() const { return m_name; }
    void setMethodCallHandler(engine::MethodCallHandler handler);
    void invokeMethod(const QString &method, const engine::StandardValue &arguments = {},
                      engine::MethodResponse response = {});

private:
    VexoDesktopWindowChannel(engine::WindowManager &windows, QString name) : m_windows(&windows), m_name(std::move(name))
    {
    }

    engine::WindowManager *m_windows;
    QString m_name;
};

} // namespace vexo
