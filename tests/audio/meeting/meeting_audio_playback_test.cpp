// A short recording played through the app's media player on the private sound server.

#include "media_player/media_player_audio_backend.h"
#include "media_player/media_player_thread.h"
#include "network/http_manager.h"
#include "services/meeting/meeting_audio_player_controller.h"
#include "services/meeting/meeting_audio_source.h"
#include "tests/audio/media/pulse_test_support.h"
#include "tests/audio/media/streamed_audio_support.h"
#include "tests/support/event_loop_gap_meter.h"
#include "tests/support/gateway_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using test::monitorLevelWhile;
using test::StandInOnItsOwnThread;
using test::Watchdog;
using test::writeToneFile;

TEST(MeetingAudioPlayback, AToneFilePlaysToTheEndThroughTheDefaultSink)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    writeToneFile(path, 1500);

    MeetingAudioPlayerController controller(std::make_unique<MediaPlayerAudioBackend>());
    QCoro::waitFor(controller.load(QUrl::fromLocalFile(path).toString()));
    ASSERT_EQ(controller.state().phase, MeetingAudioPhase::paused) << int(controller.state().failure.value_or(MeetingAudioFailure::playback));
    ASSERT_TRUE(test::waitUntil([&] { return controller.state().durationMs > 0; }, 5000));
    EXPECT_NEAR(double(controller.state().durationMs), 1500.0, 150.0);

    std::atomic<bool> done{false};
    double level = 0;
    std::thread listener([&] { level = monitorLevelWhile([&] { return !done.load(); }); });
    QCoro::waitFor(controller.play());
    qint64 furthest = 0;
    const bool completed = test::waitUntil([&] {
        furthest = std::max(furthest, controller.state().positionMs);
        return controller.state().phase == MeetingAudioPhase::completed;
    }, 10000);
    done = true;
    listener.join();
    ASSERT_TRUE(completed) << int(controller.state().phase);
    EXPECT_GT(furthest, 500);
    EXPECT_EQ(controller.state().positionMs, 0);
    EXPECT_GT(level, 1000.0) << "nothing reached the sink";
}

TEST(MeetingAudioPlayback, AFileThatIsNotAudioEndsInTheErrorPhase)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.wav"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a recording");
    file.close();
    MeetingAudioPlayerController controller(std::make_unique<MediaPlayerAudioBackend>());
    QCoro::waitFor(controller.load(QUrl::fromLocalFile(path).toString()));
    EXPECT_EQ(controller.state().phase, MeetingAudioPhase::error);
    EXPECT_EQ(controller.state().failure, MeetingAudioFailure::playback);
}

// The player is told what a file holds: a type it decodes loads, one it cannot is refused before
// it is tried, and a type that says nothing leaves it to the data.
TEST(MeetingAudioPlayback, AFileLoadsOnlyAsATypeThePlayerDecodes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    writeToneFile(path, 300);
    const struct
    {
        const char *mimeType;
        bool loads;
    } cases[] = {{"audio/wav", true}, {"application/octet-stream", true}, {"", true}, {"application/pdf", false}};
    for (const auto &c : cases) {
        MediaPlayerAudioBackend backend;
        const MeetingAudioPlayerBackend::LoadResult loaded
            = QCoro::waitFor(backend.load(QUrl::fromLocalFile(path).toString(), QString::fromLatin1(c.mimeType)));
        EXPECT_EQ(loaded.ok, c.loads) << c.mimeType;
    }
}

// The app's player knows the private server's sinks as output devices; told there is none, it
// refuses to start and the controller says why.
TEST(MeetingAudioPlayback, WithoutAnOutputDeviceThePlayerRefusesAndSaysSo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    writeToneFile(path, 500);
    EXPECT_TRUE(MediaPlayerAudioBackend().hasOutputDevice());

    MeetingAudioPlayerController controller(std::make_unique<MediaPlayerAudioBackend>([] { return false; }));
    QCoro::waitFor(controller.load(QUrl::fromLocalFile(path).toString()));
    ASSERT_EQ(controller.state().phase, MeetingAudioPhase::paused);
    QCoro::waitFor(controller.play());
    EXPECT_EQ(controller.state().phase, MeetingAudioPhase::error);
    EXPECT_EQ(controller.state().failure, MeetingAudioFailure::noOutputDevice);
}

