/*
 * Starts a gateway for each test and remembers its port, so that a restart comes back at the
 * address clients already hold. Waiting is done by turning the event loop, because the gateway
 * runs in the test's own process.
 */
#include "tests/support/gateway_fixture.h"

#include "tools/gateway/account_state.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace vexo::test {

void GatewayFixture::SetUp()
{
    m_gateway = std::make_unique<gateway::GatewayServer>();
    ASSERT_TRUE(m_gateway->listenLocal(0)) << "stand-in gateway could not bind 127.0.0.1";
    m_port = m_gateway->port();
}

bool GatewayFixture::restartGateway(const QString &stateFolder)
{
    stopGateway();
    QCoreApplication::processEvents();
    m_gateway = std::make_unique<gateway::GatewayServer>();
    // The state folder is set before listening, so no request arrives ahead of it.
    if (!stateFolder.isEmpty() && !m_gateway->setStateFolder(stateFolder))
        return false;
    // The old listening socket may take a moment to let go of the port.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Up to 50 tries with 20 ms between them, about one second in all.
        if (m_gateway->listenLocal(m_port))
            return true;
        QThread::msleep(20);
        QCoreApplication::processEvents();
    }
    return false;
}

void GatewayFixture::TearDown()
{
    m_gateway.reset();
}

QString GatewayFixture::issueToken(const QString &userId, int platformType)
{
    return m_gateway->areaState<gateway::AccountState>().issueToken(userId, platformType);
}

bool waitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so a timeout of 0 still succeeds when it
    // already holds.
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace vexo::test
