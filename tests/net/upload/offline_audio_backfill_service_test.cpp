#include "mock/manual_clock.h"
#include "services/meeting/offline_audio_backfill_store.h"
#include "services/meeting/offline_audio_capture_buffer.h"
#include "services/upload/offline_audio_backfill_retry_scheduler.h"
#include "services/upload/offline_audio_backfill_service.h"
#include "services/upload/offline_audio_flush_guard.h"
#include "tests/net/upload/upload_test_support.h"
#include "tools/gateway/gateway_faults.h"
#include "tools/gateway/meeting_stream_hub.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

using namespace vexo;
using vexo::gateway::MeetingStreamHub;

namespace {

class BackfillTest : public test::UploadFixture
{
protected:
    void SetUp() override
    {
        UploadFixture::SetUp();
        backfillStore = std::make_unique<OfflineAudioBackfillStore>(dir.filePath("support"));
        upload = std::make_unique<UploadService>(makeService());
    }

    OfflineAudioBackfillService makeBackfill()
    {
        return OfflineAudioBackfillService({http(), *upload, *backfillStore, retries, guard, [this] { return sessionUser.has_value(); }});
    }

    // Opens the meeting socket as the recorder does; the stand-in then keeps a timeline for it.
    QString openMeeting()
    {
        QString meetingId;
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [&meetingId](const QString &text) {
            const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
            if (o.value("event").toString() == "BACK_MEETING_ID")
                meetingId = o.value("payload").toObject().value("pdata").toObject().value("meetingId").toString();
        });
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/quarnasst-meeting/meeting?deviceId=desktop-u-up&userId=u-up")
                                         .arg(baseUrl().port())));
        request.setRawHeader("x-user-id", "u-up");
        request.setRawHeader("x-user-token", userToken.toUtf8());
        socket.open(request);
        EXPECT_TRUE(test::waitUntil([&] { return !meetingId.isEmpty(); }));
        QObject::disconnect(&socket, &QWebSocket::textMessageReceived, nullptr, nullptr);
        return meetingId;
    }

    // Held audio as a recording hands it to the flush: taken afresh by each try, and told the outcome.
    struct Holder
    {
        QList<OfflineAudioHeldSegment> segments;
        int takes = 0;
        QList<bool> settled;
        OfflineAudioHeldAudio source()
        {
            return {[this] {
                        ++takes;
                        return segments;
                    },
                    [this](bool sent) {
                        settled.append(sent);
                        if (sent)
                            segments.clear();
                    }};
        }
    };

    static QByteArray gap(int frames, char fill)
    {
        return QByteArray(int(MeetingStreamHub::frameBytes) * frames, fill);
    }
    MeetingStreamHub &hub() { return *gateway().findChild<MeetingStreamHub *>("meetingStreamHub"); }
    QList<QJsonArray> postedLists()
    {
        QList<QJsonArray> lists;
        for (const auto &request : gateway().requestsTo(OfflineAudioBackfillService::kBackfillPath))
            lists.append(request.bodyObject().value("audioList").toArray());
        return lists;
    }

    ManualClock retryClock;
    OfflineAudioBackfillRetryScheduler retries{retryClock};
    std::shared_ptr<OfflineAudioFlushGuard> guard = std::make_shared<OfflineAudioFlushGuard>();
    std::unique_ptr<OfflineAudioBackfillStore> backfillStore;
    std::unique_ptr<UploadService> upload;
    QWebSocket socket;
};

} // namespace

