#include "tests/support/private_display.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {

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

    // The one top-level window on show that takes the window manager's close request.
    [[nodiscard]] std::optional<xcb_window_t> closableWindow() const
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, root), nullptr), &std::free);
        if (!tree)
            return std::nullopt;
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
                if (atoms[k] == deleteWindow)
                    return children[i];
            }
        }
        return std::nullopt;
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

// vexo-cn on the private display, with folders of its own (runtime, config, data, cache).
class HostOnDisplay
{
public:
    HostOnDisplay(const QString &display, const QString &home)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display);
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        for (const char *folder : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                   "XDG_STATE_HOME"})
            env.insert(QString::fromLatin1(folder), home + QLatin1Char('/') + QString::fromLatin1(folder));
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

    bool waitForOutput(const QByteArray &text, int timeoutMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!output().contains(text) && timer.elapsed() < timeoutMs) {
            if (!m_process.waitForReadyRead(200) && m_process.state() == QProcess::NotRunning)
                break;
        }
        return output().contains(text);
    }
    [[nodiscard]] bool exitsCleanly(int timeoutMs = 30000)
    {
        return m_process.waitForFinished(timeoutMs) && m_process.exitStatus() == QProcess::NormalExit &&
               m_process.exitCode() == 0;
    }
    QByteArray output()
    {
        m_output += m_process.readAll();
        return m_output;
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

// Starts the host, waits until its root guards the close button, and asks the window to close.
void closeThroughTheWindowManager(HostOnDisplay &host, const XConnection &x)
{
    ASSERT_TRUE(host.waitForOutput("[Host] main window shown")) << host.output().toStdString();
    ASSERT_TRUE(host.waitForOutput("[VexoDesktopApp] the window's close button goes through the close guard"))
        << host.output().toStdString();
    std::optional<xcb_window_t> window;
    QElapsedTimer timer;
    timer.start();
    while (!(window = x.closableWindow()) && timer.elapsed() < 10000)
        QThread::msleep(100);
    ASSERT_TRUE(window.has_value()) << "no window on show takes the close request";
    x.requestClose(*window);
}

} // namespace

TEST(MainWindowClose, TheCloseButtonGoesThroughTheGuardAndTheProcessLeavesNothingBehind)
{
    vexo::test::PrivateDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    XConnection x(display.name());
    ASSERT_TRUE(x.isOpen());
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString runtime = home.filePath(QStringLiteral("XDG_RUNTIME_DIR"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    {
        HostOnDisplay first(display.name(), home.path());
        closeThroughTheWindowManager(first, x);
        // The guard's callback decided, with no meeting-record window open.
        EXPECT_TRUE(first.waitForOutput("[VexoDesktopApp] close asked; closing the main window"))
            << first.output().toStdString();
        EXPECT_TRUE(first.exitsCleanly()) << first.output().toStdString();
    }
    // Neither the single-instance lock nor the hand-over socket outlives the process.
    const QStringList left = QDir(runtime).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : left) {
        EXPECT_FALSE(name.endsWith(QLatin1String(".lock")) || name.endsWith(QLatin1String(".window")))
            << name.toStdString();
    }

    // So a second start is the first instance again, and closes the same way.
    HostOnDisplay second(display.name(), home.path());
    closeThroughTheWindowManager(second, x);
    EXPECT_FALSE(second.output().contains("handed over")) << second.output().toStdString();
    EXPECT_TRUE(second.exitsCleanly()) << second.output().toStdString();
}
