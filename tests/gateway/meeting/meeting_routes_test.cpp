/*
 * Drives the gateway's meeting endpoints over HTTP and WebSocket and checks live transcription,
 * translation, interpretation blocks, audio backfill and the control routes. The socket tests open
 * a connection, record the JSON events that come back, send messages and wait for a particular
 * answer before asserting. The helpers share the fixture's token and lastStatus, so an HTTP call
 * and a socket act for the same user. The final test needs no connection and checks the
 * translation wording directly.
 */
#include "tests/gateway/meeting/signed_in_user_fixture.h"
#include "tools/gateway/meeting_stream_hub.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

namespace vexo::gateway {
namespace {

using test::waitUntil;

class MeetingRoutes : public test::SignedInUserFixture
{
protected:
    // A reply that isn't a JSON object parses to an empty one, so value() gives undefined and the
    // caller's comparison fails instead of crashing. The HTTP status is left in lastStatus.
    QJsonObject call(const QByteArray &verb, const QString &path, const QByteArray &body = {}, bool session = true)
    {
        return QJsonDocument::fromJson(send(verb, QUrl(path), body, session)).object();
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
        // The lambda refers to the local meetingId, so it must be gone before this function
        // returns; a later message would otherwise write to a dead variable. The null receiver and
        // slot remove every connection of this signal, so callers attach their own listeners
        // afterwards.
        QObject::disconnect(&socket, &QWebSocket::textMessageReceived, nullptr, nullptr);
        return meetingId;
    }

    // Sends one transcript segment's worth of loud audio.
    static void sendSpeech(QWebSocket &socket)
    {
        QByteArray loud(int(MeetingStreamHub::frameBytes), '\0');
        // Samples are written low byte first: 0x40 then 0x1f reads as 0x1f40, or 8000, in a
        // little-endian 16-bit value.
        for (int i = 0; i + 1 < loud.size(); i += 2) {
            loud[i] = char(0x40);
            loud[i + 1] = char(0x1f);
        }
        const QString frame = QStringLiteral(R"({"event":"REQ_MEETING_AUDIO_DATA","payload":{"pdata":{"audioData":"%1"}}})")
                                  .arg(QString::fromLatin1(loud.toBase64()));
        // The count comes from the hub's constants and follows any change there. With the 320 ms
        // frames and 3200 ms segments that the expectations below work out to, this sends ten
        // frames.
        for (int i = 0; i < int(MeetingStreamHub::segmentSpeechMs / MeetingStreamHub::frameMs); ++i)
            socket.sendTextMessage(frame);
    }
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
    // The same body goes first without a session and then with one, so only the missing headers
    // can explain the refusal.
    EXPECT_EQ(call("POST", "/quarnasst-meeting/v2/meeting/realtime-recording/backfill-audio", body, false).value("resCode"),
              QStringLiteral("UNAUTHORIZED"));
    // Each call overwrites lastStatus, so it has to be read before the next one.
    EXPECT_EQ(lastStatus, 401);
    EXPECT_EQ(call("POST", "/quarnasst-meeting/v2/meeting/realtime-recording/backfill-audio", body).value("resCode"),
              QStringLiteral("OK"));

    const QJsonObject audio = call("GET", "/__control/meeting/audio?meetingId=" + meetingId);
    EXPECT_EQ(audio.value("endMs").toInt(), 1280);
    EXPECT_EQ(audio.value("backfilledFrames").toInt(), 2);
    // No live audio was sent, so everything before the backfilled range is one hole, and the pcm
    // checked next isn't padded for it. The extra parentheses keep the commas inside the braces
    // from splitting the macro arguments.
    EXPECT_EQ(audio.value("holes").toArray(), (QJsonArray{QJsonArray{0, 640}}));
    EXPECT_EQ(QByteArray::fromBase64(audio.value("pcm").toString().toLatin1()), gap);