// A full drive left a gap's start in its unlisted part file and its end in memory: both go up with
// the stored gaps, in timeline order whatever order they were handed in, the memory one in parts
// above the single-upload size; the holder is told they were sent.
TEST_F(BackfillTest, HeldAudioGoesUpWithTheStoredGapsInOrder)
{
    const QString meetingId = openMeeting();
    ASSERT_TRUE(backfillStore->appendSegment(meetingId, 640, 1280, gap(2, 'a')).ok());
    const std::optional<QString> part = backfillStore->partFilePath(meetingId, 1280);
    ASSERT_TRUE(part);
    QFile file(*part);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(gap(2, 'b')), gap(2, 'b').size());
    file.close();
    const int memoryFrames = int(UploadService::kSinglePutLimit / MeetingStreamHub::frameBytes) + 3;
    const qint64 memoryEnd = 1920 + qint64(memoryFrames) * 320;
    const QList<OfflineAudioHeldSegment> held{{1920, memoryEnd, {}, gap(memoryFrames, 'c')}, {1280, 1920, *part, {}}};

    Holder holder{held};
    OfflineAudioBackfillService service = makeBackfill();
    EXPECT_TRUE(run(service.flushMeeting(meetingId, holder.source())));
    EXPECT_EQ(holder.settled, QList<bool>{true});

    const MeetingStreamHub::AudioReport report = hub().audioReport(meetingId);
    EXPECT_EQ(report.duplicates, 0);
    EXPECT_EQ(report.holes, (QList<QPair<qint64, qint64>>{{0, 640}}));
    EXPECT_EQ(report.endMs, memoryEnd);
    EXPECT_TRUE(report.pcm == gap(2, 'a') + gap(2, 'b') + gap(memoryFrames, 'c'));
    const QList<QJsonArray> posted = postedLists();
    ASSERT_EQ(posted.size(), 1);
    ASSERT_EQ(posted[0].size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(posted[0][i].toObject().value("startTime").toInteger(), (QList<qint64>{640, 1280, 1920})[i]);
    // The stored gap is gone; the held audio is the caller's to forget.
    EXPECT_FALSE(backfillStore->load(meetingId).has_value() && !backfillStore->load(meetingId)->segments.isEmpty());
}

// Held audio alone (nothing listed, as on a drive that refused the index) is still sent.
TEST_F(BackfillTest, HeldAudioAloneIsSent)
{
    const QString meetingId = openMeeting();
    OfflineAudioBackfillService service = makeBackfill();
    Holder holder{{{0, 960, {}, gap(3, 'd')}}};
    EXPECT_TRUE(run(service.flushMeeting(meetingId, holder.source())));
    const MeetingStreamHub::AudioReport report = hub().audioReport(meetingId);
    EXPECT_TRUE(report.holes.isEmpty());
    EXPECT_EQ(report.pcm, gap(3, 'd'));
}

