/*
 * Checks the preview that streams the user's own voice through a PCM player shared with other
 * owners, then the coordinator and the window-level access built on it. Audio runs from the
 * gateway's synthesis hub through the client and shared player into a recording sink, where it is
 * compared with the hub's own PCM for the text. The fixture's clock moves only when run() or
 * flow() steps it, and the end of sound comes only from heardOut(). The last two tests build whole
 * windows and check how long their previews live and who shares them.
 */
#include "app/app_context.h"
#include "common/preference_store.h"
#include "services/speech/chat_tts_reader.h"
#include "services/speech/pcm_stream_player.h"
#include "services/speech/settings_preview_audio_coordinator.h"
#include "services/speech/ws_tts_stream_preview_player.h"
#include "tests/net/meeting/coro_capture.h"
#include "tests/net/speech/counting_chat_reader.h"
#include "tests/net/speech/speech_synthesis_fixture.h"
#include "tests/net/speech/tts_recording_output.h"
#include "tests/support/fake_audio_player.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using test::CoroCapture;
using test::TtsRecordingOutput;
using test::waitUntil;

// The my-voice preview on the stand-in's synthesis, streaming onto a shared player whose sound
// device records what it is given.
class MyVoicePreviewTest : public test::SpeechSynthesisFixture
{
protected:
    void SetUp() override
    {
        SpeechSynthesisFixture::SetUp();
        auto owned = std::make_unique<TtsRecordingOutput>(log);
        // The player takes ownership of the sink, so this pointer is good only until the player is
        // reset in TearDown().
        output = owned.get();
        player = std::make_unique<PcmStreamPlayer>(std::move(owned), clock);
        preview = std::make_unique<WsTtsStreamPreviewPlayer>(makeClient(), *player, clock);
        WsTtsStreamPreviewPlayer *p = preview.get();
        // Notes the phase on every changed signal, so an empty list means the preview never
        // reported a change.
        QObject::connect(p, &WsTtsStreamPreviewPlayer::changed, [this, p] { phases.append(p->state().phase); });
    }
    void TearDown() override
    {
        // The preview holds a reference to the player, so it goes first; both go before the base
        // fixture that supplies their clock and gateway.
        preview.reset();
        player.reset();
        SpeechSynthesisFixture::TearDown();
    }
    // Runs the call while simulated time moves, as the real clock would.
    template<typename Call> void run(Call call)
    {
        // The callable is a parameter of the coroutine, so it lives in the coroutine's frame. Its
        // captures then stay valid until the call it started has finished.
        CoroCapture<bool> task([](Call c) -> QCoro::Task<bool> {
            co_await c();
            co_return true;
        }(std::move(call)));
        // Gives up after 200 steps of 20, which is 4000 of simulated time, so a call that never
        // finishes fails the test and does not hang it.
        for (int i = 0; i < 200 && !task.done(); ++i) {
            clock.advanceBy(20);
            settle();
        }
        ASSERT_TRUE(task.done());
    }
    void play(const QString &voiceId, const QString &text)
    {
        // The key is built from the trimmed id while the raw id goes to play(), which lets a test
        // see that the player trims it too.
        run([this, voiceId, text] { return preview->play(WsTtsStreamPreviewPlayer::keyFor(voiceId.trimmed()), text, voiceId); });
    }
    // The default of 30 steps moves the clock by 600. Unlike run(), it waits for no particular
    // result.
    void flow(int steps = 30)
    {
        for (int i = 0; i < steps; ++i) {
            clock.advanceBy(20);
            settle();
        }
    }

    // Declared before the player because the sink inside it refers to this log; members are
    // destroyed in reverse order.
    TtsRecordingOutput::Log log;
    TtsRecordingOutput *output = nullptr;
    std::unique_ptr<PcmStreamPlayer> player;
    std::unique_ptr<WsTtsStreamPreviewPlayer> preview;
    QList<ChatTtsPhase> phases;
};

