/*
 * Drives the one-clip voice preview, and then the coordinator that shares sound between previews,
 * against a gateway run by the fixture. Requests travel over a real client to the gateway's
 * synthesis hub, whose raw log shows what was asked; the finished clip goes to a fake audio player
 * whose recorded calls show what was loaded or stopped. Time comes from a manual clock, so waits
 * have to move that clock as well as run the event loop. Tests of the coordinator hand it the
 * fixture's preview and go on through a raw pointer.
 */
#include "mock/manual_clock.h"
#include "services/speech/pcm_stream_player.h"
#include "services/speech/settings_preview_audio_coordinator.h"
#include "services/speech/ws_tts_preview_player.h"
#include "tests/net/meeting/test_connect_environment.h"
#include "tests/net/speech/counting_chat_reader.h"
#include "tests/net/speech/tts_recording_output.h"
#include "tests/support/fake_audio_player.h"
#include "tests/support/gateway_fixture.h"
#include "tools/gateway/speech_synthesis_hub.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using test::FakeAudioPlayer;
using test::waitUntil;

class TimbrePreviewTest : public test::GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        env.userToken = issueToken(env.userId);
        // The base address and user id are passed as callbacks into this fixture, so the client
        // must not outlive it.
        auto client = std::make_unique<CommonTtsWsClient>(
            CommonTtsWsClientDeps { &env, &clock, [this] { return baseUrl(); }, [this]() -> std::optional<QString> { return env.userId; } });
        auto wav = std::make_unique<LocalWavPreviewPlayer>(std::make_unique<FakeAudioPlayer>(shared), clock, folder.path());
        preview = std::make_unique<WsTtsPreviewPlayer>(std::move(client), std::move(wav), clock);
    }
    void TearDown() override
    {
        // The client inside the preview points at env and the clock and calls back for the base
        // address, so it goes before the gateway is taken down. Where a test moved the preview
        // into a coordinator, this pointer is already null and the reset does nothing.
        preview.reset();
        GatewayFixture::TearDown();
    }
    gateway::SpeechSynthesisHub &hub() { return *gateway().findChild<gateway::SpeechSynthesisHub *>(); }
    // Runs the event loop and the manual clock together until pred holds.
    bool until(const std::function<bool()> &pred)
    {
        return waitUntil([&] {
            // Socket traffic needs the event loop and timed waits need the clock, so each check
            // first steps the clock by 10. Without that step, anything sleeping on the manual
            // clock would never wake.
            clock.advanceBy(10);
            return pred();
        });
    }
    void play(int platform, const QString &text, const QString &voice)
    {
        // Dropping the task does not cancel it: a QCoro coroutine runs on after its Task is gone.
        // Callers therefore follow progress through preview->state().
        QCoro::Task<> playing = preview->play(platform, text, voice);
        Q_UNUSED(playing);
    }
    QJsonObject lastRequest()
    {
        // Searches from the newest frame back, so the first match is the latest synthesis request.
        // Other events are passed over, and an empty object comes back if no request was logged.
        for (qsizetype i = hub().rawLog().size() - 1; i >= 0; --i) {
            const QJsonObject frame = QJsonDocument::fromJson(hub().rawLog()[i].toUtf8()).object();
            if (frame.value(QStringLiteral("event")) == QLatin1String("REQ_TTS_TEXT"))
                return frame.value(QStringLiteral("payload")).toObject().value(QStringLiteral("pdata")).toObject();
        }
        return {};
    }
    // Counts the entries holding "load ", one for each clip handed to the fake player.
    int loads() const { return int(shared->calls.filter(QStringLiteral("load ")).size()); }

    test::TestConnectEnvironment env;
    ManualClock clock;
    QTemporaryDir folder;
    // Shared with the fake player that is moved into the preview, so tests can still read its
    // calls and fire its events.
    std::shared_ptr<FakeAudioPlayer::Shared> shared = std::make_shared<FakeAudioPlayer::Shared>();
    std::unique_ptr<WsTtsPreviewPlayer> preview;
    test::TtsRecordingOutput::Log sinkLog;
};