// Held audio above the single-upload size goes in parts. A refused part fails the flush: the holder
// keeps the audio, and the retry five minutes later takes it again and sends only the part the store
// did not take; the meeting then has every byte, once.
TEST_F(BackfillTest, HeldAudioThatFailsToGoUpIsRetriedInPartsFromWhereItStopped)
{
    const QString meetingId = openMeeting();
    const int frames = 1200; // 12,288,000 bytes: three parts
    const qint64 end = qint64(frames) * 320;
    Holder holder{{{0, end, {}, gap(frames, 'h')}}};
    inject(Fault::Action::drop, Kind::part, 2, 0, 0, 3);
    OfflineAudioBackfillService service = makeBackfill();
    EXPECT_FALSE(run(service.flushMeeting(meetingId, holder.source())));
    EXPECT_EQ(holder.settled, QList<bool>{false});
    EXPECT_EQ(objectRequests(Kind::put), 0) << "sent as one object";
    EXPECT_EQ(objectRequests(Kind::initiate), 1);
    const auto state = upload->resumeStates().load(meetingId + QStringLiteral("_0_") + QString::number(end));
    ASSERT_TRUE(state) << "nothing to resume from";
    EXPECT_EQ(state->parts.size(), 2);
    EXPECT_TRUE(postedLists().isEmpty());
    EXPECT_TRUE(retries.hasPendingRetry(meetingId));

    gateway().clearRequestLog();
    retryClock.advanceBy(OfflineAudioBackfillRetryScheduler::kRetryIntervalMs);
    ASSERT_TRUE(test::waitUntil([&] { return holder.settled.size() == 2; }, 20'000));
    EXPECT_EQ(holder.settled.last(), true);
    EXPECT_EQ(holder.takes, 2);
    EXPECT_EQ(objectRequests(Kind::initiate), 0);
    EXPECT_EQ(objectRequests(Kind::part), 1) << "only part 3 goes again";
    const MeetingStreamHub::AudioReport report = hub().audioReport(meetingId);
    EXPECT_TRUE(report.holes.isEmpty());
    EXPECT_EQ(report.duplicates, 0);
    EXPECT_TRUE(report.pcm == gap(frames, 'h'));
    EXPECT_FALSE(upload->resumeStates().load(meetingId + QStringLiteral("_0_") + QString::number(end)));
}

TEST_F(BackfillTest, GapsOnDiskEndUpOnTheMeetingsTimeline)
{
    const QString meetingId = openMeeting();
    ASSERT_TRUE(backfillStore->appendSegment(meetingId, 640, 1280, gap(2, 'a')).ok());
    ASSERT_TRUE(backfillStore->appendSegment(meetingId, 1920, 2560, gap(2, 'b')).ok());

    OfflineAudioBackfillService service = makeBackfill();
    EXPECT_TRUE(run(service.flushMeeting(meetingId)));

    const MeetingStreamHub::AudioReport report = hub().audioReport(meetingId);
    EXPECT_EQ(report.backfilledFrames, 4);
    EXPECT_EQ(report.endMs, 2560);
    EXPECT_EQ(report.pcm, gap(2, 'a') + gap(2, 'b'));
    EXPECT_EQ(report.holes, (QList<QPair<qint64, qint64>>{{0, 640}, {1280, 1920}}));

    // What was posted is the object's own reference, which does not expire like a signed URL.
    const QList<QJsonArray> posted = postedLists();
    ASSERT_EQ(posted.size(), 1);
    ASSERT_EQ(posted[0].size(), 2);
    for (const QJsonValue &entry : posted[0]) {
        const QString url = entry.toObject().value("fileOSSURL").toString();
        EXPECT_TRUE(url.startsWith("https://vexo-standin.oss-cn-standin.aliyuncs.com/quarnasst/zelt/meeting/" + meetingId + "/"))
            << url.toStdString();
        EXPECT_FALSE(url.contains('?')) << url.toStdString();
    }
    EXPECT_EQ(posted[0][0].toObject().value("startTime").toInteger(), 640);
    EXPECT_FALSE(backfillStore->load(meetingId)) << "sent gaps leave the disk";
    EXPECT_TRUE(run(service.flushMeeting(meetingId))) << "nothing pending is a success";
    EXPECT_EQ(postedLists().size(), 1);
}

// A recording that loses the service again while its earlier gap is being sent: the flush that
// empties the meeting's index leaves the gap being written on disk, so it is stored whole when it
// closes (and would survive a crash) and the next flush makes the timeline complete.
TEST_F(BackfillTest, AFlushDuringTheNextGapLeavesThatGapOnDisk)
{
    const QString meetingId = openMeeting();
    ASSERT_TRUE(backfillStore->appendSegment(meetingId, 640, 1280, gap(2, 'a')).ok());
    OfflineAudioCaptureBuffer next(*backfillStore);
    next.begin(1920, meetingId);
    next.addPcm(gap(3, 'b'));

    OfflineAudioBackfillService service = makeBackfill();
    EXPECT_TRUE(run(service.flushMeeting(meetingId)));
    ASSERT_EQ(hub().audioReport(meetingId).backfilledFrames, 2);
    next.addPcm(gap(2, 'c'));
    EXPECT_EQ(next.bytesInMemory(), 0) << "the open gap's file went with the flush";

    const OfflineAudioFinishResult closed = next.finish(1920 + 5 * MeetingStreamHub::frameMs, meetingId, true);
    EXPECT_FALSE(closed.pendingWrite);
    ASSERT_TRUE(closed.segment.has_value());
    EXPECT_TRUE(run(service.flushMeeting(meetingId)));
    const MeetingStreamHub::AudioReport report = hub().audioReport(meetingId);
    EXPECT_EQ(report.backfilledFrames, 7);
    EXPECT_EQ(report.pcm, gap(2, 'a') + gap(3, 'b') + gap(2, 'c'));
    EXPECT_EQ(report.duplicates, 0);
}

TEST_F(BackfillTest, AFailedUploadKeepsWhatWasSentAndRetriesLater)
{
    const QString meetingId = openMeeting();
    ASSERT_TRUE(backfillStore->appendSegment(meetingId, 0, 640, gap(2, 'a')).ok());
    ASSERT_TRUE(backfillStore->appendSegment(meetingId, 640, 1280, gap(2, 'b')).ok());
    ASSERT_TRUE(backfillStore->appendSegment(meetingId, 1280, 1920, gap(2, 'c')).ok());
    // The first put goes through; the second is refused twice, so for good.
    inject(Fault::Action::delay, Kind::put, 1);
    inject(Fault::Action::forbidden, Kind::put, 2);
    OfflineAudioBackfillService service = makeBackfill();
    EXPECT_FALSE(run(service.flushMeeting(meetingId)));
    EXPECT_TRUE(postedLists().isEmpty());
    const auto kept = backfillStore->load(meetingId);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->segments.size(), 3);
    EXPECT_TRUE(kept->segments[0].fileOSSURL && kept->segments[0].fileOSSURL->startsWith("https://"));
    EXPECT_FALSE(kept->segments[1].fileOSSURL);
    EXPECT_TRUE(retries.hasPendingRetry(meetingId));
    EXPECT_EQ(retries.scheduledRetries(meetingId), 1);

    // The retry five minutes later sends only what is missing.
    gateway().clearRequestLog();
    retryClock.advanceBy(OfflineAudioBackfillRetryScheduler::kRetryIntervalMs);
    ASSERT_TRUE(test::waitUntil([&] { return !postedLists().isEmpty() && !backfillStore->load(meetingId); }, 20'000));
    EXPECT_EQ(objectRequests(Kind::put), 2);
    EXPECT_EQ(hub().audioReport(meetingId).backfilledFrames, 6);
    EXPECT_EQ(retries.scheduledRetries(meetingId), 0) << "success resets the count";
}

// A recording window closed while its flush waits for the upload credentials (a retry running at the
// moment the user closes it): the answer finds the window's upload pieces gone. The flush stops there,
// touching none of them: nothing is sent or scheduled, and the audio stays on disk for a later flush.
TEST_F(BackfillTest, AFlushWhoseWindowGoesWhileItWaitsStopsThereAndKeepsTheAudio)
{
    const QString meetingId = openMeeting();
    ASSERT_TRUE(backfillStore->appendSegment(meetingId, 0, 640, gap(2, 'a')).ok());
    gateway().addFault(gateway::GatewayFault{.path = OssStsCredentialsService::kPath, .delayMs = 300});
    auto window = std::make_shared<int>(0);
    OfflineAudioBackfillService service({http(), *upload, *backfillStore, retries, guard,
                                         [this] { return sessionUser.has_value(); }, std::weak_ptr<const void>(window)});
    QCoro::Task<bool> flushing = service.flushMeeting(meetingId);
    ASSERT_TRUE(test::waitUntil([&] { return !gateway().requestsTo(OssStsCredentialsService::kPath).isEmpty(); }));

    window.reset();
    credentials.reset();
    ASSERT_TRUE(test::waitUntil([&] { return flushing.isReady(); }));
    EXPECT_FALSE(QCoro::waitFor(std::move(flushing)));
    EXPECT_EQ(objectRequests(Kind::put), 0);
    EXPECT_TRUE(postedLists().isEmpty());
    EXPECT_FALSE(retries.hasPendingRetry(meetingId));
    const auto kept = backfillStore->load(meetingId);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->segments.size(), 1);
}

TEST_F(BackfillTest, StoredReferencesAreKeptOlderOnesUploadedAgain)
{
    const QString meetingId = openMeeting();
    const auto first = backfillStore->appendSegment(meetingId, 0, 640, gap(2, 'a'));
    const auto second = backfillStore->appendSegment(meetingId, 640, 1280, gap(2, 'b'));
    ASSERT_TRUE(first.ok() && second.ok());
    // The first is already in the store under a reference of its own.
    const QString placed = hub().putObject(gap(2, 'a'));
    backfillStore->updateSegmentOssUrl(placed, first.segment->localPcmPath, meetingId);
    backfillStore->updateSegmentOssUrl("aliyun://vexo-standin/old/key.pcm", second.segment->localPcmPath, meetingId);

    OfflineAudioBackfillService service = makeBackfill();
    EXPECT_TRUE(run(service.flushMeeting(meetingId)));
    EXPECT_EQ(objectRequests(Kind::put), 1) << "only the older reference is uploaded again";
    const QList<QJsonArray> posted = postedLists();
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0][0].toObject().value("fileOSSURL").toString(), placed);
    EXPECT_EQ(hub().audioReport(meetingId).pcm, gap(2, 'a') + gap(2, 'b'));
}

