#pragma once

#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace vexo::test {

// A session bus of the test's own: a dbus-daemon on a socket in a temporary folder, with no
// activatable services, stopped when the object goes. Connect with QDBusConnection::connectToBus.
class PrivateSessionBus
{
public:
    PrivateSessionBus();
    ~PrivateSessionBus();

    [[nodiscard]] bool isRunning() const { return !m_address.isEmpty(); }
    // "unix:path=..." of the bus; empty when the daemon could not start.
    [[nodiscard]] const QByteArray &address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_daemon;
    QByteArray m_address;
};

} // namespace vexo::test
