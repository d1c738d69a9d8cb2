/*
 * Drives a MeetingMicInputFollower through plugged and unplugged microphones, moved system
 * defaults and user picks, and checks which microphone it shows, which switches it asks for and
 * which banners stand. Its surroundings are lambdas over fixture fields: a test sets those fields,
 * reports a list change or opens the picker, then reads the recorded switches. Coroutines are run
 * to their end with QCoro::waitFor, while delayed work waits until the manual clock is advanced.
 * Tests start from a recording on a chosen microphone, and the start-up switches are cleared
 * before the part under test.
 */
#include "mock/manual_clock.h"
#include "services/recording/meeting_mic_input_follower.h"

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <deque>

namespace vexo {
namespace {

AudioInputDevice followerMic(const char *id, const char *label)
{
    return {QString::fromLatin1(id), QString::fromLatin1(label)};
}

// A recording window whose microphones, system default, switch answers and picker the test sets.
class MeetingMicInputFollowerTest : public ::testing::Test
{
protected:
    MeetingMicInputFollowerTest()
    {
        MeetingMicInputFollowerDeps deps;
        deps.clock = &clock;
        deps.devices = [this] { return devices; };
        deps.refreshDevices = [this]() -> QCoro::Task<> {
            ++refreshes;
            co_return;
        };
        // A copy: QCoro 0.8 moves from an lvalue handed to co_return, which would empty the
        // window's default after its first read and hide every later change of it.
        deps.defaultInputId = [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(defaultId); };
        // The request is noted before the answer is given, so a refused switch shows up in the
        // list too. The strict flag tells the two sorts apart: false when following the default or
        // falling back, true for a microphone the user chose.
        deps.setPreferredInput = [this](AudioInputDevice device, bool strict) -> QCoro::Task<bool> {
            switches.append({device.id, strict});
            // Answers are used up one by one, and an empty queue means success, so a test queues
            // answers just for the switches it wants refused.
            const bool ok = switchAnswers.empty() ? true : switchAnswers.front();
            if (!switchAnswers.empty())
                switchAnswers.pop_front();
            co_return ok;
        };
        deps.recorderInput = [] { return std::optional<AudioInputDevice>(); };
        deps.isLive = [this] { return live; };
        deps.noDeviceLeft = [this] { ++noDeviceLeftCalls; };
        deps.beginInputDetectGrace = [this] { ++graces; };
        // An empty answer stands for a cancelled picker. The shown device is kept so that a test
        // can check what the picker was opened with.
        deps.pick = [this](AudioInputDeviceList, std::optional<AudioInputDevice> shown,
                           std::optional<QString>) -> QCoro::Task<std::optional<AudioInputDevice>> {
            pickerShown = shown;
            co_return pickerAnswer;
        };
        deps.switchedText = [](const QString &name) { return QStringLiteral("Switched to ") + name; };
        deps.reappearedText = [](const QString &back, const QString &current) {
            return back + QStringLiteral(" is back. Still using ") + current;
        };
        follower = std::make_unique<MeetingMicInputFollower>(std::move(deps));
    }

    // Recording on the USB microphone, the built-in one beside it, the USB one the default.
    void startRecordingOnUsb()
    {
        // The list and the default must be in place before the follower hears of them, and
        // beginRecording comes after the list change so that a shown microphone exists by then.
        devices = {usb, built};
        defaultId = QStringLiteral("usb");
        QCoro::waitFor(follower->handleMicDevicesChanged(devices));
        QCoro::waitFor(follower->beginRecording());
        // A failed assertion here leaves this helper, not the calling test, which would then go on
        // with uncleared switches.
        ASSERT_EQ(follower->shownDevice(), usb);
        switches.clear();
    }
    void listChanged(AudioInputDeviceList next)
    {
        // The field is updated first because the follower can also read the list through its
        // devices hook, and both must agree. Work deferred by the follower is not finished when
        // this returns; it needs the clock.
        devices = std::move(next);
        QCoro::waitFor(follower->handleMicDevicesChanged(devices));
    }