// The source-icon tag is cut from the text and the voice id is trimmed, so " v-7 " must arrive at
// the hub as "v-7".
TEST_F(TimbrePreviewTest, TheWholeAnswerPlaysAsOneClipAndItsEndEndsThePreview)
{
    play(2, QStringLiteral("Hello <source-icon id=\"1\"/>there"), QStringLiteral(" v-7 "));
    // Checked with no turn of the event loop in between: play() must enter loading before it first
    // suspends.
    EXPECT_EQ(preview->state().phase, ChatTtsPhase::loading);
    EXPECT_TRUE(preview->isActive());
    ASSERT_TRUE(until([&] { return preview->state().phase == ChatTtsPhase::playing; }));
    EXPECT_EQ(preview->state().messageId, WsTtsPreviewPlayer::previewKey);
    const QJsonObject request = lastRequest();
    EXPECT_EQ(request.value(QStringLiteral("text")), QStringLiteral("Hello there"));
    EXPECT_EQ(request.value(QStringLiteral("voiceId")), QStringLiteral("v-7"));
    EXPECT_EQ(request.value(QStringLiteral("platform")).toInt(), 2) << "the chosen voice's platform";
    EXPECT_EQ(loads(), 1) << "one clip for the whole answer";
    EXPECT_TRUE(shared->calls.filter(QStringLiteral("load ")).first().endsWith(QLatin1String(".wav")));

    // The fake does not finish a clip by itself, so the test reports the end, and only then may
    // the preview go idle.
    shared->events.completed();
    ASSERT_TRUE(until([&] { return preview->state().phase == ChatTtsPhase::idle; }));
    EXPECT_FALSE(preview->isActive());
    EXPECT_FALSE(preview->state().messageId.has_value());
}

TEST_F(TimbrePreviewTest, PlayingAgainWhileAPreviewIsUnderWayStopsIt)
{
    play(1, QStringLiteral("Hello"), QStringLiteral("v-1"));
    ASSERT_TRUE(until([&] { return preview->state().phase == ChatTtsPhase::playing; }));
    // A different voice and text still count as a second press: the running preview stops and v-2
    // is never requested.
    play(1, QStringLiteral("Another voice"), QStringLiteral("v-2"));
    ASSERT_TRUE(until([&] { return preview->state().phase == ChatTtsPhase::idle; }));
    EXPECT_EQ(shared->calls.last(), QStringLiteral("stop"));
    EXPECT_EQ(lastRequest().value(QStringLiteral("voiceId")), QStringLiteral("v-1")) << "the toggle asks for nothing new";
}

TEST_F(TimbrePreviewTest, NothingToSayOrNoVoiceStartsNothingAndAServerErrorEndsIdle)
{
    // The text is blank once the tag is removed, and in the next call the voice is blank once
    // trimmed.
    play(1, QStringLiteral("  <source-icon a=\"b\"/> "), QStringLiteral("v-1"));
    play(1, QStringLiteral("Hello"), QStringLiteral("  "));
    // The condition never holds, so this simply runs the event loop for the whole bound, giving a
    // wrongly started connection time to show up.
    waitUntil([] { return false; }, 80);
    EXPECT_EQ(hub().handshakeCount(), 0);
    EXPECT_EQ(preview->state().phase, ChatTtsPhase::idle);

    hub().setRequestError(QStringLiteral("voice unavailable"));
    play(1, QStringLiteral("Hello"), QStringLiteral("v-1"));
    // Idle alone would also fit a play that never connected, so the handshake is required too.
    ASSERT_TRUE(until([&] { return hub().handshakeCount() == 1 && preview->state().phase == ChatTtsPhase::idle; }));
    EXPECT_EQ(loads(), 0);
    EXPECT_FALSE(preview->isActive());
}

TEST_F(TimbrePreviewTest, WaitingForIdleReturnsOnceSilentOrAfterItsBound)
{
    bool done = false;
    const auto waitIdle = [&] {
        done = false;
        // The player and flag are passed as parameters, not captured: the lambda object dies at
        // the end of this statement while its coroutine may still be suspended, and captures would
        // die with it.
        [](WsTtsPreviewPlayer &p, bool &flag) -> QCoro::Task<> {
            QCoro::Task<> waiting = p.waitForOutputIdle();
            co_await std::move(waiting);
            flag = true;
        }(*preview, done);
    };
    waitIdle();
    // Uses plain waitUntil, which leaves the clock still: with nothing playing, the wait has to
    // return without any simulated time passing.
    ASSERT_TRUE(waitUntil([&] { return done; }));

    play(1, QStringLiteral("Hello"), QStringLiteral("v-1"));
    ASSERT_TRUE(until([&] { return preview->state().phase == ChatTtsPhase::playing; }));
    waitIdle();
    const qint64 started = clock.nowMs();
    // No completed event is fired, so the clip never ends and the wait can finish only by reaching
    // its bound.
    ASSERT_TRUE(until([&] { return done; }));
    EXPECT_GE(clock.nowMs() - started, WsTtsPreviewPlayer::idleWaitMs) << "still playing: it waits its whole bound";
}

