// A whole recording through the real capture chain on the private sound server, streamed to the
// stand-in meeting service through seeded faults: the meeting the server assembles holds every
// frame capture produced, once, at its own place.

#include "host/audio_input_channel.h"
#include "platform/audio/audio_system.h"
#include "platform/engine/engine_messenger.h"
#include "platform/engine/view_controller.h"
#include "services/media/audio_recorder_service.h"
#include "services/media/pulse_microphone_recorder.h"
#include "system_audio_plugin/vexo_desktop_plugin.h"
#include "tests/net/recording/record_session_harness.h"

#include <pulse/simple.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cmath>
#include <numbers>
#include <random>
#include <thread>

namespace vexo {
namespace {

using test::waitUntil;

// Plays into the default sink a tone whose pitch steps every 320 ms through a seeded sequence,
// so stretches of the recording can be told apart.
class SteppedTonePlayer
{
public:
    explicit SteppedTonePlayer(unsigned seed)
        : m_thread([this, seed] { run(seed); })
    {
    }
    ~SteppedTonePlayer()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    void run(unsigned seed)
    {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 1};
        int error = 0;
        pa_buffer_attr attr{uint32_t(-1), uint32_t(pa_usec_to_bytes(30000, &spec)), uint32_t(-1), uint32_t(-1),
                            uint32_t(-1)};
        pa_simple *stream = pa_simple_new(nullptr, "vexo-tests", PA_STREAM_PLAYBACK, nullptr, "stepped tone", &spec,
                                          nullptr, &attr, &error);
        if (!stream)
            return;
        std::mt19937 pitches(seed);
        std::vector<int16_t> block(480);
        double phase = 0;
        double hz = 600;
        long long n = 0;
        while (!m_stop) {
            for (auto &s : block) {
                if (n++ % 15360 == 0)
                    hz = std::uniform_int_distribution<int>(300, 3000)(pitches);
                phase += 2 * std::numbers::pi * hz / 48000.0;
                s = int16_t(9000 * std::sin(phase));
            }
            pa_simple_write(stream, block.data(), block.size() * 2, &error);
        }
        pa_simple_free(stream);
    }

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The window's recorder with the tap that keeps every frame it handed to the page.
class TappedCapture : public MeetingRecordCapture
{
public:
    explicit TappedCapture(std::shared_ptr<AudioRecorderService> recorder)
        : m_inner(meetingRecordCaptureOf(std::move(recorder)))
    {
    }
    QByteArray produced;
    int frames = 0;
    bool keepProduced = true; // off for long runs, whose memory is measured

    void setFrameCallback(FrameCallback callback) override
    {
        if (!callback) {
            m_inner->setFrameCallback(nullptr);
            return;
        }
        m_inner->setFrameCallback([this, callback](const QString &frame, int volume) {
            if (keepProduced)
                produced += QByteArray::fromBase64(frame.toLatin1());
            ++frames;
            callback(frame, volume);
        });
    }
    AudioTask<bool> start() override { return m_inner->start(); }
    AudioTask<Done> pause() override { return m_inner->pause(); }
    AudioTask<bool> resume() override { return m_inner->resume(); }
    AudioTask<Done> stop() override { return m_inner->stop(); }
    [[nodiscard]] qint64 elapsedMs() const override { return m_inner->elapsedMs(); }

private:
    std::unique_ptr<MeetingRecordCapture> m_inner;
};

enum class FaultKind
{
    drop,
    silence,
    refusedReconnect,
    restart,
    pauseThroughDrop,
};

struct ScheduledFault
{
    FaultKind kind;
    int afterFrames;  // live frames before the fault
    int gapFrames;    // frames captured while it lasts
};

QList<ScheduledFault> scheduleFor(unsigned seed)
{
    std::mt19937 rng(seed);
    QList<ScheduledFault> faults;
    for (int i = 0; i < 3; ++i)
        faults.append({FaultKind(std::uniform_int_distribution<int>(0, 4)(rng)),
                       std::uniform_int_distribution<int>(2, 5)(rng), std::uniform_int_distribution<int>(2, 6)(rng)});
    return faults;
}

struct NoLossCase
{
    unsigned seed;
    bool crashMidGap;
};

// The session on the real capture chain of the private sound server, against the stand-in.
class RecordingChainFixture : public test::MeetingStreamFixture
{
protected:
    void SetUp() override
    {
        MeetingStreamFixture::SetUp();
        vexo_desktop::VexoDesktopPlugin::RegisterWithRegistrar(
            plugins->registrarFor(QStringLiteral("VexoSystemAudioPluginCApi")));
        hostChannel = std::make_unique<host::DesktopAudioInputChannel>(messenger.nativeSide());
        AudioRecorderService::Environment environment;
        environment.messenger = &messenger.appSide();
        environment.clock = std::make_shared<SystemClock>();
        environment.recorders = pulseMicrophoneRecorderFactory(audioSystem);
        recorder = std::make_shared<AudioRecorderService>(std::move(environment));
        capture = std::make_unique<TappedCapture>(recorder);
        store = std::make_unique<OfflineAudioBackfillStore>(support.path(), &clock);
        session = makeSession();
    }
    void TearDown() override
    {
        session.reset();
        capture.reset();
        (void)test::waitUntil([&] { return false; }, 50);
        if (recorder) {
            auto stopped = std::make_shared<bool>(false);
            [](std::shared_ptr<AudioRecorderService> r, std::shared_ptr<bool> done) -> QCoro::Task<> {
                (void)co_await r->stopRecording();
                *done = true;
            }(recorder, stopped);
            waitUntil([&] { return *stopped; }, 5000);
            recorder.reset();
        }
        waitUntil([] { return false; }, 300);
        hostChannel.reset();
        plugins.reset();
        store.reset();
        m_backfill.reset();
        MeetingStreamFixture::TearDown();
    }

