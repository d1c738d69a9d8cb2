/*
 * Checks that the meeting socket and three HTTP routes (audio backfill, capacity, version check)
 * answer just the user id and token pairs that the gateway issued for the platform named in the
 * request. SetUp signs three users in through the captcha and token routes, signs one out again
 * and builds a shared table of credential cases with the verdict expected for each. The tests walk
 * that table: the socket test looks for a meeting id or a 401 handshake error, and the HTTP tests
 * compare a refusal with what the message list route answers to the same credentials. The helpers
 * wait for their reply or handshake before they return, so the steps of a test run in order.
 */
#include "tests/support/gateway_fixture.h"
#include "tools/gateway/meeting_stream_hub.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <QWebSocket>

namespace vexo::gateway {
namespace {

using test::waitUntil;

const QString kBackfillPath = QStringLiteral("/quarnasst-meeting/v2/meeting/realtime-recording/backfill-audio");
const QString kCapacityPath = QStringLiteral("/quarnasst-management/api/v0/private-cloud/space/capacity/info");
const QString kVersionCheckPath = QStringLiteral("/quarnasst-management/api/v0/app/version/check");
const QString kMessageListPath = QStringLiteral("/quarnasst-management/api/v0/message-center/list");

// Either field may be empty; setSessionHeaders then leaves that header out instead of sending it
// blank.
struct Credentials
{
    QString userId;
    QString token;
};

// The name goes to SCOPED_TRACE, so a failure inside a loop tells which row it came from.
struct CredentialCase
{
    std::string name;
    Credentials credentials;
    bool accepted;
};

struct RouteAnswer
{
    // Stays 0 when no HTTP status came back, which no expectation here accepts.
    int status = 0;
    QJsonObject body;
};

// Users signed in (and out) through the account routes, as the client does it.
class SignedInRoutes : public test::GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        const Credentials alice = signInByPhone(QStringLiteral("13800000001"));
        const Credentials bob = signInByPhone(QStringLiteral("13800000002"));
        const Credentials carol = signInByPhone(QStringLiteral("13800000003"));
        // This ends the session on the gateway while carol keeps the token string, which gives the
        // table a pair that was valid once. The platform, 5, is the one setSessionHeaders names.
        const RouteAnswer signedOut = call("DELETE",
                                      QStringLiteral("/quarnasst-account/tokens?userId=%1&platformType=5").arg(carol.userId));
        // A failed sign-out would leave carol's token live and make her row fail for the wrong
        // reason. A fatal failure in SetUp keeps the test body from running.
        ASSERT_EQ(signedOut.body.value("resCode"), QStringLiteral("OK"));
        issued = alice;
        // Bob's token is live, so its row shows that the pair is checked and not just the token.
        // The row for another platform has the right user, but a token issued for platform 1 while
        // the request names 5. The accepted row comes first, and the backfill counts rely on that.
        cases = {
            {"issued token", alice, true},
            {"made-up token", {alice.userId, QStringLiteral("made-up-token")}, false},
            {"another user's token", {alice.userId, bob.token}, false},
            {"token of a signed-out session", carol, false},
            {"token issued for another platform", {alice.userId, issueToken(alice.userId, 1)}, false},
            {"no token", {alice.userId, QString()}, false},
            {"no user id", {QString(), alice.token}, false},
        };
    }

    // Asks for a captcha, reads its code back through the control route and trades it for a token,
    // in that order, since the code has to exist before it can be read.
    Credentials signInByPhone(const QString &mobile)
    {
        call("POST", QStringLiteral("/quarnasst-account/mobile-captchas"), {},
             QJsonDocument(QJsonObject{{"userMobile", mobile}, {"mobileCaptchaType", "CREATE_USER_TOKEN"}}).toJson());
        const QString code = call("GET", QStringLiteral("/__control/account/captcha?userMobile=") + mobile)
                                 .body.value("resContent").toObject().value("code").toString();
        const QJsonObject session =
            call("POST", QStringLiteral("/quarnasst-account/tokens?userMobile=%1&mobileCaptcha=%2").arg(mobile, code))
                .body.value("resContent")
                .toObject();
        // GoogleTest's ASSERT macros need a function returning void, so this records the failure
        // and goes on with an empty token.
        EXPECT_FALSE(session.value("userToken").toString().isEmpty()) << "sign-in failed for " << mobile.toStdString();
        return {session.value("userId").toString(), session.value("userToken").toString()};
    }