// A recording streamed over https from the store plays to its end without the window stopping,
// then plays again from the start.
TEST(MeetingAudioPlayback, AStreamedRecordingEndsWithoutFreezingAndPlaysAgain)
{
    const Watchdog watchdog(std::chrono::seconds(90), "streamed recording to its end");
    StandInOnItsOwnThread standIn;
    ASSERT_TRUE(standIn.listening());
    // Long enough that the stream is not all in the player's first read of it.
    constexpr int kToneMs = 6000;
    const QUrl url = standIn.storeTone(QStringLiteral("quarnasst/quarn/meeting/u-1/tone.wav"), kToneMs);

    MeetingAudioPlayerController controller(std::make_unique<MediaPlayerAudioBackend>());
    test::EventLoopGapMeter meter;
    // Opening reads the stream: it happens on the player's thread, the window turning meanwhile.
    qint64 gapOpen = meter.measure([&] { controller.load(url.toString()); }, 0);
    QElapsedTimer opening;
    opening.start();
    while (controller.state().phase == MeetingAudioPhase::loading && opening.elapsed() < 15000)
        gapOpen = std::max(gapOpen, meter.measure([] {}, 20));
    ASSERT_EQ(controller.state().phase, MeetingAudioPhase::paused) << int(controller.state().failure.value_or(MeetingAudioFailure::playback));
    RecordProperty("gapOpenMs", int(gapOpen));
    EXPECT_LT(gapOpen, test::kUiStepLimitMs) << "the window stopped while the recording opened";

    // Measured from the press until the end has passed, however slow the machine plays.
    const auto playToTheEnd = [&] {
        qint64 longest = meter.measure([&] { controller.play(); });
        QElapsedTimer waited;
        waited.start();
        while (controller.state().phase != MeetingAudioPhase::completed && waited.elapsed() < 30000)
            longest = std::max(longest, meter.measure([] {}, 200));
        return std::max(longest, meter.measure([] {}, 300)); // what the end queued
    };
    // Seeks: mid-way while playing, and after the end; each keeps the window turning and moves the position.
    const auto waitForPosition = [&](const std::function<bool(qint64)> &pred) {
        QElapsedTimer waited;
        waited.start();
        qint64 longest = 0;
        while (!pred(controller.state().positionMs) && waited.elapsed() < 15000)
            longest = std::max(longest, meter.measure([] {}, 100));
        return longest;
    };
    qint64 gapSeekPlaying = meter.measure([&] { controller.play(); });
    gapSeekPlaying = std::max(gapSeekPlaying, waitForPosition([](qint64 at) { return at > 0; }));
    ASSERT_EQ(controller.state().phase, MeetingAudioPhase::playing) << int(controller.state().phase);
    ASSERT_LT(controller.state().positionMs, 2000);
    gapSeekPlaying = std::max(gapSeekPlaying, meter.measure([&] { controller.seek(kToneMs / 2); }, 300));
    gapSeekPlaying = std::max(gapSeekPlaying, waitForPosition([](qint64 at) { return at > kToneMs / 2; }));
    RecordProperty("gapSeekPlayingMs", int(gapSeekPlaying));
    EXPECT_LT(gapSeekPlaying, test::kUiStepLimitMs) << "the window stopped on a seek while playing";
    EXPECT_GT(controller.state().positionMs, kToneMs / 2) << "the position never moved past the seek";
    EXPECT_LT(controller.state().positionMs, kToneMs / 2 + 2000);

    const qint64 gapToEnd = playToTheEnd();
    ASSERT_EQ(controller.state().phase, MeetingAudioPhase::completed) << int(controller.state().phase);
    RecordProperty("gapToEndMs", int(gapToEnd));
    EXPECT_LT(gapToEnd, test::kUiStepLimitMs) << "the window stopped while the recording ended";
    EXPECT_EQ(controller.state().positionMs, 0);

    const qint64 gapSeekEnded = meter.measure([&] { controller.seek(kToneMs / 3); }, 300);
    RecordProperty("gapSeekEndedMs", int(gapSeekEnded));
    EXPECT_LT(gapSeekEnded, test::kUiStepLimitMs) << "the window stopped on a seek after the end";
    EXPECT_EQ(controller.state().positionMs, kToneMs / 3);
    qint64 gapResume = meter.measure([&] { controller.play(); });
    gapResume = std::max(gapResume, waitForPosition([](qint64 at) { return at > kToneMs / 3; }));
    RecordProperty("gapPlayOnMs", int(gapResume));
    EXPECT_LT(gapResume, test::kUiStepLimitMs) << "the window stopped playing on from a seek after the end";
    EXPECT_GT(controller.state().positionMs, kToneMs / 3) << "playing on after the seek never moved";
    EXPECT_LT(controller.state().positionMs, kToneMs / 3 + 2000) << "playing on did not start at the seek";
    gapResume = std::max(gapResume, playToTheEnd());
    EXPECT_LT(gapResume, test::kUiStepLimitMs) << "the window stopped while the recording ended after a seek";
    ASSERT_EQ(controller.state().phase, MeetingAudioPhase::completed) << int(controller.state().phase);

    // Played again: from the start, through to the end once more.
    qint64 firstPosition = -1;
    QObject positions;
    QObject::connect(&controller, &MeetingAudioPlayerController::changed, &positions, [&] {
        if (firstPosition < 0 && controller.state().phase == MeetingAudioPhase::playing && controller.state().positionMs > 0)
            firstPosition = controller.state().positionMs;
    });
    const qint64 gapReplay = playToTheEnd();
    EXPECT_EQ(controller.state().phase, MeetingAudioPhase::completed) << int(controller.state().phase);
    RecordProperty("gapReplayMs", int(gapReplay));
    EXPECT_LT(gapReplay, test::kUiStepLimitMs) << "the window stopped while the recording played again";
    EXPECT_GE(firstPosition, 0) << "the position never moved on the second play";
    EXPECT_LT(firstPosition, 500);
}

