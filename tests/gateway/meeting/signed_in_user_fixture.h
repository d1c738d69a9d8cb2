#pragma once

#include "tests/support/gateway_fixture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace vexo::test {

// The stand-in gateway with the user "u-1" signed in, and plain HTTP calls to it.
class SignedInUserFixture : public GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        token = issueToken(QStringLiteral("u-1")).toUtf8();
    }

    // Sends one request (with the user's session unless told otherwise) and returns its body;
    // lastStatus and lastContentType tell the rest. A request without a body carries no type, as a
    // player's GET does (a query-signed address signs an empty one).
    QByteArray send(const QByteArray &verb, const QUrl &url, const QByteArray &body = {}, bool session = true)
    {
        QNetworkRequest request(url.isRelative() ? baseUrl().resolved(url) : url);
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        if (session) {
            request.setRawHeader("x-user-id", "u-1");
            request.setRawHeader("x-user-token", token);
        }
        std::unique_ptr<QNetworkReply> reply(nam.sendCustomRequest(request, verb, body));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        lastStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        lastContentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        return reply->readAll();
    }

    QNetworkAccessManager nam;
    QByteArray token;
    int lastStatus = 0;
    QString lastContentType;
};

} // namespace vexo::test
