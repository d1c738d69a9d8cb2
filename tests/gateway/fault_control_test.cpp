/*
 * Registers faults through the gateway's control address, then calls ordinary routes and checks
 * that the fault shows up, runs out or is cleared. All traffic goes through one helper that
 * returns status, JSON body and network error together. Order matters within a test, since a fault
 * has to be registered before the call it should hit and each hit may use it up.
 */
#include "tests/support/gateway_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using vexo::test::waitUntil;

namespace {

struct FaultAnswer
{
    // A connection closed without an answer leaves this at 0, which no real HTTP answer has.
    int status = 0;
    QJsonObject body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

} // namespace

// Drives the fault controls over HTTP, the way an out-of-process test or script would.
class GatewayFaultControl : public vexo::test::GatewayFixture
{
protected:
    // Blocks until the reply is finished. An empty body object sends no bytes at all, not an empty
    // JSON object.
    FaultAnswer call(const QByteArray &verb, const QString &path, const QJsonObject &body = {})
    {
        QNetworkRequest request(baseUrl().resolved(QUrl(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        std::unique_ptr<QNetworkReply> reply(
            m_nam.sendCustomRequest(request, verb, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson()));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        // Qt also sets an error for 4xx and 5xx answers, so the error alone does not show a
        // dropped connection; a status of 0 does.
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                QJsonDocument::fromJson(reply->readAll()).object(), reply->error()};
    }

private:
    QNetworkAccessManager m_nam;
};

TEST_F(GatewayFaultControl, FailsTheNextNCallsWithAStatusThenRecovers)
{
    // The method is given in lower case and still matches GET. With a count of 2, calls one and
    // two get 503 and call three reaches the route.
    ASSERT_EQ(call("POST", "/__control/faults", {{"path", "/quarnasst-account/tokens"}, {"method", "get"},
                                                 {"count", 2}, {"status", 503}})
                  .status,
              200);
    EXPECT_EQ(call("GET", "/quarnasst-account/tokens").status, 503);
    EXPECT_EQ(call("GET", "/quarnasst-account/tokens").status, 503);
    const FaultAnswer third = call("GET", "/quarnasst-account/tokens");
    EXPECT_EQ(third.status, 200);
    // Recovered: the route itself answers again (an unknown token is simply not valid).
    EXPECT_EQ(third.body.value("resCode").toString(), QStringLiteral("OK"));
    EXPECT_EQ(third.body.value("resContent"), QJsonValue(false));
}

TEST_F(GatewayFaultControl, ResCodeFaultAnswers200WithThatCode)
{
    // No status is given, so the answer stays 200 and only the envelope carries the failure.
    call("POST", "/__control/faults",
         {{"path", "/quarnasst-account/mobile-captchas"}, {"resCode", "RATE_LIMITED"}, {"resMessage", "slow down"}});
    const FaultAnswer answer = call("POST", "/quarnasst-account/mobile-captchas", {{"userMobile", "13800000000"}});
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body.value("resCode").toString(), QStringLiteral("RATE_LIMITED"));
    EXPECT_EQ(answer.body.value("resMessage").toString(), QStringLiteral("slow down"));
}

TEST_F(GatewayFaultControl, MethodMustMatchWhenGiven)
{
    call("POST", "/__control/faults", {{"path", "/quarnasst-account/tokens"}, {"method", "DELETE"}, {"status", 500}});
    // The GET goes first: it passes, and the fault is still there for the DELETE, so a call with
    // another method does not use it up.
    EXPECT_EQ(call("GET", "/quarnasst-account/tokens").status, 200);
    EXPECT_EQ(call("DELETE", "/quarnasst-account/tokens").status, 500);
}

TEST_F(GatewayFaultControl, DropClosesWithoutAnswer)
{
    // One call is made but five drops are set: Qt may send a GET again when the connection closes
    // before an answer, and a resend must be dropped too.
    call("POST", "/__control/faults", {{"path", "/quarnasst-account/tokens"}, {"drop", true}, {"count", 5}});
    const FaultAnswer answer = call("GET", "/quarnasst-account/tokens");
    EXPECT_EQ(answer.status, 0);
    EXPECT_NE(answer.error, QNetworkReply::NoError);
}

TEST_F(GatewayFaultControl, ClearRemovesPendingFaults)
{
    call("POST", "/__control/faults", {{"path", "/quarnasst-account/tokens"}, {"status", 500}});
    // Without this step the GET below would be answered with the pending 500.
    call("DELETE", "/__control/faults");
    EXPECT_EQ(call("GET", "/quarnasst-account/tokens").status, 200);
}

TEST_F(GatewayFaultControl, RejectsMalformedFaults)
{
    // Each request breaks one rule: the path must start with a slash, the status must be a
    // possible HTTP code, and the count must be at least 1.
    EXPECT_EQ(call("POST", "/__control/faults", {{"path", "no-slash"}}).status, 400);
    EXPECT_EQ(call("POST", "/__control/faults", {{"path", "/x"}, {"status", 42}}).status, 400);
    EXPECT_EQ(call("POST", "/__control/faults", {{"path", "/x"}, {"count", 0}}).status, 400);
}

TEST_F(GatewayFaultControl, RequestLogListsCallsButNotControls)
{
    call("GET", "/quarnasst-account/tokens?userId=1&userToken=t");
    call("POST", "/quarnasst-account/mobile-captchas", {{"userMobile", "1"}});
    // The log holds the path without its query string, and this request for the log does not add
    // itself, so the size is 2.
    const QJsonArray all = call("GET", "/__control/requests").body.value("resContent").toObject().value("requests").toArray();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].toObject().value("method").toString(), QStringLiteral("GET"));
    EXPECT_EQ(all[0].toObject().value("path").toString(), QStringLiteral("/quarnasst-account/tokens"));
    const QJsonArray filtered = call("GET", "/__control/requests?path=/quarnasst-account/mobile-captchas")
                                    .body.value("resContent").toObject().value("requests").toArray();
    EXPECT_EQ(filtered.size(), 1);
    // The emptied log is read from the gateway object itself, without another request.
    call("DELETE", "/__control/requests");
    EXPECT_TRUE(gateway().requestLog().isEmpty());
}
