/*
 * Plays the connector service for a client linking outside accounts, with apps, sessions and
 * scripts held in ConnectorState. A client lists its apps, posts to open an authorisation session,
 * sends the browser to the address it gets back and polls the session's status. The page behind
 * that address changes nothing; a session is settled by the "complete" control call or by a script
 * set for its app. The client's calls need a signed-in user, while the control calls and the page
 * do not.
 */
#include "tools/gateway/connector_state.h"
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/gateway_session.h"

#include <QJsonObject>

namespace vexo::gateway {

namespace {

// Matches the list as it stands; with a slash added it is also the prefix of the disconnect route.
const QString kConnectorAppsPath = QStringLiteral("/connector/v1/apps");
const QString kOAuthPrefix = QStringLiteral("/connector/v1/oauth/");
// Lies under kOAuthPrefix, but the two do not compete: this one is registered for GET and the
// other for POST.
const QString kSessionStatusPrefix = QStringLiteral("/connector/v1/oauth/app-sessions/");
// Also built into the address given to the browser, so the authorize route and the links handed
// out stay in step.
const QString kConnectorControl = QStringLiteral("/__control/connector/");

// The common shape of a session for the status, "complete" and "latest" answers.
QJsonObject connectorSessionJson(const ConnectorState::Session &session)
{
    QJsonObject json{{"session_id", session.id}, {"status", session.status}};
    // The key is left out, not sent empty, while no account is attached, so a client can test for
    // its presence.
    if (!session.accountId.isEmpty())
        json.insert("account_id", session.accountId);
    return json;
}

void writeConnectorNotFound(QHttpServerResponder &responder, const QString &what)
{
    writeFailure(responder, QStringLiteral("NOT_FOUND"), what);
}

} // namespace

// The connector service: the user's apps, authorisation sessions and their status, and the
// browser's part of a sign-in as control calls.
void register_connector_routes(GatewayServer &server)
{
    using Method = GatewayServer::Method;

    server.addRoute(Method::Get, kConnectorAppsPath, [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
        const std::optional<QString> userId = requireSession(server, request, responder);
        if (!userId)
            return;
        writeOk(responder, server.areaState<ConnectorState>().appsJson(*userId));
    });

    // POST /connector/v1/apps/<code>/disconnect: unlinks the user's account; an app that is not
    // linked has nothing to disconnect.
    server.addPrefixRoute(
        Method::Post, kConnectorAppsPath + QLatin1Char('/'),
        [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
            // For "/connector/v1/apps/mail/disconnect" this cuts the prefix and its slash and
            // splits the rest into "mail" and "disconnect".
            const QStringList parts = request.path().mid(kConnectorAppsPath.size() + 1).split(QLatin1Char('/'));
            // The prefix route catches everything below the apps path, so the exact shape is
            // checked here. A trailing slash makes a third, empty part and is refused. This comes
            // ahead of the session check, so a wrong path is NOT_FOUND whether or not the caller
            // is signed in.
            if (parts.size() != 2 || parts[0].isEmpty() || parts[1] != QLatin1String("disconnect")) {
                writeConnectorNotFound(responder, QStringLiteral("no such route"));
                return;
            }
            const std::optional<QString> userId = requireSession(server, request, responder);
            if (!userId)
                return;
            // Looked up under the session's user, so an app code is only ever resolved among that
            // user's apps.
            ConnectorState::App *app = server.areaState<ConnectorState>().findApp(*userId, parts[0]);
            if (!app) {
                writeConnectorNotFound(responder, QStringLiteral("no such app"));
                return;
            }
            // Case and outer spaces are ignored, so a stored " Connected " still counts as linked.
            const QString status = app->status.trimmed().toLower();
            // A partly linked app can be disconnected as well. A second disconnect finds
            // "disconnected" and gets NOT_CONNECTED, not a silent success.
            if (status != QLatin1String("connected") && status != QLatin1String("partial")) {
                writeFailure(responder, QStringLiteral("NOT_CONNECTED"), QStringLiteral("no connected account"));
                return;
            }
            // Changes the app in place through the pointer, and touches nothing but its status.
            app->status = QStringLiteral("disconnected");
            writeOk(responder);
        });

    // POST /connector/v1/oauth/<provider>/app-sessions {"return_uri", "app"}
    server.addPrefixRoute(
        Method::Post, kOAuthPrefix, [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
            // What follows the prefix must be a provider and "app-sessions", for instance
            // "acme/app-sessions" as two parts.
            const QStringList parts = request.path().mid(kOAuthPrefix.size()).split(QLatin1Char('/'));
            if (parts.size() != 2 || parts[1] != QLatin1String("app-sessions")) {
                writeConnectorNotFound(responder, QStringLiteral("no such route"));
                return;
            }
            const std::optional<QString> userId = requireSession(server, request, responder);
            if (!userId)
                return;
            ConnectorState &state = server.areaState<ConnectorState>();
            const QJsonObject body = request.bodyObject();
            const QString returnUri = body.value(QStringLiteral("return_uri")).toString();
            const ConnectorState::App *app = state.findApp(*userId, body.value(QStringLiteral("app")).toString());
            // The app's provider must match the one in the path, so an app of provider "a" posted
            // under "b" is refused. An unknown app, a mismatch and a missing return address all
            // give the same answer.
            if (returnUri.isEmpty() || !app || app->provider != parts[0]) {
                writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("unknown app or return_uri missing"));
                return;
            }
            const ConnectorState::Session &session = state.openSession(*userId, app->code);
            // The session id travels in the query, which is where the authorize page reads it
            // from.
            const QString authorizeUrl = server.baseUrl().toString() + kConnectorControl +
                                         QStringLiteral("authorize?connect_session_id=") + session.id;
            writeOk(responder, QJsonObject{{"session_id", session.id}, {"authorize_url", authorizeUrl}});
        });

