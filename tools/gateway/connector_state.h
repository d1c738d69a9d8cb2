#pragma once

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QString>

#include <optional>

namespace vexo::gateway {

// The connector service of the stand-in: each user's apps and their authorisation sessions.
// A session stays "pending" until the browser (a control call) completes it, or until the app's
// script settles it after a number of status checks.
struct ConnectorState
{
    struct App
    {
        QString code;
        QString provider;
        QString displayName;
        QString description;
        QString status;
        // Reported inside a "connection" object instead of the app's own "status".
        bool statusInConnection = false;
    };

    // How a session of one app settles on its own: the final status after that many checks.
    struct Script
    {
        QString status;
        int afterChecks = 0;
    };

    struct Session
    {
        QString id;
        QString userId;
        QString appCode;
        QString status = QStringLiteral("pending");
        QString accountId;
        int checks = 0;
    };

    QHash<QString, QList<App>> appsByUser;
    QHash<QString, Script> scripts; // app code → script
    QHash<QString, Session> sessions;
    QList<QString> sessionOrder;
    int serial = 0;

    // The user's apps, seeded on first use: one in each status.
    QList<App> &appsOf(const QString &userId);
    [[nodiscard]] QJsonArray appsJson(const QString &userId);
    [[nodiscard]] App *findApp(const QString &userId, const QString &code);

    Session &openSession(const QString &userId, const QString &appCode);
    // One status check: counts it and applies the app's script when it falls due.
    Session *checkSession(const QString &id);
    // Settles a pending session as the browser would; the app's status follows. False when the
    // session is unknown or already settled.
    bool completeSession(const QString &id, const QString &status, const QString &accountId);
    // The newest session, for the control routes.
    [[nodiscard]] const Session *latestSession() const;
};

} // namespace vexo::gateway
