/*
 * Builds the callback URLs for browser flows and sorts incoming URLs back to the flow they belong
 * to. Every built URL starts with the market's scheme from resolveScheme. On the way in,
 * isAppCallbackUrl checks scheme and host, while the per-flow tests look only at host, path and,
 * for the calendar, the query. A caller that cares about the scheme must therefore ask
 * isAppCallbackUrl first.
 */
#include "services/core/desktop_custom_protocol.h"

#include <QUrlQuery>

namespace vexo {

QString DesktopCustomProtocol::resolveScheme(AppMarket market)
{
    return market == AppMarket::overseas ? QStringLiteral("zezovirivaze") : QStringLiteral("revidarozu");
}

QString DesktopCustomProtocol::connectorOAuthReturnUri(AppMarket market)
{
    return resolveScheme(market) + QStringLiteral("://connector/oauth-complete");
}

QString DesktopCustomProtocol::calendarOAuthSchemeTemplate(AppMarket market)
{
    return resolveScheme(market)
        + QStringLiteral("://calendar?provider=${provider.value}&env=${flavorValue}&requestId=${requestId}");
}

QString DesktopCustomProtocol::googleLoginCallbackScheme(AppMarket market)
{
    return resolveScheme(market) + QStringLiteral("://google-login");
}

QString DesktopCustomProtocol::appleLoginCallbackScheme(AppMarket market)
{
    return resolveScheme(market) + QStringLiteral("://apple-login");
}

namespace {

QString lowerHost(const QUrl &url)
{
    return url.host(QUrl::FullyDecoded).toLower();
}

QString lowerPath(const QUrl &url)
{
    return url.path(QUrl::FullyDecoded).toLower();
}

} // namespace

const QStringList &knownCallbackHosts()
{
    static const QStringList hosts{QStringLiteral("google-login"), QStringLiteral("apple-login"),
                                   QStringLiteral("connector"), QStringLiteral("calendar")};
    return hosts;
}

bool isAppCallbackUrl(const QUrl &url, AppMarket market)
{
    if (!url.isValid() || url.scheme().compare(DesktopCustomProtocol::resolveScheme(market), Qt::CaseInsensitive) != 0)
        return false;
    // The whole host must equal a list entry, so a new flow with its own host has to be added to
    // knownCallbackHosts too.
    return knownCallbackHosts().contains(lowerHost(url));
}

QString callbackQueryValue(const QUrl &url, const QString &name)
{
    return QUrlQuery(url).queryItemValue(name, QUrl::FullyDecoded).trimmed();
}

bool isGoogleLoginCallback(const QUrl &url)
{
    return lowerHost(url) == QLatin1String("google-login") || lowerPath(url).contains(QLatin1String("google-login"));
}

bool isAppleLoginCallback(const QUrl &url)
{
    return lowerHost(url) == QLatin1String("apple-login") || lowerPath(url).contains(QLatin1String("apple-login"));
}

bool isConnectorOAuthCallback(const QUrl &url)
{
    const QString host = lowerHost(url);
    const QString path = lowerPath(url);
    if (host == QLatin1String("connector") && path.contains(QLatin1String("oauth-complete")))
        return true;
    return (host + path).contains(QLatin1String("connector/oauth-complete"));
}

bool isCalendarOAuthCallback(const QUrl &url)
{
    const QString target = lowerHost(url) + lowerPath(url);
    // Sign-in URLs are ruled out first, since one carrying provider=google would otherwise pass
    // the provider test below.
    if (target.contains(QLatin1String("google-login")) || target.contains(QLatin1String("apple-login")))
        return false;
    if (target.contains(QLatin1String("calendar")) || target.contains(QLatin1String("outlook")))
        return true;
    const QString provider = QUrlQuery(url).queryItemValue(QStringLiteral("provider"), QUrl::FullyDecoded).toLower();
    return provider == QLatin1String("google") || provider == QLatin1String("outlook");
}

QStringList callbackFlowsOf(const QUrl &url)
{
    QStringList flows;
    if (isGoogleLoginCallback(url))
        flows << QStringLiteral("google-login");
    if (isAppleLoginCallback(url))
        flows << QStringLiteral("apple-login");
    if (isConnectorOAuthCallback(url))
        flows << QStringLiteral("connector");
    if (isCalendarOAuthCallback(url))
        flows << QStringLiteral("calendar");
    return flows;
}

bool callbackTokenMatches(const QString &urlToken, const QString &pendingToken)
{
    return urlToken.isEmpty() || pendingToken.isEmpty() || urlToken == pendingToken;
}

} // namespace vexo
