/*
 * Shortens URLs for logging: a QUrl also loses its user info, and plain text is cut at the first
 * '?' or '#'.
 */
#include "network/url_redaction.h"

namespace vexo {

QString redactUrlForLog(const QUrl &url)
{
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

QString pathForLog(const QString &pathOrUrl)
{
    qsizetype cut = pathOrUrl.indexOf(QLatin1Char('?'));
    const qsizetype hash = pathOrUrl.indexOf(QLatin1Char('#'));
    // In "/a#b?c" the '#' at 2 comes before the '?' at 4, so "/a" remains.
    if (hash >= 0 && (cut < 0 || hash < cut))
        cut = hash;
    return cut < 0 ? pathOrUrl : pathOrUrl.left(cut);
}

} // namespace vexo
