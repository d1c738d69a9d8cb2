#pragma once

#include <QString>
#include <QUrl>

namespace vexo {

// The connector service's routes on the gateway, all in one place. Only the session-creating route
// is fixed by the server's documentation; the app list and the session status use the plainest
// forms under the same prefix.
struct ConnectorEndpoints
{
    static inline const QString kPrefix = QStringLiteral("/connector/v1/");
    // GET: the user's connector apps (a list in the envelope's content).
    static inline const QString kApps = kPrefix + QStringLiteral("apps");
    // POST: unlinks the user's account from one app.
    [[nodiscard]] static QString appDisconnect(const QString &code)
    {
        return kApps + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(code)) +
               QStringLiteral("/disconnect");
    }

    // POST {"return_uri", "app"}: opens an authorisation session for one app of the provider.
    [[nodiscard]] static QString appSessions(const QString &provider)
    {
        return kPrefix + QStringLiteral("oauth/") + provider + QStringLiteral("/app-sessions");
    }
    // GET: the status of one authorisation session.
    [[nodiscard]] static QString appSessionStatus(const QString &sessionId)
    {
        return kPrefix + QStringLiteral("oauth/app-sessions/") + sessionId;
    }
};

} // namespace vexo
