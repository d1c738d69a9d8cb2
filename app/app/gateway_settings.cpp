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
    return url.isValid() && !url.host().isEmpty()
           && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}
} // namespace

QString GatewaySettings::normaliseGatewayUrl(const QString &text)
{
    QString trimmed = text.trimmed();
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

GatewaySettings GatewaySettings::load(const QString &filePath, const std::optional<QString> &overrideUrl)
{
    GatewaySettings settings;
    QFile file(filePath);
    if (file.exists()) {
        QJsonParseError error{};
        const QJsonDocument doc = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &error)
                                                                 : QJsonDocument();
        if (!doc.isObject())
            qWarning().noquote() << "[GatewaySettings] unreadable settings file" << filePath;
        const QJsonObject gateways = doc.object().value(QStringLiteral("gateways")).toObject();
        const QJsonObject frontends = doc.object().value(QStringLiteral("frontends")).toObject();
        const QJsonObject geocode = doc.object().value(QStringLiteral("geocode")).toObject();
        settings.geocodeBaseUrl = normaliseGatewayUrl(geocode.value(QStringLiteral("baseUrl")).toString());
        settings.geocodeKey = geocode.value(QStringLiteral("key")).toString().trimmed();
        for (AppEnvironment environment : kAppEnvironments) {
            const QString name = appEnvironmentName(environment);
            const QString gateway = gateways.value(name).toString();
            settings.gateways[size_t(environment)] = normaliseGatewayUrl(gateway);
            if (!gateway.isEmpty() && settings.gateways[size_t(environment)].isEmpty())
                qWarning().noquote() << "[GatewaySettings] ignoring gateway URL of" << name;
            const QUrl frontend(frontends.value(name).toString().trimmed());
            if (isWebUrl(frontend))
                settings.frontends[size_t(environment)] = frontend.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
        }
    }
    if (overrideUrl && !overrideUrl->trimmed().isEmpty()) {
        const QString gateway = normaliseGatewayUrl(*overrideUrl);
        if (gateway.isEmpty())
            qWarning().noquote() << "[GatewaySettings] ignoring" << kOverrideVariable << "(not an http(s) origin)";
        else
            settings.gateways.fill(gateway);
    }
    return settings;
}

QString GatewaySettings::defaultFilePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("gateways.json"));
}

GatewaySettings GatewaySettings::loadForProcess()
{
    std::optional<QString> overrideUrl;
    if (qEnvironmentVariableIsSet(kOverrideVariable))
        overrideUrl = qEnvironmentVariable(kOverrideVariable);
    return load(defaultFilePath(), overrideUrl);
}

} // namespace vexo
