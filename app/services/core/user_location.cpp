/*
 * Turns the device position into province, city and district names. ensureUserLocation() loads the
 * cache, asks for permission and position, shifts the position to GCJ-02 and hands it to lookup(),
 * which reuses the cached place or queries the geocoding service. Every result of askService(),
 * good or bad, goes through store(), which updates memory first and then the preference store.
 * m_inFlight makes later callers wait for the run in progress, and ensureForChatSession() skips
 * the run once this process has usable coordinates.
 */
#include "services/core/user_location.h"

#include "common/json_read.h"
#include "common/json_text_form.h"
#include "common/next_signal.h"
#include "common/preference_store.h"
#include "network/http_json.h"
#include "network/http_manager.h"

#include <QJsonDocument>


#include <cmath>

namespace vexo {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kA = 6378245.0;
constexpr double kEe = 0.006693421622965943;

// Fixed notation keeps small values free of exponents: 0.000012 stays "0.000012".
QString sixDecimals(double value)
{
    return QString::number(value, 'f', 6);
}

// Coordinates in logs stop at two decimals (about a kilometre).
QString coordinateForLog(double value)
{
    return QString::number(value, 'f', 2);
}

// Brings stored coordinate text to the precision lookup() compares at; text that is not a number
// comes back unchanged.
QString fourDecimals(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? QString::number(value, 'f', 4) : text;
}

// The first element stands for a list; absent reads as "", other values as their text form.
json::WireValue firstOfList(const json::WireValue &value)
{
    return value.isArray() && value.size() > 0 ? value.at(0) : value;
}

QString nameFrom(const json::WireValue &raw)
{
    return json::textOrEmpty(firstOfList(raw));
}

QString jsonText(const json::WireValue &value)
{
    // Coordinates keep every digit they came with; 'g' with a fixed precision cut them.
    if (value.isString() || json::isNumber(value))
        return json::textForm(value);
    return {};
}

} // namespace

CoordResult CoordTransform::transformWGS84toGCJ02(double longitude, double latitude)
{
    // The bounds are a plain rectangle with its edges excluded. The test is negated so that NaN,
    // which fails every comparison, also returns unchanged.
    if (!(longitude > 72.004 && longitude < 135.05 && latitude > 3.86 && latitude < 53.55))
        return {longitude, latitude};
    const double x = longitude - 105.0;
    const double y = latitude - 35.0;
    const double t = 20.0 * std::sin(6.0 * kPi * x) + 20.0 * std::sin(2.0 * kPi * x);
    // x and y are degrees from 105 E, 35 N, and dLat and dLng are offsets in metres. At that
    // origin every sine and product is zero, leaving dLat = -100 and dLng = 300. The square roots
    // take the absolute value because x is negative west of 105.
    const double dLat = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::abs(x))
                        + (2.0 / 3.0)
                              * (t + 20.0 * std::sin(kPi * y) + 40.0 * std::sin(kPi * y / 3.0)
                                 + 160.0 * std::sin(kPi * y / 12.0) + 320.0 * std::sin(kPi * y / 30.0));
    const double dLng = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::abs(x))
                        + (2.0 / 3.0)
                              * (t + 20.0 * std::sin(kPi * x) + 40.0 * std::sin(kPi * x / 3.0)
                                 + 150.0 * std::sin(kPi * x / 12.0) + 300.0 * std::sin(kPi * x / 30.0));
    const double r = latitude * kPi / 180.0;
    const double m = 1.0 - kEe * std::sin(r) * std::sin(r);
    const double sqrtM = std::sqrt(m);
    // Metres become degrees by dividing by the ellipsoid's radii at this latitude; 6335552.717 is
    // kA * (1 - kEe), so it must change with them. The origin's 300 m east and 100 m south give
    // about +0.0033 and -0.0009 degrees.
    return {longitude + dLng * 180.0 / (kA / sqrtM * std::cos(r) * kPi),
            latitude + dLat * 180.0 / (6335552.717000426 / (m * sqrtM) * kPi)};
}

// The initializers follow the field order of UserLocation, so reordering the struct would silently
// swap values, all of them being strings.
UserLocation UserLocation::fromJson(const json::WireValue &json)
{
    return {jsonText(json::at(json, "province")), jsonText(json::at(json, "city")), jsonText(json::at(json, "district")),
            jsonText(json::at(json, "longitude")), jsonText(json::at(json, "latitude"))};
}

QJsonObject UserLocation::toJson() const
{
    return {{"province", province}, {"city", city}, {"district", district}, {"longitude", longitude},
            {"latitude", latitude}};
}

