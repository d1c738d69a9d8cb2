#pragma once

// The boundary between the host, the app library and plug-in libraries. Only abstract
// interfaces cross it: each side links its own copy of the helpers built on top of them.

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace vexo::engine {

// Reply to a binary message. Called exactly once; an empty QByteArray with notImplemented set
// means no handler answered.
using BinaryReply = std::function<void(const QByteArray &reply, bool notImplemented)>;
using BinaryMessageHandler = std::function<void(const QByteArray &message, BinaryReply reply)>;

// Named channels of one engine instance. Must be used from the owning window's thread; work
// from other threads goes through post().
class BinaryMessenger
{
public:
    virtual ~BinaryMessenger() = default;
    virtual void send(const QString &channel, const QByteArray &message, BinaryReply reply = {}) = 0;
    // An empty handler removes the channel's handler.
    virtual void setMessageHandler(const QString &channel, BinaryMessageHandler handler) = 0;
    // The handler set on this end for the channel; empty when none (or where an end cannot tell).
    [[nodiscard]] virtual BinaryMessageHandler messageHandler(const QString &channel) const
    {
        (void)channel;
        return {};
    }
    // Runs fn on the owning window's thread, queued, never re-entrantly. Safe from any thread.
    virtual void post(std::function<void()> fn) = 0;
    // The object whose queued calls run the handlers, the replies and post(); none when they run
    // otherwise. A window's log routing claims it, so replies are logged as that window's.
    [[nodiscard]] virtual QObject *deliveryContext() const { return nullptr; }
};

// The process's top-level windows as one engine sees them (the multi-window and window-manager
// facilities). Windows are named by id; 0 is the main window. Operations on a closed id do
// nothing and return false / empty. Use on the UI thread.
class WindowManager
{
public:
    virtual ~WindowManager() = default;

    // The window of the engine this manager was handed to.
    [[nodiscard]] virtual qint64 currentWindowId() const = 0;
    // Opens a hidden top-level window with its own engine; its app entry sees `arguments` as
    // windowArguments(). Returns the new id, or -1 when the window could not start.
    virtual qint64 createWindow(const QString &arguments) = 0;
    // Open windows, in creation order.
    [[nodiscard]] virtual QList<qint64> windowIds() const = 0;
    [[nodiscard]] virtual QString windowArguments(qint64 id) const = 0;

    virtual bool show(qint64 id) = 0;
    virtual bool hide(qint64 id) = 0;
    // Activates the window and gives it keyboard focus.
    virtual bool focus(qint64 id) = 0;
    // Asks the window to close; a window that prevents closing reports to its close listener instead.
    virtual bool close(qint64 id) = 0;
    virtual bool setTitle(qint64 id, const QString &title) = 0;
    // Frame geometry in logical pixels; a null rect for a closed id.
    [[nodiscard]] virtual QRect bounds(qint64 id) const = 0;
    virtual bool setBounds(qint64 id, const QRect &bounds) = 0;
    virtual bool setPosition(qint64 id, const QPoint &topLeft) = 0;
    virtual bool setMinimumSize(qint64 id, const QSize &size) = 0;
    // An empty size removes the maximum.
    virtual bool setMaximumSize(qint64 id, const QSize &size) = 0;
    [[nodiscard]] virtual bool isMinimized(qint64 id) const = 0;
    [[nodiscard]] virtual bool isVisible(qint64 id) const = 0;
    virtual bool restore(qint64 id) = 0;
    virtual bool setAlwaysOnTop(qint64 id, bool onTop) = 0;
    // While set, the close button only calls the window's close listener.
    virtual bool setPreventClose(qint64 id, bool prevent) = 0;
    virtual bool setCloseListener(qint64 id, std::function<void()> listener) = 0;

    // The primary screen's work area (available geometry) and full geometry, logical pixels.
    [[nodiscard]] virtual QRect primaryWorkArea() const = 0;
    [[nodiscard]] virtual QRect primaryScreenGeometry() const = 0;

    // Window-to-window messages, always delivered queued on the UI thread. A handler set here
    // serves messages that other windows send to the current window on `channel` (the per-window
    // controller channel and the one-way named channels use this).
    virtual void setWindowMessageHandler(const QString &channel, BinaryMessageHandler handler) = 0;
    // To one window; not implemented when it is closed or has no handler.
    virtual void sendToWindow(qint64 target, const QString &channel, const QByteArray &message,
                              BinaryReply reply = {}) = 0;
    // One-way named channel: to every other window with a handler; the reply is the first answer,
    // not implemented when nobody listens.
    virtual void sendToOtherWindows(const QString &channel, const QByteArray &message, BinaryReply reply = {}) = 0;
};

// One top-level window's engine: its messenger, its root widget slot and its arguments.
class EngineInstance
{
public:
    virtual ~EngineInstance() = default;
    // The app's end of this engine's channels (the host and plug-ins hold the other end).
    virtual BinaryMessenger &messenger() = 0;
    virtual WindowManager &windows() = 0;
    // The app puts its root widget here; the host reports the first drawn frame after it paints.
    virtual void setRootWidget(QWidget *root) = 0;
    [[nodiscard]] virtual QStringList entryArguments() const = 0;
    // 0 for the main window; secondary windows carry their id and argument text.
    [[nodiscard]] virtual qint64 windowId() const = 0;
    [[nodiscard]] virtual QString windowArguments() const = 0;
};

// What a plug-in leaves with the engine. Destroyed with the engine, before its messenger, so a
// plug-in stops its threads in its destructor.
class Plugin
{
public:
    virtual ~Plugin() = default;
};

// Handed to a plug-in library's registration export, once per engine instance.
class PluginRegistrar
{
public:
    virtual ~PluginRegistrar() = default;
    // The native end of the engine's channels.
    virtual BinaryMessenger &messenger() = 0;
    // Keeps the plug-in for the engine's life.
    virtual void addPlugin(std::unique_ptr<Plugin> plugin) = 0;
};

} // namespace vexo::engine

// Exported by data/app.so. Returns false when the app could not start in this engine.
using VexoAppEntryFunction = bool (*)(vexo::engine::EngineInstance *engine);
inline constexpr const char *kVexoAppEntrySymbol = "vexo_app_entry";

// Exported by a plug-in library.
using VexoPluginRegisterFunction = void (*)(vexo::engine::PluginRegistrar *registrar);

// The system-audio plug-in library beside the host, its export and its registrar name.
inline constexpr const char *kVexoSystemAudioPluginLibrary = "libvexo_system_audio_plugin.so";
inline constexpr const char *kVexoSystemAudioPluginRegisterSymbol = "vexo_system_audio_plugin_register";
inline constexpr const char *kVexoSystemAudioPluginRegistrarName = "VexoSystemAudioPluginCApi";
// Its channels: the host opens the library on the first message to one of them.
inline constexpr const char *kVexoSystemAudioMethodChannel = "com.tessaro.vexo_desktop/system_audio";
inline constexpr const char *kVexoSystemAudioEventChannel = "com.tessaro.vexo_desktop/system_audio_stream";
