/*
 * Answers sign-in requests by driving the server's shared AccountState and reporting through
 * writeOk or writeFailure. A phone sign-in first asks for a code, then trades number and code for
 * a token. A browser or e-mail sign-in opens a pending login that the client polls by its login
 * token; the confirm route completes it, and a later poll issues the session. The Apple identity
 * route has no pending step and signs in at once. Tokens go with a platform number, so issuing,
 * checking and revoking have to agree on it.
 */
#include "tools/gateway/account_state.h"
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_server.h"

#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include <cstdio>

namespace vexo::gateway {

namespace {
const QString kAccountBase = QStringLiteral("/quarnasst-account");

// The full name goes out under two keys: userNickname is null when the name is empty, while
// nickname then carries the empty string.
QJsonObject sessionContent(const AccountState::User &user, const QString &token, int platformType)
{
    return QJsonObject{{"userId", user.userId},
                       {"userToken", token},
                       {"userNickname", user.fullName.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(user.fullName)},
                       {"businessType", 1},
                       {"platformType", platformType},
                       {"userMobile", user.mobile},
                       {"email", user.email},
                       {"nickname", user.fullName}};
}

// An integer in the query wins, zero included, because ok decides and not the value. Otherwise the
// body's platformType counts if it is a whole JSON number, and 5 is the fallback. A query value of
// 3 gives 3; a query value of abc with the number 2 in the body gives 2; the string "2" in the
// body gives 5.
int platformOf(const GatewayRequest &request)
{
    bool ok = false;
    const int fromQuery = request.queryValue(QStringLiteral("platformType")).toInt(&ok);
    return ok ? fromQuery : request.bodyObject().value(QStringLiteral("platformType")).toInt(5);
}

// An unknown token is the one failure here; the other states are successful answers told apart by
// their status field. The order of the checks matters: expired is tested first, so a login that is
// both expired and consumed answers EXPIRED.
void writeWebLoginStatus(AccountState &state, const GatewayRequest &request, QHttpServerResponder &responder)
{
    const QString loginToken = request.queryValue(QStringLiteral("loginToken"));
    const AccountState::WebLogin *login = state.webLogin(loginToken);
    if (!login) {
        writeFailure(responder, QStringLiteral("LOGIN_TOKEN_INVALID"), QStringLiteral("unknown login token"));
        return;
    }
    if (login->expired) {
        writeOk(responder, QJsonObject{{"status", "EXPIRED"}});
        return;
    }
    if (login->consumed) {
        writeOk(responder, QJsonObject{{"status", "CONSUMED"}});
        return;
    }
    // A login without a user id still waits for the confirm route, so the client is told to poll
    // again.
    if (!login->userId) {
        writeOk(responder, QJsonObject{{"status", "PENDING"}});
        return;
    }
    // The checks above leave only a confirmed login that is neither expired nor consumed, and the
    // dereferences below rely on that. The session is created by this poll, not by the confirm
    // route, and for platform 5 whatever platformType the request carries.
    const std::optional<QString> userId = state.consumeWebLogin(loginToken);
    const AccountState::User *user = state.user(*userId);
    const QString token = state.issueToken(user->userId, 5);
    QJsonObject content = sessionContent(*user, token, 5);
    content.insert(QStringLiteral("status"), QStringLiteral("SUCCESS"));
    writeOk(responder, content);
}

void addWebStart(GatewayServer &server, const QString &path, const QString &kind)
{
    // The kind is captured by value because the caller's string may be gone when a request
    // arrives. The server is captured by reference and has to outlive the handler.
    server.addRoute(GatewayServer::Method::Post, kAccountBase + path,
                    [&server, kind](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const QString scheme = request.bodyObject().value(QStringLiteral("scheme")).toString();
                        // Trimming serves the emptiness test alone; startWebLogin gets the scheme
                        // as it was received.
                        if (scheme.trimmed().isEmpty()) {
                            writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("scheme required"));
                            return;
                        }
                        auto &state = server.areaState<AccountState>();
                        const QString loginToken = state.startWebLogin(kind, scheme);
                        // A configured consent origin replaces the server's own base URL in the
                        // link. The path is appended as plain text, so an origin ending in a slash
                        // would give a double slash, and the login token goes in without
                        // percent-encoding.
                        const QString origin =
                            state.consentOrigin().isEmpty() ? server.baseUrl().toString() : state.consentOrigin();
                        const QString authUrl = origin + QStringLiteral("/__control/account/confirm?loginToken=") + loginToken;
                        writeOk(responder, QJsonObject{{"loginToken", loginToken}, {"authUrl", authUrl}});
                    });
}
} // namespace

