/*
 * Runs voice input from the microphone through the recogniser to the text that is applied or sent.
 * A fake microphone passes frames to the sink it was given, a recogniser within the test process
 * answers them, and the fixture records applied texts, sent texts and notices. Timeouts and hold
 * times pass on a simulated clock, while network steps are waited for. Tests end by waiting for
 * idle, since stopping, sending and cancelling finish some time after the call. The last test
 * checks the text insertion function by itself.
 */
#include "services/chat/chat_voice_capture.h"
#include "services/chat/chat_voice_input.h"
#include "tests/net/chat/speech_fixture.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

using test::waitUntil;
using Phase = ChatVoiceInput::KeyPhase;

// A microphone the test speaks into.
class FakeVoiceCapture : public ChatVoiceCapture
{
public:
    MicPermissionState status = MicPermissionState::granted;
    // The answer given when permission is asked for, separate from the status found beforehand, so
    // a test can let the two differ.
    MicPermissionState requested = MicPermissionState::granted;
    bool startSucceeds = true;
    FrameSink sink;
    int starts = 0;
    int stops = 0;
    int settingsOpened = 0;

    QCoro::Task<> waitForStartWindow() override { co_return; }
    QCoro::Task<MicPermissionState> microphoneStatus() override { co_return status; }
    QCoro::Task<MicPermissionState> requestMicrophone() override { co_return requested; }
    void openMicrophoneSettings() override { ++settingsOpened; }
    QCoro::Task<bool> start(FrameSink onFrame) override
    {
        // Counts attempts, so a start that fails is included.
        ++starts;
        // The sink is kept on success only, so running() stays false after a failed start.
        if (startSucceeds)
            sink = std::move(onFrame);
        co_return startSucceeds;
    }
    QCoro::Task<> stop() override
    {
        ++stops;
        // Dropping the sink is what makes running() false again.
        sink = {};
        co_return;
    }
    [[nodiscard]] bool running() const { return bool(sink); }
    // Call it between a successful start and the stop, as the frames go straight into the sink.
    void speak(int loudFrames)
    {
        for (int i = 0; i < loudFrames; ++i)
            sink(test::speechFrame(), 60);
    }
};

// Voice input on simulated time, recognised by the in-process stand-in.
class ChatVoiceInputTest : public test::SpeechFixture
{
protected:
    void SetUp() override
    {
        SpeechFixture::SetUp();
        ChatVoiceInputDeps deps;
        deps.capture = &capture;
        deps.clock = &clock;
        // Builds a fresh client on each call and reads the base URL at that moment.
        deps.createClient = [this] {
            return std::make_unique<AsrWsClient>(AsrWsClientDeps{&env, &clock, [this] { return baseUrl(); },
                                                                 [] { return std::optional(QStringLiteral("u-42")); }});
        };
        voice = std::make_unique<ChatVoiceInput>(std::move(deps));
        // The two callbacks keep separate lists, so a test can tell text put into the input from
        // text sent as a message.
        voice->onApplyText = [this](const QString &text) { applied.append(text); };
        voice->onSendText = [this](const QString &text) {
            sent.append(text);
            return true;
        };
        QObject::connect(voice.get(), &ChatVoiceInput::notice, [this](ChatVoiceNotice n) { notices.append(n); });
    }
    void TearDown() override
    {
        // Voice input holds pointers to the clock and environment of the base fixture, so it is
        // destroyed before they are taken down.
        voice.reset();
        SpeechFixture::TearDown();
    }

    // The wait ends on a recording or on a finished start that left a notice; the result is true
    // for a recording alone. A notice left from an earlier run can end the wait too soon, so clear
    // the list before expecting another failure.
    bool startRecording()
    {
        (void)voice->startRecording();
        return waitUntil([&] { return voice->isRecording() || (!voice->isStarting() && !notices.isEmpty()); }) &&
               voice->isRecording();
    }
    // Speaks and waits until the recogniser has answered every frame.
    void speakAndHear(int frames)
    {
        // The recogniser's count runs on across recordings, so the wait compares against the
        // number seen before speaking.
        const int before = hub().audioFrameCount();
        capture.speak(frames);
        ASSERT_TRUE(waitUntil([&] { return hub().audioFrameCount() == before + frames; }));
        settle();
    }
    // Checks every phase, because recording may be over while the final text or the closing steps
    // are still pending.
    bool idle() const
    {
        return !voice->isRecording() && !voice->isStarting() && !voice->isFinalizing() && !voice->isBusy() &&
               !voice->isHoldToTalk();
    }