TEST_F(BackfillTest, FlushesOfOneMeetingRunOneAtATime)
{
    const QString meetingId = openMeeting();
    ASSERT_TRUE(backfillStore->appendSegment(meetingId, 0, 640, gap(2, 'a')).ok());
    // Slow puts keep the first flush busy while the others start (a retry, a reconnect, a sign-in).
    inject(Fault::Action::delay, Kind::put, 1, 0, 300);
    OfflineAudioBackfillService a = makeBackfill();
    OfflineAudioBackfillService b = makeBackfill();
    OfflineAudioBackfillService c = makeBackfill();
    auto first = a.flushMeeting(meetingId);
    auto second = b.flushMeeting(meetingId);
    auto third = c.flushMeeting(meetingId);
    EXPECT_TRUE(run(std::move(first)));
    EXPECT_TRUE(run(std::move(second)));
    EXPECT_TRUE(run(std::move(third)));
    EXPECT_EQ(objectRequests(Kind::put), 1);
    EXPECT_EQ(postedLists().size(), 1) << "the gap is posted once, not once per flush";
    EXPECT_EQ(hub().audioReport(meetingId).duplicates, 0);
}

TEST_F(BackfillTest, PcmPathsOutsideTheMeetingsFolderAreNeverRead)
{
    const QString meetingId = openMeeting();
    const auto own = backfillStore->appendSegment(meetingId, 0, 640, gap(2, 'a'));
    const auto foreign = backfillStore->appendSegment("other-meeting", 0, 640, gap(2, 'z'));
    const auto moved = backfillStore->appendSegment(meetingId, 640, 1280, gap(2, 'b'));
    ASSERT_TRUE(own.ok() && foreign.ok() && moved.ok());
    // The index is outside input: point one entry at another meeting's file.
    const QString indexPath = *backfillStore->meetingFolderPath(meetingId) + "/index.json";
    QFile index(indexPath);
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    QByteArray text = index.readAll();
    index.close();
    text.replace(QJsonDocument(QJsonArray{moved.segment->localPcmPath}).toJson(QJsonDocument::Compact).mid(1).chopped(1),
                 QJsonDocument(QJsonArray{foreign.segment->localPcmPath}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
    index.write(text);
    index.close();
    ASSERT_EQ(backfillStore->load(meetingId)->segments[1].localPcmPath, foreign.segment->localPcmPath);

    OfflineAudioBackfillService service = makeBackfill();
    EXPECT_TRUE(run(service.flushMeeting(meetingId)));
    EXPECT_EQ(objectRequests(Kind::put), 1);
    ASSERT_EQ(postedLists().size(), 1);
    EXPECT_EQ(postedLists()[0].size(), 1);
    EXPECT_EQ(hub().audioReport(meetingId).pcm, gap(2, 'a'));
    EXPECT_TRUE(QFile::exists(foreign.segment->localPcmPath)) << "another meeting's gap is left alone";
}

TEST_F(BackfillTest, FlushAllTriesEveryMeetingOnlyWithASession)
{
    const QString meetingId = openMeeting();
    ASSERT_TRUE(backfillStore->appendSegment(meetingId, 0, 640, gap(2, 'a')).ok());
    OfflineAudioBackfillService service = makeBackfill();
    sessionUser.reset();
    QCoro::waitFor(service.flushAllPending());
    EXPECT_TRUE(postedLists().isEmpty());
    sessionUser = "u-up";
    QCoro::waitFor(service.flushAllPending());
    EXPECT_EQ(postedLists().size(), 1);
    EXPECT_FALSE(backfillStore->load(meetingId));
}

QStringList g_backfillLines;
void keepBackfillLines(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_backfillLines << message;
}

// A meeting the server does not know refuses its gaps; the pass names it and still sends the next.
TEST_F(BackfillTest, FlushAllNamesAMeetingItCouldNotSendAndGoesOn)
{
    const QString meetingId = openMeeting();
    const QString unknown = QStringLiteral("0-no-such-meeting");
    ASSERT_TRUE(backfillStore->appendSegment(unknown, 0, 640, gap(2, 'z')).ok());
    ASSERT_TRUE(backfillStore->appendSegment(meetingId, 0, 640, gap(2, 'a')).ok());
    OfflineAudioBackfillService service = makeBackfill();
    g_backfillLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepBackfillLines);
    QCoro::waitFor(service.flushAllPending());
    qInstallMessageHandler(previous);
    EXPECT_EQ(hub().audioReport(meetingId).pcm, gap(2, 'a'));
    EXPECT_FALSE(backfillStore->load(meetingId));
    EXPECT_TRUE(backfillStore->load(unknown)) << "the refused gap stays for its retry";
    EXPECT_TRUE(g_backfillLines.contains(QStringLiteral("[MEETING][BACKFILL] flushAll skip 0-no-such-meeting: not sent, retried later")))
        << g_backfillLines.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(g_backfillLines.join(QLatin1Char('\n')).contains(QStringLiteral("flushAll skip ") + meetingId));
}

// A meeting id names a meeting only on its own server for its own user: audio recorded by another
// user, in another environment or against another gateway is never posted into the meeting that
// carries the same id here, and stays on disk for its owner. An index of an older build, which
// named no owner, is sent as before.
TEST_F(BackfillTest, AudioIsSentOnlyForTheUserEnvironmentAndGatewayThatRecordedIt)
{
    const OfflineAudioOwner mine{QStringLiteral("u-up"), QStringLiteral("pro"), baseUrl().toString()};
    const struct
    {
        const char *name;
        std::optional<OfflineAudioOwner> recordedBy;
        bool sent;
    } cases[] = {
        {"same owner", mine, true},
        {"another user", OfflineAudioOwner{QStringLiteral("u-other"), mine.environment, mine.gateway}, false},
        {"another environment", OfflineAudioOwner{mine.userId, QStringLiteral("dev"), mine.gateway}, false},
        {"another gateway", OfflineAudioOwner{mine.userId, mine.environment, QStringLiteral("http://127.0.0.1:1")}, false},
        {"older build, no owner", std::nullopt, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        socket.abort();
        const QString meetingId = openMeeting();
        backfillStore->setOwnerSource([&c] { return c.recordedBy; });
        ASSERT_TRUE(backfillStore->appendSegment(meetingId, 0, 640, gap(2, 'a')).ok());
        backfillStore->setOwnerSource([&mine] { return std::optional<OfflineAudioOwner>(mine); });
        const qsizetype postsBefore = postedLists().size();

        OfflineAudioBackfillService service = makeBackfill();
        EXPECT_TRUE(run(service.flushMeeting(meetingId)));
        EXPECT_EQ(postedLists().size() - postsBefore, c.sent ? 1 : 0);
        EXPECT_EQ(hub().audioReport(meetingId).backfilledFrames, c.sent ? 2 : 0);
        EXPECT_EQ(backfillStore->load(meetingId).has_value(), !c.sent) << "audio of another owner stays on disk";
    }
}
