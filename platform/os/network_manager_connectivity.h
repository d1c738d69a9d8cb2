#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace vexo::os {

// What NetworkManager reports of the desktop's network: its `Connectivity` value and the type of
// its primary connection ("802-11-wireless", "802-3-ethernet", "gsm", ...).
struct NetworkManagerState
{
    // NMConnectivityState: 0 unknown, 1 none, 2 portal, 3 limited, 4 full.
    static constexpr uint kConnectivityUnknown = 0;
    static constexpr uint kConnectivityNone = 1;

    uint connectivity = kConnectivityUnknown;
    QString primaryConnectionType;

    bool operator==(const NetworkManagerState &) const = default;
};

// The desktop's connectivity report, read from NetworkManager on the system bus (our stand-in for
// the connectivity report of other systems). The first reading is asked for without waiting;
// ready() follows its answer or its failure. Without a bus it is ready at once (no ready()
// follows); without a bus or NetworkManager there is no state.
class NetworkManagerConnectivity : public QObject
{
    Q_OBJECT

public:
    explicit NetworkManagerConnectivity(QDBusConnection bus, QObject *parent = nullptr);

    [[nodiscard]] bool isReady() const { return m_ready; }
    [[nodiscard]] const std::optional<NetworkManagerState> &state() const { return m_state; }

signals:
    void ready();
    // The state differs from the one before (only after ready()).
    void changed();

private slots:
    void onPropertiesChanged(const QString &interfaceName, const QVariantMap &values, const QStringList &invalidated);

private:
    void finishFirstReading(std::optional<NetworkManagerState> state);

    QDBusConnection m_bus;
    bool m_ready = false;
    std::optional<NetworkManagerState> m_state;
};

} // namespace vexo::os