    ManualClock clock;
    const AudioInputDevice usb = followerMic("usb", "USB Mic");
    const AudioInputDevice built = followerMic("builtin", "Built-in");
    const AudioInputDevice headset = followerMic("headset", "Headset");
    AudioInputDeviceList devices;
    std::optional<QString> defaultId;
    std::deque<bool> switchAnswers;
    QList<QPair<QString, bool>> switches;
    std::optional<AudioInputDevice> pickerAnswer;
    std::optional<AudioInputDevice> pickerShown;
    bool live = true;
    int refreshes = 0;
    int noDeviceLeftCalls = 0;
    int graces = 0;
    // Declared last so that it is destroyed first: its hooks and its clock pointer refer to the
    // fields above.
    std::unique_ptr<MeetingMicInputFollower> follower;
};

TEST_F(MeetingMicInputFollowerTest, UnpluggingTheShownMicrophoneTakesTheDefaultAndPinsIt)
{
    startRecordingOnUsb();
    // The default is moved before the list change, so it is already known when the fallback looks
    // for a replacement.
    defaultId = QStringLiteral("headset");
    listChanged({built, headset});
    EXPECT_EQ(follower->shownDevice(), headset);
    EXPECT_EQ(switches, (QList<QPair<QString, bool>>{{QStringLiteral("headset"), false}}));
    EXPECT_EQ(follower->switchText(), QStringLiteral("Switched to Headset"));
    // A fallback pins the new microphone, but as the follower's own choice, kept apart from a pin
    // made by the user.
    EXPECT_TRUE(follower->fallbackPinned());
    EXPECT_FALSE(follower->userPinned());
    EXPECT_EQ(follower->missingMicId(), QStringLiteral("usb"));
    EXPECT_EQ(graces, 1);
    // The text still stands after 5999 ms and goes at exactly 6000.
    clock.advanceBy(5999);
    EXPECT_FALSE(follower->switchText().isEmpty());
    clock.advanceBy(1);
    EXPECT_TRUE(follower->switchText().isEmpty());
}

TEST_F(MeetingMicInputFollowerTest, WithoutTheDefaultListedTheFirstMicrophoneTakesOver)
{
    startRecordingOnUsb();
    // The default is still "usb", which this list lacks, so the first entry, the headset, is taken
    // instead.
    listChanged({headset, built});
    EXPECT_EQ(follower->shownDevice(), headset);
    EXPECT_EQ(follower->switchText(), QStringLiteral("Switched to Headset"));
}

TEST_F(MeetingMicInputFollowerTest, AFailedFallbackShowsTheLostMicrophoneAndTheUnavailableBanner)
{
    startRecordingOnUsb();
    // Queued after the start so that the start cannot use it up; it is the fallback that gets
    // refused.
    switchAnswers = {false};
    listChanged({built});
    // The shown microphone is the lost one although it is no longer in the list, as no other took
    // its place.
    EXPECT_EQ(follower->shownDevice(), usb);
    EXPECT_FALSE(follower->fallbackPinned());
    EXPECT_TRUE(follower->micUnavailable());
    EXPECT_TRUE(follower->switchText().isEmpty());
    follower->clearMicUnavailable();
    EXPECT_FALSE(follower->micUnavailable());
}

TEST_F(MeetingMicInputFollowerTest, UnpluggingTheLastMicrophonePausesTheRecording)
{
    startRecordingOnUsb();
    // First a normal fallback to the built-in one, so that the empty list below takes away the
    // last device.
    listChanged({built});
    switches.clear();
    listChanged({});
    EXPECT_EQ(follower->shownDevice(), std::nullopt);
    EXPECT_EQ(noDeviceLeftCalls, 1);
    // With nothing to switch to, no switch is tried; the recording is told through the hook
    // instead.
    EXPECT_TRUE(switches.isEmpty());

    // Outside a recording nothing is paused.
    live = false;
    listChanged({usb});
    QCoro::waitFor(follower->beginRecording());
    listChanged({});
    EXPECT_EQ(noDeviceLeftCalls, 1);
}

TEST_F(MeetingMicInputFollowerTest, TheLostMicrophoneComingBackIsToldButNotTaken)
{
    startRecordingOnUsb();
    listChanged({built});
    switches.clear();
    listChanged({built, usb});
    // The default has been "usb" all along, yet its return does not pull the recording back from
    // the fallback; the user gets a text and nothing else.
    EXPECT_EQ(follower->shownDevice(), built);
    EXPECT_TRUE(switches.isEmpty());
    EXPECT_EQ(follower->returnText(), QStringLiteral("USB Mic is back. Still using Built-in"));
    EXPECT_TRUE(follower->switchText().isEmpty());
    EXPECT_EQ(follower->missingMicId(), std::nullopt);
    clock.advanceBy(MeetingMicInputFollower::kBannerMs);
    EXPECT_TRUE(follower->returnText().isEmpty());
}

TEST_F(MeetingMicInputFollowerTest, UnpinnedRecordingFollowsANewDefaultWithoutABanner)
{
    startRecordingOnUsb();
    defaultId = QStringLiteral("headset");
    listChanged({usb, built, headset});
    EXPECT_EQ(switches, (QList<QPair<QString, bool>>{{QStringLiteral("headset"), false}}));
    EXPECT_EQ(follower->shownDevice(), headset);
    EXPECT_TRUE(follower->switchText().isEmpty());
    EXPECT_FALSE(follower->userPinned());
    EXPECT_FALSE(follower->fallbackPinned());
}

TEST_F(MeetingMicInputFollowerTest, ADefaultNotListedYetGetsOneMoreTry)
{
    startRecordingOnUsb();
    defaultId = QStringLiteral("headset");
    listChanged({usb, built}); // the default moved before the list shows it
    EXPECT_TRUE(switches.isEmpty());
    // Set without reporting a list change, so the headset can be found only by the delayed try
    // reading the list again.
    devices = {usb, built, headset};
    clock.advanceBy(MeetingMicInputFollower::kFollowDelayMs);
    EXPECT_EQ(switches, (QList<QPair<QString, bool>>{{QStringLiteral("headset"), false}}));
    EXPECT_FALSE(follower->micUnavailable());

    // Still not there on the second try: the banner.
    defaultId = QStringLiteral("dock");
    listChanged({usb, built, headset, built});
    clock.advanceBy(MeetingMicInputFollower::kFollowDelayMs);
    EXPECT_TRUE(follower->micUnavailable());
    // Still the one switch from before: a default that is not listed leads to the banner without a
    // request.
    EXPECT_EQ(switches.size(), 1);
}

TEST_F(MeetingMicInputFollowerTest, APinnedMicrophoneIsReappliedAfterTheDefaultMoved)
{
    startRecordingOnUsb();
    // Choosing in the picker pins the built-in microphone, so the moved default below is not
    // followed.
    pickerAnswer = built;
    QCoro::waitFor(follower->onSelectMicInput());
    ASSERT_TRUE(follower->userPinned());
    switches.clear();
    defaultId = QStringLiteral("headset");
    listChanged({usb, built, headset});
    EXPECT_TRUE(switches.isEmpty()) << "a pin is not left for the default";
    clock.advanceBy(MeetingMicInputFollower::kFollowDelayMs - 1);
    EXPECT_TRUE(switches.isEmpty());
    clock.advanceBy(1);
    // The re-apply asks for the pinned microphone, not the new default, and with the strict flag
    // set.
    EXPECT_EQ(switches, (QList<QPair<QString, bool>>{{QStringLiteral("builtin"), true}}));
}

// From a recording on the USB microphone (the default, nothing pinned), one list change (the
// headset plugged in) that comes with the given default.
struct FollowRoundCase
{
    const char *name;
    std::optional<QString> nextDefault; // none: the default cannot be read
    bool live;
    bool switchOk;
    // The expected requests, refused ones included, so this can name a microphone that shownId
    // does not.
    QList<QPair<QString, bool>> switches;
    QString shownId;
    bool unavailable;
};

class MeetingMicInputFollowRound : public MeetingMicInputFollowerTest,
                                   public ::testing::WithParamInterface<FollowRoundCase>
{
};

TEST_P(MeetingMicInputFollowRound, FollowsTheDefaultOnlyWhenItChangedWhileLive)
{
    const FollowRoundCase &c = GetParam();
    startRecordingOnUsb();
    live = c.live;
    defaultId = c.nextDefault;
    // Set after the start, so the list change is the first to draw on it. In rounds without a
    // switch it stays unused.
    switchAnswers = {c.switchOk};
    listChanged({usb, built, headset});
    EXPECT_EQ(switches, c.switches);
    ASSERT_TRUE(follower->shownDevice());
    EXPECT_EQ(follower->shownDevice()->id, c.shownId);
    EXPECT_EQ(follower->micUnavailable(), c.unavailable);
    EXPECT_TRUE(follower->switchText().isEmpty());
    EXPECT_FALSE(follower->userPinned() || follower->fallbackPinned());
    // Nothing is left pending for later either.
    clock.advanceBy(MeetingMicInputFollower::kFollowDelayMs * 2);
    EXPECT_EQ(switches, c.switches);
}

// Blanks around an id do not make it a new default, and an unreadable default counts as no change.
// In switchRefused the request is made, but the USB microphone stays shown and the banner comes
// up. The names become parts of test names, so they have to be letters and digits without spaces.
INSTANTIATE_TEST_SUITE_P(
    Rounds, MeetingMicInputFollowRound,
    ::testing::Values(
        FollowRoundCase{"changed", QStringLiteral("headset"), true, true, {{QStringLiteral("headset"), false}},
                        QStringLiteral("headset"), false},
        FollowRoundCase{"notRecording", QStringLiteral("headset"), false, true, {}, QStringLiteral("usb"), false},
        FollowRoundCase{"unchanged", QStringLiteral("usb"), true, true, {}, QStringLiteral("usb"), false},
        FollowRoundCase{"sameIdWithBlanks", QStringLiteral(" usb "), true, true, {}, QStringLiteral("usb"), false},
        FollowRoundCase{"unreadable", std::nullopt, true, true, {}, QStringLiteral("usb"), false},
        FollowRoundCase{"switchRefused", QStringLiteral("headset"), true, false, {{QStringLiteral("headset"), false}},
                        QStringLiteral("usb"), true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MeetingMicInputFollowerTest, ANewDefaultThatIsAlreadyShownIsNotSwitchedTo)
{
    devices = {usb, built};
    defaultId = QStringLiteral("usb");
    listChanged(devices);
    // The default moved to the built-in one while the recording kept the USB microphone.
    defaultId = QStringLiteral("builtin");
    // Beginning here makes "builtin" the known default while the USB microphone stays shown. The
    // later move back to "usb" is then a real change of the default that points at the microphone
    // already in use.
    QCoro::waitFor(follower->beginRecording());
    ASSERT_EQ(follower->shownDevice(), usb);
    switches.clear();
    defaultId = QStringLiteral("usb");
    listChanged({usb, built, headset});
    EXPECT_TRUE(switches.isEmpty());
    EXPECT_EQ(follower->shownDevice(), usb);
    EXPECT_FALSE(follower->micUnavailable());
}

TEST_F(MeetingMicInputFollowerTest, APendingReapplyIsDroppedWhenTheShownMicrophoneChanged)
{
    startRecordingOnUsb();
    listChanged({built}); // fallback to built-in, pinned by us
    defaultId = QStringLiteral("headset");
    // The moved default sets up a delayed re-apply of the pinned built-in microphone.
    listChanged({built, headset});
    switches.clear();
    // Meanwhile the user picks another: the pending re-apply goes, the choice stays.
    pickerAnswer = headset;
    QCoro::waitFor(follower->onSelectMicInput());
    clock.advanceBy(MeetingMicInputFollower::kFollowDelayMs);
    // Had the re-apply survived, a strict request for "builtin" would follow this one and undo the
    // user's choice.
    EXPECT_EQ(switches, (QList<QPair<QString, bool>>{{QStringLiteral("headset"), true}}));
}

TEST_F(MeetingMicInputFollowerTest, ChoosingTheShownMicrophoneSwitchesWithoutAText)
{
    startRecordingOnUsb();
    pickerAnswer = usb;
    QCoro::waitFor(follower->onSelectMicInput());
    EXPECT_EQ(pickerShown, usb);
    // Picking the microphone already shown still sends a strict request and sets the user pin;
    // just the text is left out, as nothing changes for the user.
    EXPECT_EQ(switches, (QList<QPair<QString, bool>>{{QStringLiteral("usb"), true}}));
    EXPECT_TRUE(follower->switchText().isEmpty());
    EXPECT_TRUE(follower->userPinned());

    pickerAnswer = built;
    QCoro::waitFor(follower->onSelectMicInput());
    EXPECT_EQ(follower->switchText(), QStringLiteral("Switched to Built-in"));
}

TEST_F(MeetingMicInputFollowerTest, CancellingThePickerDropsAPendingFollow)
{
    startRecordingOnUsb();
    defaultId = QStringLiteral("headset");
    listChanged({usb, built}); // a deferred follow is pending
    pickerAnswer.reset();
    QCoro::waitFor(follower->onSelectMicInput());
    // The headset is now listed, so a follow that outlived the cancelled picker would find it and
    // switch.
    devices = {usb, built, headset};
    clock.advanceBy(MeetingMicInputFollower::kFollowDelayMs * 2);
    EXPECT_TRUE(switches.isEmpty());
    EXPECT_EQ(follower->shownDevice(), usb);
    EXPECT_FALSE(follower->userPinned());
}

TEST_F(MeetingMicInputFollowerTest, AFailedChoiceKeepsThePreviousMicrophone)
{
    startRecordingOnUsb();
    pickerAnswer = built;
    switchAnswers = {false};
    QCoro::waitFor(follower->onSelectMicInput());
    EXPECT_EQ(follower->shownDevice(), usb);
    EXPECT_TRUE(follower->micUnavailable());
    // The pin stays although the switch was refused, and the microphone on show is the earlier
    // one.
    EXPECT_TRUE(follower->userPinned());
    // No grace period is begun for a refused switch; the successful fallback in the unplugging
    // test begins one.
    EXPECT_EQ(graces, 0);
}

} // namespace
} // namespace vexo