// A recording on a server whose certificate the app has not been told to trust is refused: the
// player ends in its error phase and nothing plays.
TEST(MeetingAudioPlayback, ARecordingFromAServerTheAppDoesNotTrustIsRefused)
{
    const Watchdog watchdog(std::chrono::seconds(60), "recording from an untrusted server");
    StandInOnItsOwnThread standIn(StandInOnItsOwnThread::Trust::notNamed);
    ASSERT_TRUE(standIn.listening());
    const QUrl url = standIn.storeTone(QStringLiteral("quarnasst/quarn/meeting/u-1/untrusted.wav"), 3000);
    MeetingAudioPlayerController controller(std::make_unique<MediaPlayerAudioBackend>());
    QCoro::waitFor(controller.load(url.toString()));
    EXPECT_EQ(controller.state().phase, MeetingAudioPhase::error);
    EXPECT_EQ(controller.state().failure, MeetingAudioFailure::playback);
    QCoro::waitFor(controller.play());
    EXPECT_NE(controller.state().phase, MeetingAudioPhase::playing);
    EXPECT_TRUE(test::waitUntil([] { return test::ownPlaybackStreams().isEmpty(); }, 3000))
        << test::ownPlaybackStreams().join(QLatin1Char(' ')).toStdString();
}

// An m4a of a tone as recorders and the ffmpeg program write it: the sample data first, the index
// ("moov") after it, so a player must read the file's end before its start plays. Empty when the
// program is missing or fails.
QByteArray m4aIndexedAtItsEnd(const QTemporaryDir &dir, int milliseconds)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return {};
    const QString path = dir.filePath(QStringLiteral("tone.m4a"));
    QProcess process;
    process.start(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                           QStringLiteral("-i"),
                           QStringLiteral("sine=frequency=1000:sample_rate=16000:duration=%1").arg(milliseconds / 1000.0),
                           QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("64k"),
                           QStringLiteral("-y"), path});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A store that answers a ranged read with the whole object: the recording is played from a local
