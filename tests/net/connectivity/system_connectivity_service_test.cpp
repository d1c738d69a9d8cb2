/*
 * Runs SystemConnectivityService against a fake NetworkManager on a private session bus. Property
 * values travel from the fake, in a GetAll reply or a PropertiesChanged signal, to
 * NetworkManagerConnectivity, which the service owns and turns into a list of connection kinds. A
 * signal spy records the lists the service announces, while checkConnectivity() gives the current
 * one. Where a fake is used, it has to be published before the service is created, so that the
 * first query finds it. Tests of the fixture are skipped when the bus is not running.
 */
#include "platform/os/network_manager_connectivity.h"
#include "services/core/connectivity_service.h"
#include "tests/support/gateway_fixture.h"
#include "tests/support/private_session_bus.h"

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QSignalSpy>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace vexo::test {
namespace {

const QString kNetworkManager = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNetworkManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// NetworkManager as the bus shows it: its two properties, read whole, and their change signal.
class FakeNetworkManager : public QDBusVirtualObject
{
public:
    FakeNetworkManager(QDBusConnection bus, uint connectivity, QString primaryType)
        : m_bus(std::move(bus))
        , m_values{{QStringLiteral("Connectivity"), connectivity}, {QStringLiteral("PrimaryConnectionType"), primaryType}}
    {
    }

    // Connections stay open for the process, so without this the name would remain owned and the
    // next fake on the same bus could not take it.
    ~FakeNetworkManager() override
    {
        m_bus.unregisterService(kNetworkManager);
        m_bus.unregisterObject(kNetworkManagerPath);
    }

    // The object is registered before the name, so a client that sees the name appear can already
    // query it. If the object cannot be registered, the name is not claimed.
    bool publish()
    {
        return m_bus.registerVirtualObject(kNetworkManagerPath, this) && m_bus.registerService(kNetworkManager);
    }

    // Merges the given properties into the stored ones and leaves the rest alone. The store is
    // updated before the signal is sent, so a GetAll made in response agrees with it.
    void change(const QVariantMap &values)
    {
        for (auto it = values.begin(); it != values.end(); ++it)
            m_values.insert(it.key(), it.value());
        QDBusMessage signal = QDBusMessage::createSignal(kNetworkManagerPath, kProperties, QStringLiteral("PropertiesChanged"));
        // The three arguments PropertiesChanged defines: the interface whose properties changed,
        // the new values, and the names of invalidated properties, here none.
        signal << kNetworkManager << values << QStringList();
        m_bus.send(signal);
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Any other call is left unhandled by returning false; QtDBus then deals with it.
        if (message.interface() != kProperties || message.member() != QLatin1String("GetAll"))
            return false;
        connection.send(message.createReply(QVariant(m_values)));
        return true;
    }

private:
    QDBusConnection m_bus;
    QVariantMap m_values;
};

class SystemConnectivityServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp() also keeps the test body from running, so the bodies may rely on a
        // bus.
        if (!bus.isRunning())
            GTEST_SKIP() << "dbus-daemon is not installed";
    }

    // Qt keeps named connections for the process: the name carries the bus, one bus a test.
    QDBusConnection connection(const QString &name) const
    {
        const QString address = QString::fromUtf8(bus.address());
        return QDBusConnection::connectToBus(address, name + QLatin1Char('@') + address);
    }

    // The service on the test's bus, once NetworkManager's first answer has come.
    std::unique_ptr<SystemConnectivityService> readyService()
    {
        auto report = std::make_unique<os::NetworkManagerConnectivity>(connection(QStringLiteral("app")));
        // Taken before ownership moves into the service; it stays valid as long as the service
        // lives.
        auto *reading = report.get();
        auto service = std::make_unique<SystemConnectivityService>(std::move(report));
        // Attached before waiting, so a change caused by the first answer is recorded. Each call
        // replaces the spy of the previous service.
        changes = std::make_unique<QSignalSpy>(service.get(), &ConnectivityService::connectivityChanged);
        EXPECT_TRUE(waitUntil([reading] { return reading->isReady(); }, 10000));
        return service;
    }

    // Flattens the spy's record into the announced lists, oldest first; each signal carries its
    // list as its first argument.
    std::vector<QStringList> reported() const
    {
        std::vector<QStringList> lists;
        for (const QList<QVariant> &call : *changes)
            lists.push_back(call.at(0).toStringList());
        return lists;
    }

    PrivateSessionBus bus;
    std::unique_ptr<QSignalSpy> changes;
};