// The id " cv-1 " gives the key "settings-my-voice-cv-1" and reaches the hub as "cv-1", with the
// tag cut from the text.
TEST_F(MyVoicePreviewTest, TheOwnVoiceStreamsOnTheSharedPlayerAndItsEndEndsThePreview)
{
    const QString key = WsTtsStreamPreviewPlayer::keyFor(QStringLiteral("cv-1"));
    EXPECT_EQ(key, QStringLiteral("settings-my-voice-cv-1"));
    play(QStringLiteral(" cv-1 "), QStringLiteral("这是我的声音<source-icon id=\"3\"/>"));
    const QJsonObject request = lastRequest();
    EXPECT_EQ(request.value(QStringLiteral("text")).toString(), QStringLiteral("这是我的声音"));
    EXPECT_EQ(request.value(QStringLiteral("voiceId")).toString(), QStringLiteral("cv-1"));
    EXPECT_EQ(request.value(QStringLiteral("platform")).toInt(), 3) << "the user's own voice is always platform 3";
    flow();
    EXPECT_TRUE(preview->isActive(key));
    // An empty key matches nothing, even while a preview is playing.
    EXPECT_FALSE(preview->isActive(QString()));
    EXPECT_EQ(preview->state().phase, ChatTtsPhase::playing);
    EXPECT_EQ(preview->state().messageId, key);
    // Comparing all the bytes would reveal a lost, repeated or reordered block.
    EXPECT_EQ(log.audio(), gateway::SpeechSynthesisHub::pcmForText(QStringLiteral("这是我的声音")));
    EXPECT_EQ(log.ends, 1) << "the FINISH reached the shared player";

    // The callback runs inside this call, so the state is checked at once. Until then the preview
    // stays in playing, although the stream has already ended.
    output->heardOut();
    EXPECT_EQ(preview->state(), ChatTtsState {});
    EXPECT_FALSE(preview->isActive(key));
    EXPECT_EQ(phases.first(), ChatTtsPhase::loading);
    EXPECT_TRUE(phases.contains(ChatTtsPhase::playing));
    EXPECT_EQ(phases.last(), ChatTtsPhase::idle);
    // The socket closes through the event loop, later than the state change, so this has to be
    // waited for.
    EXPECT_TRUE(waitUntil([&] { return hub().openConnectionCount() == 0; })) << "the socket closes after the sound";
}

TEST_F(MyVoicePreviewTest, TheSameKeyTogglesItOffAndAnotherKeyReplacesIt)
{
    // Holding back the finish keeps cv-1 under way until cv-2 is asked for; otherwise there might
    // be nothing left to replace.
    control(QStringLiteral("/__control/tts/hold-finish?on=1"));
    play(QStringLiteral("cv-1"), QStringLiteral("第一个声音"));
    flow(5);
    ASSERT_TRUE(preview->isActive(WsTtsStreamPreviewPlayer::keyFor(QStringLiteral("cv-1"))));
    // The log keeps audio across closes, so the size before the switch is the baseline for what
    // the second voice adds.
    const qsizetype heardFirst = log.audio().size();

    play(QStringLiteral("cv-2"), QStringLiteral("第二个"));
    EXPECT_TRUE(preview->isActive(WsTtsStreamPreviewPlayer::keyFor(QStringLiteral("cv-2"))));
    EXPECT_FALSE(preview->isActive(WsTtsStreamPreviewPlayer::keyFor(QStringLiteral("cv-1"))));
    EXPECT_EQ(requests(), 2);
    EXPECT_EQ(lastRequest().value(QStringLiteral("voiceId")).toString(), QStringLiteral("cv-2"));
    EXPECT_GE(log.closes, 1) << "the first voice was silenced";
    flow(5);
    // The growth must equal the second text's PCM exactly; a late block of the first voice would
    // make it larger.
    EXPECT_EQ(log.audio().size() - heardFirst, gateway::SpeechSynthesisHub::pcmForText(QStringLiteral("第二个")).size())
        << "none of the first voice plays after the switch";

    // The text differs but the key is the same, and the key alone decides that this is a second
    // press.
    play(QStringLiteral("cv-2"), QStringLiteral("another sample"));
    EXPECT_EQ(preview->state(), ChatTtsState {});
    EXPECT_EQ(requests(), 2) << "asking again for the voice under way only stops it";
    EXPECT_FALSE(log.open);
}

TEST_F(MyVoicePreviewTest, NothingToSayOrNoVoiceStartsNothingAndAServerErrorEndsIdle)
{
    // Calls the preview directly with a fixed key, because the play() helper would derive the key
    // from the blank voice id used in the next call.
    run([this] { return preview->play(QStringLiteral("settings-my-voice-cv-1"), QStringLiteral(" <source-icon a=\"b\"/> "), QStringLiteral("cv-1")); });
    run([this] { return preview->play(QStringLiteral("settings-my-voice-cv-1"), QStringLiteral("hello"), QStringLiteral("  ")); });
    EXPECT_EQ(hub().handshakeCount(), 0);
    // Not even a brief loading phase may be reported for a request that cannot start.
    EXPECT_TRUE(phases.isEmpty());

    hub().setRequestError(QStringLiteral("voice not trained"));
    play(QStringLiteral("cv-1"), QStringLiteral("hello"));
    flow(10);
    // One handshake shows that the request really got as far as the hub before the error ended it.
    EXPECT_EQ(hub().handshakeCount(), 1);
    EXPECT_EQ(preview->state(), ChatTtsState {});
    EXPECT_TRUE(log.appended.isEmpty());
    EXPECT_FALSE(player->isActive());
}

