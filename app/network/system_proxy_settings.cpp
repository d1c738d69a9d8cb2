/*
 * Reads the host's proxy report into typed settings and works out a proxy directive for a URL.
 * resolveProxyDirective() joins the two sources: the environment variables are asked first, and a
 * DIRECT from them passes the question on to the system settings. proxyFromDirective() then parses
 * the text back into Qt's proxy type, so the directive format written here and the one read there
 * must stay in step. Malformed entries are dropped rather than reported, which leaves the
 * remaining ones usable.
 */
#include "network/system_proxy_settings.h"

#include "common/standard_value_text.h"

#include <QProcessEnvironment>

#include <cmath>

namespace vexo {

namespace {

using engine::StandardValue;

// Gives text for whatever type the host sent: empty for a missing or null value, and the debug
// text when there is no plain conversion.
QString textOf(const StandardValue *value)
{
    if (!value || value->isNull())
        return {};
    if (std::optional<QString> text = standardValueText(*value))
        return *std::move(text);
    return value->debugText();
}

// Accepts the number types and text a host may send: 8080.0 and " 8080 " both give 8080, while
// "80a" gives none. The range is not checked here but in SystemProxyEndpoint::fromMap().
std::optional<qint64> portOf(const StandardValue *value)
{
    if (!value)
        return std::nullopt;
    if (const auto *i = value->asInt32())
        return *i;
    if (const auto *i = value->asInt64())
        return *i;
    if (const auto *d = value->asDouble()) {
        // Converting NaN or infinity to an integer is undefined, so they are refused first.
        if (!std::isfinite(*d))
            return std::nullopt;
        return qint64(std::trunc(*d));
    }
    if (const auto *s = value->asString()) {
        bool ok = false;
        const qint64 parsed = s->trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(parsed) : std::nullopt;
    }
    return std::nullopt;
}

QString directiveOf(const SystemProxyEndpoint &endpoint)
{
    const QString prefix = endpoint.kind == SystemProxyKind::socks ? QStringLiteral("SOCKS ") : QStringLiteral("PROXY ");
    return prefix + endpoint.host + QLatin1Char(':') + QString::number(endpoint.port);
}

// Expects the host in lower case, because the entries are lowered before the comparison.
bool hostMatchesNoProxy(const QString &host, const QString &noProxy)
{
    for (QString entry : noProxy.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        entry = entry.trimmed().toLower();
        if (entry.isEmpty())
            continue;
        if (entry == QLatin1String("*"))
            return true;
        // "host:port" entries match on the host.
        if (const qsizetype colon = entry.lastIndexOf(QLatin1Char(':')); colon > 0 && !entry.contains(QLatin1Char(']')))
            entry = entry.left(colon);
        // "*.corp" becomes ".corp" and is then treated like an entry written with a leading dot:
        // it matches "a.corp" and also "corp" itself.
        if (entry.startsWith(QLatin1String("*.")))
            entry = entry.mid(1);
        if (entry.startsWith(QLatin1Char('.'))) {
            // A plain entry covers subdomains too, but only at a dot: "corp" matches "a.corp" and
            // not "mycorp".
            if (host.endsWith(entry) || host == entry.mid(1))
                return true;
        } else if (host == entry || host.endsWith(QLatin1Char('.') + entry)) {
            return true;
        }
    }
    return false;
}

QString directiveFromProxyUrl(QString value)
{
    value = value.trimmed();
    if (value.isEmpty())
        return QStringLiteral("DIRECT");
    // Without a scheme, QUrl would not read "proxy:3128" as host and port. With the prefix it
    // does, and the result is "PROXY proxy:3128".
    if (!value.contains(QLatin1String("://")))
        value.prepend(QLatin1String("http://"));
    const QUrl url(value);
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("DIRECT");
    const bool socks = url.scheme().startsWith(QLatin1String("socks"));
    // A port missing from the value is filled in, so a "socks5" URL naming only a host ends in
    // ":1080" and the directive has a port in either case.
    const int port = url.port(socks ? 1080 : 80);
    return (socks ? QStringLiteral("SOCKS ") : QStringLiteral("PROXY ")) + url.host() + QLatin1Char(':') +
           QString::number(port);
}

QString envValue(const ProxyEnvironment &environment, const char *lower)
{
    const QString name = QString::fromLatin1(lower);
    // A lower-case variable that is set but blank counts as unset, and the upper-case name is then
    // tried. If that is missing too, the result is empty.
    if (const auto it = environment.constFind(name); it != environment.constEnd() && !it->trimmed().isEmpty())
        return *it;
    return environment.value(name.toUpper());
}

} // namespace

std::optional<SystemProxyEndpoint> SystemProxyEndpoint::fromMap(const engine::StandardValue &map)
{
    if (!map.isMap())
        return std::nullopt;
    const auto *enabled = map.find(QStringLiteral("enabled"));
    // Only a boolean true passes; the text "true" or the number 1 leaves the endpoint out.
    if (!enabled || !enabled->asBool() || !*enabled->asBool())
        return std::nullopt;
    SystemProxyEndpoint endpoint;
    endpoint.host = textOf(map.find(QStringLiteral("host"))).trimmed();
    const auto port = portOf(map.find(QStringLiteral("port")));
    // The range test also makes the narrowing to int below lossless.
    if (endpoint.host.isEmpty() || !port || *port < 1 || *port > 65535)
        return std::nullopt;
    endpoint.port = int(*port);
    // The kind comes from the entry itself, not from the slot it is stored in. A missing or
    // unknown kind is read as http.
    endpoint.kind = textOf(map.find(QStringLiteral("kind"))).toLower() == QLatin1String("socks") ? SystemProxyKind::socks
                                                                                                  : SystemProxyKind::http;
    return endpoint;
}

SystemProxySettings SystemProxySettings::fromMap(const engine::StandardValue &map)
{
    SystemProxySettings settings;
    if (!map.isMap())
        return settings;
    // Each slot is read on its own, so a disabled or malformed entry empties only that slot.
    if (const auto *v = map.find(QStringLiteral("http")))
        settings.http = SystemProxyEndpoint::fromMap(*v);
    if (const auto *v = map.find(QStringLiteral("https")))
        settings.https = SystemProxyEndpoint::fromMap(*v);
    if (const auto *v = map.find(QStringLiteral("socks")))
        settings.socks = SystemProxyEndpoint::fromMap(*v);
    if (const auto *bypass = map.find(QStringLiteral("bypassHosts")); bypass && bypass->asList()) {
        for (const auto &item : *bypass->asList()) {
            const QString text = textOf(&item).trimmed();
            if (!text.isEmpty())
                settings.bypassHosts.append(text);
        }
    }
    return settings;
}

QString SystemProxySettings::findProxy(const QUrl &url) const
{
    const QString host = url.host();
    if (host.isEmpty() || shouldBypass(host))
        return QStringLiteral("DIRECT");
    const QString scheme = url.scheme().toLower();
    std::optional<SystemProxyEndpoint> endpoint;
    // Secure URLs try https, then http, then socks; other URLs try http, then socks. With only
    // http set, a "wss" URL therefore uses the http endpoint.
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        endpoint = https ? https : http;
    else
        endpoint = http;
    if (!endpoint)
        endpoint = socks;
    return endpoint ? directiveOf(*endpoint) : QStringLiteral("DIRECT");
}

bool SystemProxySettings::shouldBypass(const QString &rawHost) const
{
    const QString host = rawHost.toLower();
    for (const QString &raw : bypassHosts) {
        const QString entry = raw.trimmed().toLower();
        if (entry.isEmpty())
            continue;
        // This token stands for all hosts that isLocalHost() accepts, and is not compared as a
        // name.
        if (entry == QLatin1String("<local>") || entry == QLatin1String("<local>;")) {
            if (isLocalHost(host))
                return true;
            continue;
        }
        if (entry == host)
            return true;
        // For "*.corp", mid(2) is "corp" and mid(1) is ".corp", so both the domain and its
        // subdomains bypass the proxy. Unlike in no_proxy, an entry without the star matches just
        // that one host.
        if (entry.startsWith(QLatin1String("*.")) && (host == entry.mid(2) || host.endsWith(entry.mid(1))))
            return true;
    }
    return false;
}

bool SystemProxySettings::isLocalHost(const QString &host)
{
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".local")))
        return true;
    for (const char *prefix : {"127.", "10.", "192.168.", "169.254."}) {
        if (host.startsWith(QLatin1String(prefix)))
            return true;
    }
    const QStringList parts = host.split(QLatin1Char('.'));
    // The private block beginning with 172 spans second parts 16 to 31, which a text prefix can't
    // express: 172.20 is local, 172.32 is not.
    if (parts.size() == 4 && parts[0] == QLatin1String("172")) {
        bool ok = false;
        const int second = parts[1].toInt(&ok);
        return ok && second >= 16 && second <= 31;
    }
    return false;
}

