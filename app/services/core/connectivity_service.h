#pragma once

#include <QObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>

namespace vexo {

namespace os {
class NetworkManagerConnectivity;
} // namespace os

// The platform's connectivity report as lists of connection kinds ("wifi", "ethernet", "mobile",
// "other", "none"). A list has connectivity unless it is exactly {"none"}.
class ConnectivityService : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~ConnectivityService() override = default;

    virtual QCoro::Task<QStringList> checkConnectivity() = 0;

    [[nodiscard]] static bool hasConnectivity(const QStringList &kinds)
    {
        return !(kinds.size() == 1 && kinds.first() == QLatin1String("none"));
    }

signals:
    // Only when the list differs from the last one reported.
    void connectivityChanged(const QStringList &kinds);
    void connectivityError();
};

// The desktop's report (NetworkManager on the system bus). Until its first answer, and where there
// is none, every query answers {"other"}, so the probe alone decides; the answer, when it differs,
// comes as a change.
class SystemConnectivityService final : public ConnectivityService
{
    Q_OBJECT

public:
    explicit SystemConnectivityService(QObject *parent = nullptr);
    explicit SystemConnectivityService(std::unique_ptr<os::NetworkManagerConnectivity> report, QObject *parent = nullptr);
    ~SystemConnectivityService() override;

    QCoro::Task<QStringList> checkConnectivity() override;
    [[nodiscard]] bool hasBackend() const;

private:
    [[nodiscard]] QStringList currentKinds() const;
    void onFirstReading();
    void onPlatformChange();

    std::unique_ptr<os::NetworkManagerConnectivity> m_report;
    QStringList m_lastReported;
};

} // namespace vexo
