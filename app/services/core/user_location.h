#pragma once

#include "common/wire_tree.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class HttpManager;
class PreferenceStore;

struct CoordResult
{
    double longitude = 0;
    double latitude = 0;
};

class CoordTransform
{
public:
    // WGS-84 to the GCJ-02 datum (Krasovsky ellipsoid); points outside mainland bounds are unchanged.
    [[nodiscard]] static CoordResult transformWGS84toGCJ02(double longitude, double latitude);
};

struct UserLocation
{
    QString province;
    QString city;
    QString district;
    QString longitude;
    QString latitude;

    [[nodiscard]] static UserLocation fromJson(const json::WireValue &json);
    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] bool hasCoordinates() const;
};

// The reverse-geocoding service: where it lives and its web-service key, both settings.
struct GeocodeSettings
{
    QString baseUrl;
    QString key;
};

// The user's administrative location for the chat, cached under "QuarnUserLocation". Best-effort:
// every failure leaves the previous result in place.
class UserLocationService : public QObject
{
    Q_OBJECT

public:
    static inline const QString kPreferenceKey = QStringLiteral("QuarnUserLocation");

    struct Sources
    {
        // Whether location may be used now (the location permission).
        std::function<QCoro::Task<bool>()> permitted;
        // The device position in WGS-84 (longitude, latitude), or none.
        std::function<QCoro::Task<std::optional<CoordResult>>()> position;
    };

    UserLocationService(HttpManager &http, std::shared_ptr<PreferenceStore> prefs, GeocodeSettings settings,
                        Sources sources, QObject *parent = nullptr);

    std::optional<UserLocation> loadCached();
    QCoro::Task<std::optional<UserLocation>> ensureUserLocation();
    QCoro::Task<std::optional<UserLocation>> ensureForChatSession();
    // The names for GCJ-02 coordinates: the cached ones within the same 4th decimal, else the service's.
    QCoro::Task<std::optional<UserLocation>> lookup(double longitude, double latitude);

signals:
    void resolutionFinished(const std::optional<vexo::UserLocation> &location);

private:
    QCoro::Task<UserLocation> askService(double longitude, double latitude);
    void store(const UserLocation &location);
    [[nodiscard]] UserLocation withCachedNames(double longitude, double latitude) const;

    HttpManager &m_http;
    std::shared_ptr<PreferenceStore> m_prefs;
    GeocodeSettings m_settings;
    Sources m_sources;
    std::optional<UserLocation> m_cached;
    bool m_resolvedThisRun = false;
    bool m_inFlight = false;
};

} // namespace vexo
