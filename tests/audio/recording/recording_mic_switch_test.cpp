// A recording on the real capture chain keeps to the sound server's microphones as they change:
// with nothing pinned it takes a new default source without a banner, and a pinned source that
// is unplugged hands over to another one with the switch text. Each source plays its own pitch,
// so the frames tell which one the recorder really captures.

#include "tests/audio/media/pulse_test_support.h"
#include "tests/audio/recording/recording_chain_fixture.h"

#include "services/media/audio_input_device_monitor.h"
#include "services/media/desktop_audio_input_bridge.h"
#include "services/recording/meeting_mic_input_wiring.h"

namespace vexo {
namespace {

using test::waitUntil;

constexpr double kMicSwitchFixtureHz = 440.0; // the fixture's vexo_sine, the default source
constexpr int kMicSwitchSecondHz = 1000;
const QString kMicSwitchFixtureSource = QStringLiteral("vexo_sine");
const QString kMicSwitchSecondSource = QStringLiteral("vexo_mic_second");

// The record session as its window wires it: the window's device monitor and default-input bridge
// on real time, the follower between them, the recorder and the session; the picker answers as set.
class RecordingMicSwitch : public test::RecordingChainFixture
{
protected:
    void SetUp() override
    {
        RecordingChainFixture::SetUp();
        monitor = std::make_unique<AudioInputDeviceMonitor>(pulseMicrophoneRecorderFactory(chain->audioSystem),
                                                            realClock, pulseInputDeviceChangeWatch(chain->audioSystem));
        bridge = std::make_unique<DesktopAudioInputBridge>(&chain->messenger.appSide(), realClock);
        MeetingMicInputFollowerDeps deps = meetingMicInputFollowerDeps(realClock, *monitor, *bridge, recorder, *session);
        deps.pick = [this](AudioInputDeviceList, std::optional<AudioInputDevice>,
                           std::optional<QString>) -> QCoro::Task<std::optional<AudioInputDevice>> {
            co_return std::optional<AudioInputDevice>(pickerAnswer);
        };
        deps.switchedText = [](const QString &name) { return QStringLiteral("switched to ") + name; };
        deps.reappearedText = [](const QString &back, const QString &current) { return back + QStringLiteral(" / ") + current; };
        follower = std::make_unique<MeetingMicInputFollower>(std::move(deps));
        connectMeetingMicInputFollower(*follower, *monitor, *session, &wiring);
        // Every banner shown, however briefly: the texts last 6 s of real time.
        QObject::connect(follower.get(), &MeetingMicInputFollower::changed, &wiring, [this] {
            const QString text = follower->switchText();
            if (!text.isEmpty() && (switchTexts.isEmpty() || switchTexts.last() != text))
                switchTexts.append(text);
            unavailableSeen = unavailableSeen || follower->micUnavailable() || session->micUnavailable();
        });
        capture->keepProduced = false;
        capture->keepLast = true;
        monitor->start();
    }
    void TearDown() override
    {
        monitor->dispose();
        follower.reset();
        bridge.reset();
        monitor.reset();
        RecordingChainFixture::TearDown();
    }