    FakeVoiceCapture capture;
    std::unique_ptr<ChatVoiceInput> voice;
    QStringList applied;
    QStringList sent;
    QList<ChatVoiceNotice> notices;
};

TEST_F(ChatVoiceInputTest, ClickRecordingStopsIntoTheInput)
{
    ASSERT_TRUE(startRecording());
    EXPECT_TRUE(voice->showsVoiceBar());
    // The recogniser adds one character per frame: one frame gives 今, two give 今天 and three give
    // 今天下.
    speakAndHear(2);
    advance(3'000);
    EXPECT_EQ(voice->elapsedMs(), 3'000);
    (void)voice->stopRecording();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(applied, QStringList{QStringLiteral("今天")});
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_FALSE(capture.running());
    // The recogniser sees the connection close a little after voice input is idle, hence a wait
    // and not a direct check.
    EXPECT_TRUE(waitUntil([&] { return hub().openConnectionCount() == 0; }));
    EXPECT_EQ(voice->client(), nullptr);
}

TEST_F(ChatVoiceInputTest, SendButtonSendsOrSaysNothingWasHeard)
{
    ASSERT_TRUE(startRecording());
    speakAndHear(3);
    (void)voice->sendRecognizedText();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(sent, QStringList{QStringLiteral("今天下")});

    ASSERT_TRUE(startRecording());
    (void)voice->sendRecognizedText();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    // The second recording had no frames, so the count stays at one and a notice takes the place
    // of the message.
    EXPECT_EQ(sent.size(), 1);
    EXPECT_EQ(notices, QList{ChatVoiceNotice::noSpeechDetected});
}

// The handshake column shows the order of a start: permission first, then the connection, then the
// microphone. Permission failures therefore reach the recogniser 0 times, while a microphone that
// fails has already cost 1 handshake. In the blocked row a request would be granted, so its notice
// proves that a permanently denied user is not asked again.
TEST_F(ChatVoiceInputTest, StartFailuresEndIdleWithTheirNotice)
{
    const struct
    {
        const char *label;
        MicPermissionState status;
        MicPermissionState requested;
        bool refuseHandshake;
        bool micStarts;
        std::optional<ChatVoiceNotice> notice;
        int handshakes;
    } cases[] = {
        {"permission refused", MicPermissionState::denied, MicPermissionState::denied, false, true,
         ChatVoiceNotice::micPermissionNeeded, 0},
        {"permission blocked", MicPermissionState::permanentlyDenied, MicPermissionState::granted, false, true,
         ChatVoiceNotice::openSettingsPrompt, 0},
        {"blocked when asked", MicPermissionState::denied, MicPermissionState::permanentlyDenied, false, true,
         ChatVoiceNotice::openSettingsPrompt, 0},
        {"recogniser refuses", MicPermissionState::granted, MicPermissionState::granted, true, true,
         ChatVoiceNotice::asrConnectFailed, 1},
        {"microphone fails", MicPermissionState::granted, MicPermissionState::granted, false, false,
         ChatVoiceNotice::micStartFailed, 1},
    };
    for (const auto &c : cases) {
        // The helper also ends its wait on a notice, so one from the previous row must not remain.
        notices.clear();
        capture.status = c.status;
        capture.requested = c.requested;
        capture.startSucceeds = c.micStarts;
        // Zero lifts the refusal again for the rows after the refused one.
        hub().refuseHandshakes(c.refuseHandshake ? 503 : 0);
        const int before = hub().handshakeCount();
        EXPECT_FALSE(startRecording()) << c.label;
        ASSERT_TRUE(waitUntil([&] { return idle(); })) << c.label;
        EXPECT_EQ(notices, QList{*c.notice}) << c.label;
        EXPECT_EQ(hub().handshakeCount() - before, c.handshakes) << c.label;
        EXPECT_TRUE(waitUntil([&] { return hub().openConnectionCount() == 0; })) << c.label;
        EXPECT_FALSE(capture.running()) << c.label;
    }
}

TEST_F(ChatVoiceInputTest, ARecogniserErrorWhileRecordingCancels)
{
    ASSERT_TRUE(startRecording());
    speakAndHear(1);
    hub().sendError(QStringLiteral("engine restarted"));
    ASSERT_TRUE(waitUntil([&] { return idle() && !notices.isEmpty(); }));
    EXPECT_EQ(notices, QList{ChatVoiceNotice::asrInterrupted});
    // One character had been recognised, yet an interruption discards it instead of putting it
    // into the input.
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_FALSE(capture.running());
}

TEST_F(ChatVoiceInputTest, SilenceTimeoutAndTheCapStopIntoTheInput)
{
    ASSERT_TRUE(startRecording());
    speakAndHear(1);
    hub().sendVadTimeout();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(applied, QStringList{QStringLiteral("今")});

    ASSERT_TRUE(startRecording());
    speakAndHear(2);
    // Stops one second short of the two-minute cap, in steps of a second; the next second reaches
    // it.
    advance(119'000, 1'000);
    EXPECT_TRUE(voice->isRecording());
    advance(1'000);
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    // The list still holds the text of the first recording, so the last entry is the one to
    // compare.
    EXPECT_EQ(applied.last(), QStringLiteral("今天"));
}

TEST_F(ChatVoiceInputTest, ALateFinalUsesTheLastPartialText)
{
    ASSERT_TRUE(startRecording());
    speakAndHear(1);
    // Holds back the final result, so that the stop stays in its finalizing phase until the time
    // runs out.
    hub().setHoldFinal(true);
    (void)voice->stopRecording();
    ASSERT_TRUE(waitUntil([&] { return voice->isFinalizing(); }));
    advance(30'000, 1'000);
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(notices, QList{ChatVoiceNotice::asrProcessTimeout});
    // The text heard so far is kept despite the timeout notice.
    EXPECT_EQ(applied, QStringList{QStringLiteral("今")});
}

TEST_F(ChatVoiceInputTest, SpaceTapTypesAndHoldTalks)
{
    EXPECT_FALSE(voice->handleSpace(Phase::down, false).handled) << "an ineligible Space types normally";
    // A press is taken but types nothing yet, since it may still become a hold; the release
    // decides.
    const auto down = voice->handleSpace(Phase::down, true);
    EXPECT_TRUE(down.handled);
    EXPECT_FALSE(down.typeSpace);
    EXPECT_TRUE(voice->handleSpace(Phase::repeat, true).handled);
    // Half a second is still a tap, so the release types the space. The full second used further
    // down counts as a hold.
    advance(500);
    const auto tap = voice->handleSpace(Phase::up, true);
    EXPECT_TRUE(tap.handled);
    EXPECT_TRUE(tap.typeSpace);
    EXPECT_FALSE(voice->isHoldToTalk());

    voice->handleSpace(Phase::down, true);
    advance(1'000);
    EXPECT_TRUE(voice->isHoldToTalk()) << "the hold bar shows before the connection exists";
    // The hold has begun but recording has not, so the timer stays at zero.
    EXPECT_EQ(voice->elapsedMs(), 0);
    ASSERT_TRUE(waitUntil([&] { return voice->isRecording(); }));
    speakAndHear(2);
    const auto release = voice->handleSpace(Phase::up, true);
    EXPECT_TRUE(release.handled);
    // After a hold the release ends the recording and must not leave a space in the text.
    EXPECT_FALSE(release.typeSpace);
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(applied, QStringList{QStringLiteral("今天")});
}

TEST_F(ChatVoiceInputTest, ReleasingBeforeTheStartFinishesStopsAtOnce)
{
    // Without acknowledgements the start cannot finish, which leaves time to release the key in
    // the middle of it.
    hub().setHoldAcks(true);
    voice->handleSpace(Phase::down, true);
    advance(1'000);
    ASSERT_TRUE(waitUntil([&] { return voice->isStarting() && hub().requestLog().contains(QStringLiteral("REQ_ASR_CONFIG")); }));
    voice->handleSpace(Phase::up, true);
    // The release is remembered while the start goes on; the hold ends once the acknowledgements
    // arrive.
    EXPECT_TRUE(voice->isHoldToTalk());
    hub().releaseHeldAcks();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(notices, QList{ChatVoiceNotice::noSpeechDetected});
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_FALSE(capture.running());
}

TEST_F(ChatVoiceInputTest, TheHoldBarSendsOrCancels)
{
    voice->handleSpace(Phase::down, true);
    advance(1'000);
    ASSERT_TRUE(waitUntil([&] { return voice->isRecording(); }));
    speakAndHear(1);
    voice->handleHoldToTalkEnd(ChatVoiceInput::HoldCompletion::send);
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(sent, QStringList{QStringLiteral("今")});
    // The bar ended the hold while the key was still down, so its release follows here before the
    // next press.
    voice->handleSpace(Phase::up, true);

    voice->handleSpace(Phase::down, true);
    advance(1'000);
    ASSERT_TRUE(waitUntil([&] { return voice->isRecording(); }));
    // The same signal ends a recording started by a click; in a hold the key decides.
    hub().sendVadTimeout(); // ignored while holding
    settle();
    EXPECT_TRUE(voice->isRecording());
    voice->handleHoldToTalkEnd(ChatVoiceInput::HoldCompletion::cancel);
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(notices, QList{ChatVoiceNotice::cancelled});
    EXPECT_EQ(sent.size(), 1);
}

TEST_F(ChatVoiceInputTest, AnExternalCancelEndsEveryPhaseSilently)
{
    ASSERT_TRUE(startRecording());
    speakAndHear(2);
    voice->cancelActiveVoiceInput();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    // Silent, unlike cancelling from the hold bar, which gives a notice.
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_FALSE(capture.running());
    EXPECT_TRUE(waitUntil([&] { return hub().openConnectionCount() == 0; }));

    // A start that is still connecting is overtaken: nothing records afterwards.
    hub().setHoldAcks(true);
    (void)voice->startRecording();
    // The log also holds the request of the first recording, so the second one brings the count to
    // 2.
    ASSERT_TRUE(waitUntil([&] { return hub().requestLog().count(QStringLiteral("REQ_ASR_CONFIG")) == 2; }));
    voice->cancelActiveVoiceInput();
    hub().releaseHeldAcks();
    settle();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    // The one start belongs to the first recording; the late acknowledgements must not open the
    // microphone for the cancelled one.
    EXPECT_EQ(capture.starts, 1);
    EXPECT_TRUE(notices.isEmpty());
}

TEST(RecognizedTextInsertion, ReplacesTheSelectionOrAppendsWithOneSpace)
{
    // A start and end of -1 mean no cursor: the text is appended, with a space added unless the
    // current text is empty or already ends in white space. Otherwise the range is replaced
    // without added spaces: in "abcd", 1 to 3 covers "bc", which gives "aXYd" with the caret at 1
    // + 2 = 3. An end of 99 is cut to the length, 4. The recognised text is trimmed first, so
    // blank text changes nothing.
    const struct
    {
        const char *current;
        int start;
        int end;
        const char *recognized;
        const char *text;
        int caret;
    } cases[] = {
        {"", -1, -1, " hello ", "hello", 5},
        {"note", -1, -1, "more", "note more", 9},
        {"note ", -1, -1, "more", "note more", 9},
        {"line\n", -1, -1, "more", "line\nmore", 9},
        {"abcd", 2, 2, "XY", "abXYcd", 4},
        {"abcd", 1, 3, "XY", "aXYd", 3},
        {"abcd", 2, 99, "XY", "abXY", 4},
        {"abcd", 4, 4, "   ", "abcd", 4},
    };
    for (const auto &c : cases) {
        const RecognizedTextEdit edit = insertRecognizedText(QString::fromUtf8(c.current), c.start, c.end,
                                                             QString::fromUtf8(c.recognized));
        EXPECT_EQ(edit.text, QString::fromUtf8(c.text)) << c.current << "+" << c.recognized;
        // The caret belongs right after the inserted text, so that typing continues from there.
        EXPECT_EQ(edit.caret, c.caret) << c.current << "+" << c.recognized;
    }
}

} // namespace
} // namespace vexo
