#pragma once

#include <QCoreApplication>
#include <QTimer>

namespace vexo::test {

// Leaves the application's event loop as its own exit does (aboutToQuit, then the loop's last deferred
// deletes), and then delivers what that posted, as the host does before its application object goes.
// exit(), not quit(): quit() would first ask every window a test left open to close.
inline void quitApplication()
{
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace vexo::test