    server.addPrefixRoute(Method::Get, kSessionStatusPrefix,
                          [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                              const std::optional<QString> userId = requireSession(server, request, responder);
                              if (!userId)
                                  return;
                              ConnectorState &state = server.areaState<ConnectorState>();
                              const QString id = request.path().mid(kSessionStatusPrefix.size());
                              const auto known = state.sessions.constFind(id);
                              // Existence and ownership are settled before checkSession is called,
                              // so another user's poll never reaches it. An unknown id and someone
                              // else's session look alike to the caller.
                              if (known == state.sessions.constEnd() || known->userId != *userId) {
                                  writeConnectorNotFound(responder, QStringLiteral("no such session"));
                                  return;
                              }
                              // The status is taken from what checkSession returns, not from the
                              // entry found above, so a change made by this very check is already
                              // in the answer.
                              writeOk(responder, connectorSessionJson(*state.checkSession(id)));
                          });

    // The page the client's browser opens; completing it is a control call.
    server.addRoute(Method::Get, kConnectorControl + QStringLiteral("authorize"),
                    [](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        // The id comes straight from the address and is put into HTML, so it is
                        // escaped; otherwise markup in the query would become part of the page.
                        const QString id = request.queryValue(QStringLiteral("connect_session_id")).toHtmlEscaped();
                        responder.write(QStringLiteral("<!doctype html><title>Vexo connector</title><p>Session %1</p>")
                                            .arg(id)
                                            .toUtf8(),
                                        "text/html; charset=utf-8");
                    });

    // {"session_id" (the newest when absent), "status": "success"|"partial"|"failed"|"expired", "account_id"}
    server.addRoute(Method::Post, kConnectorControl + QStringLiteral("complete"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        ConnectorState &state = server.areaState<ConnectorState>();
                        const QJsonObject body = request.bodyObject();
                        QString id = body.value(QStringLiteral("session_id")).toString();
                        // Falls back to the newest session so a test need not know the id. With no
                        // session at all the id stays empty and is passed on as it is.
                        if (id.isEmpty() && state.latestSession())
                            id = state.latestSession()->id;
                        // The defaults apply when a key is missing or is not a string. An empty
                        // string given on purpose is kept.
                        const QString status = body.value(QStringLiteral("status")).toString(QStringLiteral("success"));
                        const QString account = body.value(QStringLiteral("account_id")).toString(QStringLiteral("acct-1"));
                        // A refusal from completeSession is reported as having no pending session.
                        if (!state.completeSession(id, status, account)) {
                            writeConnectorNotFound(responder, QStringLiteral("no pending session"));
                            return;
                        }
                        // Read again after completion, so the answer shows the settled state.
                        writeOk(responder, connectorSessionJson(state.sessions.value(id)));
                    });

    // {"app", "status", "after_checks"}: sessions of that app settle on their own.
    server.addRoute(Method::Post, kConnectorControl + QStringLiteral("script"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const QJsonObject body = request.bodyObject();
                        // Filed under the app code, not a session id, so it can be set before any
                        // session exists. A missing "after_checks" counts as 0.
                        server.areaState<ConnectorState>().scripts.insert(
                            body.value(QStringLiteral("app")).toString(),
                            {body.value(QStringLiteral("status")).toString(), bodyInt(body.value(QStringLiteral("after_checks")), 0)});
                        writeOk(responder);
                    });

    // Lets a test look at the newest session, whoever opened it.
    server.addRoute(Method::Get, kConnectorControl + QStringLiteral("sessions/latest"),
                    [&server](const GatewayRequest &, QHttpServerResponder &&responder) {
                        const ConnectorState::Session *latest = server.areaState<ConnectorState>().latestSession();
                        if (!latest) {
                            writeConnectorNotFound(responder, QStringLiteral("no session yet"));
                            return;
                        }
                        QJsonObject json = connectorSessionJson(*latest);
                        json.insert("app", latest->appCode);
                        // The app and the check count are given only here; the client's status
                        // answer does not carry them.
                        json.insert("checks", latest->checks);
                        writeOk(responder, json);
                    });
}

} // namespace vexo::gateway
