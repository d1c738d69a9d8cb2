// Podcast episodes streamed over https from the store, played through the app's player on the
// private sound server.

#include "media_player/podcast_media_player.h"
#include "services/media/chat_podcast_playback_controller.h"
#include "tests/audio/media/pulse_test_support.h"
#include "tests/audio/media/streamed_audio_support.h"
#include "tests/support/event_loop_gap_meter.h"
#include "tests/support/gateway_fixture.h"

#include <QElapsedTimer>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <atomic>

namespace vexo {
namespace {

// An episode played to its end leaves the window turning and no stream on the sound server, and the
// card's play starts it again (the controller stops the ended player and gives it the source
// anew); a second episode after that plays too. Opening each episode never holds the window.
TEST(PodcastPlayback, AnEpisodePlayedToItsEndPlaysAgainWithoutFreezingTheWindow)
{
    const test::Watchdog watchdog(std::chrono::seconds(90), "podcast episode to its end");
    test::StandInOnItsOwnThread standIn;
    ASSERT_TRUE(standIn.listening());
    // Long enough that the stream is not all in the player's first read of it.
    constexpr int kToneMs = 4000;
    ChatPodcastItem first;
    first.songId = QStringLiteral("song-1");
    first.playUrl = standIn.storeTone(QStringLiteral("quarnasst/quarn/podcast/song-1.wav"), kToneMs).toString();
    ChatPodcastItem second;
    second.songId = QStringLiteral("song-2");
    second.playUrl = standIn.storeTone(QStringLiteral("quarnasst/quarn/podcast/song-2.wav"), kToneMs).toString();

    ChatPodcastPlaybackController controller(std::make_unique<PodcastMediaPlayer>());
    // The end of an episode is when the controller lets go of its song.
    int endings = 0;
    QObject watcher;
    bool hadSong = false;
    QObject::connect(&controller, &ChatPodcastPlaybackController::changed, &watcher, [&] {
        if (hadSong && !controller.currentSongId())
            ++endings;
        hadSong = controller.currentSongId().has_value();
    });

    test::EventLoopGapMeter meter;
    // From the press until the episode has ended, however slow the machine plays; the sink's level meanwhile.
    const auto playToTheEnd = [&](const ChatPodcastItem &item, double *level) {
        const int before = endings;
        std::optional<QString> error;
        std::atomic<bool> done{false};
        std::thread listener([&] { *level = test::monitorLevelWhile([&] { return !done.load(); }); });
        qint64 longest = meter.measure([&] {
            QCoro::connect(controller.play(item), &watcher, [&](const std::optional<QString> &e) { error = e; });
        });
        // The episode opens on the player's thread: the card shows it playing once it has.
        bool started = false;
        QElapsedTimer waited;
        waited.start();
        while (endings == before && waited.elapsed() < 30000) {
            started = started || controller.isPlayingItem(item);
            longest = std::max(longest, meter.measure([] {}, 20));
        }
        longest = std::max(longest, meter.measure([] {}, 300)); // what the end queued
        done = true;
        listener.join();
        EXPECT_FALSE(error) << error.value_or(QString()).toStdString();
        EXPECT_TRUE(started) << item.songId.toStdString();
        EXPECT_EQ(endings, before + 1) << item.songId.toStdString() << " never ended";
        // An ended player keeps its stream open, silent, holding the sink awake.
        EXPECT_TRUE(test::waitUntil([] { return test::ownPlaybackStreams().isEmpty(); }, 3000))
            << "left open after the end: " << test::ownPlaybackStreams().join(QLatin1Char(' ')).toStdString();
        return longest;
    };

    double level = 0;
    EXPECT_LT(playToTheEnd(first, &level), test::kUiStepLimitMs) << "the window stopped while the episode played to its end";
    EXPECT_GT(level, 1000.0) << "nothing reached the sink";
    level = 0;
    EXPECT_LT(playToTheEnd(first, &level), test::kUiStepLimitMs) << "the window stopped when the ended episode was played again";
    EXPECT_GT(level, 1000.0) << "the episode played again was not heard";
    level = 0;
    EXPECT_LT(playToTheEnd(second, &level), test::kUiStepLimitMs) << "the window stopped when another episode followed an ended one";
    EXPECT_GT(level, 1000.0) << "the next episode was not heard";
    EXPECT_FALSE(controller.isPlaying());
}

} // namespace
} // namespace vexo
