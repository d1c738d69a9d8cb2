/*
 * Drives the onboarding routes over HTTP as a client would, with user id and token in the request
 * headers. Users come from the account state inside the gateway and tokens from the fixture, then
 * call() sends a request and returns the JSON answer. The answer's resCode tells success from
 * refusal and resContent holds the data. Where a test needs to see what was stored, it reads the
 * control route, which it calls without user or token.
 */
#include "tests/support/gateway_fixture.h"
#include "tools/gateway/account_state.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

using vexo::test::waitUntil;

namespace {

const QString kBase = QStringLiteral("/quarnasst-management/api/user/onboarding");

class OnboardingRoutes : public vexo::test::GatewayFixture
{
protected:
    // Sends one request and waits for the answer. An empty userId or token leaves that header out
    // altogether. Any method but "GET" is posted, and the body is used only then. An answer that
    // is no JSON object comes back as an empty object, so a resCode comparison fails instead of
    // crashing.
    QJsonObject call(const QString &method, const QString &path, const QString &userId, const QString &token,
                     const QJsonObject &body = {})
    {
        QNetworkAccessManager nam;
        QNetworkRequest request(baseUrl().resolved(QUrl(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("x-platform-type", "5");
        if (!userId.isEmpty())
            request.setRawHeader("x-user-id", userId.toUtf8());
        if (!token.isEmpty())
            request.setRawHeader("x-user-token", token.toUtf8());
        // Declared after the manager and therefore destroyed before it, which matters because the
        // manager is the reply's parent.
        std::unique_ptr<QNetworkReply> reply(method == QLatin1String("GET")
                                                 ? nam.get(request)
                                                 : nam.post(request, QJsonDocument(body).toJson()));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        return QJsonDocument::fromJson(reply->readAll()).object();
    }
    QString newUser(const QString &mobile)
    {
        return gateway().areaState<vexo::gateway::AccountState>().userForMobile(mobile).userId;
    }
};

TEST_F(OnboardingRoutes, ANewUserHasItToDoUntilTheFlowIsCompleted)
{
    const QString user = newUser(QStringLiteral("13700000001"));
    const QString token = issueToken(user);
    QJsonObject answer = call("GET", kBase + "/context", user, token);
    EXPECT_EQ(answer.value("resCode"), QJsonValue("OK"));
    // Compares the whole object, so an additional key in the answer would fail the test too.
    EXPECT_EQ(answer.value("resContent").toObject(), (QJsonObject{{"completed", false}, {"industries", QJsonArray{}}}));
    EXPECT_EQ(call("POST", kBase + "/complete", user, token).value("resCode"), QJsonValue("OK"));
    EXPECT_EQ(call("GET", kBase + "/context", user, token).value("resContent").toObject().value("completed"),
              QJsonValue(true));
    // Another user's state is their own.
    const QString other = newUser(QStringLiteral("13700000002"));
    // Asked after the first user has completed the flow, so a flag shared between users would show
    // up as true here.
    EXPECT_EQ(call("GET", kBase + "/context", other, issueToken(other)).value("resContent").toObject().value("completed"),
              QJsonValue(false));
}

TEST_F(OnboardingRoutes, ASeededGatewaysUsersHaveBeenThroughIt)
{
    // Set before the user is looked up and before the context is read, so the whole exchange
    // happens on a seeded gateway.
    gateway().setSeeded(true);
    const QString user = newUser(QStringLiteral("13700000003"));
    EXPECT_EQ(call("GET", kBase + "/context", user, issueToken(user)).value("resContent").toObject().value("completed"),
              QJsonValue(true));
}

TEST_F(OnboardingRoutes, EveryRouteWantsTheTokenItIssued)
{
    const QString user = newUser(QStringLiteral("13700000004"));
    // The user exists and only the token is wrong, so a refusal can't come from an unknown id.
    for (const auto &[method, path] : {std::pair{"GET", kBase + "/context"}, std::pair{"POST", kBase + "/complete"},
                                       std::pair{"POST", kBase + "/profile"}, std::pair{"POST", kBase + "/profile/extract"}}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_NE(call(method, path, user, QStringLiteral("forged")).value("resCode"), QJsonValue("OK"));
    }
    // The loop has posted to /complete with the forged token; the flag must still be false, which
    // shows that the refused call changed nothing.
    EXPECT_EQ(call("GET", QStringLiteral("/__control/onboarding?userId=") + user, {}, {})
                  .value("resContent").toObject().value("completed"),
              QJsonValue(false));
}

TEST_F(OnboardingRoutes, AProfileNeedsAnIndustryAndIsKeptAsSent)
{
    const QString user = newUser(QStringLiteral("13700000005"));
    const QString token = issueToken(user);
    // A company without an industry isn't enough for a profile.
    EXPECT_EQ(call("POST", kBase + "/profile", user, token, {{"company", "Acme"}}).value("resCode"),
              QJsonValue("PARAM_INVALID"));
    const QJsonObject profile{{"industry", "hr"}, {"company", "Acme"}, {"fields", QJsonObject{{"field1", "800 人"}}}};
    EXPECT_EQ(call("POST", kBase + "/profile", user, token, profile).value("resCode"), QJsonValue("OK"));
    // The stored profile must equal the one sent as a whole, including the nested fields object
    // and its non-ASCII value.
    EXPECT_EQ(call("GET", QStringLiteral("/__control/onboarding?userId=") + user, {}, {})
                  .value("resContent").toObject().value("profile").toObject(),
              profile);
}

TEST_F(OnboardingRoutes, AnExtractionTakesTextOrARecordingAddress)
{
    const QString user = newUser(QStringLiteral("13700000006"));
    const QString token = issueToken(user);
    // An empty body carries neither a text nor a recording, so there is nothing to extract from.
    EXPECT_EQ(call("POST", kBase + "/profile/extract", user, token, {}).value("resCode"), QJsonValue("PARAM_INVALID"));
    const QJsonObject content =
        call("POST", kBase + "/profile/extract", user, token, {{"text", "我在星河科技公司担任采购经理"}})
            .value("resContent").toObject();
    // Only the first extracted field is pinned: the company's name as it stands in the sentence,
    // without the 公司 that follows it there.
    EXPECT_EQ(content.value("fields").toArray().first().toObject(),
              (QJsonObject{{"key", "company"}, {"value", "星河科技"}}));
    EXPECT_FALSE(content.value("questions").toArray().isEmpty());
}

} // namespace
