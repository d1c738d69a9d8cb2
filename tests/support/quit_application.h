#pragma once

#include <QCoreApplication>
#include <QTimer>

#include <functional>

namespace vexo::test {

// Leaves the application's event loop as its own exit does (aboutToQuit, then the loop's last deferred
// deletes), and then delivers what that posted, as the host does before its application object goes.
// exit(), not quit(): quit() would first ask every window a test left open to close.
// afterLoop runs where the host destroys its main window: after the loop, before the delivery.
inline void quitApplication(const std::function<void()> &afterLoop = {})
{
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    if (afterLoop)
        afterLoop();
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace vexo::test
