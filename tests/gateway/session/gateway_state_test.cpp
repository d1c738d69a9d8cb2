// A restarted stand-in: the ids it issues never repeat those of the run before, and with a state
// folder it still knows the accounts, sessions, meetings, import tasks and received audio of that run.

#include "tests/gateway/meeting/signed_in_user_fixture.h"
#include "tools/gateway/meeting_state.h"
#include "tools/gateway/meeting_stream_hub.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>

namespace vexo::gateway {
namespace {

using test::waitUntil;

class GatewayRestart : public test::SignedInUserFixture
{
protected:
    MeetingStreamHub &hub() { return *gateway().findChild<MeetingStreamHub *>(); }

    // Opens the meeting socket (resuming `resume` when given) and answers the meeting id it was
    // given, or the code of the error it got instead.
    QString openMeeting(QWebSocket &socket, const QString &resume = {}, qint64 elapsedMs = 0)
    {
        QString answer;
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString &text) {
            const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
            const QJsonObject pdata = o.value("payload").toObject().value("pdata").toObject();
            if (o.value("event").toString() == "BACK_MEETING_ID")
                answer = pdata.value("meetingId").toString();
            else if (o.value("event").toString() == "BACK_ERROR")
                answer = QStringLiteral("error:") + pdata.value("code").toString();
        });
        QUrl url(QStringLiteral("ws://127.0.0.1:%1/quarnasst-meeting/meeting").arg(baseUrl().port()));
        QUrlQuery query{{"deviceId", "desktop-u-1"}, {"userId", "u-1"}};
        if (!resume.isEmpty()) {
            query.addQueryItem("meetingId", resume);
            query.addQueryItem("clientRecordElapsedMs", QString::number(elapsedMs));
        }
        url.setQuery(query);
        QNetworkRequest request(url);
        request.setRawHeader("x-user-id", "u-1");
        request.setRawHeader("x-user-token", token);
        socket.open(request);
        EXPECT_TRUE(waitUntil([&] { return !answer.isEmpty(); }));
        QObject::disconnect(&socket, &QWebSocket::textMessageReceived, nullptr, nullptr);
        return answer;
    }

    static void sendFrames(QWebSocket &socket, int count)
    {
        const QByteArray frame(int(MeetingStreamHub::frameBytes), 'a');
        for (int i = 0; i < count; ++i)
            socket.sendTextMessage(QStringLiteral(R"({"event":"REQ_MEETING_AUDIO_DATA","payload":{"pdata":{"audioData":"%1"}}})")
                                       .arg(QString::fromLatin1(frame.toBase64())));
    }
};

// Without a state folder the restarted stand-in starts empty, yet the meeting and record ids it
// issues are new: a client that kept audio under an earlier id never finds it named again.
TEST_F(GatewayRestart, IdsOfARestartedStandInNeverRepeatThoseOfTheRunBefore)
{
    QStringList meetings;
    QStringList records;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        if (run > 0) {
            ASSERT_TRUE(restartGateway());
            token = issueToken(QStringLiteral("u-1")).toUtf8();
        }
        QWebSocket socket;
        meetings.append(openMeeting(socket));
        ASSERT_FALSE(meetings.last().startsWith("error:"));
        records.append(gateway().areaState<MeetingState>().nextId(QStringLiteral("m")));
    }
    EXPECT_EQ(QSet<QString>(meetings.cbegin(), meetings.cend()).size(), meetings.size()) << meetings.join(' ').toStdString();
    EXPECT_EQ(QSet<QString>(records.cbegin(), records.cend()).size(), records.size()) << records.join(' ').toStdString();
}

