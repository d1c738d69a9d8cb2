// A short recording played through the app's media player on the private sound server.

#include "media_player/media_player_audio_backend.h"
#include "network/http_manager.h"
#include "services/meeting/meeting_audio_player_controller.h"
#include "services/meeting/meeting_audio_source.h"
#include "tests/audio/media/pulse_test_support.h"
#include "tests/audio/media/streamed_audio_support.h"
#include "tests/support/event_loop_gap_meter.h"
#include "tests/support/gateway_fixture.h"

#include <QElapsedTimer>
#include <QFile>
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
    QCoro::waitFor(controller.load(url.toString()));
    ASSERT_EQ(controller.state().phase, MeetingAudioPhase::paused) << int(controller.state().failure.value_or(MeetingAudioFailure::playback));

    // Measured from the press until the end has passed, however slow the machine plays.
    test::EventLoopGapMeter meter;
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
    EXPECT_LT(gapSeekPlaying, 500) << "the window stopped on a seek while playing";
    EXPECT_GT(controller.state().positionMs, kToneMs / 2) << "the position never moved past the seek";
    EXPECT_LT(controller.state().positionMs, kToneMs / 2 + 2000);

    const qint64 gapToEnd = playToTheEnd();
    ASSERT_EQ(controller.state().phase, MeetingAudioPhase::completed) << int(controller.state().phase);
    EXPECT_LT(gapToEnd, 500) << "the window stopped while the recording ended";
    EXPECT_EQ(controller.state().positionMs, 0);

    const qint64 gapSeekEnded = meter.measure([&] { controller.seek(kToneMs / 3); }, 300);
    EXPECT_LT(gapSeekEnded, 500) << "the window stopped on a seek after the end";
    EXPECT_EQ(controller.state().positionMs, kToneMs / 3);
    qint64 gapResume = meter.measure([&] { controller.play(); });
    gapResume = std::max(gapResume, waitForPosition([](qint64 at) { return at > kToneMs / 3; }));
    EXPECT_LT(gapResume, 500) << "the window stopped playing on from a seek after the end";
    EXPECT_GT(controller.state().positionMs, kToneMs / 3) << "playing on after the seek never moved";
    EXPECT_LT(controller.state().positionMs, kToneMs / 3 + 2000) << "playing on did not start at the seek";
    gapResume = std::max(gapResume, playToTheEnd());
    EXPECT_LT(gapResume, 500) << "the window stopped while the recording ended after a seek";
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
    EXPECT_LT(gapReplay, 500);
    EXPECT_GE(firstPosition, 0) << "the position never moved on the second play";
    EXPECT_LT(firstPosition, 500);
}

// A store that answers a ranged read with the whole object: the recording is played from a local
// copy, so a seek lands where it was asked and the rest plays from there to the end.
TEST(MeetingAudioPlayback, ARecordingFromAStoreThatServesNoRangesSeeksWhereAsked)
{
    const Watchdog watchdog(std::chrono::seconds(90), "recording from a store without ranges");
    StandInOnItsOwnThread standIn;
    ASSERT_TRUE(standIn.listening());
    constexpr int kToneMs = 10000;
    const QUrl url = standIn.storeTone(QStringLiteral("quarnasst/quarn/meeting/u-1/tone.wav"), kToneMs, false);
    using Fault = gateway::ObjectStoreState::Fault;
    standIn.addStoreFault(Fault{Fault::Action::ignoreRange, gateway::ObjectStoreState::Kind::get, 1000});

    HttpManager http([] { return HttpConfig{}; }, HttpHooks{});
    auto source = std::make_shared<MeetingAudioSource>(http);
    const std::optional<QString> playable = QCoro::waitFor(source->playable(url.toString(QUrl::FullyEncoded)));
    ASSERT_TRUE(playable);
    MeetingAudioPlayerController controller(std::make_unique<MediaPlayerAudioBackend>());
    QCoro::waitFor(controller.load(*playable));
    ASSERT_EQ(controller.state().phase, MeetingAudioPhase::paused);

    test::EventLoopGapMeter meter;
    QCoro::waitFor(controller.play());
    ASSERT_TRUE(test::waitUntil([&] { return controller.state().positionMs > 0; }, 15000));
    ASSERT_LT(controller.state().positionMs, 1500);
    constexpr qint64 kSeekMs = 8000;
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
    // Little more than what was left after the seek (2 s), far from the 9 s left before it.
    EXPECT_LT(sinceSeek.elapsed(), 6000) << "the seek did not land where it was asked";
    EXPECT_LT(longest, 500);
}

} // namespace
} // namespace vexo
