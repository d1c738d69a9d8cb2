#include "platform/os/network_manager_connectivity.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace vexo::os {

namespace {
const QString kNmService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNmPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kNmInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNmProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kConnectivity = QStringLiteral("Connectivity");
const QString kPrimaryType = QStringLiteral("PrimaryConnectionType");

// Applies the properties a reading or a change names; the others keep their value.
NetworkManagerState withValues(NetworkManagerState state, const QVariantMap &values)
{
    if (const auto it = values.constFind(kConnectivity); it != values.constEnd())
        state.connectivity = it->toUInt();
    if (const auto it = values.constFind(kPrimaryType); it != values.constEnd())
        state.primaryConnectionType = it->toString();
    return state;
}
} // namespace

NetworkManagerConnectivity::NetworkManagerConnectivity(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    if (!m_bus.isConnected()) {
        m_ready = true; // nothing to wait for: no ready() follows
        return;
    }
    // Subscribed before the reading, so no change between the two is lost.
    m_bus.connect(kNmService, kNmPath, kNmProperties, QStringLiteral("PropertiesChanged"), this,
                  SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    QDBusMessage call = QDBusMessage::createMethodCall(kNmService, kNmPath, kNmProperties, QStringLiteral("GetAll"));
    call << kNmInterface;
    // Read only a running NetworkManager; asking must not start one.
    call.setAutoStartService(false);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this); // owned by this
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *answer) {
        answer->deleteLater();
        const QDBusPendingReply<QVariantMap> reply = *answer;
        if (reply.isError()) {
            qInfo().noquote() << "[Connectivity] NetworkManager does not answer:" << reply.error().name();
            finishFirstReading(std::nullopt);
            return;
        }
        finishFirstReading(withValues(NetworkManagerState(), reply.value()));
    });
}

void NetworkManagerConnectivity::finishFirstReading(std::optional<NetworkManagerState> state)
{
    if (m_ready)
        return;
    m_ready = true;
    m_state = std::move(state);
    emit ready();
}

void NetworkManagerConnectivity::onPropertiesChanged(const QString &interfaceName, const QVariantMap &values,
                                                     const QStringList &)
{
    // A change before the first answer is part of what that answer reads.
    if (interfaceName != kNmInterface || !m_ready || !m_state)
        return;
    const NetworkManagerState next = withValues(*m_state, values);
    if (next == *m_state)
        return;
    m_state = next;
    emit changed();
}

} // namespace vexo::os
