/*
 * Writes a bus configuration into the temporary folder, starts dbus-daemon on it and takes the
 * address from the daemon's first output line. Each failed step returns early and leaves the
 * address empty, which is what isRunning tests.
 */
#include "tests/support/private_session_bus.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace vexo::test {

PrivateSessionBus::PrivateSessionBus()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty() || !m_dir.isValid())
        return;
    const QString socket = QDir(m_dir.path()).filePath(QStringLiteral("bus"));
    const QString config = QDir(m_dir.path()).filePath(QStringLiteral("session.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:path="
               + QFile::encodeName(socket)
               + "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    // Closing flushes the configuration to disk before the daemon reads it.
    file.close();
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProgram(program);
    // Without forking, the daemon stays the process that QProcess started, so the destructor can
    // stop it. The address goes to descriptor 1, the standard output read below.
    m_daemon->setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
    m_daemon->start();
    if (!m_daemon->waitForStarted(5000) || !m_daemon->waitForReadyRead(5000))
        return;
    m_address = m_daemon->readLine().trimmed();
}

PrivateSessionBus::~PrivateSessionBus()
{
    // The pointer is null when the constructor returned before creating the process.
    if (m_daemon && m_daemon->state() != QProcess::NotRunning) {
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(3000))
            m_daemon->kill();
        // Reaps a killed daemon before the members, including the socket's folder, are destroyed.
        m_daemon->waitForFinished(1000);
    }
}

} // namespace vexo::test
