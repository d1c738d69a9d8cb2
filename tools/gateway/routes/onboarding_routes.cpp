/*
 * Emulates the first-run flow: it reports whether a user has finished it, pulls profile fields out
 * of an introduction, stores the profile and marks the flow as done. The client routes are wrapped
 * by addOnboardingRoute, which takes the user from the session and passes that user's stored
 * record to the handler. The two control routes skip the session and name the user themselves, but
 * work on the same records. No order is enforced: the flow can be completed without a profile, and
 * saving a profile does not complete it.
 */
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/gateway_session.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace vexo::gateway {

namespace {

const QString kOnboardingBase = QStringLiteral("/quarnasst-management/api/user/onboarding");

// A user's first-run state. A seeded gateway's users have been through it already; anyone else
// starts with it still to do.
struct OnboardingUser
{
    bool completed = false;
    QJsonObject profile;
    int extractions = 0;
};

struct OnboardingState
{
    QHash<QString, OnboardingUser> users;

    // The seeded flag counts just when the record is created; after that completed changes through
    // the routes. The reference points into the hash, and adding another user can move its
    // entries, so use it within the request.
    OnboardingUser &of(const QString &userId, bool seeded)
    {
        auto found = users.find(userId);
        if (found == users.end()) {
            OnboardingUser user;
            user.completed = seeded;
            found = users.insert(userId, user);
        }
        return *found;
    }
};

using OnboardingHandler = std::function<void(OnboardingUser &, const GatewayRequest &, QHttpServerResponder &)>;

void addOnboardingRoute(GatewayServer &server, GatewayServer::Method method, const QString &path,
                        OnboardingHandler handler)
{
    server.addRoute(method, path,
                    [&server, handler = std::move(handler)](const GatewayRequest &request,
                                                            QHttpServerResponder &&responder) {
                        const std::optional<QString> userId = requireSession(server, request, responder);
                        if (!userId)
                            return;
                        // The record is the session user's, so an id in the body has no effect on
                        // the client routes.
                        handler(server.areaState<OnboardingState>().of(*userId, server.isSeeded()), request, responder);
                    });
}

// What a recogniser might take from an introduction: the company after "在", the role after "做"
// or "担任", and one follow-up question about what it could not find.
QJsonObject extractedProfile(const QString &text)
{
    QJsonArray fields;
    // The capture is lazy, so it ends at the first 公司, 工作 or 上班 after at least two characters:
    // "我在示例科技公司担任产品经理" gives 示例科技. Punctuation or a space before that word rules the match out.
    const QRegularExpression company(QStringLiteral("在([^，。,.\\s]{2,20}?)(?:公司|工作|上班)"));
    if (const auto match = company.match(text); match.hasMatch())
        fields.append(QJsonObject{{"key", "company"}, {"value", match.captured(1)}});
    // This capture is greedy and runs up to punctuation, a space or 20 characters. The same
    // sentence gives 产品经理.
    const QRegularExpression role(QStringLiteral("(?:担任|做)([^，。,.\\s]{2,20})"));
    if (const auto match = role.match(text); match.hasMatch())
        fields.append(QJsonObject{{"key", "role"}, {"value", match.captured(1)}});
    // With neither pattern found, the first 40 characters go back as a single term, so text that
    // isn't blank yields at least one field.
    if (fields.isEmpty() && !text.trimmed().isEmpty())
        fields.append(QJsonObject{{"key", "term"}, {"value", text.trimmed().left(40)}});
    QJsonArray questions;
    questions.append(QStringLiteral("你最近在推进哪些项目？"));
    return QJsonObject{{"fields", fields}, {"questions", questions}};
}

} // namespace

void register_onboarding_routes(GatewayServer &server)
{
    using Method = GatewayServer::Method;

    addOnboardingRoute(server, Method::Get, kOnboardingBase + "/context",
                       [](OnboardingUser &user, const GatewayRequest &, QHttpServerResponder &r) {
                           // No industries of its own: the client offers its built-in list.
                           writeOk(r, QJsonObject{{"completed", user.completed}, {"industries", QJsonArray{}}});
                       });
    addOnboardingRoute(server, Method::Post, kOnboardingBase + "/profile/extract",
                       [](OnboardingUser &user, const GatewayRequest &request, QHttpServerResponder &r) {
                           const QJsonObject body = request.bodyObject();
                           const QString text = body.value("text").toString().trimmed();
                           const QString audioUrl = body.value("audioUrl").toString();
                           // Text wins when both are given. The audio is not fetched: a URL
                           // starting with http, which covers https, makes the handler work on the
                           // fixed sentence below and answer with 示例科技 and 产品经理.
                           if (text.isEmpty() && !audioUrl.startsWith(QLatin1String("http"))) {
                               writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("text or audioUrl required"));
                               return;
                           }
                           // Counted after the check, so refused requests don't show in the
                           // control route's extractions.
                           ++user.extractions;
                           writeOk(r, extractedProfile(text.isEmpty() ? QStringLiteral("我在示例科技公司担任产品经理")
                                                                      : text));
                       });
    addOnboardingRoute(server, Method::Post, kOnboardingBase + "/profile",
                       [](OnboardingUser &user, const GatewayRequest &request, QHttpServerResponder &r) {
                           const QJsonObject body = request.bodyObject();
                           // fields may be left out, but when present it has to be an object; the
                           // array that extract answers with is refused in that form.
                           if (!body.value("industry").isString() || body.value("industry").toString().isEmpty()
                               || (body.contains("fields") && !body.value("fields").isObject())) {
                               writeFailure(r, QStringLiteral("PARAM_INVALID"), QStringLiteral("industry required"));
                               return;
                           }
                           // Keeps the whole body, including keys not checked above, and replaces
                           // the earlier profile instead of merging with it.
                           user.profile = body;
                           writeOk(r);
                       });
    addOnboardingRoute(server, Method::Post, kOnboardingBase + "/complete",
                       [](OnboardingUser &user, const GatewayRequest &, QHttpServerResponder &r) {
                           user.completed = true;
                           writeOk(r);
                       });

    // Tests and local runs: read a user's stored profile, or put the user back before the flow.
    server.addRoute(Method::Get, QStringLiteral("/__control/onboarding"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        // Asking about an unknown user creates the record, with completed set as
                        // on a first visit.
                        const OnboardingUser &user = server.areaState<OnboardingState>().of(
                            request.queryValue(QStringLiteral("userId")), server.isSeeded());
                        writeOk(responder, QJsonObject{{"completed", user.completed}, {"profile", user.profile},
                                                       {"extractions", user.extractions}});
                    });
    server.addRoute(Method::Post, QStringLiteral("/__control/onboarding"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const QJsonObject body = request.bodyObject();
                        OnboardingUser &user =
                            server.areaState<OnboardingState>().of(body.value("userId").toString(), server.isSeeded());
                        // A body with just a userId puts the user back before the flow, since a
                        // missing or non-boolean value counts as false. The stored profile and the
                        // extraction count stay.
                        user.completed = body.value("completed").toBool(false);
                        writeOk(responder);
                    });
}

} // namespace vexo::gateway