QString environmentProxyDirective(const QUrl &url, const ProxyEnvironment &environment)
{
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return QStringLiteral("DIRECT");
    if (hostMatchesNoProxy(host, envValue(environment, "no_proxy")))
        return QStringLiteral("DIRECT");
    const QString scheme = url.scheme().toLower();
    const bool secure = scheme == QLatin1String("https") || scheme == QLatin1String("wss");
    return directiveFromProxyUrl(envValue(environment, secure ? "https_proxy" : "http_proxy"));
}

ProxyEnvironment processProxyEnvironment()
{
    const auto env = QProcessEnvironment::systemEnvironment();
    ProxyEnvironment out;
    // These are the six names envValue() can ask for. Unset ones are left out of the map and read
    // back as empty.
    for (const char *name : {"http_proxy", "https_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY"}) {
        const QString key = QString::fromLatin1(name);
        if (env.contains(key))
            out.insert(key, env.value(key));
    }
    return out;
}

QString resolveProxyDirective(const QUrl &url, const std::optional<SystemProxySettings> &settings,
                              const ProxyEnvironment &environment)
{
    const QString fromEnvironment = environmentProxyDirective(url, environment);
    if (fromEnvironment != QLatin1String("DIRECT"))
        return fromEnvironment;
    if (settings) {
        const QString fromSettings = settings->findProxy(url);
        if (fromSettings != QLatin1String("DIRECT"))
            return fromSettings;
    }
    return QStringLiteral("DIRECT");
}

QUrl webSocketHandshakeUri(const QUrl &url)
{
    QUrl out = url;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("wss"))
        out.setScheme(QStringLiteral("https"));
    else if (scheme == QLatin1String("ws"))
        out.setScheme(QStringLiteral("http"));
    return out;
}

QNetworkProxy proxyFromDirective(const QString &directive)
{
    const bool socks = directive.startsWith(QLatin1String("SOCKS "));
    // DIRECT and any text with an unknown prefix end here. NoProxy is explicit, so Qt does not
    // fall back to an application-wide proxy.
    if (!socks && !directive.startsWith(QLatin1String("PROXY ")))
        return QNetworkProxy(QNetworkProxy::NoProxy);
    // Both prefixes are six characters long, including the space, so one offset serves both.
    const QString target = directive.mid(6);
    // The port follows the last colon, so a host that itself contains colons stays whole.
    const qsizetype colon = target.lastIndexOf(QLatin1Char(':'));
    return QNetworkProxy(socks ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy, target.left(colon),
                         quint16(target.mid(colon + 1).toUInt()));
}

bool isSystemProxyDisabled()
{
    return qEnvironmentVariable("VEXO_DISABLE_SYSTEM_PROXY") == QLatin1String("1");
}

} // namespace vexo