    // A range that does not match the object's frames is refused whole.
    const QByteArray bad = QJsonDocument(QJsonObject{{"meetingId", meetingId},
                                                     {"audioList", QJsonArray{QJsonObject{{"startTime", 0},
                                                                                          {"endTime", 320},
                                                                                          {"fileOSSURL", url}}}}})
                               .toJson();
    // The uploaded object still holds two frames, 640 ms of audio, while the range from 0 to 320
    // has room for one.
    EXPECT_EQ(call("POST", "/quarnasst-meeting/v2/meeting/realtime-recording/backfill-audio", bad).value("resCode"),
              QStringLiteral("BACKFILL_REJECTED"));
}

TEST_F(MeetingRoutes, ControlRoutesRefuseAndDrop)
{
    // A count of 1 is used up by the first handshake, which lets the second socket below connect
    // normally.
    call("POST", "/__control/meeting/refuse?status=503&count=1");
    QWebSocket refused;
    QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/quarnasst-meeting/meeting").arg(baseUrl().port())));
    request.setRawHeader("x-user-id", "u-1");
    request.setRawHeader("x-user-token", token);
    bool failed = false;
    // QWebSocket has both a getter and a signal called error, so qOverload picks the signal by its
    // argument type.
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
    // Opening by bare URL sends neither x-user-id nor x-user-token, so the upgrade must end in a
    // 401 instead of a connection.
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
    // Sent before the audio, so its answer has to be the first recorded event. The meeting id
    // message doesn't count, as openMeeting took it before this listener was attached.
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
    // Ten frames of 320 ms end at 3200 ms, written as 00:03.200.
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
    // The timestamp sent must not be echoed. A missing pdata passes as undefined and an empty
    // object passes too, but a single field in it fails.
    const QJsonValue beatData = firstEvents[0].value("payload").toObject().value("pdata");
    EXPECT_TRUE(beatData.isUndefined() || beatData.toObject().isEmpty()) << text(firstEvents[0]);
    first.close();

    QWebSocket resumed;
    QList<QJsonObject> events;
    // Connected before open(), unlike the listeners that follow openMeeting, because the id
    // message is itself under test here and must be the first one recorded.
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
    // Comparing the full key list fails on an additional field as well as on a missing one.
    EXPECT_EQ(events[0].value("payload").toObject().value("pdata").toObject().keys(), QStringList{"meetingId"})
        << text(events[0]);
}

// Asked for, the live service translates each finished segment and gathers segments into
// interpretation blocks, each packet carrying exactly its record's fields; asked to stop, it stops.
TEST_F(MeetingRoutes, LiveTranslationAndInterpretationFollowTheRequests)
{
    QWebSocket socket;
    openMeeting(socket);
    QList<QJsonObject> events;
    QObject::connect(&socket, &QWebSocket::textMessageReceived,
                     [&](const QString &text) { events.append(QJsonDocument::fromJson(text.toUtf8()).object()); });
    const auto pdataOf = [](const QJsonObject &event) { return event.value("payload").toObject().value("pdata").toObject(); };
    // Rescans the recorded events on each call, so results are in arrival order and include
    // whatever came in since the last call. The waits below rely on that.
    const auto named = [&](const char *name) {
        QList<QJsonObject> found;
        for (const QJsonObject &event : std::as_const(events))
            if (event.value("event").toString() == QLatin1String(name))
                found.append(pdataOf(event));
        return found;
    };
    const auto completed = [&] { return named("BACK_MEETING_SEGMENT_COMPLETE").size(); };

    sendSpeech(socket); // before anything was asked for: a transcript only
    // Waiting here fixes the untranslated segment at index 0 before either feature is switched on.
    ASSERT_TRUE(waitUntil([&] { return completed() == 1; }));
    socket.sendTextMessage(R"({"event":"REQ_MEETING_TRANSLATE","payload":{"pdata":{"enabled":true,"targetLanguage":"zh-CN"}}})");
    socket.sendTextMessage(R"({"event":"REQ_MEETING_REALTIME_INTERPRET","payload":{"pdata":{"enabled":true}}})");
    // With three segments to a block this sends four: enough to fill one block and start another.
    // The earlier segment brings the completions to five.
    for (int i = 0; i < MeetingLiveInsights::segmentsPerBlock + 1; ++i)
        sendSpeech(socket);
    ASSERT_TRUE(waitUntil([&] { return completed() == 5; }));
    ASSERT_TRUE(waitUntil([&] { return named("BACK_MEETING_REALTIME_INTERPRET").size() == 4; }));

    const QList<QJsonObject> translations = named("BACK_MEETING_SEGMENT_TRANSLATE");
    ASSERT_EQ(translations.size(), 4);
    const QList<QJsonObject> segments = named("BACK_MEETING_SEGMENT_COMPLETE");
    for (int i = 0; i < 4; ++i) {
        const QJsonObject &t = translations[i];
        // QJsonObject returns its keys sorted, so the expected list must be in alphabetical order
        // too.
        EXPECT_EQ(t.keys(), (QStringList{"endTime", "isEnd", "segmentId", "startTime", "targetLanguage", "translatedText"}))
            << text(t);
        // Offset by one because segment 0 was finished before translation was requested.
        // Translation 0 therefore belongs to the second segment, which runs from 3200 to 6400 ms.
        EXPECT_EQ(t.value("segmentId").toString(), segments[i + 1].value("segmentId").toString());
        EXPECT_EQ(t.value("targetLanguage").toString(), QStringLiteral("zh-CN"));
    }
    EXPECT_EQ(translations[0].value("translatedText").toString(), QStringLiteral("发言 00:03.200 至 00:06.400"));
    EXPECT_EQ(translations[0].value("startTime").toInteger(), 3200);

    const QList<QJsonObject> blocks = named("BACK_MEETING_REALTIME_INTERPRET");
    for (const QJsonObject &b : blocks)
        EXPECT_EQ(b.keys(), (QStringList{"blockId", "content", "isEnd", "offsetMs", "segmentIds", "segmentStartTime", "streaming"}))
            << text(b);
    // One block grows over three segments, sent whole each time; the fourth starts the next.
    EXPECT_EQ(blocks[0].value("blockId").toString(), blocks[2].value("blockId").toString());
    // The block's first packet is still open to growth; the third fills it, so streaming turns
    // false and isEnd true.
    EXPECT_TRUE(blocks[0].value("streaming").toBool());
    EXPECT_FALSE(blocks[2].value("streaming").toBool());
    EXPECT_TRUE(blocks[2].value("isEnd").toBool());
    EXPECT_EQ(blocks[2].value("segmentIds").toArray().size(), MeetingLiveInsights::segmentsPerBlock);
    // The block holds segments 1 to 3, so finding the text of segment 3 shows that the closing
    // packet includes the newest sentence.
    EXPECT_TRUE(blocks[2].value("content").toString().contains(segments[3].value("text").toString())) << text(blocks[2]);
    // This field is text in whole seconds, so a start of 3200 ms becomes 3, while a translation's
    // startTime is a number in milliseconds.
    EXPECT_EQ(blocks[2].value("segmentStartTime").toString(), QStringLiteral("3"));
    EXPECT_NE(blocks[3].value("blockId").toString(), blocks[2].value("blockId").toString());
    EXPECT_EQ(blocks[3].value("segmentIds").toArray().size(), 1);

    socket.sendTextMessage(R"({"event":"REQ_MEETING_TRANSLATE","payload":{"pdata":{"enabled":false}}})");
    socket.sendTextMessage(R"({"event":"REQ_MEETING_REALTIME_INTERPRET","payload":{"pdata":{"enabled":false}}})");
    sendSpeech(socket);
    ASSERT_TRUE(waitUntil([&] { return completed() == 6; }));
    // The heartbeat serves as a fence: its answer is expected after whatever the sixth segment
    // caused. Once it is the last event, counts still at 4 show that neither feature sent anything
    // more.
    socket.sendTextMessage(R"({"event":"REQ_HEARTBEAT","payload":{"pdata":{"timestamp":7}}})");
    ASSERT_TRUE(waitUntil([&] { return events.last().value("event").toString() == QStringLiteral("BACK_HEARTBEAT"); }));
    EXPECT_EQ(named("BACK_MEETING_SEGMENT_TRANSLATE").size(), 4);
    EXPECT_EQ(named("BACK_MEETING_REALTIME_INTERPRET").size(), 4);
}

TEST(MeetingLiveInsightsTest, TranslationsWordTheSentenceInEachLanguage)
{
    struct Case
    {
        const char *code;
        QString expected;
    };
    // A known code rewords the sentence around the same two times, and JA-jp shows that case
    // doesn't matter. An unknown code such as xx-YY is put in brackets before the unchanged source
    // text.
    const QList<Case> cases = {
        {"en-US", QStringLiteral("Speech from 00:01.000 to 00:04.200")},
        {"ar-AE", QStringLiteral("حديث من 00:01.000 إلى 00:04.200")},
        {"JA-jp", QStringLiteral("発言 00:01.000〜00:04.200")},
        {"xx-YY", QStringLiteral("[xx-YY] Speech 00:01.000 to 00:04.200")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MeetingLiveInsights::translate(QString::fromLatin1(c.code), QStringLiteral("Speech 00:01.000 to 00:04.200")),
                  c.expected)
            << c.code;
    // Even a supported language falls back to the bracketed prefix when the text isn't worded as a
    // speech time range.
    EXPECT_EQ(MeetingLiveInsights::translate(QStringLiteral("zh-CN"), QStringLiteral("hello")), QStringLiteral("[zh-CN] hello"));
}

} // namespace
} // namespace vexo::gateway
