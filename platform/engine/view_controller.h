#pragma once

// One engine and its view: loads the app library of the project, hands the app its engine
// instance, and keeps the plug-ins registered with it. Lives on the UI thread.

#include "platform/engine/engine_api.h"
#include "platform/engine/engine_messenger.h"
#include "platform/engine/engine_project.h"
#include "platform/engine/engine_view.h"

#include <QPointer>

#include <map>
#include <memory>

namespace vexo::engine {


// Registrars by plug-in name; each keeps its plug-ins until the engine ends.
class PluginRegistry
{
public:
    explicit PluginRegistry(BinaryMessenger &messenger);
    ~PluginRegistry();

    [[nodiscard]] PluginRegistrar &registrarFor(const QString &pluginName);
    [[nodiscard]] bool hasRegistrar(const QString &pluginName) const;

private:
    class Registrar;
    BinaryMessenger &m_messenger;
    std::map<QString, std::unique_ptr<Registrar>> m_registrars;
};

class ViewController
{
public:
    // Loads and resolves the app library; on failure the controller has no engine and no view
    // and logs why.
    ViewController(const EngineProject &project, std::unique_ptr<WindowManager> windows, qint64 windowId = 0,
                   QString windowArguments = {});
    ~ViewController();
    ViewController(const ViewController &) = delete;
    ViewController &operator=(const ViewController &) = delete;

    [[nodiscard]] bool hasEngine() const { return m_entry != nullptr; }
    // Null without an engine. Owned by this controller even while parented to a window.
    [[nodiscard]] EngineView *view() const { return m_view; }
    // The native end of the engine's channels, for the host's channels.
    [[nodiscard]] BinaryMessenger &messenger() { return m_messenger->nativeSide(); }
    [[nodiscard]] PluginRegistry &plugins() { return *m_plugins; }
    [[nodiscard]] EngineInstance *engine() const;
    [[nodiscard]] qint64 windowId() const { return m_windowId; }
    [[nodiscard]] const EngineProject &project() const { return m_project; }

    // Runs the app's entry in this engine; false when it refuses or there is no engine.
    bool runApp();
    void onNextFrame(std::function<void()> callback);
    void forceRedraw();

private:
    class Instance;
    EngineProject m_project;
    qint64 m_windowId;
    VexoAppEntryFunction m_entry = nullptr;
    std::unique_ptr<EngineMessenger> m_messenger;
    std::unique_ptr<PluginRegistry> m_plugins;
    std::unique_ptr<Instance> m_instance;
    QPointer<EngineView> m_view;
};

} // namespace vexo::engine