    test::BackfillOverHttp &backfill()
    {
        if (!m_backfill)
            m_backfill = std::make_unique<test::BackfillOverHttp>(baseUrl(), *userId, env.userToken);
        return *m_backfill;
    }

    std::unique_ptr<MeetingRecordSession> makeSession()
    {
        MeetingRecordSessionDeps deps;
        deps.clock = &clock;
        deps.ws = client.get();
        deps.capture = capture.get();
        deps.store = store.get();
        deps.prompts = &prompts;
        deps.entryChecks = []() -> QCoro::Task<MeetingEntryCheckResult> {
            MeetingEntryCheckResult ready;
            ready.outcome = MeetingEntryCheckOutcome::ready;
            ready.storage = MeetingLocalStorageAlert::none;
            co_return ready;
        };
        deps.networkUsable = []() -> QCoro::Task<bool> { co_return true; };
        // Uploaded by the test body after the stop, outside the session's wait.
        deps.flushMeeting = [this](QString meetingId) -> QCoro::Task<bool> {
            flushedMeetings.append(meetingId);
            co_return true;
        };
        deps.leave = [this](MeetingRecordLeave how) -> QCoro::Task<> {
            leaves.append(how);
            co_return;
        };
        return std::make_unique<MeetingRecordSession>(std::move(deps));
    }