TEST_F(TimbrePreviewTest, TheCoordinatorRunsActionsInTurnAndAReleaseSilencesEverything)
{
    test::CountingChatReader reader;
    PcmStreamPlayer sharedPlayer(std::make_unique<test::TtsRecordingOutput>(sinkLog), clock);
    WsTtsPreviewPlayer *made = preview.get();
    SettingsPreviewAudioCoordinator coordinator(
        [&] { return std::move(preview); }, [] { return std::unique_ptr<WsTtsStreamPreviewPlayer>(); }, sharedPlayer, &reader, clock);
    EXPECT_EQ(&coordinator.timbre(), made);
    EXPECT_EQ(&coordinator.timbre(), made) << "made once, then kept";

    QStringList order;
    std::optional<TtsSerialOutcome> first;
    std::optional<TtsSerialOutcome> second;
    // The optional stays empty until the task has finished, which lets until() poll it. The task
    // is taken by value so that the coroutine owns it while waiting.
    const auto record = [](std::optional<TtsSerialOutcome> &out, QCoro::Task<TtsSerialOutcome> task) -> QCoro::Task<> { out = co_await std::move(task); };
    QCoro::Task<> a = record(first, coordinator.runSerial([&]() -> QCoro::Task<> {
        order << QStringLiteral("a-start");
        // The sleep leaves a gap in which the second action could slip in. At 10 per poll it takes
        // about five polls to pass, and "b" must still come after "a-end".
        co_await sleepFor(clock, 50);
        order << QStringLiteral("a-end");
        throw std::runtime_error("toggle failed");
    }));
    QCoro::Task<> b = record(second, coordinator.runSerial([&]() -> QCoro::Task<> {
        order << QStringLiteral("b");
        co_return;
    }));
    ASSERT_TRUE(until([&] { return first && second; }));
    EXPECT_EQ(order, (QStringList { QStringLiteral("a-start"), QStringLiteral("a-end"), QStringLiteral("b") }));
    EXPECT_FALSE(first->ok) << "the failure reaches its own caller";
    EXPECT_EQ(first->error, QStringLiteral("toggle failed")) << "named by what the action threw";
    EXPECT_TRUE(second->ok) << "and never blocks the next";
    EXPECT_TRUE(second->error.isEmpty());

    // Started on the player directly, not through the coordinator's queue; the release has to
    // silence it all the same.
    QCoro::Task<> playing = made->play(1, QStringLiteral("Hello"), QStringLiteral("v-1"));
    ASSERT_TRUE(until([&] { return made->state().phase == ChatTtsPhase::playing; }));
    std::optional<TtsSerialOutcome> released;
    const qint64 asked = clock.nowMs();
    QCoro::Task<> r = record(released, coordinator.releaseAll());
    ASSERT_TRUE(until([&] { return released.has_value(); }));
    // The serial actions and the direct play left the reader alone, so this one stop comes from
    // the release.
    EXPECT_EQ(reader.stops, 1);
    EXPECT_EQ(made->state().phase, ChatTtsPhase::idle);
    EXPECT_EQ(shared->calls.last(), QStringLiteral("stop"));
    EXPECT_GE(clock.nowMs() - asked, SettingsPreviewAudioCoordinator::releaseSettleMs);
}

