#include "tests/support/private_display.h"

#include <QElapsedTimer>

namespace vexo::test {

PrivateDisplay::PrivateDisplay()
{
    // Xvfb writes the display number it took to this descriptor once it accepts clients. Without
    // -noreset it resets whenever its last client leaves, and a start connecting meanwhile waits or
    // is refused.
    m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                             QStringLiteral("0"), QStringLiteral("1920x1080x24"),
                                             QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                             QStringLiteral("-noreset")});
    QElapsedTimer timer;
    timer.start();
    while (!m_server.canReadLine() && timer.elapsed() < 20000 && m_server.state() != QProcess::NotRunning)
        m_server.waitForReadyRead(200);
    const QByteArray number = m_server.readLine().trimmed();
    if (!number.isEmpty())
        m_name = QStringLiteral(":") + QString::fromLatin1(number);
}

PrivateDisplay::~PrivateDisplay()
{
    m_server.terminate();
    if (!m_server.waitForFinished(5000))
        m_server.kill();
    m_server.waitForFinished();
}

} // namespace vexo::test