    [[nodiscard]] std::optional<AudioInputDevice> listed(const QString &id) const
    {
        return pickInputDevice(monitor->devices(), id);
    }
    [[nodiscard]] QString shownId() const
    {
        const std::optional<AudioInputDevice> shown = follower->shownDevice();
        return shown ? shown->id : QString();
    }
    [[nodiscard]] QString recorderInputId() const
    {
        const std::optional<AudioInputDevice> input = recorder->currentInputDevice();
        return input ? input->id : QString();
    }
    // The newest frame carries mostly this pitch: the recorder captures that source.
    [[nodiscard]] bool lastFrameCarries(double hz, double otherHz) const
    {
        const std::vector<int16_t> samples = test::samplesOf(capture->last);
        return !samples.empty() && test::toneLevel(samples, hz) > 4 * test::toneLevel(samples, otherHz);
    }
    [[nodiscard]] std::string describe() const
    {
        const std::vector<int16_t> samples = test::samplesOf(capture->last);
        return "shown " + shownId().toStdString() + ", recorder on " + recorderInputId().toStdString() + ", "
               + std::to_string(capture->frames) + " frames, last at 440 Hz " + std::to_string(test::toneLevel(samples, 440.0))
               + " and 1000 Hz " + std::to_string(test::toneLevel(samples, 1000.0));
    }
    // Waits, with the stream's time moving, until the source is shown and its frames are captured.
    // The recorder names its input only once one was set; on the system default it names none.
    bool waitForCaptureFrom(const QString &source, double hz, double otherHz, bool recorderNamesIt = true)
    {
        return waitUntil([&] {
            clock.advanceBy(20);
            return shownId() == source && (!recorderNamesIt || recorderInputId() == source) && !follower->switching()
                   && lastFrameCarries(hz, otherHz);
        });
    }
    // Stops and saves; the server's timeline must hold every frame capture produced, without a hole.
    void stopAndCheckTheServerHasEveryFrame()
    {
        ASSERT_TRUE(session->meetingId());
        const QString meetingId = *session->meetingId();
        prompts.stopAnswers.push_back(MeetingRecordStopChoice::endAndTranscribe);
        (void)session->confirmStop();
        ASSERT_TRUE(waitUntil([&] {
            clock.advanceBy(50);
            return session->blockingKind() == MeetingRecordBlockingKind::handoff;
        }));
        const auto report = hub().audioReport(meetingId);
        EXPECT_TRUE(report.holes.isEmpty()) << "first hole at " << (report.holes.isEmpty() ? 0 : report.holes[0].first);
        EXPECT_EQ(report.endMs, qint64(capture->frames) * kMeetingFrameMs);
    }

