#include "services/meeting/offline_audio_capture_buffer.h"
#include "tests/net/meeting/meeting_stream_harness.h"

#include <QFile>
#include <QJsonArray>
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
    QByteArray pcm(int(kMeetingFrameBytes), '\0');
    auto *samples = reinterpret_cast<qint16 *>(pcm.data());
    samples[0] = qint16(index & 0x7fff);
    samples[1] = qint16(seed & 0x7fff);
    if ((index / 20) % 2 == 0) {
        std::mt19937 noise(seed * 1'000'003u + unsigned(index));
        std::uniform_int_distribution<int> level(2'000, 9'000);
        for (int s = 2; s < int(kMeetingFrameBytes / 2); ++s)
            samples[s] = qint16((s % 2 ? 1 : -1) * level(noise));
    }
    return pcm;
}

// Plays the part of the record page: offers every frame, keeps what the client hands back in
// the offline gap store.
class GapKeeper
{
public:
    explicit GapKeeper(OfflineAudioBackfillStore &store)
        : m_store(store)
        , m_gap(store)
    {
    }

    QString meetingId;
    int storeFailures = 0;

    void afterOffer(qint64 positionMs, const QByteArray &pcm, MeetingAudioOffer offer)
    {
        if (offer != MeetingAudioOffer::unsent) {
            closeGap();
            return;
        }
        if (!m_gap.isOpen() || m_gapNextMs != positionMs) {
            closeGap();
            m_gap.begin(positionMs, meetingId);
        }
        m_gap.addPcm(pcm);
        m_gapNextMs = positionMs + kMeetingFrameMs;
    }

    void returned(const MeetingReturnedAudio &run)
    {
        QByteArray bytes;
        for (const MeetingAudioFrame &f : run.frames)
            bytes += f.pcm;
        const QString id = run.meetingId.isEmpty() ? meetingId : run.meetingId;
        const qint64 end = run.startMs() + qint64(run.frames.size()) * kMeetingFrameMs;
        if (!m_store.appendSegment(id, run.startMs(), end, bytes).ok())
            ++storeFailures;
    }

    void closeGap()
    {
        if (!m_gap.isOpen())
            return;
        const auto result = m_gap.finish(m_gapNextMs, meetingId);
        if (!result.segment)
            ++storeFailures;
    }

private:
    OfflineAudioBackfillStore &m_store;
    OfflineAudioCaptureBuffer m_gap;
    qint64 m_gapNextMs = 0;
};

struct Fault
{
    int atFrame = 0;
    int untilFrame = 0;
    int kind = 0;
    int status = 503;
};

QList<Fault> faultScript(unsigned seed)
{
    std::mt19937 rng(seed);
    auto frames = [&](int minS, int maxS) { return std::uniform_int_distribution<int>(minS, maxS)(rng) * 1000 / 320; };
    QList<Fault> script;
    int at = frames(15, 40);
    while (at < kFrames - 100) {
        Fault f;
        f.atFrame = at;
        f.kind = std::uniform_int_distribution<int>(0, 4)(rng);
        f.status = std::array{401, 502, 503}[std::uniform_int_distribution<int>(0, 2)(rng)];
        f.untilFrame = at + frames(5, 45);
        script.append(f);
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
        case 2: hub().refuseHandshakes(f.status); hub().dropAll(); break; // reconnects refused
        case 3: hub().setStallHandshakes(true); hub().dropAll(); break;   // handshakes hang
        case 4: hub().restart(); break;                                   // service restarts
        }
    }
    void clearFault(const Fault &f)
    {
        switch (f.kind) {
        case 1: hub().setSilent(false); break;
        case 2: hub().refuseHandshakes(0); break;
        case 3: hub().setStallHandshakes(false); break;
        default: break;
        }
    }
};