TEST_F(MyVoicePreviewTest, AnotherOwnersSoundEndingLeavesAnIdlePreviewAlone)
{
    // Uses the shared player under another owner's name while the preview is idle; the preview
    // must not take that owner's end of sound for its own.
    run([this] { return player->start(QStringLiteral("reader")); });
    player->feedDelta(QByteArray(480, '\1'));
    player->finish();
    flow(5);
    output->heardOut();
    EXPECT_TRUE(phases.isEmpty()) << "the preview had nothing under way, so it does not react";

    // And its own end, while another owner holds nothing, still ends it.
    play(QStringLiteral("cv-1"), QStringLiteral("hello"));
    flow();
    ASSERT_EQ(preview->state().phase, ChatTtsPhase::playing);
    output->heardOut();
    EXPECT_EQ(preview->state(), ChatTtsState {});
}

TEST_F(MyVoicePreviewTest, AReleaseSilencesTheMyVoicePreviewAndTheSharedPlayer)
{
    test::CountingChatReader reader;
    QTemporaryDir folder;
    auto shared = std::make_shared<test::FakeAudioPlayer::Shared>();
    int timbresMade = 0;
    WsTtsStreamPreviewPlayer *made = preview.get();
    SettingsPreviewAudioCoordinator coordinator(
        [&] {
            ++timbresMade;
            auto wav = std::make_unique<LocalWavPreviewPlayer>(std::make_unique<test::FakeAudioPlayer>(shared), clock, folder.path());
            return std::make_unique<WsTtsPreviewPlayer>(makeClient(), std::move(wav), clock);
        },
        [&] { return std::move(preview); }, *player, &reader, clock);
    bool released = false;
    // Before any preview was made, a release still silences what sounds on the shared player.
    run([this] { return player->start(QStringLiteral("reader")); });
    player->feedDelta(QByteArray(480, '\1'));
    ASSERT_TRUE(player->isActive());
    // No preview has been made through the coordinator yet, so the release must reach the shared
    // player itself and not rely on a preview to stop it.
    run([&]() -> QCoro::Task<> {
        QCoro::Task<TtsSerialOutcome> releasing = coordinator.releaseAll();
        const TtsSerialOutcome outcome = co_await std::move(releasing);
        released = outcome.ok;
    });
    EXPECT_TRUE(released);
    EXPECT_FALSE(player->isActive());

    // Equal addresses on both calls show that the factory ran once, since a second run would
    // return a null pointer.
    EXPECT_EQ(&coordinator.myVoice(), made);
    EXPECT_EQ(&coordinator.myVoice(), made) << "made once, then kept";
    EXPECT_EQ(timbresMade, 0) << "the official-voice player waits for its first use";

    // With the finish held back, the preview is still playing when the release comes.
    control(QStringLiteral("/__control/tts/hold-finish?on=1"));
    run([&] { return made->play(WsTtsStreamPreviewPlayer::keyFor(QStringLiteral("cv-1")), QStringLiteral("hello"), QStringLiteral("cv-1")); });
    flow(5);
    ASSERT_EQ(made->state().phase, ChatTtsPhase::playing);
    ASSERT_TRUE(player->isActive());

    const qint64 asked = clock.nowMs();
    // Cleared so that the check below cannot pass on the first release's result.
    released = false;
    run([&]() -> QCoro::Task<> {
        QCoro::Task<TtsSerialOutcome> releasing = coordinator.releaseAll();
        const TtsSerialOutcome outcome = co_await std::move(releasing);
        released = outcome.ok;
    });
    EXPECT_TRUE(released);
    // One stop for each of the two releases; playing directly on the preview does not touch the
    // reader.
    EXPECT_EQ(reader.stops, 2);
    EXPECT_EQ(made->state(), ChatTtsState {});
    EXPECT_FALSE(player->isActive());
    EXPECT_FALSE(log.open) << "the device is let go";
    // The release finishes only after its settle time has passed on the clock, even though the
    // sound has already stopped.
    EXPECT_GE(clock.nowMs() - asked, SettingsPreviewAudioCoordinator::releaseSettleMs);

}