// One pair of property values and the kinds the service must derive from it.
struct KindsCase
{
    uint connectivity;
    const char *primaryType;
    QStringList kinds;
};

TEST_F(SystemConnectivityServiceTest, TheFirstAnswerGivesTheConnectionKinds)
{
    // Both properties matter: the wireless type gives wifi with 4 but none with 1, and the
    // ethernet type gives ethernet with 4 but other with 0.
    const KindsCase cases[] = {
        {4, "802-11-wireless", {"wifi"}},
        {4, "802-3-ethernet", {"ethernet"}},
        {3, "gsm", {"mobile"}},
        {2, "cdma", {"mobile"}},
        {4, "vpn", {"other"}},
        {1, "802-11-wireless", {"none"}},
        {0, "802-3-ethernet", {"other"}},
    };
    for (const KindsCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.connectivity << " " << c.primaryType);
        // The pair makes the connection name unique, for example nm-4-vpn, so no two fakes share a
        // connection. The service uses yet another one, so the messages really cross the bus.
        FakeNetworkManager manager(connection(QStringLiteral("nm-%1-%2").arg(c.connectivity).arg(QLatin1String(c.primaryType))),
                                   c.connectivity, QString::fromLatin1(c.primaryType));
        ASSERT_TRUE(manager.publish());
        auto service = readyService();
        EXPECT_TRUE(service->hasBackend());
        EXPECT_EQ(QCoro::waitFor(service->checkConnectivity()), c.kinds);
        // Until the answer every query was {"other"}: only an answer that differs is a change.
        const std::vector<QStringList> expected = c.kinds == QStringList{"other"} ? std::vector<QStringList>{}
                                                                                  : std::vector<QStringList>{c.kinds};
        EXPECT_EQ(reported(), expected);
    }
}

TEST_F(SystemConnectivityServiceTest, ChangesOnTheBusAreReportedWhenTheKindsDiffer)
{
    FakeNetworkManager manager(connection(QStringLiteral("nm")), 4, QStringLiteral("802-11-wireless"));
    ASSERT_TRUE(manager.publish());
    auto service = readyService();
    // Drops the change to wifi that the first answer caused, so the counts below start at zero.
    changes->clear();

    manager.change({{QStringLiteral("Connectivity"), 1u}});
    ASSERT_TRUE(waitUntil([&] { return changes->size() == 1; }, 10000));
    EXPECT_EQ(QCoro::waitFor(service->checkConnectivity()), QStringList{"none"});
    // Another connection type while there is no connectivity leaves the kinds as they are.
    manager.change({{QStringLiteral("PrimaryConnectionType"), QStringLiteral("802-3-ethernet")}});
    // Sent right after the type change, and the bus keeps one sender's order. Had the type change
    // been announced, it would come second in the list; the expected second entry is ethernet,
    // which also proves that the type was remembered while offline.
    manager.change({{QStringLiteral("Connectivity"), 4u}});
    ASSERT_TRUE(waitUntil([&] { return changes->size() == 2; }, 10000));
    EXPECT_EQ(reported(), (std::vector<QStringList>{{"none"}, {"ethernet"}}));
}

TEST_F(SystemConnectivityServiceTest, WithoutNetworkManagerOrABusTheProbeAloneDecides)
{
    {
        auto service = readyService(); // nobody owns NetworkManager's name on this bus
        EXPECT_FALSE(service->hasBackend());
        EXPECT_EQ(QCoro::waitFor(service->checkConnectivity()), QStringList{"other"});
        EXPECT_TRUE(reported().empty());
    }
    // Built by hand because readyService() always uses the working bus. The report must become
    // ready even without a connection, otherwise the wait below runs out.
    auto report = std::make_unique<os::NetworkManagerConnectivity>(
        QDBusConnection::connectToBus(QStringLiteral("disabled:"), QStringLiteral("no-bus")));
    auto *reading = report.get();
    SystemConnectivityService service(std::move(report));
    ASSERT_TRUE(waitUntil([reading] { return reading->isReady(); }, 10000));
    EXPECT_FALSE(service.hasBackend());
    EXPECT_EQ(QCoro::waitFor(service.checkConnectivity()), QStringList{"other"});
}

} // namespace
} // namespace vexo::test