// With a state folder the next run knows the user's session, their meetings and the audio of a live
// meeting, which the client can resume where it was.
TEST_F(GatewayRestart, AStateFolderCarriesSessionsMeetingsAndAudioIntoTheNextRun)
{
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    ASSERT_TRUE(keepGatewayStateIn(state.path()));
    MeetingState::Meeting stored;
    stored.meetingId = QStringLiteral("kept-1");
    stored.userId = QStringLiteral("u-1");
    stored.title = QStringLiteral("Kept across restarts");
    gateway().areaState<MeetingState>().add(stored);

    QWebSocket socket;
    const QString live = openMeeting(socket);
    ASSERT_FALSE(live.startsWith("error:"));
    sendFrames(socket, 6);
    ASSERT_TRUE(waitUntil([&] { return hub().frameCount(live) == 6; }));
    socket.abort();

    ASSERT_TRUE(restartGateway(state.path()));
    // The session issued before the restart still opens signed-in routes.
    const QJsonObject list = QJsonDocument::fromJson(
                                 send("POST", QUrl("/quarnasst-meeting/v0/meeting/list"),
                                      QJsonDocument(QJsonObject{{"userId", "u-1"}, {"pageId", 1}, {"pageSize", 20}}).toJson()))
                                 .object();
    EXPECT_EQ(lastStatus, 200);
    EXPECT_EQ(list.value("resCode").toString(), QStringLiteral("OK"));
    EXPECT_NE(gateway().areaState<MeetingState>().find(QStringLiteral("u-1"), QStringLiteral("kept-1")), nullptr);
    EXPECT_NE(gateway().areaState<MeetingState>().find(QStringLiteral("u-1"), live), nullptr);

    // The live meeting goes on where it was: its audio is there and more joins it.
    EXPECT_EQ(hub().frameCount(live), 6);
    QWebSocket resumed;
    EXPECT_EQ(openMeeting(resumed, live, 6 * MeetingStreamHub::frameMs), live);
    EXPECT_TRUE(hub().meetingIds().contains(live));

    // A new meeting of the second run is not one of the first.
    QWebSocket another;
    const QString next = openMeeting(another);
    EXPECT_NE(next, live);
}

// A live meeting that goes on after a restart gets segment and interpretation block ids the earlier
// run never sent: the client, which keys both by id, would otherwise write the new text over the
// first segments and blocks of the meeting.
TEST_F(GatewayRestart, SegmentsAndBlocksAfterARestartNeverTakeTheIdsOfTheRunBefore)
{
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    ASSERT_TRUE(keepGatewayStateIn(state.path()));
    QStringList segments;
    QStringList blocks;
    const auto collect = [&](QWebSocket &socket) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString &text) {
            const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
            const QJsonObject pdata = o.value("payload").toObject().value("pdata").toObject();
            if (o.value("event").toString() == "BACK_MEETING_SEGMENT_COMPLETE")
                segments.append(pdata.value("segmentId").toString());
            else if (o.value("event").toString() == "BACK_MEETING_REALTIME_INTERPRET" && !blocks.contains(pdata.value("blockId").toString()))
                blocks.append(pdata.value("blockId").toString());
        });
        socket.sendTextMessage(QStringLiteral(R"({"event":"REQ_MEETING_REALTIME_INTERPRET","payload":{"pdata":{"enabled":true}}})"));
    };
    const int framesPerSegment = int(MeetingStreamHub::segmentSpeechMs / MeetingStreamHub::frameMs);

    QWebSocket socket;
    const QString live = openMeeting(socket);
    ASSERT_FALSE(live.startsWith("error:"));
    collect(socket);
    sendFrames(socket, 2 * framesPerSegment);
    ASSERT_TRUE(waitUntil([&] { return segments.size() == 2; }));
    socket.abort();
    const QStringList segmentsBefore = segments;
    const QStringList blocksBefore = blocks;
    ASSERT_EQ(blocksBefore.size(), 1);

    ASSERT_TRUE(restartGateway(state.path()));
    segments.clear();
    blocks.clear();
    QWebSocket resumed;
    ASSERT_EQ(openMeeting(resumed, live, 2 * framesPerSegment * MeetingStreamHub::frameMs), live);
    collect(resumed);
    sendFrames(resumed, 2 * framesPerSegment);
    ASSERT_TRUE(waitUntil([&] { return segments.size() == 2; }));
    for (const QString &id : segments)
        EXPECT_FALSE(segmentsBefore.contains(id)) << id.toStdString() << " was sent before the restart";
    ASSERT_FALSE(blocks.isEmpty());
    for (const QString &id : blocks)
        EXPECT_FALSE(blocksBefore.contains(id)) << id.toStdString() << " was sent before the restart";
}