TEST_F(MyVoicePreviewTest, TheWindowsPreviewsStandBesideItsReaderOnceASoundDeviceIsInstalled)
{
    QTemporaryDir dir;
    GatewaySettings settings;
    // Points every gateway entry at the test's own server.
    settings.gateways.fill(baseUrl().toString());
    auto prefs = std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
    AppContext window(AppContext::Options { prefs, settings, 0, {} });
    // Asked before install() on purpose: without a sound device the answer is null, and that
    // answer must not stick once a device is installed.
    EXPECT_EQ(ChatTtsReader::previewsOf(window), nullptr) << "no sound device, no previews";

    auto shared = std::make_shared<test::FakeAudioPlayer::Shared>();
    TtsRecordingOutput::Log windowLog;
    ChatTtsReader::install(
        window, [&] { return std::make_unique<TtsRecordingOutput>(windowLog); },
        [shared] { return std::make_unique<test::FakeAudioPlayer>(shared); });
    SettingsPreviewAudioCoordinator *previews = ChatTtsReader::previewsOf(window);
    ASSERT_NE(previews, nullptr);
    EXPECT_EQ(ChatTtsReader::previewsOf(window), previews) << "one per window, kept";
    WsTtsPreviewPlayer *timbre = &previews->timbre();
    WsTtsStreamPreviewPlayer *myVoice = &previews->myVoice();
    EXPECT_EQ(&previews->timbre(), timbre);
    EXPECT_EQ(&previews->myVoice(), myVoice);
    // Both players exist by now, so making them must not open the device.
    EXPECT_EQ(windowLog.opens, 0) << "nothing sounds until a preview is asked for";

    std::optional<bool> released;
    // The arguments are parameters, not captures, because this temporary lambda is gone before its
    // coroutine finishes.
    [](SettingsPreviewAudioCoordinator &c, std::optional<bool> &out) -> QCoro::Task<> {
        QCoro::Task<TtsSerialOutcome> releasing = c.releaseAll();
        const TtsSerialOutcome outcome = co_await std::move(releasing);
        out = outcome.ok;
    }(*previews, released);
    // The fixture's clock is not passed to the window, so stepping it would not help; the test
    // just runs the event loop, with a bound of 5000.
    ASSERT_TRUE(waitUntil([&] { return released.has_value(); }, 5000));
    EXPECT_TRUE(*released);
    EXPECT_EQ(ChatTtsReader::serviceOf(window)->state(), ChatTtsState {});
}

// One preview at a time in the process: every window's settings reach the coordinator of the
// first window that asked with a sound device, until that window goes.
TEST_F(MyVoicePreviewTest, EveryWindowSharesTheProcesssPreviewsUntilTheWindowHoldingThemGoes)
{
    QTemporaryDir dir;
    GatewaySettings settings;
    settings.gateways.fill(baseUrl().toString());
    auto prefs = std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
    auto shared = std::make_shared<test::FakeAudioPlayer::Shared>();
    // Both logs are declared before the windows, so they are still there when a window's sink is
    // closed.
    TtsRecordingOutput::Log firstLog;
    TtsRecordingOutput::Log secondLog;
    const auto install = [&](AppContext &window, TtsRecordingOutput::Log &log) {
        // Capturing log by reference binds to the caller's Log, not to this parameter, so the
        // factory may run after install has returned.
        ChatTtsReader::install(
            window, [&log] { return std::make_unique<TtsRecordingOutput>(log); },
            [shared] { return std::make_unique<test::FakeAudioPlayer>(shared); });
    };
    // Held by pointer so that the first window can be destroyed while the second lives on.
    auto first = std::make_unique<AppContext>(AppContext::Options { prefs, settings, 0, {} });
    AppContext second(AppContext::Options { prefs, settings, 1, {} });
    install(*first, firstLog);
    install(second, secondLog);
    // The first window asks first and so becomes the holder; the second is then given the same
    // coordinator.
    SettingsPreviewAudioCoordinator *previews = ChatTtsReader::previewsOf(*first);
    ASSERT_NE(previews, nullptr);
    EXPECT_EQ(ChatTtsReader::previewsOf(second), previews) << "the second window's settings play through the same previews";

    // The old coordinator goes with its window, so the earlier pointer is no longer used.
    // Comparing it with the new one would prove nothing, since an address can be reused.
    first.reset();
    SettingsPreviewAudioCoordinator *after = ChatTtsReader::previewsOf(second);
    ASSERT_NE(after, nullptr) << "the remaining window makes its own";
    EXPECT_EQ(ChatTtsReader::previewsOf(second), after);
}

} // namespace
} // namespace vexo
