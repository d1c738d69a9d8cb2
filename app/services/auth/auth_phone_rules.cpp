#include "services/auth/auth_phone_rules.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace vexo {

bool isValidChinaMobile(const QString &phone)
{
    static const QRegularExpression pattern(QStringLiteral("^1[3-9][0-9]{9}$"));
    return pattern.match(phone).hasMatch();
}

QUrl protocolAgreementUrl(const QString &shareHost, const QString &slug, const QString &languageTag)
{
    const QString host = shareHost.trimmed();
    QUrl url(host.contains(QLatin1String("://")) ? host : QStringLiteral("https://") + host);
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + QStringLiteral("/share/agreement/") + slug);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("environment"), QStringLiteral("domestic"));
    query.addQueryItem(QStringLiteral("lang"), languageTag);
    url.setQuery(query);
    return url;
}

} // namespace vexo
