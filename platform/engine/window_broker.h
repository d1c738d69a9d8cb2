#pragma once

// The multi-window and window-manager facilities: keeps the process's engine windows by id,
// opens secondary windows with their own engines, and carries window-to-window messages.
// One per process, owned by the host; UI thread only.

#include "platform/engine/engine_api.h"
#include "platform/engine/engine_project.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <map>
#include <memory>

namespace vexo::engine {

class EngineWindow;
class ViewController;

class WindowBroker : public QObject
{
    Q_OBJECT

public:
    // Secondary windows start from this project (same data folder and entry arguments).
    explicit WindowBroker(EngineProject project, QObject *parent = nullptr);
    ~WindowBroker() override;

    // Called for every secondary window, after its engine exists and before its app runs, so the
    // host can register plug-ins and channels on it.
    void setWindowCreatedCallback(std::function<void(ViewController &)> callback);

    // Makes an existing window known under id (the main window is 0), with the argument text it was
    // opened with. Not owned.
    void addWindow(qint64 id, EngineWindow *window, const QString &arguments = {});
    // The window manager as the engine of window `id` sees it.
    [[nodiscard]] std::unique_ptr<WindowManager> managerFor(qint64 id);

    qint64 createWindow(const QString &arguments);
    [[nodiscard]] QList<qint64> windowIds() const;
    [[nodiscard]] EngineWindow *window(qint64 id) const;
    [[nodiscard]] QString windowArguments(qint64 id) const;

    void setWindowMessageHandler(qint64 owner, const QString &channel, BinaryMessageHandler handler);
    void sendToWindow(qint64 target, const QString &channel, const QByteArray &message, BinaryReply reply);
    void sendToOtherWindows(qint64 sender, const QString &channel, const QByteArray &message, BinaryReply reply);

private:
    class Manager;
    struct Entry
    {
        QPointer<EngineWindow> window;
        QString arguments;
        QHash<QString, BinaryMessageHandler> handlers;
    };

    void forget(qint64 id);

    EngineProject m_project;
    std::function<void(ViewController &)> m_windowCreated;
    std::map<qint64, Entry> m_windows;
    qint64 m_nextId = 1;
};

} // namespace vexo::engine
