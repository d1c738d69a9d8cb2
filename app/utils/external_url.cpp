/*
 * Turns text from outside into a URL and hands it to the launcher only when its scheme suits the
 * kind of link expected. openExternalUrl trims and parses strictly, then isOpenableExternalUrl
 * decides.
 */
#include "utils/external_url.h"

#include <QHostAddress>

namespace vexo {

bool isOpenableExternalUrl(const QUrl &url, ExternalUrlKind kind)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (kind == ExternalUrlKind::SignIn) {
        if (url.host().isEmpty())
            return false;
        if (scheme == QLatin1String("https"))
            return true;
        return scheme == QLatin1String("http") && QHostAddress(url.host()).isLoopback();
    }
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("mailto"))
        return kind == ExternalUrlKind::WebOrMail && !url.path().isEmpty();
    return false;
}

bool openExternalUrl(const ExternalUrlLauncher &launcher, const std::optional<QString> &text,
                     ExternalUrlKind kind)
{
    if (!text)
        return false;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return false;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    if (!isOpenableExternalUrl(url, kind)) {
        qWarning("[ExternalUrl] refused scheme \"%s\"", qPrintable(url.scheme()));
        return false;
    }
    // Calling an empty std::function would throw, so a missing launcher counts as not opened.
    return launcher ? launcher(url) : false;
}

} // namespace vexo