// The panel's two toggles: one preview at a time, the chat reader silenced first, a second press
// of the same toggle turning it off.
TEST_F(TimbrePreviewTest, EachToggleSilencesTheOtherPreviewFirstAndASecondPressTurnsItOff)
{
    test::CountingChatReader reader;
    PcmStreamPlayer sharedPlayer(std::make_unique<test::TtsRecordingOutput>(sinkLog), clock);
    WsTtsPreviewPlayer *timbre = preview.get();
    auto ownClient = std::make_unique<CommonTtsWsClient>(
        CommonTtsWsClientDeps { &env, &clock, [this] { return baseUrl(); }, [this]() -> std::optional<QString> { return env.userId; } });
    auto own = std::make_unique<WsTtsStreamPreviewPlayer>(std::move(ownClient), sharedPlayer, clock);
    // Both raw pointers are taken before the coordinator exists, because its factories empty the
    // owning pointers on first use.
    WsTtsStreamPreviewPlayer *myVoice = own.get();
    SettingsPreviewAudioCoordinator coordinator(
        [&] { return std::move(preview); }, [&] { return std::move(own); }, sharedPlayer, &reader, clock);
    const QString myKey = WsTtsStreamPreviewPlayer::keyFor(QStringLiteral("vm"));
    // Whether the other preview was already silent each time a player started.
    QList<bool> otherSilentAtStart;
    // Adds an entry on each changed signal seen in the loading phase. One start may add more than
    // one entry, so the size is later compared with at least three, not exactly three.
    QObject::connect(myVoice, &WsTtsStreamPreviewPlayer::changed, [&] {
        if (myVoice->state().phase == ChatTtsPhase::loading)
            otherSilentAtStart << !timbre->isActive();
    });
    QObject::connect(timbre, &WsTtsPreviewPlayer::changed, [&] {
        if (timbre->state().phase == ChatTtsPhase::loading)
            otherSilentAtStart << !myVoice->isActive(myKey);
    });
    const auto record = [](std::optional<bool> &out, QCoro::Task<TtsSerialOutcome> task) -> QCoro::Task<> {
        const TtsSerialOutcome outcome = co_await std::move(task);
        out = outcome.ok;
    };

    std::optional<bool> mine;
    QCoro::Task<> a = record(mine, coordinator.toggleMyVoice(QStringLiteral("vm"), QStringLiteral("试音测试")));
    ASSERT_TRUE(until([&] { return mine.has_value(); }));
    EXPECT_TRUE(*mine);
    EXPECT_TRUE(myVoice->isActive(myKey));
    EXPECT_EQ(reader.stops, 1);

    std::optional<bool> official;
    // The selection carries the voice id and its platform, here 2, and both are checked in the
    // request below.
    QCoro::Task<> b = record(official, coordinator.toggleTimbre(TtsVoiceSelection { QStringLiteral("v-1"), 2 }, QStringLiteral("Hello")));
    ASSERT_TRUE(until([&] { return official.has_value(); }));
    EXPECT_TRUE(*official);
    EXPECT_TRUE(timbre->isActive());
    EXPECT_FALSE(myVoice->isActive(myKey)) << "the own voice was stopped for the official one";
    EXPECT_EQ(reader.stops, 2);
    EXPECT_EQ(lastRequest().value(QStringLiteral("voiceId")), QStringLiteral("v-1"));
    EXPECT_EQ(lastRequest().value(QStringLiteral("platform")).toInt(), 2);

    // Two quick presses of the own voice: the second waits for the first and turns it off again.
    std::optional<bool> on;
    std::optional<bool> off;
    QCoro::Task<> c = record(on, coordinator.toggleMyVoice(QStringLiteral("vm"), QStringLiteral("试音测试")));
    // Queued without waiting for the first press, so the order of the two rests on the
    // coordinator. If both ran at once, the second might not see the preview as active and could
    // start it again.
    QCoro::Task<> d = record(off, coordinator.toggleMyVoice(QStringLiteral("vm"), QStringLiteral("试音测试")));
    ASSERT_TRUE(until([&] { return on && off; }));
    EXPECT_FALSE(timbre->isActive()) << "the official sample went silent before the own voice started";
    EXPECT_FALSE(myVoice->isActive(myKey)) << "the second press turned it off";
    EXPECT_GE(otherSilentAtStart.size(), 3) << "three starts";
    EXPECT_FALSE(otherSilentAtStart.contains(false)) << "no preview ever started over the other";

    std::optional<bool> nothing;
    QCoro::Task<> e = record(nothing, coordinator.toggleTimbre(TtsVoiceSelection {}, QStringLiteral("Hello")));
    ASSERT_TRUE(until([&] { return nothing.has_value(); }));
    // Having no voice counts as success, not as an error.
    EXPECT_TRUE(*nothing);
    // The first two toggles brought the count to 2 and the two quick presses to 4; the empty
    // selection adds nothing.
    EXPECT_EQ(reader.stops, 4) << "a selection without a voice runs nothing";
}

} // namespace
} // namespace vexo
