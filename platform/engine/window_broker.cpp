/*
 * Keeps engine windows by id and gives each engine a Manager that forwards to the broker with that
 * window's own id filled in. createWindow builds a controller, puts it in a window, registers the
 * window, lets the host add to it and only then runs the app. An entry leaves the map when its
 * window is destroyed, so the id of a closed window resolves to null and Manager calls on it
 * return false or an empty result. Messages between windows are looked up and delivered from
 * zero-delay timers, so a handler does not run inside the sender's call.
 */
#include "platform/engine/window_broker.h"

#include "platform/engine/engine_view.h"
#include "platform/engine/engine_window.h"
#include "platform/engine/view_controller.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <atomic>
#include <vector>

namespace vexo::engine {

// Holds the broker by reference, so the broker must outlive the managers it hands out. m_id is the
// current window id and marks this window as owner of its handlers and sender of its broadcasts;
// the other calls accept the id of any known window.
class WindowBroker::Manager : public WindowManager
{
public:
    Manager(WindowBroker &broker, qint64 id) : m_broker(broker), m_id(id) {}

    qint64 currentWindowId() const override { return m_id; }
    qint64 createWindow(const QString &arguments) override { return m_broker.createWindow(arguments); }
    QList<qint64> windowIds() const override { return m_broker.windowIds(); }
    QString windowArguments(qint64 id) const override { return m_broker.windowArguments(id); }

    bool show(qint64 id) override
    {
        return with(id, [](EngineWindow &w) { w.show(); });
    }
    bool hide(qint64 id) override
    {
        return with(id, [](EngineWindow &w) { w.hide(); });
    }
    bool focus(qint64 id) override
    {
        return with(id, [](EngineWindow &w) {
            w.raise();
            w.activateWindow();
            w.setFocus();
        });
    }
    // True means the window was found, not that it closed: the result of QWidget::close(), which a
    // close event can refuse, is not passed on.
    bool close(qint64 id) override
    {
        return with(id, [](EngineWindow &w) { w.close(); });
    }
    bool setTitle(qint64 id, const QString &title) override
    {
        return with(id, [&title](EngineWindow &w) { w.setWindowTitle(title); });
    }
    QRect bounds(qint64 id) const override
    {
        EngineWindow *w = m_broker.window(id);
        return w ? w->frameGeometry() : QRect();
    }
    bool setBounds(qint64 id, const QRect &bounds) override
    {
        return with(id, [&bounds](EngineWindow &w) {
            w.move(bounds.topLeft());
            w.resize(bounds.size());
        });
    }
    bool setPosition(qint64 id, const QPoint &topLeft) override
    {
        return with(id, [&topLeft](EngineWindow &w) { w.move(topLeft); });
    }
    bool setMinimumSize(qint64 id, const QSize &size) override
    {
        return with(id, [&size](EngineWindow &w) { w.setMinimumSize(size); });
    }
    bool setMaximumSize(qint64 id, const QSize &size) override
    {
        return with(id, [&size](EngineWindow &w) {
            // An empty size lifts the limit. One side of zero or less is enough for that, so 0 x
            // 600 means no maximum, not a maximum height of 600.
            w.setMaximumSize(size.isEmpty() ? QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX) : size);
        });
    }
    bool isMinimized(qint64 id) const override
    {
        EngineWindow *w = m_broker.window(id);
        return w && w->isMinimized();
    }
    bool isVisible(qint64 id) const override
    {
        EngineWindow *w = m_broker.window(id);
        return w && w->isVisible();
    }
    bool restore(qint64 id) override
    {
        // Only the minimized bit is cleared, so a window that was maximized before it was
        // minimized comes back maximized.
        return with(id, [](EngineWindow &w) { w.setWindowState(w.windowState() & ~Qt::WindowMinimized); });
    }
    bool setAlwaysOnTop(qint64 id, bool onTop) override
    {
        return with(id, [onTop](EngineWindow &w) {
            // Read before the flag changes, because afterwards the window is hidden either way;
            // one that was hidden before stays hidden.
            const bool wasVisible = w.isVisible();
            w.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
            if (wasVisible)
                w.show(); // changing flags hides a window
        });
    }
    bool setPreventClose(qint64 id, bool prevent) override
    {
        return with(id, [prevent](EngineWindow &w) { w.setPreventClose(prevent); });
    }
    bool setCloseListener(qint64 id, std::function<void()> listener) override
    {
        // Capturing by reference is enough because with() calls the function before it returns.
        // For an unknown window the listener is dropped.
        return with(id, [&listener](EngineWindow &w) { w.setCloseListener(std::move(listener)); });
    }

