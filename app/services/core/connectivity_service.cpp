/*
 * Turns NetworkManager's state into a list holding one connection kind and signals when that list
 * changes. The first reading and each later change end in onPlatformChange, which compares a fresh
 * currentKinds with m_lastReported. Queries don't wait for the bus: they map whatever state the
 * report holds at that moment.
 */
#include "services/core/connectivity_service.h"

#include "platform/os/network_manager_connectivity.h"

namespace vexo {

SystemConnectivityService::SystemConnectivityService(QObject *parent)
    : SystemConnectivityService(std::make_unique<os::NetworkManagerConnectivity>(QDBusConnection::systemBus()), parent)
{
}

SystemConnectivityService::SystemConnectivityService(std::unique_ptr<os::NetworkManagerConnectivity> report, QObject *parent)
    : ConnectivityService(parent)
    , m_report(std::move(report))
{
    // A child as well, so what it reports later is logged as this window's; the member deletes it first.
    m_report->setParent(this);
    connect(m_report.get(), &os::NetworkManagerConnectivity::ready, this, &SystemConnectivityService::onFirstReading);
    connect(m_report.get(), &os::NetworkManagerConnectivity::changed, this, &SystemConnectivityService::onPlatformChange);
    // Sets the baseline before onFirstReading can run. A report that is already ready then
    // compares equal and emits nothing from the constructor, where no listener can be connected
    // yet.
    m_lastReported = currentKinds();
    if (m_report->isReady())
        onFirstReading();
}

void SystemConnectivityService::onFirstReading()
{
    if (!m_report->state())
        qInfo() << "[Connectivity] no platform connectivity report, probing only";
    onPlatformChange();
}

SystemConnectivityService::~SystemConnectivityService() = default;

bool SystemConnectivityService::hasBackend() const
{
    return m_report->state().has_value();
}

QStringList SystemConnectivityService::currentKinds() const
{
    const std::optional<os::NetworkManagerState> &state = m_report->state();
    // hasConnectivity refuses exactly {"none"}, so an unknown state must not map to it.
    if (!state || state->connectivity == os::NetworkManagerState::kConnectivityUnknown)
        return {QStringLiteral("other")};
    if (state->connectivity == os::NetworkManagerState::kConnectivityNone)
        return {QStringLiteral("none")};
    const QString &type = state->primaryConnectionType;
    if (type == QLatin1String("802-11-wireless"))
        return {QStringLiteral("wifi")};
    if (type == QLatin1String("802-3-ethernet"))
        return {QStringLiteral("ethernet")};
    if (type == QLatin1String("gsm") || type == QLatin1String("cdma"))
        return {QStringLiteral("mobile")};
    return {QStringLiteral("other")};
}

QCoro::Task<QStringList> SystemConnectivityService::checkConnectivity()
{
    co_return currentKinds();
}

void SystemConnectivityService::onPlatformChange()
{
    const QStringList kinds = currentKinds();
    // A state change that leaves the kind alone stays silent: Wi-Fi moving between two levels
    // other than none and unknown is "wifi" both times.
    if (kinds == m_lastReported)
        return;
    m_lastReported = kinds;
    emit connectivityChanged(kinds);
}

} // namespace vexo
