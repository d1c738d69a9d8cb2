#pragma once

#include <QObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace vexo {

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

// QNetworkInformation where the platform has a back end; without one every query answers
// {"other"}, so the probe alone decides.
class SystemConnectivityService final : public ConnectivityService
{
    Q_OBJECT

public:
    explicit SystemConnectivityService(QObject *parent = nullptr);

    QCoro::Task<QStringList> checkConnectivity() override;
    [[nodiscard]] bool hasBackend() const { return m_hasBackend; }

private:
    [[nodiscard]] QStringList currentKinds() const;
    void onPlatformChange();

    bool m_hasBackend = false;
    QStringList m_lastReported;
};

} // namespace vexo