    QRect primaryWorkArea() const override
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect();
    }
    QRect primaryScreenGeometry() const override
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        return screen ? screen->geometry() : QRect();
    }

    void setWindowMessageHandler(const QString &channel, BinaryMessageHandler handler) override
    {
        m_broker.setWindowMessageHandler(m_id, channel, std::move(handler));
    }
    void sendToWindow(qint64 target, const QString &channel, const QByteArray &message, BinaryReply reply) override
    {
        m_broker.sendToWindow(target, channel, message, std::move(reply));
    }
    void sendToOtherWindows(const QString &channel, const QByteArray &message, BinaryReply reply) override
    {
        m_broker.sendToOtherWindows(m_id, channel, message, std::move(reply));
    }

private:
    // Runs fn at once on the window under id; returns false without calling it when the id is
    // unknown or its window is gone.
    template<typename Fn>
    bool with(qint64 id, Fn &&fn) const
    {
        EngineWindow *w = m_broker.window(id);
        if (!w)
            return false;
        fn(*w);
        return true;
    }

    WindowBroker &m_broker;
    qint64 m_id;
};

WindowBroker::WindowBroker(EngineProject project, QObject *parent)
    : QObject(parent)
    , m_project(std::move(project))
{
}

WindowBroker::~WindowBroker()
{
    // Secondary windows are ours; the main window belongs to the host. A window's destroyed
    // handler erases it from the map, so the map is emptied before any window goes.
    std::vector<QPointer<EngineWindow>> owned;
    for (const auto &[id, entry] : m_windows) {
        if (id != 0 && entry.window)
            owned.push_back(entry.window);
    }
    // The destroyed handlers still fire during the deletes below; their forget(id) then finds
    // nothing to erase.
    m_windows.clear();
    for (const QPointer<EngineWindow> &window : owned)
        delete window.data(); // null when an earlier window's teardown already took it
}

void WindowBroker::setWindowCreatedCallback(std::function<void(ViewController &)> callback)
{
    m_windowCreated = std::move(callback);
}

void WindowBroker::addWindow(qint64 id, EngineWindow *window, const QString &arguments)
{
    Entry &entry = m_windows[id];
    entry.window = window;
    // An empty text leaves the stored one alone, which lets createWindow fill in the arguments
    // first and then call this without any.
    if (!arguments.isEmpty())
        entry.arguments = arguments;
    // The handler captures the id, not the window, which is already being torn down when the
    // signal comes. With the broker as context, the connection ends if the broker goes first.
    connect(window, &QObject::destroyed, this, [this, id] { forget(id); });
}

std::unique_ptr<WindowManager> WindowBroker::managerFor(qint64 id)
{
    return std::make_unique<Manager>(*this, id);
}

qint64 WindowBroker::createWindow(const QString &arguments)
{
    // Ids start at 1, since 0 is the main window, and are spent even on failure: if window 1 fails
    // to open, the next attempt gets 2.
    const qint64 id = m_nextId++;
    auto controller = std::make_unique<ViewController>(m_project, managerFor(id), id, arguments);
    // Nothing has been registered yet, so there is no map entry to undo.
    if (!controller->hasEngine()) {
        qWarning("[Engine] secondary window %lld has no engine", static_cast<long long>(id));
        return -1;
    }
    auto window = std::make_unique<EngineWindow>();
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Taken before the move below; moving the unique_ptr leaves the controller itself where it is.
    ViewController &view = *controller;
    window->setController(std::move(controller));
    window->setChildContent(view.view());
    m_windows[id].arguments = arguments;
    // Must come before runApp: the app's entry may already use its own id, and
    // setWindowMessageHandler silently ignores an owner that is not in the map.
    addWindow(id, window.get());
    if (m_windowCreated)
        m_windowCreated(view);
    if (!view.runApp()) {
        qWarning("[Engine] secondary window %lld closed: its app did not start", static_cast<long long>(id));
        // Removes the id before the unique_ptr deletes the window on return, so lookups during the
        // teardown no longer find it.
        forget(id);
        return -1;
    }
    // Hidden until the app shows it; deleted when it closes.
    window.release()->setObjectName(QStringLiteral("vexoWindow%1").arg(id));
    return id;
}

