/*
 * Reads gateway and front-end URLs from a JSON file, normalises them and lets two environment
 * variables replace them. load() fills each environment's slot from the file first and applies the
 * overrides after it, so a usable override ends up in all four slots. Unusable text becomes an
 * empty string at the normalising step, the same value a slot has when nothing is configured.
 */
#include "app/gateway_settings.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUrl>

namespace vexo {

namespace {
bool isWebUrl(const QUrl &url)
{
    // A bare host name parses as a relative path with no scheme and no host, so it is turned down.
    return url.isValid() && !url.host().isEmpty()
           && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}
// A web front-end URL as stored: http(s) with a host, without query and fragment; empty when unusable.
QString normaliseFrontendUrl(const QString &text)
{
    const QUrl url(text.trimmed());
    return isWebUrl(url) ? url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment) : QString();
}
} // namespace

QString GatewaySettings::normaliseGatewayUrl(const QString &text)
{
    QString trimmed = text.trimmed();
    // Slashes go before the path test: a host followed by "//" passes, one followed by "/api"
    // still has a path and gives an empty result.
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!isWebUrl(url) || !url.path().isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
        return {};
    return url.toString();
}

QString GatewaySettings::shareHost(AppEnvironment environment) const
{
    return QUrl(frontend(environment)).host();
}

QString GatewaySettings::shareOrigin(AppEnvironment environment) const
{
    const QUrl url(frontend(environment));
    if (url.host().isEmpty())
        return {};
    // Port 5000 with the path "/app" keeps the port and loses the path.
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

GatewaySettings GatewaySettings::load(const QString &filePath, const std::optional<QString> &overrideUrl,
                                      const std::optional<QString> &frontendOverrideUrl)
{
    GatewaySettings settings;
    QFile file(filePath);
    // A missing file is not an error: the slots stay empty and nothing is logged.
    if (file.exists()) {
        QJsonParseError error{};
        const QJsonDocument doc = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &error)
                                                                 : QJsonDocument();
        if (!doc.isObject())
            qWarning().noquote() << "[GatewaySettings] unreadable settings file" << filePath;
        // Qt's JSON lookups give empty objects and strings for absent or wrongly typed values, so
        // after a failed parse these lines run through and leave everything empty.
        const QJsonObject gateways = doc.object().value(QStringLiteral("gateways")).toObject();
        const QJsonObject frontends = doc.object().value(QStringLiteral("frontends")).toObject();
        const QJsonObject geocode = doc.object().value(QStringLiteral("geocode")).toObject();
        settings.geocodeBaseUrl = normaliseGatewayUrl(geocode.value(QStringLiteral("baseUrl")).toString());
        settings.geocodeKey = geocode.value(QStringLiteral("key")).toString().trimmed();
        settings.supportEmail =
            doc.object().value(QStringLiteral("support")).toObject().value(QStringLiteral("email")).toString().trimmed();
        for (AppEnvironment environment : kAppEnvironments) {
            const QString name = appEnvironmentName(environment);
            const QString gateway = gateways.value(name).toString();
            // The enumerator's position is the slot, pro 0 to dev 3, so the enum and the arrays
            // must keep the same size.
            settings.gateways[size_t(environment)] = normaliseGatewayUrl(gateway);
            // Only text that was given and then refused is logged; an absent entry stays quiet.
            if (!gateway.isEmpty() && settings.gateways[size_t(environment)].isEmpty())
                qWarning().noquote() << "[GatewaySettings] ignoring gateway URL of" << name;
            settings.frontends[size_t(environment)] = normaliseFrontendUrl(frontends.value(name).toString());
        }
    }
    // A blank override counts as unset; a refused one is logged and the file's values stay.
    if (overrideUrl && !overrideUrl->trimmed().isEmpty()) {
        const QString gateway = normaliseGatewayUrl(*overrideUrl);
        if (gateway.isEmpty())
            qWarning().noquote() << "[GatewaySettings] ignoring" << kOverrideVariable << "(not an http(s) origin)";
        else
            settings.gateways.fill(gateway);
    }
    if (frontendOverrideUrl && !frontendOverrideUrl->trimmed().isEmpty()) {
        const QString frontend = normaliseFrontendUrl(*frontendOverrideUrl);
        if (frontend.isEmpty())
            qWarning().noquote() << "[GatewaySettings] ignoring" << kFrontendOverrideVariable << "(not an http(s) URL)";
        else
            settings.frontends.fill(frontend);
    }
    return settings;
}

QString GatewaySettings::defaultFilePath()
{
    // This folder depends on the application and organisation names, so they must be set before
    // the first call.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("gateways.json"));
}

GatewaySettings GatewaySettings::loadForProcess()
{
    const auto variable = [](const char *name) -> std::optional<QString> {
        if (!qEnvironmentVariableIsSet(name))
            return std::nullopt;
        return qEnvironmentVariable(name);
    };
    return load(defaultFilePath(), variable(kOverrideVariable), variable(kFrontendOverrideVariable));
}

} // namespace vexo
