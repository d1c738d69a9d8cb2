/*
 * Drives the meeting audio player controller against a fake backend. Tests steer the fake through
 * a shared state object: they choose load results, hold back answers, fire player events and read
 * the recorded calls. The controller turns all this into one published state of phase, position,
 * duration and failure. Most cases concern answers and events that arrive late or out of order.
 */
#include "services/meeting/meeting_audio_player_controller.h"
#include "tests/support/fake_audio_player.h"

#include <QCoreApplication>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using FakePlayer = test::FakeAudioPlayer;

class AudioPlayerTest : public ::testing::Test
{
protected:
    // The fake moves into the controller, so this shared object is the test's remaining handle on
    // it. It is declared first because the controller's initializer uses it.
    std::shared_ptr<FakePlayer::Shared> player = std::make_shared<FakePlayer::Shared>();
    MeetingAudioPlayerController controller{std::make_unique<FakePlayer>(player)};

    // Runs an event loop until the task has finished, so the checks after it see the final state.
    void run(QCoro::Task<void> &&task) { QCoro::waitFor(std::move(task)); }
};

TEST_F(AudioPlayerTest, LoadEndsPausedWithTheDurationOrZeroWhenUnknown)
{
    run(controller.load(QStringLiteral("https://a/1.wav")));
    EXPECT_EQ(controller.state(), (MeetingAudioState{MeetingAudioPhase::paused, 0, 60'000, std::nullopt}));
    player->nextLoad = MeetingAudioPlayerBackend::LoadResult{true, std::nullopt};
    run(controller.load(QStringLiteral("https://a/2.wav")));
    EXPECT_EQ(controller.state().durationMs, 0);
    // With no load result at all, the load counts as failed, and the duration falls back to 0.
    player->nextLoad.reset();
    run(controller.load(QStringLiteral("https://a/3.wav")));
    EXPECT_EQ(controller.state(), (MeetingAudioState{MeetingAudioPhase::error, 0, 0, MeetingAudioFailure::playback}));
}

TEST_F(AudioPlayerTest, OnlyTheNewerOfTwoQuickLoadsIsPublished)
{
    player->holdLoads = true;
    QCoro::Task<void> first = controller.load(QStringLiteral("first"));
    player->nextLoad = MeetingAudioPlayerBackend::LoadResult{true, 1'000};
    QCoro::Task<void> second = controller.load(QStringLiteral("second"));
    QList<MeetingAudioState> seen;
    // Connected after both loads have begun, so what they published on starting is not counted.
    QObject::connect(&controller, &MeetingAudioPlayerController::changed, [&] { seen.append(controller.state()); });
    player->releasedLoads = 1; // the first answers first
    run(std::move(first));
    // The first answer belongs to a load that has been replaced, so it must not change the state.
    EXPECT_TRUE(seen.isEmpty());
    player->releasedLoads = 2;
    run(std::move(second));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.first().durationMs, 1'000);
}

TEST_F(AudioPlayerTest, PlayAfterTheEndStartsFromZeroAndIgnoresLatePositions)
{
    run(controller.load(QStringLiteral("u")));
    run(controller.play());
    player->events.position(30'000);
    EXPECT_EQ(controller.state().positionMs, 30'000);
    player->calls.clear();
    player->events.completed();
    // Completion may take a few turns of the event loop to show, so this polls up to 100 times
    // with 1 ms sleeps. The lambda has to outlive its coroutine, which uses the captured this; it
    // does, because waitFor returns before the temporary is destroyed.
    ASSERT_TRUE(QCoro::waitFor([this]() -> QCoro::Task<bool> {
        for (int i = 0; i < 100 && controller.state().phase != MeetingAudioPhase::completed; ++i)
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        co_return controller.state().phase == MeetingAudioPhase::completed;
    }()));
    // An ended player is left alone: a pause or seek there can block on the stream.
    EXPECT_TRUE(player->calls.isEmpty()) << player->calls.join(QLatin1Char(',')).toStdString();
    // A position report that arrives after the end must not move the position away from 0.
    player->events.position(59'000);
    EXPECT_EQ(controller.state().positionMs, 0);
    run(controller.play());
    // The seek has to come before the play, or playback would resume at the end of the stream.
    EXPECT_EQ(player->calls, (QStringList{QStringLiteral("seek 0"), QStringLiteral("play")}));
    EXPECT_EQ(controller.state().phase, MeetingAudioPhase::playing);
    EXPECT_EQ(controller.state().positionMs, 0);

    // A seek after the end is where the next play starts.
    player->events.completed();
    player->calls.clear();
    run(controller.seek(20'000));
    EXPECT_EQ(controller.state().phase, MeetingAudioPhase::paused);
    run(controller.play());
    // Exactly one seek is recorded, so the play must not add its usual rewind to 0 after the user
    // has picked a position.
    EXPECT_EQ(player->calls, (QStringList{QStringLiteral("seek 20000"), QStringLiteral("play")}));
    EXPECT_EQ(controller.state(), (MeetingAudioState{MeetingAudioPhase::playing, 20'000, 60'000, std::nullopt}));
}

TEST_F(AudioPlayerTest, ARefusedPlayKeepsThePositionAndADurationWithoutValueKeepsTheKnownOne)
{
    run(controller.load(QStringLiteral("u")));
    run(controller.seek(12'000));
    player->playOk = false;
    run(controller.play());
    // The error keeps position and duration, so the place at 12 s is not lost.
    EXPECT_EQ(controller.state(), (MeetingAudioState{MeetingAudioPhase::error, 12'000, 60'000, MeetingAudioFailure::playback}));
    player->events.duration(std::nullopt);
    EXPECT_EQ(controller.state().durationMs, 60'000);
}

// A play refused because the machine has no output device says so; any other refusal is the
// general failure.
TEST(AudioPlayerNoOutputDevice, ARefusalForWantOfADeviceSaysSo)
{
    // Both cases refuse the play; the presence of an output device alone decides which failure is
    // reported.
    const struct
    {
        const char *name;
        bool outputDevice;
        MeetingAudioFailure failure;
    } cases[] = {
        {"no device", false, MeetingAudioFailure::noOutputDevice},
        {"a device that refused", true, MeetingAudioFailure::playback},
    };
    for (const auto &c : cases) {
        auto player = std::make_shared<FakePlayer::Shared>();
        MeetingAudioPlayerController controller(std::make_unique<FakePlayer>(player));
        QCoro::waitFor(controller.load(QStringLiteral("u")));
        ASSERT_EQ(controller.state().phase, MeetingAudioPhase::paused) << c.name;
        // Set after the load, so the missing device can matter no earlier than the play.
        player->outputDevice = c.outputDevice;
        player->playOk = false; // the app's player refuses to start without a device
        QCoro::waitFor(controller.play());
        EXPECT_EQ(controller.state().phase, MeetingAudioPhase::error) << c.name;
        EXPECT_EQ(controller.state().failure, c.failure) << c.name;
    }
}

TEST_F(AudioPlayerTest, DisposingDuringALoadPublishesNothingMoreAndTwiceIsHarmless)
{
    player->holdLoads = true;
    QCoro::Task<void> loading = controller.load(QStringLiteral("u"));
    int changes = 0;
    QObject::connect(&controller, &MeetingAudioPlayerController::changed, [&] { ++changes; });
    controller.dispose();
    controller.dispose();
    player->releasedLoads = 1;
    // The held load answers after the disposal. Its coroutine must still run to its end, but
    // without publishing, so the phase stays at loading.
    run(std::move(loading));
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(player->disposed);
    EXPECT_EQ(controller.state().phase, MeetingAudioPhase::loading);
}

} // namespace
} // namespace vexo