bool UserLocation::hasCoordinates() const
{
    // Zero is matched as text, and "0.000000" is what sixDecimals() writes for it. One unusable
    // coordinate rejects the pair.
    const auto usable = [](const QString &v) {
        return !v.isEmpty() && v != QLatin1String("0") && v != QLatin1String("0.000000");
    };
    return usable(longitude) && usable(latitude);
}

UserLocationService::UserLocationService(HttpManager &http, std::shared_ptr<PreferenceStore> prefs,
                                         GeocodeSettings settings, Sources sources, QObject *parent)
    : QObject(parent), m_http(http), m_prefs(std::move(prefs)), m_settings(std::move(settings)),
      m_sources(std::move(sources))
{
}

// Only a successful read fills m_cached; with absent or unreadable text, the next call tries the
// preference store again.
std::optional<UserLocation> UserLocationService::loadCached()
{
    if (m_cached)
        return m_cached;
    const QString text = m_prefs->getString(kPreferenceKey).value_or(QString());
    if (text.isEmpty())
        return std::nullopt;
    QString error;
    const std::optional<json::WireTree> stored = json::WireTree::parse(text.toUtf8(), &error);
    if (!stored) {
        qWarning().noquote() << "[UserLocationService] loadCached failed: " + error;
        return std::nullopt;
    }
    // Text can be valid JSON and still not be an object, such as a bare number or list; that
    // counts as no cache.
    if (!stored->root().isMap())
        return std::nullopt;
    m_cached = UserLocation::fromJson(stored->root());
    return m_cached;
}

void UserLocationService::store(const UserLocation &location)
{
    // Memory is set before the write, so a failed write still leaves this process with the new
    // location.
    m_cached = location;
    const QString text = QString::fromUtf8(QJsonDocument(location.toJson()).toJson(QJsonDocument::Compact));
    if (!m_prefs->setString(kPreferenceKey, text))
        qWarning("[UserLocationService] persist failed: the preference store could not be written");
}

// Reads the names from memory only, so loadCached() has to run first, as lookup() does; without a
// cache the names stay empty.
UserLocation UserLocationService::withCachedNames(double longitude, double latitude) const
{
    UserLocation location;
    if (m_cached) {
        location.province = m_cached->province;
        location.city = m_cached->city;
        location.district = m_cached->district;
    }
    location.longitude = sixDecimals(longitude);
    location.latitude = sixDecimals(latitude);
    return location;
}

QCoro::Task<UserLocation> UserLocationService::askService(double longitude, double latitude)
{
    if (m_settings.baseUrl.isEmpty()) {
        // Without a configured service the key never leaves for some other host.
        qWarning("[UserLocationService] regeo failed: no geocoding service configured\n");
        const UserLocation location = withCachedNames(longitude, latitude);
        store(location);
        co_return location;
    }
    HttpGetArgs args;
    args.skipCommonHeaders = true;
    // The service takes one "longitude,latitude" parameter, longitude first, for example
    // "116.397428,39.909230".
    args.query = {{QStringLiteral("key"), m_settings.key},
                  {QStringLiteral("location"), sixDecimals(longitude) + QLatin1Char(',') + sixDecimals(latitude)}};
    const HttpResult result = co_await m_http.get(m_settings.baseUrl + QStringLiteral("/v3/geocode/regeo"), std::move(args));
    UserLocation location;
    location.longitude = sixDecimals(longitude);
    location.latitude = sixDecimals(latitude);
    // A failed request gets an empty envelope, so the reads below need no separate path for it.
    const HttpWireEnvelope envelope = result.ok() ? HttpJson::wireEnvelope(result) : HttpWireEnvelope();
    const json::WireValue body = json::objectOrEmpty(envelope.body);
    // Tells a reply without a status from one that reports a refusal. Both fall back to the cached
    // names, but only the second has info and infocode to log.
    const bool answered = result.ok() && !json::at(body, "status").isUndefined();
    if (!answered || jsonText(json::at(body, "status")) != QLatin1String("1")) {
        // Failed: keep the names we had, take the new coordinates.
        if (!answered)
            qWarning().noquote() << "[UserLocationService] regeo failed: "
                                        + (result.error ? result.error->describe() : QStringLiteral("no status")) + "\n";
        else
            qWarning().noquote() << QStringLiteral("[UserLocationService] amap status=%1 info=%2 infocode=%3")
                                        .arg(jsonText(json::at(body, "status")), jsonText(json::at(body, "info")),
                                             jsonText(json::at(body, "infocode")));
        location = withCachedNames(longitude, latitude);
        store(location);
        co_return location;
    }
    const json::WireValue component = json::objectAt(json::objectAt(body, "regeocode"), "addressComponent");
    location.province = nameFrom(json::at(component, "province"));
    location.district = nameFrom(json::at(component, "district"));
    // Municipalities come back with an empty city list: the province stands in.
    const json::WireValue city = firstOfList(json::at(component, "city"));
    // An empty list passes through firstOfList() unchanged and is not a string, so the province is
    // used; a list holding one name yields that name.
    location.city = city.isString() && !city.utf8().isEmpty() ? city.toString() : location.province;
    store(location);
    qInfo().noquote() << QStringLiteral("[UserLocationService] resolved: %1 %2 %3 (%4,%5)")
                             .arg(location.province, location.city, location.district, coordinateForLog(longitude), coordinateForLog(latitude));
    co_return location;
}