    SystemClock realClock;
    QObject wiring;
    test::DefaultSourceRestore defaultSource;
    std::unique_ptr<AudioInputDeviceMonitor> monitor;
    std::unique_ptr<DesktopAudioInputBridge> bridge;
    std::unique_ptr<MeetingMicInputFollower> follower;
    std::optional<AudioInputDevice> pickerAnswer;
    QStringList switchTexts;
    bool unavailableSeen = false;
};

TEST_F(RecordingMicSwitch, WithNothingPinnedTheRecordingFollowsANewDefaultSource)
{
    ASSERT_EQ(test::defaultSource(), kMicSwitchFixtureSource);
    ASSERT_TRUE(startRecording());
    ASSERT_TRUE(waitForCaptureFrom(kMicSwitchFixtureSource, kMicSwitchFixtureHz, kMicSwitchSecondHz, false)) << describe();

    // A second microphone is plugged in and made the default; the follower notices a new default
    // with a change of the list, so a third (silent) one arrives after it.
    test::TestSourceScope second(kMicSwitchSecondSource, kMicSwitchSecondHz);
    ASSERT_TRUE(second.loaded());
    ASSERT_TRUE(waitUntil([&] { return listed(kMicSwitchSecondSource).has_value(); }));
    test::pactl({QStringLiteral("set-default-source"), kMicSwitchSecondSource});
    ASSERT_EQ(test::defaultSource(), kMicSwitchSecondSource);
    test::TestSourceScope third(QStringLiteral("vexo_mic_third"));
    ASSERT_TRUE(third.loaded());

    const int framesBefore = capture->frames;
    EXPECT_TRUE(waitForCaptureFrom(kMicSwitchSecondSource, kMicSwitchSecondHz, kMicSwitchFixtureHz)) << describe();
    EXPECT_TRUE(waitFrames(6)) << "frames stopped after the switch";
    EXPECT_GT(capture->frames, framesBefore);
    EXPECT_EQ(session->phase(), MeetingRecordPhase::recording);
    EXPECT_FALSE(session->gaps().isGapOpen());
    // Following the default shows no banner and pins nothing.
    EXPECT_EQ(switchTexts, QStringList());
    EXPECT_TRUE(follower->returnText().isEmpty());
    EXPECT_FALSE(unavailableSeen);
    EXPECT_FALSE(follower->userPinned() || follower->fallbackPinned());
    stopAndCheckTheServerHasEveryFrame();
}

TEST_F(RecordingMicSwitch, UnpluggingThePinnedSourceHandsOverToTheDefaultWithTheSwitchText)
{
    test::TestSourceScope second(kMicSwitchSecondSource, kMicSwitchSecondHz);
    ASSERT_TRUE(second.loaded());
    ASSERT_TRUE(startRecording());
    ASSERT_TRUE(waitUntil([&] { return listed(kMicSwitchSecondSource).has_value(); }));
    ASSERT_TRUE(waitForCaptureFrom(kMicSwitchFixtureSource, kMicSwitchFixtureHz, kMicSwitchSecondHz, false)) << describe();

    // The user picks the second microphone: it is pinned.
    pickerAnswer = listed(kMicSwitchSecondSource);
    (void)follower->onSelectMicInput();
    ASSERT_TRUE(waitForCaptureFrom(kMicSwitchSecondSource, kMicSwitchSecondHz, kMicSwitchFixtureHz)) << describe();
    EXPECT_TRUE(follower->userPinned());
    EXPECT_EQ(switchTexts, QStringList{QStringLiteral("switched to ") + kMicSwitchSecondSource});

    // Unplugged: the default source takes over, named in the switch text, and is pinned by us.
    const std::optional<AudioInputDevice> fallback = listed(kMicSwitchFixtureSource);
    ASSERT_TRUE(fallback);
    const int framesBefore = capture->frames;
    second.unload();
    EXPECT_TRUE(waitForCaptureFrom(kMicSwitchFixtureSource, kMicSwitchFixtureHz, kMicSwitchSecondHz)) << describe();
    EXPECT_EQ(switchTexts, (QStringList{QStringLiteral("switched to ") + kMicSwitchSecondSource,
                                        QStringLiteral("switched to ") + fallback->label.trimmed()}));
    EXPECT_TRUE(follower->fallbackPinned());
    EXPECT_FALSE(follower->userPinned());
    EXPECT_EQ(follower->missingMicId(), kMicSwitchSecondSource);
    EXPECT_FALSE(unavailableSeen);
    EXPECT_TRUE(waitFrames(6)) << "frames stopped after the hand-over";
    EXPECT_GT(capture->frames, framesBefore);
    EXPECT_EQ(session->phase(), MeetingRecordPhase::recording);
    EXPECT_FALSE(session->gaps().isGapOpen());
    stopAndCheckTheServerHasEveryFrame();
}

// A pick that fails its audio check (a source that only ever gives silence) records from the
// default that stands in, and the recorder and the window both name that one, not the pick.
TEST_F(RecordingMicSwitch, APickThatFailsItsAudioCheckShowsTheDefaultStandingIn)
{
    ASSERT_EQ(test::defaultSource(), kMicSwitchFixtureSource);
    test::PulseModuleScope silent({QStringLiteral("module-null-source"), QStringLiteral("source_name=vexo_mic_silent"),
                                   QStringLiteral("description=vexo_mic_silent")});
    ASSERT_TRUE(silent.loaded());
    ASSERT_TRUE(startRecording());
    ASSERT_TRUE(waitUntil([&] { return listed(QStringLiteral("vexo_mic_silent")).has_value(); }));
    ASSERT_TRUE(waitForCaptureFrom(kMicSwitchFixtureSource, kMicSwitchFixtureHz, kMicSwitchSecondHz, false)) << describe();

    pickerAnswer = listed(QStringLiteral("vexo_mic_silent"));
    const int framesBefore = capture->frames;
    (void)follower->onSelectMicInput();
    // Before the pick the recorder names no input (it follows the default); after it, the one it streams.
    EXPECT_TRUE(waitForCaptureFrom(kMicSwitchFixtureSource, kMicSwitchFixtureHz, kMicSwitchSecondHz)) << describe();
    EXPECT_EQ(shownId(), kMicSwitchFixtureSource);
    EXPECT_EQ(recorderInputId(), kMicSwitchFixtureSource);
    // The same device as before: no switch text.
    EXPECT_EQ(switchTexts, QStringList());
    EXPECT_FALSE(unavailableSeen);
    EXPECT_TRUE(waitFrames(6)) << "frames stopped after the pick";
    EXPECT_GT(capture->frames, framesBefore);
    EXPECT_EQ(session->phase(), MeetingRecordPhase::recording);
    stopAndCheckTheServerHasEveryFrame();
}

} // namespace
} // namespace vexo
