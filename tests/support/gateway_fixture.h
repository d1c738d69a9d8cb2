#pragma once

#include "tools/gateway/gateway_server.h"

#include <gtest/gtest.h>

#include <memory>

namespace vexo::test {

// Starts the stand-in gateway in-process on an ephemeral 127.0.0.1 port for each test.
class GatewayFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The gateway's address; while it is stopped, the address it had (nothing answers there).
    [[nodiscard]] QUrl baseUrl() const { return m_gateway ? m_gateway->baseUrl() : m_lastBaseUrl; }
    [[nodiscard]] gateway::GatewayServer &gateway() { return *m_gateway; }
    // A token the stand-in issued to the user, as its sign-in does (platform 5 is the desktop client).
    [[nodiscard]] QString issueToken(const QString &userId, int platformType = 5);
    // Shuts the gateway down with its connections, as a server that went away; gateway() is then gone.
    void stopGateway()
    {
        m_lastBaseUrl = m_gateway ? m_gateway->baseUrl() : m_lastBaseUrl;
        m_gateway.reset();
    }
    // Starts a new gateway on the port of the one before (stopping that one first), reading and
    // then keeping its state in the folder when one is given. False when the port cannot be bound.
    [[nodiscard]] bool restartGateway(const QString &stateFolder = {});
    // Keeps the gateway's state in the folder from now on.
    [[nodiscard]] bool keepGatewayStateIn(const QString &stateFolder) { return m_gateway->setStateFolder(stateFolder); }

private:
    std::unique_ptr<gateway::GatewayServer> m_gateway;
    quint16 m_port = 0;
    QUrl m_lastBaseUrl;
};

// Spins the event loop until pred() holds or timeoutMs passes; returns pred(). The default is long:
// a loaded two-core machine can take seconds over what returns at once here, and a wait that holds
// costs nothing. Waits that must see nothing happen pass their own short timeout.
bool waitUntil(const std::function<bool()> &pred, int timeoutMs = 30000);

} // namespace vexo::test