QCoro::Task<std::optional<UserLocation>> UserLocationService::lookup(double longitude, double latitude)
{
    // Exactly (0, 0) is taken as no position; ensureUserLocation() then keeps the cached result.
    if (longitude == 0 && latitude == 0)
        co_return std::nullopt;
    const std::optional<UserLocation> cached = loadCached();
    // Both sides are rounded to four decimals, so a cached 116.397428 matches 116.39741, both
    // being 116.3974. It is rounding and not distance: 116.39744 and 116.39746 differ. A hit
    // returns the cached coordinates, not the ones passed in.
    if (cached && cached->hasCoordinates() && fourDecimals(cached->longitude) == QString::number(longitude, 'f', 4)
        && fourDecimals(cached->latitude) == QString::number(latitude, 'f', 4))
        co_return cached;
    co_return co_await askService(longitude, latitude);
}

QCoro::Task<std::optional<UserLocation>> UserLocationService::ensureUserLocation()
{
    // No co_await lies between this test and setting the flag, so a second caller on the same
    // thread cannot slip in and start another run. It gets the first run's result through the
    // signal.
    if (m_inFlight) {
        std::optional<UserLocation> shared = co_await nextSignal(this, &UserLocationService::resolutionFinished);
        co_return shared;
    }
    m_inFlight = true;
    // The cached location is the default result; no permission, no position or an empty lookup
    // leaves it in place.
    std::optional<UserLocation> result = loadCached();
    qInfo("[UserLocationService] ensure start (hasCache=%s)", result && result->hasCoordinates() ? "true" : "false");
    bool granted = false;
    // An unset permission source counts as refused, and the position is never requested without a
    // grant.
    if (m_sources.permitted)
        granted = co_await m_sources.permitted();
    qInfo("[UserLocationService] permission granted=%s", granted ? "true" : "false");
    std::optional<CoordResult> position;
    if (granted && m_sources.position)
        position = co_await m_sources.position();
    if (!granted) {
        qInfo("[UserLocationService] location permission not granted");
    } else if (!position) {
        qInfo("[UserLocationService] failed to get coordinates");
    } else {
        qInfo().noquote() << QStringLiteral("[UserLocationService] wgs84=(%1,%2)")
                                 .arg(coordinateForLog(position->longitude), coordinateForLog(position->latitude));
        const CoordResult gcj = CoordTransform::transformWGS84toGCJ02(position->longitude, position->latitude);
        qInfo().noquote() << QStringLiteral("[UserLocationService] gcj02=(%1,%2)").arg(coordinateForLog(gcj.longitude), coordinateForLog(gcj.latitude));
        if (auto found = co_await lookup(gcj.longitude, gcj.latitude))
            result = found;
    }
    // The flag is cleared before the signal, so a waiter that resumes and calls again starts a new
    // run instead of waiting for a signal already sent.
    m_inFlight = false;
    emit resolutionFinished(result);
    co_return result;
}

QCoro::Task<std::optional<UserLocation>> UserLocationService::ensureForChatSession()
{
    const auto cached = loadCached();
    // A location read from an earlier run's cache is not enough by itself: the flag requires one
    // pass through ensureUserLocation() in this process first.
    if (m_resolvedThisRun && cached && cached->hasCoordinates())
        co_return cached;
    auto result = co_await ensureUserLocation();
    // Usable coordinates set the flag whether they are fresh or the cached fallback; otherwise the
    // next call tries again.
    if (result && result->hasCoordinates())
        m_resolvedThisRun = true;
    co_return result;
}

} // namespace vexo
