/*
 * Sets up the main engine window and keeps it hidden until the app draws or a watchdog runs out.
 * create() puts the engine, the channels and the hand-over server in place before it runs the app,
 * and its result decides whether start-up goes on. Later instances then reach the window through
 * that server, which calls back into isFindable() and handleHandover(). An accepted close drops
 * the server first and emits closed() after it.
 */
#include "host/host_window.h"

#include "host/desktop_protocol_channel.h"
#include "host/host_channels.h"
#include "host/host_constants.h"
#include "host/url_protocol.h"
#include "platform/engine/view_controller.h"
#include "platform/engine/window_broker.h"
#include "platform/os/local_handover.h"

#include <QCloseEvent>

namespace vexo::host {
namespace {

// How long the window may stay hidden waiting for the app's first frame before it is shown
// anyway, so a stuck start is visible and logged rather than silent.
constexpr int kFirstFrameLimitMs = 10000;

} // namespace

HostWindow::HostWindow(engine::EngineProject project, QWidget *parent)
    : EngineWindow(parent)
    , m_project(std::move(project))
{
    setObjectName(QStringLiteral("vexoMainWindow"));
    setWindowTitle(QString::fromLatin1(kMainWindowTitle));
    move(kMainWindowOrigin);
    resize(kMainWindowSize);
    m_firstFrameWatchdog.setSingleShot(true);
    m_firstFrameWatchdog.setInterval(kFirstFrameLimitMs);
    connect(&m_firstFrameWatchdog, &QTimer::timeout, this, [this] {
        qWarning("[Host] the app drew no frame within %d ms; showing the main window anyway", kFirstFrameLimitMs);
        showFirstFrame();
    });
}

HostWindow::~HostWindow() = default;

bool HostWindow::create(engine::WindowBroker &broker)
{
    auto controller = std::make_unique<engine::ViewController>(m_project, broker.managerFor(0), 0);
    if (!controller->hasEngine() || !controller->view()) {
        qWarning("[Host] the main window has no engine; start-up stops");
        return false;
    }
    // Taken before the move below empties the local pointer; the controller object itself stays at
    // the same address.
    engine::ViewController &view = *controller;
    setController(std::move(controller));
    broker.addWindow(0, this);

    // Plug-ins and channels are registered before runApp(), so their handlers exist when the app
    // sends its first messages.
    registerPlugins(view);
    m_protocol = registerMainWindowChannels(view);
    broker.setWindowCreatedCallback(onSubWindowCreated);
    setChildContent(view.view());

    m_handover = std::make_unique<os::HandoverServer>(
        [this] { return isFindable(); },
        [this](const os::HandoverMessage &message) { return handleHandover(message.kind, message.payload); });
    if (!m_handover->listen(singleInstanceMutexName()))
        qWarning("[Host] later starts cannot hand over to this window");

    view.onNextFrame([this] { showFirstFrame(); });
    if (!view.runApp()) {
        qWarning("[Host] the app did not start in the main window; start-up stops");
        return false;
    }
    view.forceRedraw();
    m_firstFrameWatchdog.start();
    return true;
}

// Reached from the first frame and from the watchdog; m_shown lets only the first call show the
// window. A frame that arrives after 12 s finds it already shown at 10 s and changes nothing.
void HostWindow::showFirstFrame()
{
    m_firstFrameWatchdog.stop();
    if (m_shown)
        return;
    m_shown = true;
    show();
    qInfo("[Host] main window shown");
}

// Still false while the window waits hidden for its first frame.
bool HostWindow::isFindable() const
{
    return isVisible() || isMinimized();
}

qint64 HostWindow::handleHandover(quint32 kind, const QByteArray &payload)
{
    if (kind != kHandoverOpenUrl && kind != kHandoverActivate)
        return 0;
    // Clears only the minimized bit, so a window that was maximized before comes back maximized.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    if (kind == kHandoverActivate) {
        qInfo("[Host] activated by a later start");
        return 1;
    }
    const QString url = urlFromHandoverPayload(payload);
    // An empty URL is not passed to the app, yet the answer stays 1 because the window has been
    // raised.
    if (!url.isEmpty() && m_protocol)
        m_protocol->sendProtocolUrlToApp(url);
    return 1;
}

void HostWindow::closeEvent(QCloseEvent *event)
{
    EngineWindow::closeEvent(event);
    if (event->isAccepted()) {
        // Later starts find no window from now on. The engine and its view end with the window
        // object, after the event loop: the close may come from inside the app's own code.
        m_handover.reset();
        emit closed();
    }
}

} // namespace vexo::host