    RouteAnswer call(const QByteArray &verb, const QString &path, const Credentials &credentials = {}, const QByteArray &body = {})
    {
        QNetworkRequest request(baseUrl().resolved(QUrl(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        setSessionHeaders(request, credentials);
        // The caller owns the reply that sendCustomRequest returns, hence the unique_ptr. Passing
        // the verb as bytes lets one helper serve GET, POST, PUT and DELETE.
        std::unique_ptr<QNetworkReply> reply(nam.sendCustomRequest(request, verb, body));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                QJsonDocument::fromJson(reply->readAll()).object()};
    }

    // The meeting id the socket was given, or the handshake's failure text.
    struct Opened
    {
        QString meetingId;
        QString failure;
    };
    Opened openMeeting(QWebSocket &socket, const Credentials &credentials)
    {
        Opened opened;
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString &text) {
            const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
            if (o.value("event").toString() == "BACK_MEETING_ID")
                opened.meetingId = o.value("payload").toObject().value("pdata").toObject().value("meetingId").toString();
        });
        // QWebSocket also has an error() getter, so the signal has to be picked by its argument
        // type. A refused handshake arrives here, and its text carries the HTTP status the socket
        // test searches for.
        QObject::connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                         [&] { opened.failure = socket.errorString(); });
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/quarnasst-meeting/meeting?deviceId=desktop-%2")
                                         .arg(baseUrl().port())
                                         .arg(credentials.userId)));
        setSessionHeaders(request, credentials);
        socket.open(request);
        EXPECT_TRUE(waitUntil([&] { return !opened.meetingId.isEmpty() || !opened.failure.isEmpty(); }));
        // The lambdas refer to the local opened, while the socket belongs to the caller and lives
        // on. They must be disconnected before this returns, or a later message would write to a
        // dead variable.
        QObject::disconnect(&socket, nullptr, nullptr, nullptr);
        return opened;
    }

    // What an older signed-in route answers the same credentials; every signed-in route refuses alike.
    RouteAnswer messageCenterAnswer(const Credentials &credentials)
    {
        return call("POST", kMessageListPath, credentials,
                    QJsonDocument(QJsonObject{{"userId", credentials.userId}, {"pageId", 1}, {"pageSize", 20}}).toJson());
    }

    static void setSessionHeaders(QNetworkRequest &request, const Credentials &credentials)
    {
        request.setRawHeader("x-platform-type", "5");
        if (!credentials.userId.isEmpty())
            request.setRawHeader("x-user-id", credentials.userId.toUtf8());
        if (!credentials.token.isEmpty())
            request.setRawHeader("x-user-token", credentials.token.toUtf8());
    }

    MeetingStreamHub &hub() { return *gateway().findChild<MeetingStreamHub *>(); }

    QNetworkAccessManager nam;
    Credentials issued;
    QList<CredentialCase> cases;
};

void expectRefusedLikeEverySignedInRoute(const RouteAnswer &answer, const RouteAnswer &reference)
{
    // The fixed values come first because two answers can be equal and both wrong, for example
    // both 200.
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(answer.body.value("resCode"), QStringLiteral("UNAUTHORIZED"));
    EXPECT_EQ(answer.status, reference.status);
    EXPECT_EQ(answer.body, reference.body);
}

TEST_F(SignedInRoutes, MeetingSocketOpensOnlyForATokenTheGatewayIssued)
{
    for (const CredentialCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The hub's list grows from row to row, so the count is taken afresh and only the
        // difference is checked.
        const int acceptedBefore = int(hub().acceptedHeaders().size());
        QWebSocket socket;
        const Opened opened = openMeeting(socket, c.credentials);
        if (c.accepted) {
            EXPECT_FALSE(opened.meetingId.isEmpty()) << opened.failure.toStdString();
            EXPECT_EQ(hub().acceptedHeaders().size(), acceptedBefore + 1);
        } else {
            EXPECT_TRUE(opened.meetingId.isEmpty());
            EXPECT_TRUE(opened.failure.contains("401")) << opened.failure.toStdString();
            EXPECT_EQ(hub().acceptedHeaders().size(), acceptedBefore);
        }
    }
}

