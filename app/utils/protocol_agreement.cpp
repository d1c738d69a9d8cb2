/*
 * Builds agreement page links from a share host, and recognises existing ones by host and path so
 * that they can be moved to another share host. Building runs from slug to name to QUrl to encoded
 * string. Resolving parses the link, tests it, completes its query and swaps the host. Nothing
 * here keeps state.
 */
#include "utils/protocol_agreement.h"

#include <QUrl>
#include <QUrlQuery>

namespace vexo {

QString protocolAgreementSlugName(ProtocolAgreementSlug slug)
{
    switch (slug) {
    case ProtocolAgreementSlug::user:
        return QStringLiteral("user");
    case ProtocolAgreementSlug::privacy:
        return QStringLiteral("privacy");
    case ProtocolAgreementSlug::record:
        return QStringLiteral("record");
    }
    // Reached only by a value outside the enumerators; the name is then a null string.
    return {};
}

QUrl protocolAgreementUrl(const QString &shareHost, const QString &slugName, const QString &languageTag)
{
    const QString host = shareHost.trimmed();
    // The scheme is added before parsing, as QUrl would otherwise not see a bare host name as the
    // host.
    QUrl url(host.contains(QLatin1String("://")) ? host : QStringLiteral("https://") + host);
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + QStringLiteral("/share/agreement/") + slugName);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("environment"), QStringLiteral("domestic"));
    query.addQueryItem(QStringLiteral("lang"), languageTag);
    url.setQuery(query);
    return url;
}

QString buildProtocolAgreementUrl(const QString &shareHost, ProtocolAgreementSlug slug, const QString &langTag)
{
    return protocolAgreementUrl(shareHost, protocolAgreementSlugName(slug), langTag).toString(QUrl::FullyEncoded);
}

bool isVexoAgreementShareHost(const QString &host, const GatewaySettings &settings, const QString &publicWebDomain)
{
    const QString lower = host.toLower();
    if (lower.isEmpty())
        return false;
    if (lower == publicWebDomain.toLower())
        return true;
    for (const AppEnvironment environment : kAppEnvironments) {
        const QString share = settings.shareHost(environment).toLower();
        if (!share.isEmpty() && lower == share)
            return true;
    }
    return false;
}

bool isVexoAgreementSharePath(const QString &path)
{
    return path.startsWith(QLatin1String("/share/agreement/")) || path.startsWith(QLatin1String("/pa/agreement/"));
}

bool isVexoAgreementShareUri(const QUrl &url, const GatewaySettings &settings, const QString &publicWebDomain)
{
    return isVexoAgreementShareHost(url.host(), settings, publicWebDomain) && isVexoAgreementSharePath(url.path());
}

QString resolveProtocolAgreementHref(const std::optional<QString> &link, const QString &shareHost,
                                     const QString &langTag, const GatewaySettings &settings,
                                     const QString &publicWebDomain)
{
    if (!link)
        return {};
    // A blank link goes back as it came, spaces included.
    if (link->trimmed().isEmpty())
        return *link;
    // Strict parsing makes a malformed link invalid instead of repairing it, so it is returned
    // untouched.
    QUrl url(link->trimmed(), QUrl::StrictMode);
    if (!url.isValid() || !isVexoAgreementShareUri(url, settings, publicWebDomain))
        return *link;
    QUrlQuery query(url);
    // Items already in the link win: one with "lang=en" keeps it whatever langTag says.
    if (!query.hasQueryItem(QStringLiteral("environment")))
        query.addQueryItem(QStringLiteral("environment"), QStringLiteral("domestic"));
    if (!query.hasQueryItem(QStringLiteral("lang")))
        query.addQueryItem(QStringLiteral("lang"), langTag);
    url.setQuery(query);
    url.setHost(shareHost);
    return url.toString(QUrl::FullyEncoded);
}

} // namespace vexo
