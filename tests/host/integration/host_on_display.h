#pragma once

// vexo-cn on a private X display and the X requests a window manager sends it, for the host tests
// that drive the real app as a desktop does.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vexo::test {

// The one X connection the test speaks over.
class XConnection
{
public:
    explicit XConnection(const QString &display)
        : m_connection(xcb_connect(display.toLatin1().constData(), nullptr))
    {
    }
    ~XConnection() { xcb_disconnect(m_connection); }
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;

    [[nodiscard]] bool isOpen() const { return xcb_connection_has_error(m_connection) == 0; }

    [[nodiscard]] xcb_atom_t atom(const char *name) const
    {
        const auto cookie = xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(m_connection, cookie, nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // The first top-level window on show that takes the window manager's close request.
    [[nodiscard]] std::optional<xcb_window_t> closableWindow() const
    {
        const std::vector<xcb_window_t> all = closableWindows();
        return all.empty() ? std::nullopt : std::optional<xcb_window_t>(all.front());
    }

    // Every top-level window on show that takes the window manager's close request, bottom first.
    [[nodiscard]] std::vector<xcb_window_t> closableWindows() const
    {
        std::vector<xcb_window_t> found;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, root), nullptr), &std::free);
        if (!tree)
            return found;
        const xcb_atom_t protocols = atom("WM_PROTOCOLS");
        const xcb_atom_t deleteWindow = atom("WM_DELETE_WINDOW");
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
                xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, children[i]),
                                                nullptr),
                &std::free);
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
                xcb_get_property_reply(
                    m_connection, xcb_get_property(m_connection, 0, children[i], protocols, XCB_ATOM_ATOM, 0, 32),
                    nullptr),
                &std::free);
            if (!property || property->format != 32)
                continue;
            const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(property.get()));
            const int count = xcb_get_property_value_length(property.get()) / int(sizeof(xcb_atom_t));
            for (int k = 0; k < count; ++k) {
                if (atoms[k] == deleteWindow) {
                    found.push_back(children[i]);
                    break;
                }
            }
        }
        return found;
    }

    // The window's title as the window manager reads it (_NET_WM_NAME, UTF-8).
    [[nodiscard]] QString title(xcb_window_t window) const
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, 0, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 256),
                                   nullptr),
            &std::free);
        if (!property)
            return {};
        return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(property.get())),
                                 xcb_get_property_value_length(property.get()));
    }

    // What a window manager sends when the user clicks the title bar's close button.
    void requestClose(xcb_window_t window) const
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        xcb_flush(m_connection);
    }

private:
    xcb_connection_t *m_connection;
};

// vexo-cn on the private display, with folders of its own (runtime, config, data, cache). The waits
// run this process's event loop, so a stand-in gateway served in it answers the app meanwhile.
class HostOnDisplay
{
public:
    HostOnDisplay(const QString &display, const QString &home, const QProcessEnvironment &extra = {})
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display);
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Never the developer's keychain: without a session bus the token goes to the private file.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        for (const char *folder : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                   "XDG_STATE_HOME"})
            env.insert(QString::fromLatin1(folder), home + QLatin1Char('/') + QString::fromLatin1(folder));
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(VEXO_BIN_DIR "/vexo-cn"));
    }
    ~HostOnDisplay()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    HostOnDisplay(const HostOnDisplay &) = delete;
    HostOnDisplay &operator=(const HostOnDisplay &) = delete;

    bool waitForOutput(const QByteArray &text, int timeoutMs = 30000)
    {
        return waitFor([&] { return output().contains(text) || !running(); }, timeoutMs) && output().contains(text);
    }
    [[nodiscard]] bool exitsCleanly(int timeoutMs = 30000)
    {
        return waitFor([&] { return !running(); }, timeoutMs) && m_process.exitStatus() == QProcess::NormalExit
               && m_process.exitCode() == 0;
    }
    [[nodiscard]] bool running() const { return m_process.state() != QProcess::NotRunning; }
    [[nodiscard]] qint64 processId() const { return m_process.processId(); }
    [[nodiscard]] int exitCode() const { return m_process.exitCode(); }
    [[nodiscard]] QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    QByteArray output()
    {
        m_output += m_process.readAll();
        return m_output;
    }

    // Runs this process's events until pred() holds or timeoutMs passes; returns pred().
    static bool waitFor(const std::function<bool()> &pred, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!pred()) {
            if (timer.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
        return true;
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace vexo::test
