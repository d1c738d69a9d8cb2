/*
 * Streams a ten-minute recording through a scripted series of faults and checks that the server
 * ends up with each frame exactly once. Frames go to the client, and whatever it refuses or hands
 * back goes to a keeper that writes it to an offline store. After the last frame the test loses a
 * stop on purpose, resumes the same meeting, stops again and uploads the store over HTTP. The
 * audio the gateway assembled from both routes is then compared with the source. Seeds fix the
 * faults and the samples, so a failing run can be repeated.
 */
#include "services/recording/meeting_record_gap_keeper.h"
#include "tests/net/meeting/backfill_over_http.h"
#include "tests/net/meeting/meeting_stream_harness.h"
#include "tests/support/file_size_cap.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <random>

namespace vexo {
namespace {

using test::waitUntil;

constexpr int kFrames = 1875; // 10 minutes of 320 ms frames

// Frame i carries its own index in its first two samples, so every frame is identifiable;
// speech-level stretches alternate with silence so the stand-in produces transcript events.
QByteArray sourceFrame(int index, unsigned seed)
{
    // The buffer starts as zeros, which is all the silent stretches need apart from the two marker
    // samples.
    QByteArray pcm(int(kMeetingFrameBytes), '\0');
    auto *samples = reinterpret_cast<qint16 *>(pcm.data());
    samples[0] = qint16(index & 0x7fff);
    samples[1] = qint16(seed & 0x7fff);
    // Twenty frames are 6.4 s: frames 0 to 19 are loud, 20 to 39 silent, and so on.
    if ((index / 20) % 2 == 0) {
        // Each frame has its own generator, so its content depends only on the seed and the index
        // and not on the frames made before it.
        std::mt19937 noise(seed * 1'000'003u + unsigned(index));
        std::uniform_int_distribution<int> level(2'000, 9'000);
        // Starts at 2 to leave the markers alone. The sign alternates from sample to sample, so
        // the level stays high throughout the frame.
        for (int s = 2; s < int(kMeetingFrameBytes / 2); ++s)
            samples[s] = qint16((s % 2 ? 1 : -1) * level(noise));
    }
    return pcm;
}

struct Fault
{
    // The fault is applied just before this frame is offered and cleared just before untilFrame.
    // The status matters only for refused handshakes, kind 2.
    int atFrame = 0;
    int untilFrame = 0;
    int kind = 0;
    int status = 503;
};

QList<Fault> faultScript(unsigned seed)
{
    std::mt19937 rng(seed);
    // Draws whole seconds and converts them to frames, rounding down: 15 s become 15000 / 320 = 46
    // frames.
    auto frames = [&](int minS, int maxS) { return std::uniform_int_distribution<int>(minS, maxS)(rng) * 1000 / 320; };
    QList<Fault> script;
    int at = frames(15, 40);
    // A fault starting shortly before this limit can last up to 140 frames and so outlive the
    // recording. The loop then never clears it, which is why the test frees the disk and restarts
    // the service afterwards.
    while (at < kFrames - 100) {
        Fault f;
        f.atFrame = at;
        f.kind = std::uniform_int_distribution<int>(0, 7)(rng);
        f.status = std::array{401, 502, 503}[std::uniform_int_distribution<int>(0, 2)(rng)];
        f.untilFrame = at + frames(5, 45);
        script.append(f);
        // At least 10 s lie between two faults, so they never overlap and clearing one cannot undo
        // another.
        at = f.untilFrame + frames(10, 50);
    }
    return script;
}

class MeetingStreamNoLoss : public test::MeetingStreamFixture, public ::testing::WithParamInterface<unsigned>
{
protected:
    void applyFault(const Fault &f)
    {
        switch (f.kind) {
        case 0: hub().dropAll(); break;                                   // socket dropped
        case 1: hub().setSilent(true); break;                             // route goes dead
        // The refusal is set before the drop, so that the very first reconnect already meets it.
        // The stalled handshakes below follow the same order.
        case 2: hub().refuseHandshakes(f.status); hub().dropAll(); break; // reconnects refused
        case 3: hub().setStallHandshakes(true); hub().dropAll(); break;   // handshakes hang
        case 4: hub().restart(); break;                                   // service restarts
        case 5: // the route goes dead while the disk is full
            hub().setSilent(true);
            // The limit is no multiple of the frame size, so it falls in the middle of a frame and
            // not between two.
            diskFull = std::make_unique<test::FileSizeCap>(3 * kMeetingFrameBytes + 100);
            break;
        case 6: corruptIndexes(); break;
        case 7: pauseThroughADrop(); break;
        }
    }
    // The kinds not listed are over as soon as they are applied and leave nothing to undo.
    void clearFault(const Fault &f)
    {
        switch (f.kind) {
        case 1: hub().setSilent(false); break;
        case 2: hub().refuseHandshakes(0); break;
        case 3: hub().setStallHandshakes(false); break;
        case 5:
            diskFull.reset();
            hub().setSilent(false);
            break;
        default: break;
        }
    }
    void corruptIndexes()
    {
        for (const QFileInfo &folder : QDir(support.path() + "/meeting_offline_audio").entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile index(folder.absoluteFilePath() + "/index.json");
            // Leaves an index cut off in the middle of a string, as after an interrupted write.
            // The audio files beside it are untouched.
            if (index.exists() && index.open(QIODevice::WriteOnly | QIODevice::Truncate))
                index.write("{\"meetingId\": \"");
        }
    }
    // The user pauses (no frames while paused), the socket drops meanwhile, the user resumes.
    void pauseThroughADrop()
    {
        client->sendPause();
        // The clock moves 8 s in all while no frame is offered. Frame times come from the index
        // and not from the clock, so the pause leaves no hole in the recording.
        advance(2'000);
        hub().dropAll();
        advance(6'000);
        client->sendResume();
    }

    QTemporaryDir support;
    std::unique_ptr<test::FileSizeCap> diskFull;
};

TEST_P(MeetingStreamNoLoss, AssembledAudioEqualsTheSourceFrameForFrame)
{
    const unsigned seed = GetParam();
    OfflineAudioBackfillStore store(support.path(), &clock);
    // The record page's keeper of everything the stream did not take.
    MeetingRecordGapKeeper keeper(store);
    listener.onReturned = [&](const MeetingReturnedAudio &run) { keeper.returned(run); };

    client->setResumeContext();
    client->enableAutoReconnect();
    (void)client->connect();
    ASSERT_TRUE(waitUntil([&] { return client->state() == MeetingWsConnectionState::connected; }));

    const QList<Fault> script = faultScript(seed);
    // Guards against a seed whose script would be too short to test much.
    ASSERT_GE(script.size(), 5);
    QByteArray source;
    for (int i = 0; i < kFrames; ++i) {
        for (const Fault &f : script) {
            if (f.atFrame == i)
                applyFault(f);
            if (f.untilFrame == i)
                clearFault(f);
        }
        // Time moves by one frame length before the frame is offered, as in a live recording where
        // a frame exists only once its time has passed.
        clock.advanceBy(kMeetingFrameMs);
        settle(i % 4 == 0 ? 1 : 0);
        // The id arrives some time after connecting. The keeper is given the first one reported,
        // and frames offered earlier have to be kept without it.
        if (keeper.meetingId().isEmpty() && !listener.meetingIds.isEmpty())
            keeper.setMeetingId(listener.meetingIds.first());
        const QByteArray pcm = sourceFrame(i, seed);
        source += pcm;
        // The keeper sees every frame together with the client's answer, so it can tell which ones
        // the stream did not take. Frame 10 starts at 3200 ms.
        keeper.afterOffer(i * kMeetingFrameMs, pcm, client->offerAudioFrame(i * kMeetingFrameMs, pcm));
    }

    // The service comes back; the client resumes by itself and settles what it sent blind.
    diskFull.reset();
    hub().restart();
    // Waits until the client notices the restart. Otherwise the loop below could find the old
    // connection still able to send and end at once. The result is ignored because the client may
    // have been offline already.
    waitUntil([&] { return client->state() != MeetingWsConnectionState::connected; }, 500);
    for (int s = 0; s < 300 && !client->canSendAudio(); ++s)
        advance(1'000);
    ASSERT_TRUE(client->canSendAudio());
    keeper.closeGap();
    ASSERT_FALSE(listener.meetingIds.isEmpty());
    const QString meetingId = listener.meetingIds.first();

    // The stop is lost on a dead route: no acknowledgement within 8 s, so the owner closes,
    // resumes the meeting and stops again.
    client->sendPause();
    hub().setSilent(true);
    client->sendStop(1);
    advance(8'000);
    EXPECT_EQ(listener.stopAcks, 0);
    (void)client->disconnect();
    hub().setSilent(false);
    // Resumes at the end of the recording, 1875 * 320 = 600000 ms, since no more audio will
    // follow.
    client->setResumeContext(meetingId, kFrames * kMeetingFrameMs);
    (void)client->connect(false);
    for (int s = 0; s < 30 && !client->canSendAudio(); ++s)
        advance(1'000);
    ASSERT_TRUE(client->canSendAudio());
    client->sendStop(1);
    ASSERT_TRUE(waitUntil([&] { return listener.stopAcks == 1; }))
        << "state " << meetingWsStateName(client->state()) << " errors " << listener.errors.size();
    // Audio that was sent but never confirmed is handed to the keeper before its last retry, so
    // that nothing is left only in the client's memory when the counts are checked.
    for (const MeetingReturnedAudio &run : client->takeUnconfirmedAudio())
        keeper.returned(run);
    keeper.retry();
    EXPECT_EQ(keeper.storeFailures(), 0);
    EXPECT_EQ(keeper.unstored(), 0);

    // One meeting for the whole recording, resumed rather than replaced.
    EXPECT_EQ(listener.meetingIds.count(meetingId), listener.meetingIds.size());
    EXPECT_EQ(hub().meetingIds(), QStringList{meetingId});
    EXPECT_TRUE(listener.backErrors.isEmpty());

    for (const OfflineAudioMeetingCache &cache : store.loadAll())
        EXPECT_EQ(cache.meetingId, meetingId);
    const int stored = test::BackfillOverHttp(baseUrl(), *userId, env.userToken).flush(store, meetingId);
    // The store must be empty after the upload, so whatever it held has been taken over by the
    // server.
    EXPECT_TRUE(store.loadAll().isEmpty());

    const auto report = hub().audioReport(meetingId);
    EXPECT_TRUE(report.holes.isEmpty()) << "first hole at " << (report.holes.isEmpty() ? 0 : report.holes[0].first);
    EXPECT_EQ(report.duplicates, 0);
    EXPECT_EQ(report.endMs, kFrames * kMeetingFrameMs);
    // Together with the absence of holes and duplicates this accounts for each of the 1875 frames,
    // whichever route it took.
    EXPECT_EQ(report.liveFrames + report.backfilledFrames, kFrames);
    EXPECT_GT(report.backfilledFrames, 0) << "faults should have forced backfill";
    EXPECT_GT(stored, 0);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two buffers of ten minutes of
    // audio.
    EXPECT_TRUE(report.pcm == source) << "assembled audio differs from the source";
    EXPECT_GT(listener.segments, 0);
}

// Each seed is a separate test with its own fault script and its own samples.
INSTANTIATE_TEST_SUITE_P(Seeds, MeetingStreamNoLoss, ::testing::Values(1u, 7u, 42u, 2026u, 31337u));

} // namespace
} // namespace vexo