// The account service: phone codes, tokens, e-mail magic links and web sign-in flows.
void register_account_routes(GatewayServer &server)
{
    using Method = GatewayServer::Method;

    server.addRoute(Method::Post, kAccountBase + QStringLiteral("/mobile-captchas"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const QJsonObject body = request.bodyObject();
                        // The tokens route trims the number in the same way, so spaces around it
                        // don't keep the two steps from matching.
                        const QString mobile = body.value(QStringLiteral("userMobile")).toString().trimmed();
                        // A missing number and a captcha type other than CREATE_USER_TOKEN end in
                        // the same failure, before a code is issued.
                        if (mobile.isEmpty()
                            || body.value(QStringLiteral("mobileCaptchaType")).toString() != QLatin1String("CREATE_USER_TOKEN")) {
                            writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("userMobile required"));
                            return;
                        }
                        const QString code = server.areaState<AccountState>().issueCaptcha(mobile);
                        // The stand-in sends no SMS: the code goes to the gateway log.
                        std::fprintf(stderr, "[Gateway] mobile captcha for %s: %s\n", qPrintable(mobile), qPrintable(code));
                        std::fflush(stderr);
                        writeOk(responder, QJsonObject{{"sent", true}});
                    });

    server.addRoute(Method::Post, kAccountBase + QStringLiteral("/tokens"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        auto &state = server.areaState<AccountState>();
                        const QString mobile = request.queryValue(QStringLiteral("userMobile")).trimmed();
                        const QString code = request.queryValue(QStringLiteral("mobileCaptcha")).trimmed();
                        // The code is checked before the user is looked up or a token issued, so a
                        // wrong code leaves through the failure answer with neither done. Number
                        // and code are read from the query, although this is a POST.
                        if (!state.consumeCaptcha(mobile, code)) {
                            writeFailure(responder, QStringLiteral("CAPTCHA_INVALID"),
                                         QStringLiteral("verification code is wrong or expired"));
                            return;
                        }
                        const int platform = platformOf(request);
                        // Only the id is kept across issueToken, and the user is looked up again
                        // for the answer, so nothing here depends on a reference into the state
                        // surviving that call.
                        const QString userId = state.userForMobile(mobile).userId;
                        const QString token = state.issueToken(userId, platform);
                        writeOk(responder, sessionContent(*state.user(userId), token, platform));
                    });

    server.addRoute(Method::Get, kAccountBase + QStringLiteral("/tokens"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        auto &state = server.areaState<AccountState>();
                        const QString userId = request.queryValue(QStringLiteral("userId"));
                        const QString token = request.queryValue(QStringLiteral("userToken"));
                        // The token is checked for this platform, so a client that signed in with
                        // another number than 5 has to send platformType again. A token that does
                        // not match is still a successful answer, with false as its content.
                        const int platform = platformOf(request);
                        // The answer is only whether the token is still good.
                        writeOk(responder, state.verifyToken(userId, platform, token));
                    });

    server.addRoute(Method::Delete, kAccountBase + QStringLiteral("/tokens"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        auto &state = server.areaState<AccountState>();
                        const QString userId = request.queryValue(QStringLiteral("userId"));
                        // Revoking goes by user and platform, not by a single token. Without a
                        // platformType in the query or body, platform 5 is the one signed out.
                        const int revoked = state.revokeTokens(userId, platformOf(request));
                        writeOk(responder, QJsonObject{{"userId", userId}, {"revoked", revoked}});
                    });

    server.addRoute(Method::Post, kAccountBase + QStringLiteral("/auth/email/send-magic-link"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const QString email = request.bodyObject().value(QStringLiteral("email")).toString().trimmed();
                        if (!email.contains(QLatin1Char('@'))) {
                            writeFailure(responder, QStringLiteral("EMAIL_INVALID"), QStringLiteral("e-mail address is not valid"));
                            return;
                        }
                        // An e-mail sign-in uses the same pending logins as the browser ones,
                        // marked by the kind "magic", with the address in the place where they
                        // pass the scheme. The token is both logged, for opening the link by hand,
                        // and returned, for polling.
                        const QString loginToken = server.areaState<AccountState>().startWebLogin(QStringLiteral("magic"), email);
                        std::fprintf(stderr, "[Gateway] magic link for %s: loginToken=%s\n", qPrintable(email),
                                     qPrintable(loginToken));
                        std::fflush(stderr);
                        writeOk(responder, QJsonObject{{"loginToken", loginToken}});
                    });

    // One handler serves the three status paths, since the login token alone finds the pending
    // login. Each addRoute call gets its own copy of the lambda, which holds just a reference to
    // the server.
    const auto status = [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
        writeWebLoginStatus(server.areaState<AccountState>(), request, responder);
    };
    server.addRoute(Method::Get, kAccountBase + QStringLiteral("/auth/magic/status"), status);
    server.addRoute(Method::Get, kAccountBase + QStringLiteral("/auth/google/web/status"), status);
    server.addRoute(Method::Get, kAccountBase + QStringLiteral("/auth/apple/web/status"), status);
    addWebStart(server, QStringLiteral("/auth/google/web/start"), QStringLiteral("google"));
    addWebStart(server, QStringLiteral("/auth/apple/web/start"), QStringLiteral("apple"));

    server.addRoute(Method::Post, kAccountBase + QStringLiteral("/auth/login/apple"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const QJsonObject body = request.bodyObject();
                        const QString identity = body.value(QStringLiteral("identityToken")).toString().trimmed();
                        if (identity.isEmpty()) {
                            writeFailure(responder, QStringLiteral("IDENTITY_TOKEN_INVALID"), QStringLiteral("identity token required"));
                            return;
                        }
                        auto &state = server.areaState<AccountState>();
                        // This has to be a reference: the e-mail and name set below are meant to
                        // change the stored user, not a copy.
                        auto &user = state.userForAppleIdentity(identity);
                        // Apple passes on the name and e-mail only at the first authorization, so
                        // a later sign-in without these fields must leave the stored values alone.
                        // Presence is what counts: a field sent as null is present, turns into an
                        // empty string and clears the stored value.
                        if (body.contains(QStringLiteral("email")))
                            user.email = body.value(QStringLiteral("email")).toString();
                        if (body.contains(QStringLiteral("fullName")))
                            user.fullName = body.value(QStringLiteral("fullName")).toString();
                        const QString userId = user.userId;
                        const QString token = state.issueToken(userId, 5);
                        writeOk(responder, sessionContent(*state.user(userId), token, 5));
                    });

    // Test controls: read a pending phone code, complete a web sign-in.
    server.addRoute(Method::Get, QStringLiteral("/__control/account/captcha"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const auto code = server.areaState<AccountState>().pendingCaptcha(
                            request.queryValue(QStringLiteral("userMobile")));
                        // With no pending code the answer is still a success, with an empty code.
                        // The number is looked up exactly as sent, without the trimming done when
                        // the code was issued.
                        writeOk(responder, QJsonObject{{"code", code.value_or(QString())}});
                    });
    // The consent page of a browser sign-in (and the opened e-mail link): completes the sign-in;
    // a browser one is sent on to the app's callback URL, as the provider's page would.
    server.addRoute(Method::Get, QStringLiteral("/__control/account/confirm"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        auto &state = server.areaState<AccountState>();
                        const QString loginToken = request.queryValue(QStringLiteral("loginToken"));
                        if (!state.confirmWebLogin(loginToken)) {
                            writeFailure(responder, QStringLiteral("LOGIN_TOKEN_INVALID"), QStringLiteral("unknown login token"));
                            return;
                        }
                        // Looked up only after confirmWebLogin has accepted the token, which is
                        // why the pointer is used without a null test.
                        const AccountState::WebLogin *login = state.webLogin(loginToken);
                        // An e-mail login has an address and no callback URL, so it ends with a
                        // plain success instead of a redirect.
                        if (login->kind == QLatin1String("magic")) {
                            writeOk(responder);
                            return;
                        }
                        QUrl callback(login->target);
                        callback.setQuery(QUrlQuery{{QStringLiteral("loginToken"), loginToken}});
                        // A header value has to be plain ASCII, hence the fully encoded form of
                        // the URL.
                        const QByteArray location = callback.toString(QUrl::FullyEncoded).toUtf8();
                        responder.write(QByteArray(), {{QByteArrayLiteral("Location"), location}},
                                        QHttpServerResponder::StatusCode::Found);
                    });
    server.addRoute(Method::Get, QStringLiteral("/__control/account/expire"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        // After this the next status poll answers EXPIRED, even for a login
                        // already confirmed, because that state is tested first.
                        if (!server.areaState<AccountState>().expireWebLogin(request.queryValue(QStringLiteral("loginToken"))))
                            writeFailure(responder, QStringLiteral("LOGIN_TOKEN_INVALID"), QStringLiteral("unknown login token"));
                        else
                            writeOk(responder);
                    });
}

} // namespace vexo::gateway