// copy, so it opens, a seek lands where it was asked and the rest plays from there to the end. A
// WAV could be streamed even so (its start says all); an m4a indexed at its end could not.
TEST(MeetingAudioPlayback, ARecordingFromAStoreThatServesNoRangesSeeksWhereAsked)
{
    const Watchdog watchdog(std::chrono::seconds(180), "recording from a store without ranges");
    StandInOnItsOwnThread standIn;
    ASSERT_TRUE(standIn.listening());
    // Long enough that the m4a is more than the player's first reads of it hold.
    constexpr int kToneMs = 60000;
    QTemporaryDir dir;
    const QByteArray m4a = m4aIndexedAtItsEnd(dir, kToneMs);
    ASSERT_FALSE(m4a.isEmpty()) << "no m4a from the ffmpeg program (scripts/install-deps.sh installs it)";
    ASSERT_GT(m4a.indexOf("moov"), m4a.indexOf("mdat")) << "the m4a keeps its index at its start";
    const struct
    {
        const char *name;
        QUrl url;
    } recordings[] = {
        {"wav", standIn.storeTone(QStringLiteral("quarnasst/quarn/meeting/u-1/tone.wav"), kToneMs, false)},
        {"m4a", standIn.store(QStringLiteral("quarnasst/quarn/meeting/u-1/tone.m4a"), m4a, "audio/x-m4a", false)},
    };
    using Fault = gateway::ObjectStoreState::Fault;
    standIn.addStoreFault(Fault{Fault::Action::ignoreRange, gateway::ObjectStoreState::Kind::get, 1000});

    HttpManager http([] { return HttpConfig{}; }, HttpHooks{});
    for (const auto &recording : recordings) {
        SCOPED_TRACE(recording.name);
        auto source = std::make_shared<MeetingAudioSource>(http);
        const std::optional<QString> playable = QCoro::waitFor(source->playable(recording.url.toString(QUrl::FullyEncoded)));
        ASSERT_TRUE(playable);
        MeetingAudioPlayerController controller(std::make_unique<MediaPlayerAudioBackend>());
        QCoro::waitFor(controller.load(*playable));
        ASSERT_EQ(controller.state().phase, MeetingAudioPhase::paused)
            << int(controller.state().failure.value_or(MeetingAudioFailure::playback));
        EXPECT_NEAR(double(controller.state().durationMs), double(kToneMs), 300.0);

        test::EventLoopGapMeter meter;
        QCoro::waitFor(controller.play());
        ASSERT_TRUE(test::waitUntil([&] { return controller.state().positionMs > 0; }, 15000));
        ASSERT_LT(controller.state().positionMs, 1500);
        constexpr qint64 kSeekMs = kToneMs - 2000;
        QElapsedTimer sinceSeek;
        sinceSeek.start();
        qint64 longest = meter.measure([&] { controller.seek(kSeekMs); }, 300);
        qint64 furthest = 0;
        while (controller.state().phase != MeetingAudioPhase::completed && sinceSeek.elapsed() < 15000) {
            furthest = std::max(furthest, controller.state().positionMs);
            longest = std::max(longest, meter.measure([] {}, 100));
        }
        ASSERT_EQ(controller.state().phase, MeetingAudioPhase::completed) << int(controller.state().phase);
        EXPECT_GE(furthest, kSeekMs);
        // Little more than what was left after the seek (2 s), far from the minute left before it.
        EXPECT_LT(sinceSeek.elapsed(), 6000) << "the seek did not land where it was asked";
        EXPECT_LT(longest, test::kUiStepLimitMs);
    }
}

