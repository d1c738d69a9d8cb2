#include "host/host_window.h"
#include "host/instance_handover.h"
#include "host/url_protocol.h"
#include "platform/engine/window_broker.h"
#include "platform/os/session_bus_address.h"
#include "platform/os/single_instance_lock.h"
#include "vexo/product_version.h"

#include <QApplication>
#include <QFileInfo>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <thread>

#include <unistd.h>

namespace {

QString executablePath(const char *argv0)
{
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return self.isEmpty() ? QFileInfo(QString::fromLocal8Bit(argv0)).absoluteFilePath() : self;
}

} // namespace

int main(int argc, char *argv[])
{
    using namespace vexo;
    // Before any thread or library can reach for the session bus.
    os::SessionBusAddress::settle();
    // Taken before the application object, which strips Qt's own options from argv.
    const QStringList arguments = host::commandLineArguments(argc, argv);

    // Qt takes the first thread that asks for its thread data as the main one: asked here, before
    // the registration thread below can touch a Qt object, so that it is this one. Otherwise the
    // application object is made "not in the main() thread" and Qt's main thread is one that ends.
    QThread::currentThread();

    os::SingleInstanceLock lock(host::singleInstanceMutexName());
    const os::SingleInstanceLock::Result held = lock.acquire();
    // Every start registers the scheme, also one that then hands over. Its files are written
    // atomically, each waiting for the disk, so they are written beside the start rather than before
    // the window, and only once the lock (which waits for the disk too) is taken; the thread is
    // joined when main returns, whichever way it ends.
    const std::jthread registration([path = executablePath(argv[0])] { host::registerUrlProtocol(path); });
    if (held == os::SingleInstanceLock::Result::AlreadyHeld) {
        const os::HandoverResult handed = host::activateExistingInstance(host::findProtocolUrlArgument(arguments));
        if (handed == os::HandoverResult::noAnswer) {
            std::fprintf(stderr, "[Host] the running instance did not answer within %lld s; exiting without "
                                 "handing over\n",
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(os::kHandoverWaitLimit).count()));
            return 3;
        }
        qInfo(handed == os::HandoverResult::delivered ? "[Host] handed over to the running instance"
                                                      : "[Host] another instance holds the lock but shows no window; "
                                                        "nothing handed over");
        return 0;
    }
    if (held == os::SingleInstanceLock::Result::Failed)
        qWarning("[Host] the single-instance lock is unavailable; running without it");

    // No shared GL context: the one web page (chat diagrams) is never shown, and a shared context
    // would load the GL stack at start-up for a screen that draws no GL at all.
    // Chromium refuses to start its sandbox as root; only then the web pages run without it.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        std::fprintf(stderr, "[Host] running as root: embedded web pages run without Chromium's sandbox\n");
    }
    // Formulas run in Qt's JavaScript interpreter: its compiler crashes now and then when a formula
    // past its time limit is interrupted, and a formula typesets as fast without it.
    if (!qEnvironmentVariableIsSet("QV4_FORCE_INTERPRETER"))
        qputenv("QV4_FORCE_INTERPRETER", "1");
    // Players use Qt's FFmpeg back end, which Qt reads when the first one is made. It is set here,
    // before any thread runs: a later write races every thread that reads the environment.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QApplication app(argc, argv);
    // The file and product version of this build; the app reports the same one to the gateway.
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kProductVersion));
    // Only the main window's close ends the process; secondary windows close on their own.
    QApplication::setQuitOnLastWindowClosed(false);

    engine::EngineProject project;
    project.entryArguments = arguments;
    engine::WindowBroker broker(project);
    auto window = std::make_unique<host::HostWindow>(project);
    if (!window->create(broker)) {
        qWarning("[Host] the main window could not be created; exiting with 1");
        return 1;
    }
    QObject::connect(window.get(), &host::HostWindow::closed, &app, [] { QCoreApplication::quit(); });
    // A process without a window on show holds the single-instance lock for nothing: the next start
    // would hand over to a window nobody can see. So the last window's close ends it too.
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, [] {
        qInfo("[Host] the last window closed; exiting");
        QCoreApplication::quit();
    });
    // Quitting ends the network requests still under way (the app's clients watch aboutToQuit).
    app.exec();

    lock.release();
    window.reset();
    // Their ends, and the window's teardown, post the last work: delivered here, so that no network
    // thread outlives the application object.
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return 0;
}
