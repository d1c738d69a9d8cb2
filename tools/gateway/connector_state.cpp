/*
 * Keeps each user's app list and moves authorisation sessions from pending to a final status.
 * openSession records a session, checkSession counts polls and may settle it through the app's
 * script, and completeSession does the settling for both the script and a direct call. A
 * successful or partial result is carried over to the user's app, where appsJson picks it up.
 */
#include "tools/gateway/connector_state.h"

#include <QJsonObject>

namespace vexo::gateway {

// The reference points into the stored list, so changes made through it last.
QList<ConnectorState::App> &ConnectorState::appsOf(const QString &userId)
{
    auto it = appsByUser.find(userId);
    if (it != appsByUser.end())
        return *it;
    QList<App> apps{
        {"gmail", "google", "Gmail", QStringLiteral("读取与发送邮件"), "connected", false},
        {"google_calendar", "google", "Google Calendar", QStringLiteral("查看与安排日程"), "disconnected", false},
        {"notion", "notion", "Notion", QStringLiteral("检索笔记与文档"), "action_required", false},
        {"slack", "slack", "Slack", QStringLiteral("查看频道消息"), "partial", true},
        {"github", "github", "GitHub", QString(), "", false},
        {"jira", "atlassian", "Jira", QStringLiteral("同步任务与缺陷"), "disconnected", false},
    };
    return *appsByUser.insert(userId, apps);
}

QJsonArray ConnectorState::appsJson(const QString &userId)
{
    QJsonArray list;
    for (const App &app : appsOf(userId)) {
        QJsonObject json{{"code", app.code}, {"provider", app.provider}, {"display_name", app.displayName}};
        if (!app.description.isEmpty())
            json.insert("description", app.description);
        // The seeded slack app reports {"connection": {"status": "partial"}}; an app with an empty
        // status, such as github, gets neither key.
        if (app.statusInConnection)
            json.insert("connection", QJsonObject{{"status", app.status}});
        else if (!app.status.isEmpty())
            json.insert("status", app.status);
        list.append(json);
    }
    return list;
}

ConnectorState::App *ConnectorState::findApp(const QString &userId, const QString &code)
{
    for (App &app : appsOf(userId)) {
        if (app.code == code)
            return &app;
    }
    return nullptr;
}

ConnectorState::Session &ConnectorState::openSession(const QString &userId, const QString &appCode)
{
    Session session;
    session.id = QStringLiteral("cs-%1").arg(++serial, 4, 10, QLatin1Char('0'));
    session.userId = userId;
    session.appCode = appCode;
    sessionOrder.append(session.id);
    return *sessions.insert(session.id, session);
}

ConnectorState::Session *ConnectorState::checkSession(const QString &id)
{
    auto it = sessions.find(id);
    if (it == sessions.end())
        return nullptr;
    ++it->checks;
    const auto script = scripts.constFind(it->appCode);
    // With afterChecks 3 the first two checks leave the session pending and the third settles it
    // before it is returned; with 0 the script does not settle it.
    if (it->status == QLatin1String("pending") && script != scripts.constEnd() && script->afterChecks > 0 &&
        it->checks >= script->afterChecks)
        completeSession(id, script->status, QStringLiteral("acct-") + it->appCode);
    return &*it;
}

bool ConnectorState::completeSession(const QString &id, const QString &status, const QString &accountId)
{
    auto it = sessions.find(id);
    // Settling happens once: a later call returns false and leaves the first result in place.
    if (it == sessions.end() || it->status != QLatin1String("pending"))
        return false;
    it->status = status;
    // Other outcomes end the session but leave its account id and the app untouched.
    if (status == QLatin1String("success") || status == QLatin1String("partial")) {
        it->accountId = accountId;
        if (App *app = findApp(it->userId, it->appCode)) {
            app->status = status == QLatin1String("success") ? QStringLiteral("connected") : QStringLiteral("partial");
            app->statusInConnection = false;
        }
    }
    return true;
}

const ConnectorState::Session *ConnectorState::latestSession() const
{
    // The sessions hash has no order, so the newest id comes from sessionOrder.
    if (sessionOrder.isEmpty())
        return nullptr;
    auto it = sessions.constFind(sessionOrder.last());
    return it == sessions.constEnd() ? nullptr : &*it;
}

} // namespace vexo::gateway