    // Real time for the capture chain, simulated time for the stream's timers.
    bool waitFrames(int more, int timeoutMs = 20'000)
    {
        const int target = capture->frames + more;
        return waitUntil([&] {
            clock.advanceBy(20);
            return capture->frames >= target;
        }, timeoutMs);
    }
    bool recover()
    {
        return waitUntil([&] {
            if (!session->networkOffline() && !session->serviceUnavailable() && client->canSendAudio())
                return true;
            (void)session->recoverRealtime();
            advance(1'000, 250);
            return false;
        }, 30'000);
    }
    void runFault(const ScheduledFault &f)
    {
        switch (f.kind) {
        case FaultKind::drop: hub().dropAll(); break;
        case FaultKind::restart: hub().restart(); break;
        case FaultKind::silence:
            hub().setSilent(true);
            // The inbound watchdog cuts a silent route after 15 s.
            advance(MeetingWsClient::watchdogSilenceMs + MeetingWsClient::watchdogTickMs, 1'000);
            break;
        case FaultKind::refusedReconnect:
            hub().refuseHandshakes(503, 1);
            hub().dropAll();
            break;
        case FaultKind::pauseThroughDrop:
            (void)session->pauseRecording();
            ASSERT_TRUE(waitUntil([&] { return session->phase() == MeetingRecordPhase::paused; }));
            hub().dropAll();
            break;
        }
        ASSERT_TRUE(waitUntil([&] { return session->networkOffline() || session->serviceUnavailable(); }))
            << "fault " << int(f.kind) << " not noticed";
        if (f.kind == FaultKind::pauseThroughDrop) {
            // Resuming reconnects by itself and the stream takes frames again.
            (void)session->resumeRecording();
            ASSERT_TRUE(waitUntil([&] { return session->phase() == MeetingRecordPhase::recording; }, 15'000));
            EXPECT_FALSE(session->networkOffline() || session->serviceUnavailable());
            return;
        }
        ASSERT_TRUE(waitFrames(f.gapFrames));
        EXPECT_TRUE(session->gaps().isGapOpen());
        if (f.kind == FaultKind::silence)
            hub().setSilent(false);
        if (f.kind == FaultKind::refusedReconnect) {
            (void)session->recoverRealtime();
            ASSERT_TRUE(waitUntil([&] { return session->reconnectFailed() || session->serviceUnavailable(); }));
        }
        ASSERT_TRUE(recover());
    }

    engine::EngineMessenger messenger;
    std::unique_ptr<engine::PluginRegistry> plugins = std::make_unique<engine::PluginRegistry>(messenger.nativeSide());
    std::unique_ptr<host::DesktopAudioInputChannel> hostChannel;
    std::shared_ptr<audio::AudioSystem> audioSystem = audio::createPulseAudioSystem(QStringLiteral("vexo-tests"));
    std::shared_ptr<AudioRecorderService> recorder;
    std::unique_ptr<TappedCapture> capture;
    QTemporaryDir support;
    std::unique_ptr<OfflineAudioBackfillStore> store;
    test::ScriptedPrompts prompts;
    QList<MeetingRecordLeave> leaves;
    QStringList flushedMeetings;
    std::unique_ptr<test::BackfillOverHttp> m_backfill;
    std::unique_ptr<MeetingRecordSession> session;
};

class RecordingNoLoss : public RecordingChainFixture, public ::testing::WithParamInterface<NoLossCase>
{
};

TEST_P(RecordingNoLoss, TheServerAssemblesExactlyWhatCaptureProduced)
{
    const NoLossCase c = GetParam();
    SteppedTonePlayer player(c.seed);
    (void)session->runEntryGateAndStart();
    ASSERT_TRUE(waitUntil([&] {
        clock.advanceBy(20);
        return session->phase() == MeetingRecordPhase::recording && !session->gateRunning();
    }, 40'000));
    ASSERT_TRUE(recorder->usingDesktopDual());

    for (const ScheduledFault &f : scheduleFor(c.seed)) {
        ASSERT_TRUE(waitFrames(f.afterFrames));
        runFault(f);
        if (HasFatalFailure())
            return;
    }
    ASSERT_TRUE(waitFrames(3));
    ASSERT_TRUE(session->meetingId());
    const QString meetingId = *session->meetingId();

    if (c.crashMidGap) {
        hub().dropAll();
        ASSERT_TRUE(waitUntil([&] { return session->networkOffline() || session->serviceUnavailable(); }));
        ASSERT_TRUE(waitFrames(4));
        // The window dies mid-gap: no teardown, no stop.
        session.reset();
        client.reset();
        store.reset();
        settle(20);
        // The next start of the app recovers the part file and uploads it.
        store = std::make_unique<OfflineAudioBackfillStore>(support.path(), &clock);
        EXPECT_GT(backfill().flush(*store, meetingId), 0);
    } else {
        prompts.stopAnswers.push_back(MeetingRecordStopChoice::endAndTranscribe);
        (void)session->confirmStop();
        ASSERT_TRUE(waitUntil([&] {
            clock.advanceBy(50);
            return session->blockingKind() == MeetingRecordBlockingKind::handoff;
        }, 30'000)) << "saving " << session->saving() << " phase " << meetingRecordPhaseName(session->phase()).toStdString();
        EXPECT_EQ(session->gaps().unstored(), 0);
        EXPECT_EQ(flushedMeetings, QStringList{meetingId});
        EXPECT_GE(backfill().flush(*store, meetingId), 0);
        EXPECT_TRUE(store->loadAll().isEmpty());
    }

    EXPECT_EQ(hub().meetingIds(), QStringList{meetingId});
    const auto report = hub().audioReport(meetingId);
    EXPECT_TRUE(report.holes.isEmpty()) << "first hole at " << (report.holes.isEmpty() ? 0 : report.holes[0].first);
    if (!c.crashMidGap) {
        EXPECT_EQ(report.duplicates, 0);
    }
    EXPECT_EQ(report.endMs, qint64(capture->frames) * kMeetingFrameMs);
    EXPECT_TRUE(report.pcm == capture->produced)
        << "assembled " << report.pcm.size() << " bytes, captured " << capture->produced.size();
}

INSTANTIATE_TEST_SUITE_P(Seeds, RecordingNoLoss,
                         ::testing::Values(NoLossCase{3u, false}, NoLossCase{11u, false}, NoLossCase{2027u, false},
                                           NoLossCase{5u, true}),
                         [](const auto &info) {
                             return "seed" + std::to_string(info.param.seed) + (info.param.crashMidGap ? "_crash" : "");
                         });


// What the process has used so far: CPU seconds (user and system) and resident memory in kB.
struct SoakProcessUse
{
    double cpuSeconds = 0;
    qint64 rssKb = 0;

    static SoakProcessUse now()
    {
        SoakProcessUse use;
        QFile stat(QStringLiteral("/proc/self/stat"));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray line = stat.readAll();
            // Fields after the command name, which is in parentheses and may hold spaces.
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 12)
                use.cpuSeconds = double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
        }
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &row : status.readAll().split('\n'))
                if (row.startsWith("VmRSS:"))
                    use.rssKb = row.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
        return use;
    }
};

class RecordingSoak : public RecordingChainFixture
{
};

// scripts/soak-record.sh sets VEXO_SOAK_MINUTES: a real-time recording of that length, with the
// process's CPU use and resident memory printed each minute. The stand-in gateway runs in the same
// process and keeps every frame it receives; the adjusted memory leaves that audio out.
TEST_F(RecordingSoak, RecordsInRealTimeAndReportsEachMinute)
{
    const int minutes = qEnvironmentVariableIntValue("VEXO_SOAK_MINUTES");
    if (minutes <= 0)
        GTEST_SKIP() << "set VEXO_SOAK_MINUTES (scripts/soak-record.sh) to run the soak";
    capture->keepProduced = false;
    SteppedTonePlayer player(7u);
    (void)session->runEntryGateAndStart();
    ASSERT_TRUE(waitUntil([&] {
        clock.advanceBy(20);
        return session->phase() == MeetingRecordPhase::recording && !session->gateRunning();
    }, 40'000));
    ASSERT_TRUE(session->meetingId());
    const QString meetingId = *session->meetingId();

    // The stream's timers follow real time; nothing polls in between.
    QElapsedTimer real;
    real.start();
    qint64 clockMovedMs = 0;
    QTimer pace;
    QObject::connect(&pace, &QTimer::timeout, &pace, [&] {
        clock.advanceBy(real.elapsed() - clockMovedMs);
        clockMovedMs = real.elapsed();
    });
    pace.start(100);
    SoakProcessUse last = SoakProcessUse::now();
    QList<qint64> adjustedRssKb;
    for (int minute = 1; minute <= minutes; ++minute) {
        QEventLoop loop;
        QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
        loop.exec();
        const SoakProcessUse use = SoakProcessUse::now();
        const qint64 heldByStandInKb = qint64(hub().frameCount(meetingId)) * kMeetingFrameBytes / 1024;
        adjustedRssKb.append(use.rssKb - heldByStandInKb);
        std::printf("[SOAK] minute %d cpu=%.2f%% rss=%.1fMB rss_without_standin_audio=%.1fMB frames=%d sent=%d\n", minute,
                    100.0 * (use.cpuSeconds - last.cpuSeconds) / 60.0, use.rssKb / 1024.0, adjustedRssKb.last() / 1024.0,
                    capture->frames, session->sentFrameCount());
        std::fflush(stdout);
        last = use;
    }
    pace.stop();
    if (adjustedRssKb.size() > 1)
        std::printf("[SOAK] memory growth after the first minute: %.1fMB\n",
                    (adjustedRssKb.last() - adjustedRssKb.first()) / 1024.0);

    prompts.stopAnswers.push_back(MeetingRecordStopChoice::endAndTranscribe);
    (void)session->confirmStop();
    ASSERT_TRUE(waitUntil([&] {
        clock.advanceBy(50);
        return session->blockingKind() == MeetingRecordBlockingKind::handoff;
    }, 30'000));
    const auto report = hub().audioReport(meetingId);
    EXPECT_TRUE(report.holes.isEmpty());
    EXPECT_EQ(report.endMs, qint64(capture->frames) * kMeetingFrameMs);
    std::printf("[SOAK] recorded %d frames (%.1f min of audio), the server holds %lld ms\n", capture->frames,
                capture->frames * kMeetingFrameMs / 60'000.0, static_cast<long long>(report.endMs));
}

} // namespace
} // namespace vexo