TEST_F(SignedInRoutes, BackfillFilesAudioOnlyForATokenTheGatewayIssued)
{
    QWebSocket socket;
    // The meeting is opened with the accepted pair before the table runs, so the refused rows name
    // a real meeting and differ in their credentials alone.
    const QString meetingId = openMeeting(socket, issued).meetingId;
    ASSERT_FALSE(meetingId.isEmpty());
    // Exactly one frame of audio, which is why the final count is 1.
    const QByteArray gap(int(MeetingStreamHub::frameBytes), 'g');
    const QString object = call("PUT", QStringLiteral("/__control/meeting/objects"), {}, gap).body.value("url").toString();
    const QByteArray body = QJsonDocument(QJsonObject{{"meetingId", meetingId},
                                                      {"audioList", QJsonArray{QJsonObject{{"startTime", 0},
                                                                                           {"endTime", 320},
                                                                                           {"fileOSSURL", object}}}}})
                                .toJson();
    for (const CredentialCase &c : cases) {
        SCOPED_TRACE(c.name);
        const RouteAnswer answer = call("POST", kBackfillPath, c.credentials, body);
        if (c.accepted) {
            EXPECT_EQ(answer.status, 200);
            EXPECT_EQ(answer.body.value("resCode"), QStringLiteral("OK"));
        } else {
            expectRefusedLikeEverySignedInRoute(answer, messageCenterAnswer(c.credentials));
        }
    }
    // Only the accepted call filed anything.
    const QJsonObject audio = call("GET", QStringLiteral("/__control/meeting/audio?meetingId=") + meetingId).body;
    // All rows send the same body. Had a refused row filed it too, it should show as a second
    // frame or as a duplicate, so both counts are checked.
    EXPECT_EQ(audio.value("backfilledFrames").toInt(), 1);
    EXPECT_EQ(audio.value("duplicates").toInt(), 0);
}

TEST_F(SignedInRoutes, CapacityAnswersOnlyATokenTheGatewayIssued)
{
    for (const CredentialCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The query names the issued user in each row, so the verdict has to come from the
        // headers.
        const RouteAnswer answer = call("GET", kCapacityPath + QStringLiteral("?userId=") + issued.userId, c.credentials);
        if (c.accepted) {
            EXPECT_EQ(answer.status, 200);
            EXPECT_EQ(answer.body.value("resCode"), QStringLiteral("OK"));
            EXPECT_TRUE(answer.body.value("resContent").toObject().contains("totalQuotaBytes"));
        } else {
            expectRefusedLikeEverySignedInRoute(answer, messageCenterAnswer(c.credentials));
            // An absent key reads as Undefined, for which isNull() is false, so the refusal must
            // carry resContent as an explicit null.
            EXPECT_TRUE(answer.body.value("resContent").isNull());
        }
    }
}

TEST_F(SignedInRoutes, VersionCheckAnswersOnlyATokenTheGatewayIssued)
{
    // The body names no user, which leaves the headers as the only source of identity.
    const QByteArray body = QJsonDocument(QJsonObject{{"targetMarket", "official"}}).toJson();
    for (const CredentialCase &c : cases) {
        SCOPED_TRACE(c.name);
        const RouteAnswer answer = call("POST", kVersionCheckPath, c.credentials, body);
        if (c.accepted) {
            EXPECT_EQ(answer.status, 200);
            EXPECT_EQ(answer.body.value("resCode"), QStringLiteral("OK"));
            EXPECT_TRUE(answer.body.value("resContent").toObject().contains("hasUpdate"));
        } else {
            expectRefusedLikeEverySignedInRoute(answer, messageCenterAnswer(c.credentials));
        }
    }
}

} // namespace
} // namespace vexo::gateway
