/*
 * Exercises push channels end to end: a client asks for a channel, holds a GET open on its
 * address, and the control routes feed pushes into it. Ordinary requests go through send() and
 * finished(), which wait for the complete reply. Delivery streams stay open, so the tests read
 * them piece by piece and use the channel state's openCount to learn when a connection is in
 * place. Pushes addressed to a user reach channels through the device tokens bound in PushState.
 */
#include "tests/support/gateway_fixture.h"
#include "tools/gateway/push_channel_state.h"
#include "tools/gateway/push_state.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

using vexo::test::GatewayFixture;
using vexo::test::waitUntil;

namespace {

// The stand-in's desktop push service and the push control that feeds it.
class PushChannelRoutes : public GatewayFixture
{
protected:
    // Returns at once with a reply the caller owns; passing it to finished() hands over that
    // ownership.
    QNetworkReply *send(const QByteArray &verb, const QString &path, const QJsonObject &body = {})
    {
        QNetworkRequest request(baseUrl().resolved(QUrl(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        return network.sendCustomRequest(request, verb, QJsonDocument(body).toJson());
    }
    // Deletes the reply when done and leaves its HTTP code in status, which the next call
    // overwrites, so a test must check status right after the call it is about.
    QJsonObject finished(QNetworkReply *raw)
    {
        std::unique_ptr<QNetworkReply> reply(raw);
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return QJsonDocument::fromJson(reply->readAll()).object();
    }
    QString newChannel()
    {
        return finished(send("POST", QStringLiteral("/wns/v1/channels"))).value(QStringLiteral("channelUri")).toString();
    }

    QNetworkAccessManager network;
    int status = 0;
};

TEST_F(PushChannelRoutes, EachAskGetsAChannelOfItsOwnThatCarriesItsPushes)
{
    const QString first = newChannel();
    EXPECT_EQ(status, 200);
    const QString second = newChannel();
    ASSERT_TRUE(first.startsWith(baseUrl().toString() + vexo::gateway::PushChannelState::kPathPrefix)) << first.toStdString();
    EXPECT_NE(first, second);

    // The delivery connection stays open and carries one JSON line per push.
    QNetworkRequest request{QUrl(first)};
    // Not passed to finished(), which would wait for an end that this connection doesn't reach.
    std::unique_ptr<QNetworkReply> stream(network.get(request));
    auto &channels = gateway().areaState<vexo::gateway::PushChannelState>();
    const QString id = channels.idOf(first);
    // The push goes out only after the gateway counts the connection as open; that is what lets
    // the control answer report one reached connection.
    ASSERT_TRUE(waitUntil([&] { return channels.openCount(id) == 1; }));
    const QJsonObject sent = finished(send("POST", QStringLiteral("/__control/push/channel"),
                                           {{"channelUri", first}, {"payload", "line\n\"two\""}}));
    EXPECT_EQ(sent.value(QStringLiteral("resContent")).toObject().value(QStringLiteral("reached")).toInt(), 1);
    QByteArray read;
    ASSERT_TRUE(waitUntil([&] {
        read += stream->readAll();
        // Two newlines must arrive, yet a single line is left after trimming. The payload's own
        // line break therefore travelled escaped inside the JSON and did not split the message.
        return read.count('\n') >= 2;
    }));
    EXPECT_EQ(stream->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    const QList<QByteArray> lines = read.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1) << read.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(lines.first()).object(), (QJsonObject{{"payload", "line\n\"two\""}}));
    EXPECT_FALSE(stream->isFinished());
}

TEST_F(PushChannelRoutes, AnUnknownChannelIsNotFound)
{
    finished(network.get(QNetworkRequest(baseUrl().resolved(QUrl(QStringLiteral("/wns/v1/channels/not-one-of-ours"))))));
    EXPECT_EQ(status, 404);
    const QJsonObject refused = finished(send(
        "POST", QStringLiteral("/__control/push/channel"),
        {{"channelUri", baseUrl().toString() + QStringLiteral("/wns/v1/channels/nope")}, {"payload", "x"}}));
    EXPECT_EQ(refused.value(QStringLiteral("resCode")).toString(), QStringLiteral("NOT_FOUND"));
    // Neither the refused push nor the query itself may make an unknown id look connected.
    EXPECT_EQ(gateway().areaState<vexo::gateway::PushChannelState>().openCount(QStringLiteral("nope")), 0);
}

TEST_F(PushChannelRoutes, AUsersPushGoesToTheChannelsBoundToThatUserOnly)
{
    const QString mine = newChannel();
    const QString theirs = newChannel();
    // Tokens are kept per user id, each with its platform as the value. The test writes them
    // directly instead of registering devices over HTTP.
    auto &tokens = gateway().areaState<vexo::gateway::PushState>().deviceTokens;
    tokens[QStringLiteral("7001")].insert(mine, QStringLiteral("windows"));
    // A token that is no channel of this service is bound, but nothing is sent to it.
    tokens[QStringLiteral("7001")].insert(QStringLiteral("https://push.example.test/ch/1"), QStringLiteral("windows"));
    tokens[QStringLiteral("7002")].insert(theirs, QStringLiteral("windows"));
    const QJsonObject answer = finished(send("POST", QStringLiteral("/__control/push"),
                                             {{"userId", "7001"}, {"data", R"({"messageId":"p1","kind":"probe"})"}}));
    // User 7001 has two tokens bound, but only one is a channel of this service, so the count is
    // 1.
    EXPECT_EQ(answer.value(QStringLiteral("resContent")).toObject().value(QStringLiteral("channels")).toInt(), 1);

    // Held for the channel's next connection: only the bound user's channel has it.
    auto &channels = gateway().areaState<vexo::gateway::PushChannelState>();
    // The streams are opened only now, after the push was accepted, so whatever arrives must have
    // been held for them.
    for (const auto &[uri, expected] : {std::pair{mine, true}, std::pair{theirs, false}}) {
        std::unique_ptr<QNetworkReply> stream(network.get(QNetworkRequest{QUrl(uri)}));
        ASSERT_TRUE(waitUntil([&] { return channels.openCount(channels.idOf(uri)) == 1; }));
        QByteArray read;
        // The result is ignored on purpose: for the other user's channel running into the limit is
        // the expected outcome, so it gets a short one of 500 instead of 30000. The check on the
        // collected bytes below decides.
        waitUntil([&] {
            read += stream->readAll();
            return read.contains("payload");
        }, expected ? 30000 : 500);
        // The data travels as a string inside the JSON line, so its quotes arrive with
        // backslashes, and the raw literal spells them that way.
        EXPECT_EQ(read.contains(R"(\"messageId\":\"p1\")"), expected) << uri.toStdString() << read.toStdString();
    }
}

} // namespace