// The player threads of this process still running, by the name they are given.
int playerThreadsRunning()
{
    int running = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("vexo-media-pla"))
            ++running;
    }
    return running;
}

// A window with a recording closes while the recording opens from a store that is slow to answer,
// and while it plays: the close never holds the window, the player and its stream go on the
// player's thread, which ends; waiting for it is bounded while a read is still held up.
TEST(MeetingAudioPlayback, ARecordingClosedWhileItOpensOrPlaysEndsItsPlayerInOrder)
{
    const Watchdog watchdog(std::chrono::seconds(120), "recording closed while opening or playing");
    StandInOnItsOwnThread standIn;
    ASSERT_TRUE(standIn.listening());
    ASSERT_TRUE(MediaPlayerThread::waitForEnding(std::chrono::seconds(10)));
    const int before = playerThreadsRunning();
    constexpr int kToneMs = 6000;
    constexpr int kSlowMs = 2500;
    using Fault = gateway::ObjectStoreState::Fault;
    test::EventLoopGapMeter meter;
    for (const bool playing : {false, true}) {
        SCOPED_TRACE(playing ? "playing" : "opening");
        const QUrl url = standIn.storeTone(QStringLiteral("quarnasst/quarn/meeting/u-1/closed.wav"), kToneMs);
        if (!playing)
            standIn.addStoreFault(Fault{.action = Fault::Action::delay, .kind = gateway::ObjectStoreState::Kind::get,
                                        .count = 4, .delayMs = kSlowMs});
        auto controller = std::make_unique<MeetingAudioPlayerController>(std::make_unique<MediaPlayerAudioBackend>());
        EXPECT_TRUE(test::waitUntil([&] { return playerThreadsRunning() == before + 1; }, 2000));
        controller->load(url.toString());
        if (playing) {
            ASSERT_TRUE(test::waitUntil([&] { return controller->state().phase == MeetingAudioPhase::paused; }, 15000));
            controller->play();
            ASSERT_TRUE(test::waitUntil([&] { return controller->state().positionMs > 300; }, 15000));
            ASSERT_TRUE(test::ownPlaybackStreams().contains(QStringLiteral("playing")));
        } else {
            // The player's thread is inside its read of the stream now.
            static_cast<void>(meter.measure([] {}, 400));
            ASSERT_EQ(controller->state().phase, MeetingAudioPhase::loading);
        }
        const qint64 gapClose = meter.measure([&] { controller.reset(); }, 0);
        RecordProperty(playing ? "gapClosePlayingMs" : "gapCloseOpeningMs", int(gapClose));
        EXPECT_LT(gapClose, test::kUiStepLimitMs) << "the close held the window";

        if (!playing) {
            // The read is held up for seconds yet: the wait gives up at its bound.
            QElapsedTimer waited;
            waited.start();
            EXPECT_FALSE(MediaPlayerThread::waitForEnding(std::chrono::milliseconds(300)));
            EXPECT_LT(waited.elapsed(), 1500) << "the wait for a held-up player was not bounded";
            EXPECT_EQ(playerThreadsRunning(), before + 1);
        }
        EXPECT_TRUE(MediaPlayerThread::waitForEnding(std::chrono::seconds(15))) << "the player's thread never ended";
        // The system's task goes a moment after the thread says it has ended.
        EXPECT_TRUE(test::waitUntil([&] { return playerThreadsRunning() == before; }, 3000))
            << "the ended player's thread is still there";
        EXPECT_TRUE(test::waitUntil([] { return test::ownPlaybackStreams().isEmpty(); }, 3000))
            << "left open after the close: " << test::ownPlaybackStreams().join(QLatin1Char(' ')).toStdString();
        // Whatever the player said last is dropped, not delivered to what is gone.
        static_cast<void>(meter.measure([] {}, 300));
    }
}

} // namespace
} // namespace vexo
