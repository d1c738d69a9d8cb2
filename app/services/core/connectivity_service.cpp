#include "services/core/connectivity_service.h"

#include <QNetworkInformation>

namespace vexo {

SystemConnectivityService::SystemConnectivityService(QObject *parent)
    : ConnectivityService(parent)
{
    // The platform object is Qt's own, shared by the process; we only read it.
    m_hasBackend = QNetworkInformation::loadDefaultBackend() && QNetworkInformation::instance();
    if (!m_hasBackend) {
        qInfo() << "[Connectivity] no platform connectivity report, probing only";
        return;
    }
    auto *info = QNetworkInformation::instance();
    connect(info, &QNetworkInformation::reachabilityChanged, this, &SystemConnectivityService::onPlatformChange);
    connect(info, &QNetworkInformation::transportMediumChanged, this, &SystemConnectivityService::onPlatformChange);
    m_lastReported = currentKinds();
}

QStringList SystemConnectivityService::currentKinds() const
{
    auto *info = m_hasBackend ? QNetworkInformation::instance() : nullptr;
    if (!info)
        return {QStringLiteral("other")};
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return {QStringLiteral("none")};
    case QNetworkInformation::Reachability::Unknown:
        return {QStringLiteral("other")};
    default:
        break;
    }
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return {QStringLiteral("ethernet")};
    case QNetworkInformation::TransportMedium::WiFi:
        return {QStringLiteral("wifi")};
    case QNetworkInformation::TransportMedium::Cellular:
        return {QStringLiteral("mobile")};
    default:
        return {QStringLiteral("other")};
    }
}

QCoro::Task<QStringList> SystemConnectivityService::checkConnectivity()
{
    co_return currentKinds();
}

void SystemConnectivityService::onPlatformChange()
{
    const QStringList kinds = currentKinds();
    if (kinds == m_lastReported)
        return;
    m_lastReported = kinds;
    emit connectivityChanged(kinds);
}

} // namespace vexo