// Ids come in ascending order, as the map keeps them, with the main window first when it is
// registered.
QList<qint64> WindowBroker::windowIds() const
{
    QList<qint64> ids;
    for (const auto &[id, entry] : m_windows) {
        if (entry.window)
            ids.append(id);
    }
    return ids;
}

EngineWindow *WindowBroker::window(qint64 id) const
{
    const auto it = m_windows.find(id);
    return it == m_windows.end() ? nullptr : it->second.window.data();
}

QString WindowBroker::windowArguments(qint64 id) const
{
    const auto it = m_windows.find(id);
    return it == m_windows.end() ? QString() : it->second.arguments;
}

// Drops the window's arguments and message handlers too, so later messages to this id are answered
// as not implemented.
void WindowBroker::forget(qint64 id)
{
    m_windows.erase(id);
}

// A second handler for a channel replaces the first, and an empty one removes it.
void WindowBroker::setWindowMessageHandler(qint64 owner, const QString &channel, BinaryMessageHandler handler)
{
    const auto it = m_windows.find(owner);
    if (it == m_windows.end())
        return;
    if (handler)
        it->second.handlers.insert(channel, std::move(handler));
    else
        it->second.handlers.remove(channel);
}

namespace {

// Replies come back queued and at most once.
BinaryReply queuedOnce(QObject *context, BinaryReply reply)
{
    // Shared between copies of the returned reply, so a handler that keeps one copy and calls
    // another still gets only one answer through.
    auto answered = std::make_shared<bool>(false);
    QPointer<QObject> guard(context);
    return [guard, answered, reply = std::move(reply)](const QByteArray &bytes, bool notImplemented) {
        if (*answered || !reply || !guard)
            return;
        *answered = true;
        // Queued so that the sender's reply runs after the answering handler has returned. If the
        // context is destroyed before then, the reply is not called.
        QTimer::singleShot(0, guard.data(), [reply, bytes, notImplemented] { reply(bytes, notImplemented); });
    };
}

} // namespace

void WindowBroker::sendToWindow(qint64 target, const QString &channel, const QByteArray &message, BinaryReply reply)
{
    QTimer::singleShot(0, this, [this, target, channel, message, reply = std::move(reply)]() mutable {
        // Looked up on delivery, not on sending: a window closed in between no longer gets the
        // message, and a handler set in between does.
        const auto it = m_windows.find(target);
        BinaryReply once = queuedOnce(this, std::move(reply));
        if (it == m_windows.end() || !it->second.window || !it->second.handlers.contains(channel)) {
            // An unknown id, a destroyed window and a channel without a handler all give the same
            // answer: empty bytes marked not implemented.
            once({}, true);
            return;
        }
        // A copy, because the handler may replace or remove itself in the hash while it runs.
        const BinaryMessageHandler handler = it->second.handlers.value(channel);
        handler(message, once);
    });
}

void WindowBroker::sendToOtherWindows(qint64 sender, const QString &channel, const QByteArray &message,
                                      BinaryReply reply)
{
    QTimer::singleShot(0, this, [this, sender, channel, message, reply = std::move(reply)]() mutable {
        BinaryReply once = queuedOnce(this, std::move(reply));
        // Collected before the first call, since a handler may open or close windows and so change
        // the map under the loop. Lowest id comes first: when window 1 sends and 0, 2 and 3
        // listen, only the answer of 0 goes back, even if 2 answers sooner.
        std::vector<BinaryMessageHandler> handlers;
        for (const auto &[id, entry] : m_windows) {
            if (id != sender && entry.window && entry.handlers.contains(channel))
                handlers.push_back(entry.handlers.value(channel));
        }
        if (handlers.empty()) {
            once({}, true);
            return;
        }
        // The first window's answer goes back; the others answer into the void.
        handlers.front()(message, once);
        for (size_t i = 1; i < handlers.size(); ++i)
            handlers[i](message, [](const QByteArray &, bool) {});
    });
}

} // namespace vexo::engine