TEST_P(MeetingStreamNoLoss, AssembledAudioEqualsTheSourceFrameForFrame)
{
    const unsigned seed = GetParam();
    QTemporaryDir support;
    OfflineAudioBackfillStore store(support.path(), &clock);
    GapKeeper keeper(store);
    listener.onReturned = [&](const MeetingReturnedAudio &run) { keeper.returned(run); };

    client->setResumeContext();
    client->enableAutoReconnect();
    (void)client->connect();
    ASSERT_TRUE(waitUntil([&] { return client->state() == MeetingWsConnectionState::connected; }));

    const QList<Fault> script = faultScript(seed);
    ASSERT_GE(script.size(), 5);
    QByteArray source;
    for (int i = 0; i < kFrames; ++i) {
        for (const Fault &f : script) {
            if (f.atFrame == i)
                applyFault(f);
            if (f.untilFrame == i)
                clearFault(f);
        }
        clock.advanceBy(kMeetingFrameMs);
        settle(i % 4 == 0 ? 1 : 0);
        if (keeper.meetingId.isEmpty() && !listener.meetingIds.isEmpty())
            keeper.meetingId = listener.meetingIds.first();
        const QByteArray pcm = sourceFrame(i, seed);
        source += pcm;
        keeper.afterOffer(i * kMeetingFrameMs, pcm, client->offerAudioFrame(i * kMeetingFrameMs, pcm));
    }

    // The service comes back; the client resumes by itself and settles what it sent blind.
    hub().restart();
    waitUntil([&] { return client->state() != MeetingWsConnectionState::connected; }, 500);
    for (int s = 0; s < 300 && !client->canSendAudio(); ++s)
        advance(1'000);
    ASSERT_TRUE(client->canSendAudio());
    keeper.closeGap();
    client->sendStop(1);
    ASSERT_TRUE(waitUntil([&] { return listener.stopAcks == 1; }))
        << "state " << meetingWsStateName(client->state()) << " log " << hub().requestLog().mid(hub().requestLog().size() - 5).join(',').toStdString()
        << " errors " << listener.errors.size() << " conns " << hub().openConnectionCount();
    for (const MeetingReturnedAudio &run : client->takeUnconfirmedAudio())
        keeper.returned(run);
    EXPECT_EQ(keeper.storeFailures, 0);

    // One meeting for the whole recording, resumed rather than replaced.
    ASSERT_FALSE(listener.meetingIds.isEmpty());
    const QString meetingId = listener.meetingIds.first();
    EXPECT_EQ(listener.meetingIds.count(meetingId), listener.meetingIds.size());
    EXPECT_EQ(hub().meetingIds(), QStringList{meetingId});

    // The later backfill flush, played here: every stored gap goes to the stand-in at its range.
    int stored = 0;
    for (const OfflineAudioMeetingCache &cache : store.loadAll()) {
        ASSERT_EQ(cache.meetingId, meetingId);
        QJsonArray list;
        QStringList paths;
        for (const OfflineAudioSegmentMeta &segment : cache.segments) {
            QFile file(segment.localPcmPath);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            list.append(QJsonObject{{"startTime", segment.startTime},
                                    {"endTime", segment.endTime},
                                    {"fileOSSURL", hub().putObject(file.readAll())}});
            paths.append(segment.localPcmPath);
            ++stored;
        }
        QString error;
        ASSERT_TRUE(hub().backfill(cache.meetingId, list, &error)) << error.toStdString();
        store.removeSegments(paths, cache.meetingId);
    }
    EXPECT_TRUE(store.loadAll().isEmpty());

    const auto report = hub().audioReport(meetingId);
    EXPECT_TRUE(report.holes.isEmpty()) << "first hole at " << (report.holes.isEmpty() ? 0 : report.holes[0].first);
    EXPECT_EQ(report.duplicates, 0);
    EXPECT_EQ(report.endMs, kFrames * kMeetingFrameMs);
    EXPECT_EQ(report.liveFrames + report.backfilledFrames, kFrames);
    EXPECT_GT(report.backfilledFrames, 0) << "faults should have forced backfill";
    EXPECT_GT(stored, 0);
    EXPECT_TRUE(report.pcm == source) << "assembled audio differs from the source";
    EXPECT_GT(listener.segments, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, MeetingStreamNoLoss, ::testing::Values(1u, 7u, 42u, 2026u, 31337u));

} // namespace
} // namespace vexo