// A meeting recorded live lists the length of its recorded audio, not the wall-clock span from its
// start to its stop, which also holds the pauses and the wait for the stop; a next run lists the same.
TEST_F(GatewayRestart, ARecordedMeetingListsTheLengthOfItsAudioNotItsWallClockSpan)
{
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    ASSERT_TRUE(keepGatewayStateIn(state.path()));
    QWebSocket socket;
    const QString live = openMeeting(socket);
    ASSERT_FALSE(live.startsWith("error:"));
    constexpr int frames = 12;
    sendFrames(socket, frames);
    ASSERT_TRUE(waitUntil([&] { return hub().frameCount(live) == frames; }));
    // A pause: the wall clock goes on, the recording does not.
    QTest::qWait(1500);
    bool stopped = false;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString &text) {
        stopped = stopped || QJsonDocument::fromJson(text.toUtf8()).object().value("event").toString() == "BACK_MEETING_STOP_ACK";
    });
    socket.sendTextMessage(QStringLiteral(R"({"event":"REQ_MEETING_STOP","payload":{"pdata":{"needSave":1}}})"));
    ASSERT_TRUE(waitUntil([&] { return stopped; }));

    const auto listedDuration = [&] {
        const QJsonObject list = QJsonDocument::fromJson(
                                     send("POST", QUrl("/quarnasst-meeting/v0/meeting/list"),
                                          QJsonDocument(QJsonObject{{"userId", "u-1"}, {"pageId", 1}, {"pageSize", 20}}).toJson()))
                                     .object();
        for (const QJsonValue &row : list.value("resContent").toObject().value("pageContent").toArray()) {
            if (row.toObject().value("meetingId").toString() == live)
                return row.toObject().value("totalDuration").toInteger(-1);
        }
        return qint64(-1);
    };
    const qint64 recorded = frames * MeetingStreamHub::frameMs;
    EXPECT_EQ(listedDuration(), recorded);
    socket.abort();
    ASSERT_TRUE(restartGateway(state.path()));
    EXPECT_EQ(listedDuration(), recorded);
}

// An import registered before a restart is known by its task id afterwards: the client that sends
// it again after a crash gets its answer and no second meeting, while a new task still makes one.
TEST_F(GatewayRestart, AnImportTaskRegisteredBeforeARestartMakesNoSecondMeetingAfterIt)
{
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    ASSERT_TRUE(keepGatewayStateIn(state.path()));
    const auto registerTask = [&](const QString &taskId) {
        const QJsonObject answer = QJsonDocument::fromJson(
                                       send("POST", QUrl("/quarnasst-meeting/v1/meeting/import/register-from-oss"),
                                            QJsonDocument(QJsonObject{{"ossUrlOrObjectKey", "meeting/u-1/a.mp3"},
                                                                      {"name", "a.mp3"},
                                                                      {"taskId", taskId}})
                                                .toJson()))
                                       .object();
        EXPECT_EQ(answer.value("resCode").toString(), QStringLiteral("OK")) << taskId.toStdString();
    };
    const auto meetings = [&] { return gateway().areaState<MeetingState>().meetingsOf(QStringLiteral("u-1")).size(); };
    registerTask(QStringLiteral("task-1"));
    ASSERT_EQ(meetings(), 1);

    ASSERT_TRUE(restartGateway(state.path()));
    registerTask(QStringLiteral("task-1"));
    EXPECT_EQ(meetings(), 1) << "the task registered before the restart made a second meeting";
    registerTask(QStringLiteral("task-2"));
    EXPECT_EQ(meetings(), 2);

    // The second run's tasks are kept for the third.
    ASSERT_TRUE(restartGateway(state.path()));
    registerTask(QStringLiteral("task-2"));
    registerTask(QStringLiteral("task-1"));
    EXPECT_EQ(meetings(), 2);
}

} // namespace
} // namespace vexo::gateway
