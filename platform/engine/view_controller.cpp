/*
 * Loads the app library, resolves its entry and runs it against an engine instance, and keeps
 * plug-ins under registrar names. The constructor either sets entry, instance and view together or
 * returns early with none of them; messenger and plug-in registry exist in both cases. The
 * instance routes the app's calls back to its controller: messages to the app side of the
 * messenger, the root widget to the view. runApp is a separate call, which leaves room to register
 * plug-ins and channels before the app starts.
 */
#include "platform/engine/view_controller.h"

#include "platform/engine/engine_view.h"

#include <QLibrary>

#include <vector>

namespace vexo::engine {

class PluginRegistry::Registrar : public PluginRegistrar
{
public:
    explicit Registrar(BinaryMessenger &messenger) : m_messenger(messenger) {}
    // std::vector does not specify the order in which it destroys its elements, hence the explicit
    // loop.
    ~Registrar() override
    {
        // Last registered, first stopped.
        while (!m_plugins.empty())
            m_plugins.pop_back();
    }

    BinaryMessenger &messenger() override { return m_messenger; }
    void addPlugin(std::unique_ptr<Plugin> plugin) override
    {
        if (plugin)
            m_plugins.push_back(std::move(plugin));
    }

private:
    BinaryMessenger &m_messenger;
    std::vector<std::unique_ptr<Plugin>> m_plugins;
};

PluginRegistry::PluginRegistry(BinaryMessenger &messenger)
    : m_messenger(messenger)
{
}

PluginRegistry::~PluginRegistry() = default;

PluginRegistrar &PluginRegistry::registrarFor(const QString &pluginName)
{
    // The first request for a name inserts an empty slot, which is filled below; later requests
    // return the same registrar.
    auto &slot = m_registrars[pluginName];
    if (!slot)
        slot = std::make_unique<Registrar>(m_messenger);
    return *slot;
}

bool PluginRegistry::hasRegistrar(const QString &pluginName) const
{
    return m_registrars.count(pluginName) != 0;
}

class ViewController::Instance : public EngineInstance
{
public:
    Instance(ViewController &owner, QStringList arguments, std::unique_ptr<WindowManager> windows, QString windowArguments)
        : m_owner(owner)
        , m_arguments(std::move(arguments))
        , m_windows(std::move(windows))
        , m_windowArguments(std::move(windowArguments))
    {
    }

    BinaryMessenger &messenger() override { return m_owner.m_messenger->appSide(); }
    WindowManager &windows() override { return *m_windows; }
    // Without a view nothing would take the widget, so it is deleted here and the caller must not
    // touch it afterwards.
    void setRootWidget(QWidget *root) override
    {
        if (m_owner.m_view)
            m_owner.m_view->setRoot(root);
        else
            delete root;
    }
    QStringList entryArguments() const override { return m_arguments; }
    qint64 windowId() const override { return m_owner.m_windowId; }
    QString windowArguments() const override { return m_windowArguments; }

private:
    ViewController &m_owner;
    QStringList m_arguments;
    std::unique_ptr<WindowManager> m_windows;
    QString m_windowArguments;
};

ViewController::ViewController(const EngineProject &project, std::unique_ptr<WindowManager> windows, qint64 windowId,
                               QString windowArguments)
    : m_project(project)
    , m_windowId(windowId)
    , m_messenger(std::make_unique<EngineMessenger>())
    , m_plugins(std::make_unique<PluginRegistry>(m_messenger->nativeSide()))
{
    const QString path = project.appLibraryPath();
    // Never unloaded: the app's code stays referenced by queued work until the process ends.
    QLibrary library(path);
    // The QLibrary object going out of scope does not unload the library, so m_entry stays
    // callable after the constructor returns.
    if (!library.load()) {
        qWarning("[Engine] cannot load the app library %s: %s", qPrintable(path), qPrintable(library.errorString()));
        return;
    }
    m_entry = reinterpret_cast<VexoAppEntryFunction>(library.resolve(kVexoAppEntrySymbol));
    if (!m_entry) {
        qWarning("[Engine] the app library %s has no entry %s", qPrintable(path), kVexoAppEntrySymbol);
        return;
    }
    m_instance = std::make_unique<Instance>(*this, project.entryArguments, std::move(windows), std::move(windowArguments));
    m_view = new EngineView; // owned here; deleted in the destructor unless a parent got there first
}

ViewController::~ViewController()
{
    // Plug-ins stop first, then the app's widgets, then the channels they used.
    m_plugins.reset();
    // The QPointer reads null once a parent has deleted the view, and deleting null does nothing.
    delete m_view.data();
    // The instance reaches the messenger through its owner, so it goes before m_messenger.
    m_instance.reset();
    m_messenger.reset();
}

EngineInstance *ViewController::engine() const
{
    return m_instance.get();
}

bool ViewController::runApp()
{
    if (!m_entry || !m_instance)
        return false;
    bool started = false;
    // An exception from the app is logged and counts as not started, so callers only have to check
    // the result.
    try {
        started = m_entry(m_instance.get());
    } catch (const std::exception &e) {
        qWarning("[Engine] the app entry failed: %s", e.what());
    } catch (...) {
        qWarning("[Engine] the app entry failed");
    }
    if (!started)
        qWarning("[Engine] the app did not start in window %lld", static_cast<long long>(m_windowId));
    return started;
}

// Without a view the callback is dropped, not called.
void ViewController::onNextFrame(std::function<void()> callback)
{
    if (m_view)
        m_view->onNextFrame(std::move(callback));
}

void ViewController::forceRedraw()
{
    if (m_view)
        m_view->forceRedraw();
}

} // namespace vexo::engine
