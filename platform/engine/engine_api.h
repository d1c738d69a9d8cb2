#pragma once

// The boundary between the host, the app library and plug-in libraries. Only abstract
// interfaces cross it: each side links its own copy of the helpers built on top of them.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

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
    // Runs fn on the owning window's thread, queued, never re-entrantly. Safe from any thread.
    virtual void post(std::function<void()> fn) = 0;
};

// One top-level window's engine: its messenger, its root widget slot and its arguments.
class EngineInstance
{
public:
    virtual ~EngineInstance() = default;
    virtual BinaryMessenger &messenger() = 0;
    // The app puts its root widget here; the host reports the first drawn frame after it paints.
    virtual void setRootWidget(QWidget *root) = 0;
    [[nodiscard]] virtual QStringList entryArguments() const = 0;
    // 0 for the main window; secondary windows carry their id and argument text.
    [[nodiscard]] virtual qint64 windowId() const = 0;
    [[nodiscard]] virtual QString windowArguments() const = 0;
};

// Handed to a plug-in library's registration export, once per engine instance.
class PluginRegistrar
{
public:
    virtual ~PluginRegistrar() = default;
    virtual BinaryMessenger &messenger() = 0;
};

} // namespace vexo::engine

// Exported by data/app.so. Returns false when the app could not start in this engine.
using VexoAppEntryFunction = bool (*)(vexo::engine::EngineInstance *engine);
inline constexpr const char *kVexoAppEntrySymbol = "vexo_app_entry";

// Exported by a plug-in library.
using VexoPluginRegisterFunction = void (*)(vexo::engine::PluginRegistrar *registrar);
