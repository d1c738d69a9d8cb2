#include "tests/support/gateway_fixture.h"
#include "tools/gateway/meeting_stream_hub.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebSocket>

namespace vexo::gateway {
namespace {

using test::waitUntil;

class MeetingRoutes : public test::GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        token = issueToken(QStringLiteral("u-1")).toUtf8();
    }

    QNetworkAccessManager nam;
    QByteArray token;

    QJsonObject call(const QByteArray &verb, const QString &path, const QByteArray &body = {}, bool session = true)
    {
        QNetworkRequest request(baseUrl().resolved(QUrl(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        if (session) {
            request.setRawHeader("x-user-id", "u-1");
            request.setRawHeader("x-user-token", token);
        }
        std::unique_ptr<QNetworkReply> reply(nam.sendCustomRequest(request, verb, body));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        lastStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

    // Opens the meeting socket and returns the meeting id it was given.
    QString openMeeting(QWebSocket &socket)
    {
        QString meetingId;
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString &text) {
            const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
            if (o.value("event").toString() == "BACK_MEETING_ID")
                meetingId = o.value("payload").toObject().value("pdata").toObject().value("meetingId").toString();
        });
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/quarnasst-meeting/meeting?deviceId=desktop-u-1&userId=u-1")
                                         .arg(baseUrl().port())));
        request.setRawHeader("x-user-id", "u-1");
        request.setRawHeader("x-user-token", token);
        socket.open(request);
        EXPECT_TRUE(waitUntil([&] { return !meetingId.isEmpty(); }));
        QObject::disconnect(&socket, &QWebSocket::textMessageReceived, nullptr, nullptr);
        return meetingId;
    }

    int lastStatus = 0;
};

std::string text(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

TEST_F(MeetingRoutes, BackfillFilesUploadedGapAudioAtItsRange)
{
    QWebSocket socket;
    const QString meetingId = openMeeting(socket);
    const QByteArray gap(int(MeetingStreamHub::frameBytes) * 2, 'g');
    const QString url = call("PUT", "/__control/meeting/objects", gap).value("url").toString();
    ASSERT_FALSE(url.isEmpty());

    const QByteArray body = QJsonDocument(QJsonObject{{"meetingId", meetingId},
                                                      {"audioList", QJsonArray{QJsonObject{{"startTime", 640},
                                                                                           {"endTime", 1280},
                                                                                           {"fileOSSURL", url}}}}})
                                .toJson();
    EXPECT_EQ(call("POST", "/quarnasst-meeting/v2/meeting/realtime-recording/backfill-audio", body, false).value("resCode"),
              QStringLiteral("UNAUTHORIZED"));
    EXPECT_EQ(lastStatus, 401);
    EXPECT_EQ(call("POST", "/quarnasst-meeting/v2/meeting/realtime-recording/backfill-audio", body).value("resCode"),
              QStringLiteral("OK"));

    const QJsonObject audio = call("GET", "/__control/meeting/audio?meetingId=" + meetingId);
    EXPECT_EQ(audio.value("endMs").toInt(), 1280);
    EXPECT_EQ(audio.value("backfilledFrames").toInt(), 2);
    EXPECT_EQ(audio.value("holes").toArray(), (QJsonArray{QJsonArray{0, 640}}));
    EXPECT_EQ(QByteArray::fromBase64(audio.value("pcm").toString().toLatin1()), gap);

    // A range that does not match the object's frames is refused whole.
    const QByteArray bad = QJsonDocument(QJsonObject{{"meetingId", meetingId},
                                                     {"audioList", QJsonArray{QJsonObject{{"startTime", 0},
                                                                                          {"endTime", 320},
                                                                                          {"fileOSSURL", url}}}}})
                               .toJson();
    EXPECT_EQ(call("POST", "/quarnasst-meeting/v2/meeting/realtime-recording/backfill-audio", bad).value("resCode"),
              QStringLiteral("BACKFILL_REJECTED"));
}

TEST_F(MeetingRoutes, ControlRoutesRefuseAndDrop)
{
    call("POST", "/__control/meeting/refuse?status=503&count=1");
    QWebSocket refused;
    QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/quarnasst-meeting/meeting").arg(baseUrl().port())));
    request.setRawHeader("x-user-id", "u-1");
    request.setRawHeader("x-user-token", token);
    bool failed = false;
    QObject::connect(&refused, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), [&] { failed = true; });
    refused.open(request);
    ASSERT_TRUE(waitUntil([&] { return failed; }));
    EXPECT_TRUE(refused.errorString().contains("503")) << refused.errorString().toStdString();

    QWebSocket socket;
    openMeeting(socket);
    bool dropped = false;
    QObject::connect(&socket, &QWebSocket::disconnected, [&] { dropped = true; });
    call("POST", "/__control/meeting/drop");
    EXPECT_TRUE(waitUntil([&] { return dropped; }));
}

TEST_F(MeetingRoutes, HandshakeWithoutSessionHeadersIsUnauthorized)
{
    QWebSocket socket;
    bool failed = false;
    QObject::connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), [&] { failed = true; });
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/quarnasst-meeting/meeting").arg(baseUrl().port())));
    ASSERT_TRUE(waitUntil([&] { return failed; }));
    EXPECT_TRUE(socket.errorString().contains("401"));
}

TEST_F(MeetingRoutes, HeartbeatsAreAnsweredAndSpeechProducesSegments)
{
    QWebSocket socket;
    openMeeting(socket);
    QStringList events;
    QString lastText;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString &text) {
        const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
        events.append(o.value("event").toString());
        if (events.last() == "BACK_MEETING_SEGMENT_COMPLETE")
            lastText = o.value("payload").toObject().value("pdata").toObject().value("text").toString();
    });
    socket.sendTextMessage(R"({"event":"REQ_HEARTBEAT","payload":{"pdata":{"timestamp":7}}})");
    QByteArray loud(int(MeetingStreamHub::frameBytes), '\0');
    for (int i = 0; i + 1 < loud.size(); i += 2) {
        loud[i] = char(0x40);
        loud[i + 1] = char(0x1f);
    }
    const int frames = int(MeetingStreamHub::segmentSpeechMs / MeetingStreamHub::frameMs);
    for (int i = 0; i < frames; ++i)
        socket.sendTextMessage(QStringLiteral(R"({"event":"REQ_MEETING_AUDIO_DATA","payload":{"pdata":{"audioData":"%1"}}})")
                                   .arg(QString::fromLatin1(loud.toBase64())));
    socket.sendTextMessage(R"({"event":"REQ_MEETING_STOP","payload":{"pdata":{"needSave":1}}})");
    ASSERT_TRUE(waitUntil([&] { return events.contains("BACK_MEETING_STOP_ACK"); }));
    EXPECT_EQ(events.first(), QStringLiteral("BACK_HEARTBEAT"));
    EXPECT_TRUE(events.contains("BACK_MEETING_ASR_TEXT"));
    EXPECT_EQ(lastText, QStringLiteral("Speech 00:00.000 to 00:03.200"));
}

// Every event the meeting socket sends carries exactly the fields of its specified record.
TEST_F(MeetingRoutes, HeartbeatAnswerAndResumedMeetingIdCarryOnlySpecifiedFields)
{
    QWebSocket first;
    const QString meetingId = openMeeting(first);
    QList<QJsonObject> firstEvents;
    QObject::connect(&first, &QWebSocket::textMessageReceived,
                     [&](const QString &text) { firstEvents.append(QJsonDocument::fromJson(text.toUtf8()).object()); });
    first.sendTextMessage(R"({"event":"REQ_HEARTBEAT","payload":{"pdata":{"timestamp":1700000000000}}})");
    ASSERT_TRUE(waitUntil([&] { return !firstEvents.isEmpty(); }));
    EXPECT_EQ(firstEvents[0].value("event").toString(), QStringLiteral("BACK_HEARTBEAT"));
    const QJsonValue beatData = firstEvents[0].value("payload").toObject().value("pdata");
    EXPECT_TRUE(beatData.isUndefined() || beatData.toObject().isEmpty()) << text(firstEvents[0]);
    first.close();

    QWebSocket resumed;
    QList<QJsonObject> events;
    QObject::connect(&resumed, &QWebSocket::textMessageReceived,
                     [&](const QString &text) { events.append(QJsonDocument::fromJson(text.toUtf8()).object()); });
    QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/quarnasst-meeting/meeting?deviceId=desktop-u-1&userId=u-1"
                                                "&meetingId=%2&clientRecordElapsedMs=0")
                                     .arg(baseUrl().port())
                                     .arg(meetingId)));
    request.setRawHeader("x-user-id", "u-1");
    request.setRawHeader("x-user-token", token);
    resumed.open(request);
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events[0].value("event").toString(), QStringLiteral("BACK_MEETING_ID"));
    EXPECT_EQ(events[0].value("payload").toObject().value("pdata").toObject().keys(), QStringList{"meetingId"})
        << text(events[0]);
}

} // namespace
} // namespace vexo::gateway
